#include "core/bloc/tickets/tickets_bloc.h"

#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/services/database_service.h"
#include "core/services/tickets_service.h"
#include "core/services/transaction_sync_service.h"

namespace {

Logger& logger() {
    return Logger::get(QStringLiteral("TicketsBloc"));
}

// Logs "prefix + error" as SEVERE and returns that text.
QString logFailure(const QString& prefix, std::exception_ptr error) {
    const ErrorInfo info = ErrorInfo::from(error);
    const QString message = prefix + info.text;
    logger().severe(message, info);
    return message;
}

// The backend hears of the payment when it can; the local mark stands either way.
QCoro::Task<void> notifyPaid(qint64 winId, QString machineId) {
    try {
        co_await TransactionSyncService::notifyTransactionPaid(winId, std::move(machineId));
    } catch (const std::exception& error) {
        logger().warning(QStringLiteral("Error al notificar cambio de pago al backend: ") +
                             QString::fromUtf8(error.what()),
                         ErrorInfo::from(error));
    }
}

} // namespace

TicketsBloc::TicketsBloc(QObject* parent)
    : Bloc(TicketsInitial{}, parent) {}

QCoro::Task<void> TicketsBloc::onEvent(TicketsEvent event) {
    if (auto* get = std::get_if<GetTickets>(&event))
        co_await _onGetTickets(std::move(*get));
    else
        _onMarkPrizeAsPaid(std::get<MarkPrizeAsPaid>(event));
}

QCoro::Task<void> TicketsBloc::_onGetTickets(GetTickets event) {
    emitState(GettingTickets{});
    // The database answers synchronously: one turn of the loop first lets
    // the screens draw the busy state before a long list holds the loop.
    co_await Async::delay(std::chrono::milliseconds(0));
    try {
        logger().info(QStringLiteral("Obteniendo tickets desde la base de datos"));
        std::vector<Ticket> tickets =
            TicketsService::getTickets(event.startDate, event.endDate, event.machineId);
        logger().info(QStringLiteral("Tickets obtenidos: %1").arg(tickets.size()));
        emitState(GotTickets(std::move(tickets), event.startDate, event.endDate));
    } catch (...) {
        emitState(TicketsError{
            logFailure(QStringLiteral("Error al obtener tickets: "), std::current_exception())});
    }
}

void TicketsBloc::_onMarkPrizeAsPaid(const MarkPrizeAsPaid& event) {
    try {
        logger().info(QStringLiteral("Marcando premio como pagado: winId=%1").arg(event.winId));
        const std::optional<Win> win = DatabaseService::getWinById(event.winId);
        if (!win) {
            logger().warning(
                QStringLiteral("No se encontró el premio con ID: %1").arg(event.winId));
            emitState(TicketsError{QStringLiteral("Premio no encontrado")});
            return;
        }
        DatabaseService::markWinAsPaid(event.winId);
        logger().info(QStringLiteral("Premio marcado como pagado exitosamente"));
        Async::fireAndForget(notifyPaid(event.winId, win->machineId));
        std::vector<Ticket> tickets =
            TicketsService::getTickets(event.startDate, event.endDate, event.machineId);
        logger().info(QStringLiteral("Tickets refrescados después de marcar como pagado: %1")
                          .arg(tickets.size()));
        emitState(GotTickets(std::move(tickets), event.startDate, event.endDate));
    } catch (...) {
        emitState(TicketsError{logFailure(QStringLiteral("Error al marcar premio como pagado: "),
                                          std::current_exception())});
    }
}
