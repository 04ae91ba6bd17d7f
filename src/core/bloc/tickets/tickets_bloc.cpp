/*
 * Serves one screen's ticket lists and prize payments, and keeps only the newest request live.
 * Every list request bumps m_requests. GetTickets and MarkPrizeAsPaid also store the selection
 * that RefreshTickets reads again. _deliver checks after each await that no newer request has
 * started and drops its result if one has. Payments are written through DatabaseWriter, and the
 * backend is then told without waiting. Signals from TransactionUpdates about prizes paid
 * elsewhere or newly arrived queue at most one RefreshTickets at a time, through a timer.
 */
#include "core/bloc/tickets/tickets_bloc.h"

#include "core/models/ticket_totals.h"
#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/tickets_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/services/transaction_updates.h"

#include <QTimer>
#include <algorithm>

namespace {

Logger& ticketsBlocLogger() {
    return Logger::get(QStringLiteral("TicketsBloc"));
}

// Logs "prefix + error" as SEVERE and returns the text for the screen.
QString logFailure(const QString& prefix, std::exception_ptr error) {
    const ErrorInfo info = ErrorInfo::from(error);
    ticketsBlocLogger().severe(prefix + info.text, info);
    return prefix + ErrorInfo::peopleTextOf(error);
}

// The backend hears of the payment when it can; the local mark stands either
// way, and the notice stored with it goes again with every sync pass.
QCoro::Task<void> notifyPaid(qint64 winId, QString machineId) {
    try {
        // machineId is taken by value because this coroutine outlives the payment that starts it.
        // Only std::exception is caught and logged as a warning, so the cashier's payment never
        // sees this failure.
        auto send = TransactionSyncService::sendQueuedPaidNotice(winId, std::move(machineId));
        co_await std::move(send);
    } catch (const std::exception& error) {
        ticketsBlocLogger().warning(
            QStringLiteral("Error al notificar cambio de pago al backend: ") +
                QString::fromUtf8(error.what()),
            ErrorInfo::from(error));
    }
}

QString alreadyPaidText(const std::optional<QDateTime>& paidAt) {
    const QString text = QStringLiteral("Este premio ya fue pagado");
    // Without a paid time the bare sentence is returned; with one, the time is added as dd/MM/yyyy
    // HH:mm:ss.
    return paidAt ? text + QStringLiteral(" el ") +
                        paidAt->toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                  : text;
}

bool listsUnpaidPrize(const std::vector<Ticket>& tickets, qint64 winId) {
    return std::any_of(tickets.begin(), tickets.end(), [winId](const Ticket& ticket) {
        // Credit rows are skipped, and a row whose isPaid is absent counts as unpaid.
        return !ticket.isCredit && ticket.id == winId && !ticket.isPaid.value_or(false);
    });
}

} // namespace

TicketsBloc::TicketsBloc(QObject* parent)
    : Bloc(TicketsInitial{}, parent) {
    // The bloc is the receiver context, so Qt drops these connections when it is destroyed.
    connect(&TransactionUpdates::instance(), &TransactionUpdates::winPaid, this,
            &TicketsBloc::_onWinPaid);
    connect(&TransactionUpdates::instance(), &TransactionUpdates::winArrived, this,
            &TicketsBloc::_onWinArrived);
}

QCoro::Task<void> TicketsBloc::onEvent(TicketsEvent event) {
    // Anything other than GetTickets or MarkPrizeAsPaid goes to _onRefreshTickets.
    if (auto* get = std::get_if<GetTickets>(&event)) {
        QCoro::Task<void> handler = _onGetTickets(std::move(*get));
        co_await std::move(handler);
    } else if (auto* mark = std::get_if<MarkPrizeAsPaid>(&event)) {
        QCoro::Task<void> handler = _onMarkPrizeAsPaid(std::move(*mark));
        co_await std::move(handler);
    } else {
        QCoro::Task<void> handler = _onRefreshTickets();
        co_await std::move(handler);
    }
}

