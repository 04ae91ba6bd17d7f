#include "core/bloc/tickets/tickets_stats_bloc.h"

#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/services/tickets_service.h"

namespace {

Logger& logger() {
    return Logger::get(QStringLiteral("TicketsStatsBloc"));
}

} // namespace

TicketsStatsBloc::TicketsStatsBloc(QObject* parent)
    : Bloc(TicketsStatsInitial{}, parent) {}

QCoro::Task<void> TicketsStatsBloc::onEvent(TicketsStatsEvent) {
    emitState(GettingTicketsStats{});
    // Lets the panel draw its busy state before the synchronous query.
    co_await Async::delay(std::chrono::milliseconds(0));
    try {
        logger().info(QStringLiteral("Obteniendo estadísticas de tickets"));
        Json stats = TicketsService::getTicketStatistics();
        logger().info(QStringLiteral("Estadísticas obtenidas: ") +
                      TicketsService::statisticsText(stats));
        emitState(GotTicketsStats{std::move(stats)});
    } catch (...) {
        const ErrorInfo info = ErrorInfo::from(std::current_exception());
        const QString message = QStringLiteral("Error al obtener estadísticas: ") + info.text;
        logger().severe(message, info);
        emitState(TicketsStatsError{message});
    }
}
