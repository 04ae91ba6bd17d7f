#pragma once

class QWidget;

// Administrative actions are checked again when they are carried out, since
// the access may have ended while a question was open.
class AdminGate {
public:
    // True when allowed; otherwise says so on `where` and returns false.
    static bool allowsOrSays(QWidget* where);
};
