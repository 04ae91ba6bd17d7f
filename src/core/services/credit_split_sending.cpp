/*
 * Sends a credit whose machine amount is above 1000 as a stored order of board steps.
 * sendSplitCredits breaks the machine amount into fixed step sizes and gives each step its share
 * of the real amount. It writes the order through DatabaseWriter and hands every step index to
 * _sendOrderSteps; sendOrderRest later hands that same loop the steps still unsent.
 * _sendOrderSteps re-reads the order's progress before each send and stops at the first step that
 * is not acknowledged. In each case the order is closed through finishOrder, and the cashier gets
 * one result with confirmed, unconfirmed and pending amounts.
 */
#include "core/services/credit_sending_service.h"

#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/services/credit_orders.h"
#include "core/services/credit_sending_support.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/utils/machine_alias.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numeric>

// Credits above one board step: sent as one stored order of steps, and the
// rest an order left unsent.

std::vector<qint64> CreditSendingService::_splitMachineAmount(qint64 machineAmount) {
    std::vector<qint64> steps;
    qint64 rest = machineAmount;
    // The largest size is taken first, as often as it fits: 2350 gives 1000, 1000, 250, 100.
    for (const qint64 size : {1000, 500, 250, 100, 50}) {
        while (rest >= size) {
            steps.push_back(size);
            rest -= size;
        }
    }
    // A rest under 50 is only logged and goes into no step: 1330 gives 1000, 250, 50 and leaves
    // 30, so the steps sum to less than the machine amount.
    if (rest > 0)
        CreditSend::logger().severe(
            QStringLiteral("Quedó un resto de %1 que no coincide con un monto de máquina conocido")
                .arg(rest));
    return steps;
}

QString CreditSendingService::_buildSplitSummary(qint64 confirmed, qint64 pending, qint64 requested,
                                                 qint64 unconfirmed, const QString& detail) {
    // The text lists requested, confirmed, unconfirmed, pending, which is not the order of the
    // parameters; the .arg calls follow the text.
    QString summary = QStringLiteral("Solicitado %1. Confirmados %2. Sin confirmar %3. "
                                     "Pendientes %4.")
                          .arg(requested)
                          .arg(confirmed)
                          .arg(unconfirmed)
                          .arg(pending);
    // A blank detail adds nothing, not even the separating space.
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
        // When both amounts match, each step is worth its own size. Otherwise each step gets its
        // share, truncated by integer division, and the last step takes what is left, so the real
        // amounts sum exactly to requested: machine 1350 (1000, 250, 100) for requested 1000 gives
        // 740, 185, then 1000 - 925 = 75.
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
    // A single board step goes through the plain send, and no order is stored.
    if (machine <= 1000)
        co_return co_await sendCreditsToMachine(machineId, ip, machineValue, realValue,
                                                std::move(notice));

    const std::vector<qint64> steps = _splitMachineAmount(machine);
    QStringList listed;
    for (const qint64 step : steps)
        listed << QString::number(step);
    CreditSend::logger().info(
        QStringLiteral("Crédito partido: solicitado %1, máquina %2 en %3 tramos [%4]")
            .arg(requested)
            .arg(machine)
            .arg(steps.size())
            .arg(listed.join(QStringLiteral(", "))));

    // The turn is taken before the order is written and stays in scope while every step is sent.
    const BoardQueue::Turn turn = co_await _boardQueue().take(ip, std::move(notice));
    CreditOrder order;
    order.machineId = machineId;
    order.requested = requested;
    order.machineAmount = machine;
    order.steps = _planSteps(steps, machine, requested);
    try {
        // The plan is captured by value, so the writer works on its own copy of the steps.
        auto written = DatabaseWriter::write([machineId, requested, machine, steps = order.steps] {
            return CreditOrders::create(machineId, requested, machine, steps);
        });
        order.id = co_await std::move(written);
    } catch (...) {
        const QString error = CreditSend::logFailure(QStringLiteral("Error al enviar créditos: "),
                                                     std::current_exception());
        CreditSendingResult result =
            CreditSend::failed(QStringLiteral("Error al enviar créditos: ") + error);
        result.pending = Money::fromUnits(requested);
        co_return result;
    }
    // A fresh order sends every step, indexes 0 to n-1.
    std::vector<int> all(order.steps.size());
    std::iota(all.begin(), all.end(), 0);
    co_return co_await _sendOrderSteps(std::move(order), std::move(ip), std::move(all), requested);
}

namespace {

// Whether a step of an order is still to be sent: an order voided, or a
// step sent by someone else, stops the sequence.
bool stillUnsent(qint64 orderId, int index) {
    // Read on the calling thread, not through DatabaseWriter; an order that is not found reads as
    // nothing unsent.
    const std::optional<CreditOrderProgress> progress = CreditOrders::progress(orderId);
    return progress && std::find(progress->unsentSteps.begin(), progress->unsentSteps.end(),
                                 index) != progress->unsentSteps.end();
}

// Closes the order through the writer when its progress says it is done; a failure is only logged,
// so the send's own result still reaches the cashier.
QCoro::Task<void> finishOrder(qint64 orderId) {
    try {
        auto written = DatabaseWriter::write([orderId] {
            if (const std::optional<CreditOrderProgress> progress = CreditOrders::progress(orderId))
                CreditOrders::finishIfDone(*progress);
        });
        co_await std::move(written);
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al cerrar la orden de crédito: "),
                               std::current_exception());
    }
}

} // namespace

