#include "core/services/credit_sending_service.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_orders.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/machine_board.h"
#include "core/utils/machine_alias.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

Logger& creditSendingLogger();

Logger& creditSendingLogger() {
    return Logger::get(QStringLiteral("CreditSendingService"));
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Logs "prefix + error" as SEVERE with the error attached and returns the
// error's text.
QString logFailure(const QString& prefix, std::exception_ptr error) {
    const ErrorInfo info = ErrorInfo::from(error);
    creditSendingLogger().severe(prefix + info.text, info);
    return info.text;
}

// What a failed credit request may have done on the board.
enum class SendFailure { TimedOut, NoAnswer, NotReached, Other };

SendFailure classify(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return SendFailure::TimedOut;
    } catch (const BoardNoAnswerError&) {
        return SendFailure::NoAnswer;
    } catch (const BoardNotReachedError&) {
        return SendFailure::NotReached;
    } catch (const DeploymentError&) {
        // Nothing was sent without the link token.
        return SendFailure::NotReached;
    } catch (...) {
        return ErrorInfo::from(std::current_exception()).text.toLower().contains("timeout")
                   ? SendFailure::TimedOut
                   : SendFailure::Other;
    }
}

// The board's own refusals: it looked at the credit and did not add it.
bool isRefusalCode(qint64 code) {
    return code == 10 || code == 50 || code == 90;
}

QString inDoubtMessage() {
    return QStringLiteral("Enviado a la máquina pero sin confirmación. No se reenvía "
                          "automáticamente para evitar duplicar.");
}

QString boardRefusedMessage() {
    return QStringLiteral("La máquina informó que no acreditó el crédito");
}

CreditSendingResult failed(const QString& message, std::optional<qint64> creditId = {}) {
    CreditSendingResult result;
    result.creditId = creditId;
    result.message = message;
    return result;
}

// A failure after the board already acknowledged the credit, or may have
// received it, must not read as "not sent": a caller would send it again.
void keepInDoubt(CreditSendingResult& result, const std::optional<CreditSendingResult>& answer,
                 qint64 creditId, Money amount) {
    if (!answer || answer->repeatable)
        return;
    result.creditId = creditId;
    result.sentUnconfirmed = true;
    result.unconfirmed = amount;
}

// One move of the ledger, by the database writer.
QCoro::Task<bool> applyEvent(qint64 creditId, CreditLedger::Event event,
                             const QString& reason = {}) {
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
        creditSendingLogger().info(QStringLiteral("Crédito marcado como entregado: %1").arg(id));
        result.success = true;
        result.message = QStringLiteral("Crédito enviado y confirmado exitosamente");
        result.ackReceived = true;
        result.confirmed = realValue;
    } else if (state == CreditLedger::State::Failed) {
        creditSendingLogger().warning(
            QStringLiteral("Crédito %1 fallido (no llegó a la máquina)").arg(id));
        result.message = answer.repeatable ? answer.message : boardRefusedMessage();
        result.pending = realValue;
        result.repeatable = answer.repeatable;
    } else {
        creditSendingLogger().warning(
            QStringLiteral("Crédito %1 enviado sin confirmación ACK (puede haber "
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

// Stored flags read as true exactly when they hold 1.
Credit creditFromRow(Json row) {
    Json& synced = row["isSynced"];
    synced = synced.is_number() && synced.get<double>() == 1.0;
    return Credit::fromJson(row);
}

std::vector<Credit> creditsWithStatus(const QString& status) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT * FROM credits WHERE status = ? ORDER BY createdAt DESC"), {status});
    std::vector<Credit> credits;
    for (Json& row : DatabaseService::rows(query))
        credits.push_back(creditFromRow(std::move(row)));
    return credits;
}

// A list for the panel; a database error is logged and gives none.
std::vector<Credit> listOrEmpty(const QString& status, const QString& which) {
    try {
        return creditsWithStatus(status);
    } catch (...) {
        logFailure(QStringLiteral("Error al obtener créditos %1: ").arg(which),
                   std::current_exception());
        return {};
    }
}

qint64 countWithStatus(const QString& status) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT COUNT(*) as count FROM credits WHERE status = ?"), {status});
    const auto rows = DatabaseService::rows(query);
    return rows.empty() ? 0 : rows.front()["count"].get<qint64>();
}

// The three configuration commands differ only in their texts.
struct ConfigCommand {
    QString sending;
    QString httpError;
    QString answer;
    QString failure;
    QString done;
};

QCoro::Task<CreditSendingResult> sendConfigCommand(ConfigCommand command, QString ip, Json body) {
    const BoardQueue::Turn turn = co_await CreditSendingService::_boardQueue().take(ip);
    try {
        const QString address = MachineBoard::url(ip, MachineBoard::configPath);
        creditSendingLogger().info(command.sending + address + QStringLiteral(" con payload: ") +
                                   jsonText(body));
        const HttpResponse response = co_await MachineBoard::post(
            ip, MachineBoard::configPath, std::move(body), MachineBoard::commandTimeout);
        if (response.status != 200) {
            creditSendingLogger().warning(command.httpError + QString::number(response.status) +
                                          QStringLiteral(" - ") + QString::fromUtf8(response.body));
            co_return failed(QStringLiteral("Error en comunicación con máquina"));
        }
        const BoardReading reading = MachineBoard::read(response.body);
        creditSendingLogger().info(command.answer + jsonText(reading.body) +
                                   QStringLiteral(", ACK: ") + flag(reading.ack) +
                                   QStringLiteral(", Error: ") + QString::number(reading.code));
        if (reading.code != 0)
            co_return failed(CreditSendingService::_getErrorMessage(reading.code));
        if (!reading.ack)
            co_return failed(QStringLiteral("Sin confirmación ACK"));
        CreditSendingResult result;
        result.success = true;
        result.ackReceived = true;
        result.message = command.done;
        co_return result;
    } catch (...) {
        const QString error = logFailure(command.failure, std::current_exception());
        co_return failed(QStringLiteral("Error de comunicación: ") + error);
    }
}

} // namespace

