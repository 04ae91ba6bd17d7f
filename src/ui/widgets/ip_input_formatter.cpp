/*
 * Checks typed IP text for dotted-address shape only, as a QValidator that answers Acceptable or
 * Invalid and never Intermediate.
 */
#include "ui/widgets/ip_input_formatter.h"

bool IpInputFormatter::accepts(const QString& text) {
    if (text.isEmpty())
        return true;
    for (const QChar c : text) {
        // Only ASCII digits: QChar::isDigit would let other scripts' digits in.
        if (c != u'.' && (c < u'0' || c > u'9'))
            return false;
    }
    // Example: "1.." is refused, but "1." passes, since it splits into "1" and an empty part, so a
    // trailing dot is allowed while typing.
    if (text.contains(QStringLiteral("..")))
        return false;
    const QStringList parts = text.split(u'.');
    // Example: "1.2.3.4.5" has five parts and is refused; "1234" has a four-digit part and is
    // refused.
    if (parts.size() > 4)
        return false;
    for (const QString& part : parts) {
        if (part.size() > 3)
            return false;
    }
    return true;
}

QValidator::State IpInputFormatter::validate(QString& input, int&) const {
    return accepts(input) ? Acceptable : Invalid;
}