QCoro::Task<CreditSendingResult> CreditSendingService::_sendOrderSteps(CreditOrder order,
                                                                       QString ip,
                                                                       std::vector<int> indexes,
                                                                       qint64 requested) {
    // Step numbers in the log count against the whole order, also when only its rest is being
    // sent.
    const auto count = static_cast<qint64>(order.steps.size());
    qint64 confirmed = 0;
    std::optional<qint64> lastId;
    for (const int index : indexes) {
        const CreditOrder::Step& step = order.steps[std::size_t(index)];
        // What this call still owes before this step; it is the base of pending if the loop stops
        // here.
        const qint64 remaining = requested - confirmed;
        const qint64 real = step.realAmount;
        CreditSend::logger().info(QStringLiteral("Tramo %1/%2: máquina %3, real %4")
                                      .arg(index + 1)
                                      .arg(count)
                                      .arg(step.machineAmount)
                                      .arg(real));
        const CreditLedger::OrderStep at{order.id, index};
        CreditSendingResult result;
        // Checked before every step, so a step voided or sent by another send meanwhile is not
        // sent again.
        if (!stillUnsent(order.id, index)) {
            result = CreditSend::failed(
                QStringLiteral("El resto de la orden fue anulado o ya se envió"));
        } else {
            result = co_await _storeAndSend(order.machineId, ip, double(step.machineAmount),
                                            Money::fromUnits(real), at);
        }
        if (result.repeatable) {
            // Surely not on the board: one more attempt, as a new row that
            // replaces this one.
            CreditSend::logger().warning(
                QStringLiteral("Tramo %1 no llegó a la máquina (%2). Reintento en %3s")
                    .arg(index + 1)
                    .arg(result.message)
                    .arg(3));
            co_await Async::delay(std::chrono::seconds(3));
            // Checked again after the wait; if the step is gone, the first result stays and the
            // order stops below.
            if (stillUnsent(order.id, index))
                result = co_await _storeAndSend(order.machineId, ip, double(step.machineAmount),
                                                Money::fromUnits(real), at);
        }
        // Only an acknowledged success moves on to the next step; any other result stops the order
        // at this step.
        if (result.success && result.ackReceived) {
            lastId = result.creditId;
            confirmed += real;
            CreditSend::logger().info(QStringLiteral("Tramo %1 confirmado. Confirmados %2/%3")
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
        // Example: requested 1200 as 800 and 400, with the first acknowledged. If the second went
        // out unacknowledged, remaining 400 minus unconfirmed 400 leaves pending 0; if it plainly
        // failed, pending is 400.
        const qint64 pending = remaining - unconfirmed;
        const QString summary =
            _buildSplitSummary(confirmed, pending, requested, unconfirmed, result.message);
        CreditSend::logger().warning(summary);
        co_await finishOrder(order.id);
        CreditSendingResult stopped;
        // Marked a success when at least one step was acknowledged, so a partial delivery does not
        // read as a plain failure.
        stopped.success = confirmed > 0;
        stopped.creditId = lastId;
        stopped.message = summary;
        stopped.sentUnconfirmed = unconfirmed > 0;
        stopped.confirmed = Money::fromUnits(confirmed);
        stopped.unconfirmed = Money::fromUnits(unconfirmed);
        stopped.pending = Money::fromUnits(pending);
        co_return stopped;
    }
    // Every step was acknowledged: nothing is pending or unconfirmed, and creditId is the last
    // step's.
    co_await finishOrder(order.id);
    const QString summary = _buildSplitSummary(confirmed, 0, requested, 0);
    CreditSend::logger().info(summary);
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
        // This first read only finds the machine; the order's progress is read again once the turn
        // is held.
        std::optional<CreditOrderProgress> progress = CreditOrders::progress(orderId);
        if (!progress)
            co_return CreditSend::failed(QStringLiteral("Orden de crédito no encontrada"));
        const QString machineId = progress->order.machineId;
        // Its own board, as for a retry.
        const std::optional<QString> address =
            MachineAlias::addressOf(machineId, DatabaseService::getAllKeepAlives());
        // Without a known address nothing is sent, and the order stays as it is.
        if (!address)
            co_return CreditSend::failed(
                QStringLiteral("No se conoce la dirección de la máquina %1: el resto "
                               "no se envía")
                    .arg(machineId));
        const BoardQueue::Turn turn = co_await _boardQueue().take(*address, std::move(notice));
        // Read again in the board's turn: what another send did meanwhile counts.
        progress = CreditOrders::progress(orderId);
        // An order that is gone, or has nothing left, fails here after the turn, so no step is
        // sent twice.
        if (!progress || progress->unsent <= 0)
            co_return CreditSend::failed(QStringLiteral("No queda nada por enviar de esta orden"));
        CreditSend::logger().info(
            QStringLiteral("Enviando resto de la orden %1 a la máquina %2: %3")
                .arg(orderId)
                .arg(machineId, progress->remainderText()));
        // The rest's total is passed as requested, so the result's confirmed and pending amounts
        // cover only this rest, not the whole order.
        co_return co_await _sendOrderSteps(progress->order, *address, progress->unsentSteps,
                                           progress->unsent);
    } catch (...) {
        const QString error = CreditSend::logFailure(QStringLiteral("Error al enviar el resto: "),
                                                     std::current_exception());
        co_return CreditSend::failed(QStringLiteral("Error al enviar el resto: ") + error);
    }
}