BoardQueue& CreditSendingService::_boardQueue() {
    static BoardQueue queue;
    return queue;
}

QCoro::Task<CreditSendingResult>
CreditSendingService::sendCreditsToMachine(QString machineId, QString ip, double machineValue,
                                           Money realValue, BoardQueue::Notice notice) {
    const BoardQueue::Turn turn = co_await _boardQueue().take(ip, std::move(notice));
    co_return co_await _storeAndSend(std::move(machineId), std::move(ip), machineValue, realValue,
                                     std::nullopt);
}

QCoro::Task<CreditSendingResult>
CreditSendingService::_storeAndSend(QString machineId, QString ip, double machineValue,
                                    Money realValue, std::optional<CreditLedger::OrderStep> step) {
    creditSendingLogger().info(QStringLiteral("Enviando créditos a máquina: ") + machineId +
                               QStringLiteral(", machineValue: ") + TextFormat::real(machineValue) +
                               QStringLiteral(", realValue: ") + realValue.plain() +
                               QStringLiteral(", IP: ") + ip);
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
        creditSendingLogger().info(QStringLiteral("Crédito creado en BD con ID: %1 (realValue: %2)")
                                       .arg(id)
                                       .arg(realValue.plain()));
        answer = co_await _sendCreditToMachine(id, machineId, ip, machineValue);
        co_await applyEvent(id, answerEvent(*answer), answer->message);
        co_return storedOutcome(id, realValue, *answer);
    } catch (...) {
        const QString error =
            logFailure(QStringLiteral("Error al enviar créditos: "), std::current_exception());
        CreditSendingResult result = failed(QStringLiteral("Error al enviar créditos: ") + error);
        // Without an answer nothing was sent.
        result.repeatable = !answer || answer->repeatable;
        keepInDoubt(result, answer, id, realValue);
        co_return result;
    }
}