void TicketsBloc::_onWinPaid(qint64 winId) {
    // The bloc returns early in three cases: before any selection, while it is paying this very
    // prize (its own handler reads the list again), or when a refresh is already queued.
    if (!m_selection || m_paying == winId || m_refreshQueued)
        return;
    // A whole list without the prize unpaid shows it as it is; a list still
    // being read may have been read before the payment.
    const GotTickets* shown = stateAs<GotTickets>();
    // Any other shown state, such as GettingTickets or an error, also leads to a refresh.
    if (shown && shown->isComplete() && !listsUnpaidPrize(shown->tickets(), winId))
        return;
    // Not inside the payment's own call.
    _queueRefresh(std::chrono::milliseconds(0));
}

void TicketsBloc::_onWinArrived(const IncomingWin& win) {
    if (!m_selection || m_refreshQueued)
        return;
    const TicketsService::TicketQuery& shown = *m_selection;
    if (shown.machineId && *shown.machineId != win.machineId)
        return;
    // A range that ended before the prize's day cannot hold it.
    if (shown.endDate && shown.endDate->date() < win.receivedAt.date())
        return;
    // Only the end of the range is checked against the prize's day. The wait of arrivalsGather
    // lets a burst of prizes share a single refresh.
    _queueRefresh(arrivalsGather);
}

void TicketsBloc::_queueRefresh(std::chrono::milliseconds after) {
    // While the flag is set, both signal slots return early, so payments and arrivals before the
    // timer fires add no second refresh.
    m_refreshQueued = true;
    QTimer::singleShot(after, this, [this] {
        // Cleared before add, so a signal that arrives after this point can queue a new refresh.
        m_refreshQueued = false;
        add(RefreshTickets{});
    });
}

QCoro::Task<void> TicketsBloc::_onRefreshTickets() {
    if (!m_selection)
        co_return;
    // Bumping the counter makes any older read still in flight drop its result at its next check.
    const quint64 request = ++m_requests;
    // Copied because m_selection can be replaced by a later request while this one awaits. No
    // GettingTickets is emitted, so the shown list stays until the new one arrives.
    const TicketsService::TicketQuery selection = *m_selection;
    try {
        auto delivery =
            _deliver(request, selection.startDate, selection.endDate, selection.machineId,
                     QStringLiteral("Tickets refrescados por un premio pagado: "));
        co_await std::move(delivery);
    } catch (...) {
        if (request == m_requests)
            emitState(TicketsError{logFailure(QStringLiteral("Error al obtener tickets: "),
                                              std::current_exception())});
    }
}

QCoro::Task<bool> TicketsBloc::_deliver(quint64 request, std::optional<QDateTime> startDate,
                                        std::optional<QDateTime> endDate,
                                        std::optional<QString> machineId, QString countMessage) {
    const TicketsService::TicketQuery query{startDate, endDate, machineId};
    auto firstPage = TicketsService::readFirstPage(query, firstPageSize);
    TicketsService::TicketPage page = co_await std::move(firstPage);
    // A newer request started while the first page was read, so nothing from this read is shown.
    if (request != m_requests)
        co_return false;
    // For example, when the first page is not complete, the screen gets three states: that page
    // with no totals, the same page with the totals of the whole selection, and then the full
    // list.
    if (!page.complete) {
        // The newest rows at once, the totals of the whole selection as
        // soon as they are summed, then the rest of the list.
        const GotTickets shown(std::move(page.tickets), startDate, endDate, std::nullopt, false);
        emitState(shown);
        auto sums = TicketsService::readTotals(query);
        const TicketTotals totals = co_await std::move(sums);
        if (request != m_requests)
            co_return false;
        emitState(shown.withTotals(totals));
        auto rest = TicketsService::readTickets(query);
        page.tickets = co_await std::move(rest);
        if (request != m_requests)
            co_return false;
    }
    ticketsBlocLogger().info(countMessage + QString::number(page.tickets.size()));
    // Totals of the list delivered: rows may have come in since the sums.
    const TicketTotals listTotals = TicketTotals::of(page.tickets);
    // Only this final state is marked complete, which _onWinPaid relies on when it decides whether
    // a list can be trusted.
    emitState(GotTickets(std::move(page.tickets), startDate, endDate, listTotals, true));
    co_return true;
}

