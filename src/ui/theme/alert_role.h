#pragma once

class QWidget;

// What screen readers must read out when it appears or changes (a message,
// a notice): they are told it is an alert, not a plain group, and announce()
// asks them to read it now, by its accessible name.
class AlertRole {
public:
    // Before anything asks for the widget's accessible interface (setting
    // its accessible name does): screen readers keep the first one made.
    static void mark(QWidget* widget);
    static void announce(QWidget* widget);
};