QCoro::Task<CreditSendingResult> CreditSendingService::_sendCreditToMachine(qint64 creditId,
                                                                            QString machineId,
                                                                            QString ip,
                                                                            double amount) {
    CreditSendingResult result = failed(QString(), creditId);
    try {
        creditSendingLogger().info(QStringLiteral("Enviando crédito a: ") +
                                   MachineBoard::url(ip, MachineBoard::creditPath));
        // A real amount always travels with a fractional part (50 as 50.0).
        const Json body{{"machineId", toStd(machineId)}, {"amount", amount}};
        const HttpResponse response = co_await MachineBoard::post(
            ip, MachineBoard::creditPath, body, MachineBoard::commandTimeout);
        if (response.status != 200) {
            creditSendingLogger().warning(QStringLiteral("Error en respuesta de máquina: ") +
                                          QString::number(response.status) + QStringLiteral(" - ") +
                                          QString::fromUtf8(response.body));
            // The board had the request; what it did with it is unknown.
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Error en comunicación con máquina");
            co_return result;
        }
        const BoardReading reading = MachineBoard::read(response.body);
        creditSendingLogger().info(QStringLiteral("Respuesta de máquina: ") +
                                   jsonText(reading.body) + QStringLiteral(", ACK: ") +
                                   flag(reading.ack) + QStringLiteral(", Error: ") +
                                   QString::number(reading.code));
        if (reading.code != 0) {
            result.message = _getErrorMessage(reading.code);
            // Only the board's own refusals say it did not add the credit.
            result.repeatable = isRefusalCode(reading.code);
            result.sentUnconfirmed = !result.repeatable;
            creditSendingLogger().warning(
                QStringLiteral("Error recibido de máquina: código %1 - %2")
                    .arg(reading.code)
                    .arg(result.message));
        } else if (reading.ack) {
            result.success = true;
            result.ackReceived = true;
            result.message = QStringLiteral("Crédito enviado exitosamente");
        } else {
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Enviado pero sin confirmación ACK");
        }
        co_return result;
    } catch (...) {
        // The board may have credited a request whose answer never came.
        const SendFailure failure = classify(std::current_exception());
        const QString error = logFailure(QStringLiteral("Error de comunicación con máquina: "),
                                         std::current_exception());
        switch (failure) {
        case SendFailure::TimedOut:
            result.sentUnconfirmed = true;
            result.message =
                QStringLiteral("Timeout: puede haber llegado a la tarjeta sin confirmación");
            break;
        case SendFailure::NoAnswer:
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Conexión cerrada sin respuesta: puede haber llegado a "
                                            "la tarjeta sin confirmación");
            break;
        case SendFailure::NotReached:
            result.repeatable = true;
            result.message = QStringLiteral("Error de comunicación: ") + error;
            break;
        case SendFailure::Other:
            // An answer that cannot be read is still an answer: the board may
            // have credited.
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Error de comunicación: ") + error;
            break;
        }
        co_return result;
    }
}

QCoro::Task<CreditSendingResult>
CreditSendingService::retryFailedCredit(qint64 creditId, QString ip, BoardQueue::Notice notice) {
    std::optional<CreditSendingResult> answer;
    Money amount;
    try {
        const std::optional<CreditLedger::Entry> credit = CreditLedger::find(creditId);
        if (!credit)
            co_return failed(QStringLiteral("Crédito no encontrado"));
        // Only a credit that surely is not on its board goes out again.
        if (credit->state != CreditLedger::State::Failed) {
            creditSendingLogger().warning(
                QStringLiteral("Reintento rechazado para crédito %1 en estado %2")
                    .arg(creditId)
                    .arg(CreditLedger::statusText(credit->state)));
            co_return failed(QStringLiteral("El crédito no se puede reintentar: ya fue enviado"),
                             creditId);
        }
        // Its own board, wherever the request came from.
        const std::optional<QString> address =
            MachineAlias::addressOf(credit->machineId, DatabaseService::getAllKeepAlives());
        if (!address) {
            creditSendingLogger().warning(
                QStringLiteral("Reintento rechazado para crédito %1: no se conoce la "
                               "dirección de la máquina %2")
                    .arg(creditId)
                    .arg(credit->machineId));
            co_return failed(QStringLiteral("No se conoce la dirección de la máquina %1: el "
                                            "crédito no se reintenta")
                                 .arg(credit->machineId),
                             creditId);
        }
        if (*address != ip.trimmed())
            creditSendingLogger().info(
                QStringLiteral("Reintento del crédito %1 a su máquina %2 en %3")
                    .arg(creditId)
                    .arg(credit->machineId, *address));
        amount = credit->amount;
        const BoardQueue::Turn turn = co_await _boardQueue().take(*address, std::move(notice));
        // Moves only a credit still failed: one retried or voided while this
        // one waited its turn is not sent again. Stored before it goes out.
        if (!co_await applyEvent(creditId, CreditLedger::Event::Retry))
            co_return failed(QStringLiteral("El crédito no se puede reintentar: ya fue enviado"),
                             creditId);
        // The board is asked for what it was asked the first time.
        answer = co_await _sendCreditToMachine(creditId, credit->machineId, *address,
                                               credit->machineAmount);
        co_await applyEvent(creditId, answerEvent(*answer), answer->message);
        co_return retryOutcome(creditId, *answer);
    } catch (...) {
        const QString error =
            logFailure(QStringLiteral("Error al reintentar crédito: "), std::current_exception());
        CreditSendingResult result =
            failed(QStringLiteral("Error al reintentar: ") + error, creditId);
        keepInDoubt(result, answer, creditId, amount);
        co_return result;
    }
}

