/*
 * Carries out sends, retries and voids of credits. A send takes the board's turn from the shared
 * BoardQueue, has DatabaseWriter store the credit before the request, makes one request through
 * _sendCreditToMachine, stores the answer's event, and then builds the reply from what is stored.
 * New credits go through _storeAndSend; a retry checks the stored credit again, resolves its
 * machine's own address, and moves it out of failed only once its turn has come. Each coroutine
 * catches exceptions and turns them into failure results or false, and money that may have reached
 * the board is kept marked as in doubt.
 */
#include "core/services/credit_sending_service.h"

#include "core/platform/logger.h"
#include "core/platform/service_registry.h"
#include "core/platform/text_format.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_orders.h"
#include "core/services/credit_sending_support.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/utils/machine_alias.h"

BoardQueue& CreditSendingService::_boardQueue() {
    return ServiceRegistry::instance<BoardQueue>();
}

QCoro::Task<CreditSendingResult>
CreditSendingService::sendCreditsToMachine(QString machineId, QString ip, double machineValue,
                                           Money realValue, BoardQueue::Notice notice) {
    // The turn is kept in a named local until the coroutine returns, so the store, the send and
    // the stored outcome below all run inside it.
    const BoardQueue::Turn turn = co_await _boardQueue().take(ip, std::move(notice));
    // No order step: a plain credit outside any split order.
    co_return co_await _storeAndSend(std::move(machineId), std::move(ip), machineValue, realValue,
                                     std::nullopt);
}

QCoro::Task<CreditSendingResult>
CreditSendingService::_storeAndSend(QString machineId, QString ip, double machineValue,
                                    Money realValue, std::optional<CreditLedger::OrderStep> step) {
    CreditSend::logger().info(QStringLiteral("Enviando créditos a máquina: ") + machineId +
                              QStringLiteral(", machineValue: ") + TextFormat::real(machineValue) +
                              QStringLiteral(", realValue: ") + realValue.plain() +
                              QStringLiteral(", IP: ") + ip);
    // The id stays 0 until the write succeeds, and answer stays empty until the board has replied;
    // the catch block uses both to decide what may be in doubt.
    qint64 id = 0;
    std::optional<CreditSendingResult> answer;
    try {
        // Stored as out to the board, and on disk, before a byte is written:
        // a crash from here on leaves a credit in doubt, never one a board
        // can fetch.
        auto written = DatabaseWriter::write([machineId, realValue, machineValue, step] {
            return step ? CreditLedger::sendStep(machineId, realValue, machineValue, *step)
                        : CreditLedger::send(machineId, realValue, machineValue);
        });
        id = co_await std::move(written);
        CreditSend::logger().info(QStringLiteral("Crédito creado en BD con ID: %1 (realValue: %2)")
                                      .arg(id)
                                      .arg(realValue.plain()));
        answer = co_await _sendCreditToMachine(id, machineId, ip, machineValue);
        // The event is delivered for an acknowledged success, failed for a repeatable answer, and
        // in doubt otherwise.
        co_await CreditSend::applyEvent(id, CreditSend::answerEvent(*answer), answer->message);
        // storedOutcome reads the row back, so an acknowledgement stored in the meantime wins over
        // this answer.
        co_return CreditSend::storedOutcome(id, realValue, *answer);
    } catch (...) {
        const QString error = CreditSend::logFailure(QStringLiteral("Error al enviar créditos: "),
                                                     std::current_exception());
        CreditSendingResult result =
            CreditSend::failed(QStringLiteral("Error al enviar créditos: ") + error);
        // Without an answer nothing was sent.
        result.repeatable = !answer || answer->repeatable;
        // Only a non-repeatable answer marks the result as in doubt. For example, if storing the
        // outcome throws after the board answered without an acknowledgement, the result carries
        // this id and the full realValue as unconfirmed.
        CreditSend::keepInDoubt(result, answer, id, realValue);
        co_return result;
    }
}

