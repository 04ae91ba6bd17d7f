#include "core/bloc/tickets/tickets_bloc.h"

#include "core/models/ticket_totals.h"
#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/services/database_service.h"
#include "core/services/tickets_service.h"
#include "core/services/transaction_sync_service.h"

namespace {

Logger& ticketsBlocLogger() {
    return Logger::get(QStringLiteral("TicketsBloc"));
}

// Logs "prefix + error" as SEVERE and returns that text.
QString logFailure(const QString& prefix, std::exception_ptr error) {
    const ErrorInfo info = ErrorInfo::from(error);
    const QString message = prefix + info.text;
    ticketsBlocLogger().severe(message, info);
    return message;
}

// The backend hears of the payment when it can; the local mark stands either way.
QCoro::Task<void> notifyPaid(qint64 winId, QString machineId) {
    try {
        co_await TransactionSyncService::notifyTransactionPaid(winId, std::move(machineId));
    } catch (const std::exception& error) {
        ticketsBlocLogger().warning(
            QStringLiteral("Error al notificar cambio de pago al backend: ") +
                QString::fromUtf8(error.what()),
            ErrorInfo::from(error));
    }
}

} // namespace

TicketsBloc::TicketsBloc(QObject* parent)
    : Bloc(TicketsInitial{}, parent) {}

QCoro::Task<void> TicketsBloc::onEvent(TicketsEvent event) {
    // Each task is made before it is awaited: GCC 12 may destroy an argument
    // made inside a co_await expression twice.
    QCoro::Task<void> handler =
        std::holds_alternative<GetTickets>(event)
            ? _onGetTickets(std::get<GetTickets>(std::move(event)))
            : _onMarkPrizeAsPaid(std::get<MarkPrizeAsPaid>(std::move(event)));
    co_await std::move(handler);
}

QCoro::Task<bool> TicketsBloc::_deliver(quint64 request, std::optional<QDateTime> startDate,
                                        std::optional<QDateTime> endDate,
                                        std::optional<QString> machineId, QString countMessage) {
    const TicketsService::TicketQuery query{startDate, endDate, machineId};
    auto firstPage = TicketsService::readFirstPage(query, firstPageSize);
    TicketsService::TicketPage page = co_await std::move(firstPage);
    if (request != m_requests)
        co_return false;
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
    emitState(GotTickets(std::move(page.tickets), startDate, endDate, listTotals, true));
    co_return true;
}

QCoro::Task<void> TicketsBloc::_onGetTickets(GetTickets event) {
    const quint64 request = ++m_requests;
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

QCoro::Task<void> TicketsBloc::_onMarkPrizeAsPaid(MarkPrizeAsPaid event) {
    const quint64 request = ++m_requests;
    try {
        ticketsBlocLogger().info(
            QStringLiteral("Marcando premio como pagado: winId=%1").arg(event.winId));
        const std::optional<Win> win = DatabaseService::getWinById(event.winId);
        if (!win) {
            ticketsBlocLogger().warning(
                QStringLiteral("No se encontró el premio con ID: %1").arg(event.winId));
            emitState(TicketsError{QStringLiteral("Premio no encontrado")});
            co_return;
        }
        DatabaseService::markWinAsPaid(event.winId);
        ticketsBlocLogger().info(QStringLiteral("Premio marcado como pagado exitosamente"));
        Async::fireAndForget(notifyPaid(event.winId, win->machineId));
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