std::vector<Credit> CreditSendingService::getPendingCredits() {
    return listOrEmpty(Credit::pendiente, QStringLiteral("pendientes"));
}

std::vector<Credit> CreditSendingService::getFailedCredits() {
    return listOrEmpty(Credit::fallido, QStringLiteral("fallidos"));
}

std::vector<Credit> CreditSendingService::getUnconfirmedCredits() {
    return listOrEmpty(Credit::sinConfirmar, QStringLiteral("sin confirmar"));
}

std::optional<Credit> CreditSendingService::_getCreditById(qint64 creditId) {
    try {
        QSqlQuery query =
            DatabaseService::exec(QStringLiteral("SELECT * FROM credits WHERE id = ?"), {creditId});
        auto rows = DatabaseService::rows(query);
        if (rows.empty())
            return std::nullopt;
        return creditFromRow(std::move(rows.front()));
    } catch (...) {
        logFailure(QStringLiteral("Error al obtener crédito por ID: "), std::current_exception());
        return std::nullopt;
    }
}

Json CreditSendingService::getCreditSendingStats() {
    try {
        const qint64 pending = countWithStatus(Credit::pendiente);
        const qint64 delivered = countWithStatus(Credit::entregado);
        const qint64 failedCount = countWithStatus(Credit::fallido);
        // "sin_confirmar" rows count nowhere.
        const qint64 total = pending + delivered + failedCount;
        const double successRate = total == 0 ? 0.0 : double(delivered) / double(total) * 100.0;
        const double failureRate = total == 0 ? 0.0 : double(failedCount) / double(total) * 100.0;
        const Json stats{{"totalCredits", total},         {"pendingCredits", pending},
                         {"deliveredCredits", delivered}, {"failedCredits", failedCount},
                         {"successRate", successRate},    {"failureRate", failureRate}};
        creditSendingLogger().info(
            QStringLiteral("Estadísticas de envío de créditos: ") +
            TextFormat::mapText({{"totalCredits", QString::number(total)},
                                 {"pendingCredits", QString::number(pending)},
                                 {"deliveredCredits", QString::number(delivered)},
                                 {"failedCredits", QString::number(failedCount)},
                                 {"successRate", TextFormat::real(successRate)},
                                 {"failureRate", TextFormat::real(failureRate)}}));
        return stats;
    } catch (...) {
        logFailure(QStringLiteral("Error al obtener estadísticas de envío: "),
                   std::current_exception());
        return Json::object();
    }
}

QString CreditSendingService::_getErrorMessage(qint64 code) {
    const QString text = MachineBoard::errorText(code);
    return code == 0 ? text : QStringLiteral("Error: ") + text;
}

qint64 CreditSendingService::_parseErrorCode(const Json& value) {
    return MachineBoard::parseErrorCode(value);
}

std::vector<qint64> CreditSendingService::_splitMachineAmount(qint64 machineAmount) {
    std::vector<qint64> steps;
    qint64 rest = machineAmount;
    for (const qint64 size : {1000, 500, 250, 100, 50}) {
        while (rest >= size) {
            steps.push_back(size);
            rest -= size;
        }
    }
    if (rest > 0)
        creditSendingLogger().severe(
            QStringLiteral("Quedó un resto de %1 que no coincide con un monto de máquina conocido")
                .arg(rest));
    return steps;
}

