/*
 * Renders a CreditSendingResult as one line of log text, field by field; a missing creditId prints
 * as null, money prints through Money::plain, and repeatable is left out.
 */
#include "core/services/credit_sending_result.h"

#include "core/platform/text_format.h"

namespace {
QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString CreditSendingResult::toString() const {
    return QStringLiteral("CreditSendingResult(success: ") + flag(success) +
           QStringLiteral(", creditId: ") +
           (creditId ? QString::number(*creditId) : QStringLiteral("null")) +
           QStringLiteral(", message: ") + message + QStringLiteral(", ackReceived: ") +
           flag(ackReceived) + QStringLiteral(", sentUnconfirmed: ") + flag(sentUnconfirmed) +
           QStringLiteral(", confirmed: ") + confirmed.plain() + QStringLiteral(", unconfirmed: ") +
           unconfirmed.plain() + QStringLiteral(", pending: ") + pending.plain() + QLatin1Char(')');
}