QCoro::Task<void> TicketsBloc::_onGetTickets(GetTickets event) {
    // The counter is bumped before the selection is stored, so older reads stop at their next
    // check and refreshes read the new selection.
    const quint64 request = ++m_requests;
    m_selection = TicketsService::TicketQuery{event.startDate, event.endDate, event.machineId};
    emitState(GettingTickets{});
    try {
        ticketsBlocLogger().info(QStringLiteral("Obteniendo tickets desde la base de datos"));
        const QString countMessage = QStringLiteral("Tickets obtenidos: ");
        auto delivery =
            _deliver(request, event.startDate, event.endDate, event.machineId, countMessage);
        co_await std::move(delivery);
    } catch (...) {
        if (request == m_requests)
            emitState(TicketsError{logFailure(QStringLiteral("Error al obtener tickets: "),
                                              std::current_exception())});
    }
}

QCoro::Task<std::optional<QString>> TicketsBloc::_pay(qint64 winId) {
    ticketsBlocLogger().info(QStringLiteral("Marcando premio como pagado: winId=%1").arg(winId));
    // While this is set, _onWinPaid ignores the signal for this prize, because the payment's own
    // handler reads the list again.
    m_paying = winId;
    DatabaseService::WinPayment payment;
    try {
        // The cashier hears "paid" only once the payment is on disk.
        auto written =
            DatabaseWriter::write([winId] { return DatabaseService::markWinAsPaid(winId); });
        payment = co_await std::move(written);
    } catch (...) {
        // Reset on the exception path too before rethrowing; otherwise later signals for this
        // prize would keep being ignored.
        m_paying.reset();
        throw;
    }
    m_paying.reset();
    switch (payment.outcome) {
    case DatabaseService::WinPayment::Outcome::NotFound:
        ticketsBlocLogger().warning(
            QStringLiteral("No se encontró el premio con ID: %1").arg(winId));
        co_return QStringLiteral("Premio no encontrado");
    case DatabaseService::WinPayment::Outcome::AlreadyPaid: {
        const QString refusal = alreadyPaidText(payment.paidAt);
        ticketsBlocLogger().warning(QStringLiteral("Pago rechazado del premio %1: ").arg(winId) +
                                    refusal);
        co_return refusal;
    }
    case DatabaseService::WinPayment::Outcome::Paid:
        break;
    }
    ticketsBlocLogger().info(QStringLiteral("Premio marcado como pagado exitosamente"));
    // The backend notice is not awaited, so the cashier's result does not wait for the network.
    Async::fireAndForget(notifyPaid(winId, payment.machineId));
    co_return std::nullopt;
}

QCoro::Task<void> TicketsBloc::_onMarkPrizeAsPaid(MarkPrizeAsPaid event) {
    const quint64 request = ++m_requests;
    // The selection is stored before paying, so a refresh triggered during the payment reads this
    // list.
    m_selection = TicketsService::TicketQuery{event.startDate, event.endDate, event.machineId};
    try {
        // A refused payment says why, then shows the list as it is stored.
        if (const std::optional<QString> refusal = co_await _pay(event.winId))
            emitState(TicketsError{*refusal});
        const QString countMessage =
            QStringLiteral("Tickets refrescados después de marcar como pagado: ");
        auto delivery =
            _deliver(request, event.startDate, event.endDate, event.machineId, countMessage);
        co_await std::move(delivery);
    } catch (...) {
        if (request == m_requests)
            emitState(TicketsError{logFailure(
                QStringLiteral("Error al marcar premio como pagado: "), std::current_exception())});
    }
}