QString CreditSendingService::_buildSplitSummary(qint64 confirmed, qint64 pending, qint64 requested,
                                                 qint64 unconfirmed, const QString& detail) {
    QString summary = QStringLiteral("Solicitado %1. Confirmados %2. Sin confirmar %3. "
                                     "Pendientes %4.")
                          .arg(requested)
                          .arg(confirmed)
                          .arg(unconfirmed)
                          .arg(pending);
    if (!detail.trimmed().isEmpty())
        summary += QLatin1Char(' ') + detail;
    return summary;
}

std::vector<CreditOrder::Step> CreditSendingService::_planSteps(const std::vector<qint64>& steps,
                                                                qint64 machine, qint64 requested) {
    std::vector<CreditOrder::Step> plan;
    qint64 planned = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const qint64 step = steps[i];
        const qint64 real = machine == requested    ? step
                            : i + 1 == steps.size() ? requested - planned
                                                    : requested * step / machine;
        plan.push_back({step, real});
        planned += real;
    }
    return plan;
}

QCoro::Task<CreditSendingResult>
CreditSendingService::sendSplitCredits(QString machineId, QString ip, double machineValue,
                                       Money realValue, BoardQueue::Notice notice) {
    const qint64 machine = std::llround(machineValue);
    // Orders are planned in whole units, as the board counts (halves up).
    const qint64 requested = (realValue.cents() + 50) / 100;
    if (machine <= 1000)
        co_return co_await sendCreditsToMachine(machineId, ip, machineValue, realValue,
                                                std::move(notice));

    const std::vector<qint64> steps = _splitMachineAmount(machine);
    QStringList listed;
    for (const qint64 step : steps)
        listed << QString::number(step);
    creditSendingLogger().info(
        QStringLiteral("Crédito partido: solicitado %1, máquina %2 en %3 tramos [%4]")
            .arg(requested)
            .arg(machine)
            .arg(steps.size())
            .arg(listed.join(QStringLiteral(", "))));

    const BoardQueue::Turn turn = co_await _boardQueue().take(ip, std::move(notice));
    CreditOrder order;
    order.machineId = machineId;
    order.requested = requested;
    order.machineAmount = machine;
    order.steps = _planSteps(steps, machine, requested);
    try {
        auto written = DatabaseWriter::write([machineId, requested, machine, steps = order.steps] {
            return CreditOrders::create(machineId, requested, machine, steps);
        });
        order.id = co_await std::move(written);
    } catch (...) {
        const QString error =
            logFailure(QStringLiteral("Error al enviar créditos: "), std::current_exception());
        CreditSendingResult result = failed(QStringLiteral("Error al enviar créditos: ") + error);
        result.pending = Money::fromUnits(requested);
        co_return result;
    }
    std::vector<int> all(order.steps.size());
    std::iota(all.begin(), all.end(), 0);
    co_return co_await _sendOrderSteps(std::move(order), std::move(ip), std::move(all), requested);
}

namespace {

// Whether a step of an order is still to be sent: an order voided, or a
// step sent by someone else, stops the sequence.
bool stillUnsent(qint64 orderId, int index) {
    const std::optional<CreditOrderProgress> progress = CreditOrders::progress(orderId);
    return progress && std::find(progress->unsentSteps.begin(), progress->unsentSteps.end(),
                                 index) != progress->unsentSteps.end();
}

QCoro::Task<void> finishOrder(qint64 orderId) {
    try {
        auto written = DatabaseWriter::write([orderId] {
            if (const std::optional<CreditOrderProgress> progress = CreditOrders::progress(orderId))
                CreditOrders::finishIfDone(*progress);
        });
        co_await std::move(written);
    } catch (...) {
        logFailure(QStringLiteral("Error al cerrar la orden de crédito: "),
                   std::current_exception());
    }
}

} // namespace

