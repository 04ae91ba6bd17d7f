#include "core/services/credit_sending_support.h"

#include "core/services/database_writer.h"

namespace CreditSend {

namespace {

QString inDoubtMessage() {
    return QStringLiteral("Enviado a la máquina pero sin confirmación. No se reenvía "
                          "automáticamente para evitar duplicar.");
}

QString boardRefusedMessage() {
    return QStringLiteral("La máquina informó que no acreditó el crédito");
}

} // namespace

Logger& logger() {
    return Logger::get(QStringLiteral("CreditSendingService"));
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Logs "prefix + error" as SEVERE with the error attached and returns the
// error's text.
QString logFailure(const QString& prefix, std::exception_ptr error) {
    const ErrorInfo info = ErrorInfo::from(error);
    logger().severe(prefix + info.text, info);
    return info.text;
}

CreditSendingResult failed(const QString& message, std::optional<qint64> creditId) {
    CreditSendingResult result;
    result.creditId = creditId;
    result.message = message;
    return result;
}

void keepInDoubt(CreditSendingResult& result, const std::optional<CreditSendingResult>& answer,
                 qint64 creditId, Money amount) {
    if (!answer || answer->repeatable)
        return;
    result.creditId = creditId;
    result.sentUnconfirmed = true;
    result.unconfirmed = amount;
}

QCoro::Task<bool> applyEvent(qint64 creditId, CreditLedger::Event event, const QString& reason) {
    return DatabaseWriter::write(
        [creditId, event, reason] { return CreditLedger::apply(creditId, event, reason); });
}

CreditLedger::Event answerEvent(const CreditSendingResult& answer) {
    if (answer.success && answer.ackReceived)
        return CreditLedger::Event::AnswerDelivered;
    return answer.repeatable ? CreditLedger::Event::AnswerFailed
                             : CreditLedger::Event::AnswerInDoubt;
}

// What the cashier is told is what is stored once the send is over: a
// board's acknowledgement that came while the request was out wins over the
// request's own answer.
CreditSendingResult storedOutcome(qint64 id, Money realValue, const CreditSendingResult& answer) {
    const std::optional<CreditLedger::Entry> entry = CreditLedger::find(id);
    // A row whose outcome could not be written stays out to the board.
    const CreditLedger::State state = entry ? entry->state : CreditLedger::State::Out;
    CreditSendingResult result;
    result.creditId = id;
    if (state == CreditLedger::State::Delivered) {
        logger().info(QStringLiteral("Crédito marcado como entregado: %1").arg(id));
        result.success = true;
        result.message = QStringLiteral("Crédito enviado y confirmado exitosamente");
        result.ackReceived = true;
        result.confirmed = realValue;
    } else if (state == CreditLedger::State::Failed) {
        logger().warning(QStringLiteral("Crédito %1 fallido (no llegó a la máquina)").arg(id));
        result.message = answer.repeatable ? answer.message : boardRefusedMessage();
        result.pending = realValue;
        result.repeatable = answer.repeatable;
    } else {
        logger().warning(QStringLiteral("Crédito %1 enviado sin confirmación ACK (puede haber "
                                        "llegado a la tarjeta)")
                             .arg(id));
        result.message = inDoubtMessage();
        result.sentUnconfirmed = true;
        result.unconfirmed = realValue;
    }
    return result;
}

// The request's own answer, unless a board's acknowledgement that came
// meanwhile settled the credit otherwise: what is stored is what is told.
CreditSendingResult retryOutcome(qint64 id, CreditSendingResult answer) {
    const std::optional<CreditLedger::Entry> entry = CreditLedger::find(id);
    if (!entry)
        return answer;
    if (entry->state == CreditLedger::State::Delivered && !answer.ackReceived) {
        answer = CreditSendingResult{};
        answer.creditId = id;
        answer.success = true;
        answer.ackReceived = true;
        answer.message = QStringLiteral("Crédito enviado exitosamente");
    } else if (entry->state == CreditLedger::State::Failed && !answer.repeatable) {
        answer.sentUnconfirmed = false;
        answer.message = boardRefusedMessage();
    } else if (entry->state == CreditLedger::State::InDoubt &&
               !answer.message.contains(QStringLiteral("puede haber llegado"))) {
        // A board's error text alone reads as "not sent": it may have arrived.
        answer.sentUnconfirmed = true;
        answer.message = inDoubtMessage() + QLatin1Char(' ') + answer.message;
    }
    return answer;
}

} // namespace CreditSend