QCoro::Task<CreditSendingResult>
CreditSendingService::retryFailedCredit(qint64 creditId, QString ip, BoardQueue::Notice notice) {
    // Declared outside the try so the catch can see them; amount keeps its default until the
    // credit has been read.
    std::optional<CreditSendingResult> answer;
    Money amount;
    try {
        // This first check runs before any turn is taken, so a missing credit or one that is not
        // failed is refused without waiting; the Retry event checks the state again later.
        const std::optional<CreditLedger::Entry> credit = CreditLedger::find(creditId);
        if (!credit)
            co_return CreditSend::failed(QStringLiteral("Crédito no encontrado"));
        // Only a credit that surely is not on its board goes out again.
        if (credit->state != CreditLedger::State::Failed) {
            CreditSend::logger().warning(
                QStringLiteral("Reintento rechazado para crédito %1 en estado %2")
                    .arg(creditId)
                    .arg(CreditLedger::statusText(credit->state)));
            co_return CreditSend::failed(
                QStringLiteral("El crédito no se puede reintentar: ya fue enviado"), creditId);
        }
        // Its own board, wherever the request came from.
        const std::optional<QString> address =
            MachineAlias::addressOf(credit->machineId, DatabaseService::getAllKeepAlives());
        if (!address) {
            CreditSend::logger().warning(
                QStringLiteral("Reintento rechazado para crédito %1: no se conoce la "
                               "dirección de la máquina %2")
                    .arg(creditId)
                    .arg(credit->machineId));
            co_return CreditSend::failed(
                QStringLiteral("No se conoce la dirección de la máquina %1: el "
                               "crédito no se reintenta")
                    .arg(credit->machineId),
                creditId);
        }
        // The caller's ip is only compared, after trimming, to log a mismatch; the stored address
        // is always the one used.
        if (*address != ip.trimmed())
            CreditSend::logger().info(
                QStringLiteral("Reintento del crédito %1 a su máquina %2 en %3")
                    .arg(creditId)
                    .arg(credit->machineId, *address));
        amount = credit->amount;
        // The turn is taken on the machine's own address, so this request cannot overlap others to
        // that board.
        const BoardQueue::Turn turn = co_await _boardQueue().take(*address, std::move(notice));
        // Moves only a credit still failed: one retried or voided while this
        // one waited its turn is not sent again. Stored before it goes out.
        if (!co_await CreditSend::applyEvent(creditId, CreditLedger::Event::Retry))
            co_return CreditSend::failed(
                QStringLiteral("El crédito no se puede reintentar: ya fue enviado"), creditId);
        // The board is asked for what it was asked the first time.
        answer = co_await _sendCreditToMachine(creditId, credit->machineId, *address,
                                               credit->machineAmount);
        // The result of this write is not checked; retryOutcome reads the stored state either way
        // and brings the reply into line with it.
        co_await CreditSend::applyEvent(creditId, CreditSend::answerEvent(*answer),
                                        answer->message);
        co_return CreditSend::retryOutcome(creditId, *answer);
    } catch (...) {
        const QString error = CreditSend::logFailure(
            QStringLiteral("Error al reintentar crédito: "), std::current_exception());
        CreditSendingResult result =
            CreditSend::failed(QStringLiteral("Error al reintentar: ") + error, creditId);
        // keepInDoubt reports the credit's stored amount as unconfirmed only when a non-repeatable
        // answer came before the throw.
        CreditSend::keepInDoubt(result, answer, creditId, amount);
        co_return result;
    }
}

// The bool comes from CreditLedger::voidFailed; an exception also gives false, so a caller cannot
// tell "nothing to void" from "could not store".
QCoro::Task<bool> CreditSendingService::voidFailedCredit(qint64 creditId, QString reason) {
    try {
        auto written = DatabaseWriter::write(
            [creditId, reason] { return CreditLedger::voidFailed(creditId, reason); });
        co_return co_await std::move(written);
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al anular el crédito: "),
                               std::current_exception());
        co_return false;
    }
}

// CreditOrders::voidRest finishes the order and voids its failed attempts in one commit; as with
// voidFailedCredit, an exception also reads as false.
QCoro::Task<bool> CreditSendingService::voidOrderRest(qint64 orderId, QString reason) {
    try {
        auto written = DatabaseWriter::write(
            [orderId, reason] { return CreditOrders::voidRest(orderId, reason); });
        co_return co_await std::move(written);
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al anular el resto: "),
                               std::current_exception());
        co_return false;
    }
}