QCoro::Task<CreditSendingResult> CreditSendingService::_sendOrderSteps(CreditOrder order,
                                                                       QString ip,
                                                                       std::vector<int> indexes,
                                                                       qint64 requested) {
    const auto count = static_cast<qint64>(order.steps.size());
    qint64 confirmed = 0;
    std::optional<qint64> lastId;
    for (const int index : indexes) {
        const CreditOrder::Step& step = order.steps[std::size_t(index)];
        const qint64 remaining = requested - confirmed;
        const qint64 real = step.realAmount;
        creditSendingLogger().info(QStringLiteral("Tramo %1/%2: máquina %3, real %4")
                                       .arg(index + 1)
                                       .arg(count)
                                       .arg(step.machineAmount)
                                       .arg(real));
        const CreditLedger::OrderStep at{order.id, index};
        CreditSendingResult result;
        if (!stillUnsent(order.id, index)) {
            result = failed(QStringLiteral("El resto de la orden fue anulado o ya se envió"));
        } else {
            result = co_await _storeAndSend(order.machineId, ip, double(step.machineAmount),
                                            Money::fromUnits(real), at);
        }
        if (result.repeatable) {
            // Surely not on the board: one more attempt, as a new row that
            // replaces this one.
            creditSendingLogger().warning(
                QStringLiteral("Tramo %1 no llegó a la máquina (%2). Reintento en %3s")
                    .arg(index + 1)
                    .arg(result.message)
                    .arg(3));
            co_await Async::delay(std::chrono::seconds(3));
            if (stillUnsent(order.id, index))
                result = co_await _storeAndSend(order.machineId, ip, double(step.machineAmount),
                                                Money::fromUnits(real), at);
        }
        if (result.success && result.ackReceived) {
            lastId = result.creditId;
            confirmed += real;
            creditSendingLogger().info(QStringLiteral("Tramo %1 confirmado. Confirmados %2/%3")
                                           .arg(index + 1)
                                           .arg(confirmed)
                                           .arg(requested));
            continue;
        }
        qint64 unconfirmed = 0;
        if (result.sentUnconfirmed) {
            unconfirmed = real;
            lastId = result.creditId;
        }
        const qint64 pending = remaining - unconfirmed;
        const QString summary =
            _buildSplitSummary(confirmed, pending, requested, unconfirmed, result.message);
        creditSendingLogger().warning(summary);
        co_await finishOrder(order.id);
        CreditSendingResult stopped;
        stopped.success = confirmed > 0;
        stopped.creditId = lastId;
        stopped.message = summary;
        stopped.sentUnconfirmed = unconfirmed > 0;
        stopped.confirmed = Money::fromUnits(confirmed);
        stopped.unconfirmed = Money::fromUnits(unconfirmed);
        stopped.pending = Money::fromUnits(pending);
        co_return stopped;
    }
    co_await finishOrder(order.id);
    const QString summary = _buildSplitSummary(confirmed, 0, requested, 0);
    creditSendingLogger().info(summary);
    CreditSendingResult done;
    done.success = true;
    done.creditId = lastId;
    done.message = summary;
    done.ackReceived = true;
    done.confirmed = Money::fromUnits(confirmed);
    co_return done;
}

QCoro::Task<CreditSendingResult> CreditSendingService::sendOrderRest(qint64 orderId,
                                                                     BoardQueue::Notice notice) {
    try {
        std::optional<CreditOrderProgress> progress = CreditOrders::progress(orderId);
        if (!progress)
            co_return failed(QStringLiteral("Orden de crédito no encontrada"));
        const QString machineId = progress->order.machineId;
        // Its own board, as for a retry.
        const std::optional<QString> address =
            MachineAlias::addressOf(machineId, DatabaseService::getAllKeepAlives());
        if (!address)
            co_return failed(QStringLiteral("No se conoce la dirección de la máquina %1: el resto "
                                            "no se envía")
                                 .arg(machineId));
        const BoardQueue::Turn turn = co_await _boardQueue().take(*address, std::move(notice));
        // Read again in the board's turn: what another send did meanwhile counts.
        progress = CreditOrders::progress(orderId);
        if (!progress || progress->unsent <= 0)
            co_return failed(QStringLiteral("No queda nada por enviar de esta orden"));
        creditSendingLogger().info(
            QStringLiteral("Enviando resto de la orden %1 a la máquina %2: %3")
                .arg(orderId)
                .arg(machineId, progress->remainderText()));
        co_return co_await _sendOrderSteps(progress->order, *address, progress->unsentSteps,
                                           progress->unsent);
    } catch (...) {
        const QString error =
            logFailure(QStringLiteral("Error al enviar el resto: "), std::current_exception());
        co_return failed(QStringLiteral("Error al enviar el resto: ") + error);
    }
}

