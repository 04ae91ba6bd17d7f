#pragma once

#include <QValidator>

// Keeps the new-machine IP field to the shape of a dotted address while it
// is typed: digits and dots only, no two dots in a row, at most four parts of
// at most three digits. Value ranges are left to the address check. A refused
// keystroke leaves the text and the cursor as they were.
class IpInputFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;
    static bool accepts(const QString& text);
};
