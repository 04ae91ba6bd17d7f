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
           QStringLiteral(", confirmed: ") + TextFormat::real(confirmed) +
           QStringLiteral(", unconfirmed: ") + TextFormat::real(unconfirmed) +
           QStringLiteral(", pending: ") + TextFormat::real(pending) + QLatin1Char(')');
}