QCoro::Task<bool> CreditSendingService::voidFailedCredit(qint64 creditId, QString reason) {
    try {
        auto written = DatabaseWriter::write(
            [creditId, reason] { return CreditLedger::voidFailed(creditId, reason); });
        co_return co_await std::move(written);
    } catch (...) {
        logFailure(QStringLiteral("Error al anular el crédito: "), std::current_exception());
        co_return false;
    }
}

QCoro::Task<bool> CreditSendingService::voidOrderRest(qint64 orderId, QString reason) {
    try {
        auto written = DatabaseWriter::write(
            [orderId, reason] { return CreditOrders::voidRest(orderId, reason); });
        co_return co_await std::move(written);
    } catch (...) {
        logFailure(QStringLiteral("Error al anular el resto: "), std::current_exception());
        co_return false;
    }
}

std::vector<CreditOrderProgress>
CreditSendingService::unfinishedOrders(std::optional<QString> machineId) {
    try {
        return CreditOrders::unfinished(machineId);
    } catch (...) {
        logFailure(QStringLiteral("Error al obtener órdenes sin terminar: "),
                   std::current_exception());
        return {};
    }
}

std::optional<Credit> CreditSendingService::latestFailedCredit(const QString& machineId) {
    try {
        const std::optional<CreditLedger::Entry> entry = CreditLedger::latestFailed(machineId);
        if (!entry)
            return std::nullopt;
        return Credit{entry->id,       entry->machineId, entry->amount,
                      Credit::fallido, entry->createdAt, false};
    } catch (...) {
        logFailure(QStringLiteral("Error al obtener créditos fallidos: "),
                   std::current_exception());
        return std::nullopt;
    }
}

QCoro::Task<CreditSendingResult> CreditSendingService::sendDiagSwitchOff(QString machineId,
                                                                         QString ip) {
    return sendConfigCommand({QStringLiteral("Enviando comando limpiar errores a: "),
                              QStringLiteral("Error HTTP limpiar errores: "),
                              QStringLiteral("Respuesta limpiar errores: "),
                              QStringLiteral("Error enviando limpiar errores: "),
                              QStringLiteral("Comando ejecutado correctamente")},
                             std::move(ip),
                             Json{{"machineId", toStd(machineId)}, {"diagswitch", "off"}});
}

QCoro::Task<CreditSendingResult> CreditSendingService::sendCardsUpdate(QString machineId,
                                                                       QString ip) {
    return sendConfigCommand({QStringLiteral("Enviando actualización de tarjetas a: "),
                              QStringLiteral("Error HTTP actualizar tarjetas: "),
                              QStringLiteral("Respuesta actualizar tarjetas: "),
                              QStringLiteral("Error enviando actualización de tarjetas: "),
                              QStringLiteral("Comando ejecutado correctamente")},
                             std::move(ip),
                             Json{{"machineId", toStd(machineId)}, {"update", "true"}});
}

QCoro::Task<CreditSendingResult> CreditSendingService::sendSupModeSwitch(QString machineId,
                                                                         QString ip, QString mode) {
    const QString done =
        QStringLiteral("Modo configuración ") +
        (mode == QLatin1String("on") ? QStringLiteral("activado") : QStringLiteral("desactivado")) +
        QStringLiteral(" correctamente");
    return sendConfigCommand({QStringLiteral("Enviando comando modo configuración a: "),
                              QStringLiteral("Error HTTP modo configuración: "),
                              QStringLiteral("Respuesta modo configuración: "),
                              QStringLiteral("Error enviando modo configuración: "), done},
                             std::move(ip),
                             Json{{"machineId", toStd(machineId)}, {"supmode", toStd(mode)}});
}
