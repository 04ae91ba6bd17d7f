/*
 * Handles each statistics request: shows the loading state, awaits the figures from
 * TicketsService, then shows them or an error. Each request takes the next number in m_requests.
 * When a later request has started meanwhile, this request's answer or failure is dropped, so only
 * the latest request's outcome reaches the state.
 */
#include "core/bloc/tickets/tickets_stats_bloc.h"

#include "core/platform/logger.h"
#include "core/services/tickets_service.h"

namespace {

Logger& ticketsStatsBlocLogger() {
    return Logger::get(QStringLiteral("TicketsStatsBloc"));
}

} // namespace

TicketsStatsBloc::TicketsStatsBloc(QObject* parent)
    : Bloc(TicketsStatsInitial{}, parent) {}

QCoro::Task<void> TicketsStatsBloc::onEvent(TicketsStatsEvent) {
    const quint64 request = ++m_requests;
    emitState(GettingTicketsStats{});
    try {
        ticketsStatsBlocLogger().info(QStringLiteral("Obteniendo estadísticas de tickets"));
        // Added up by the database off the event loop.
        Json stats = co_await TicketsService::readTicketStatistics();
        // A request started during the wait holds a newer number, and its outcome replaces this
        // one.
        if (request != m_requests)
            co_return;
        ticketsStatsBlocLogger().info(QStringLiteral("Estadísticas obtenidas: ") +
                                      TicketsService::statisticsText(stats));
        emitState(GotTicketsStats{TicketStatistics::fromJson(stats)});
    } catch (...) {
        if (request != m_requests)
            co_return;
        // The log gets the full error text; the state gets only the wording meant for people.
        const ErrorInfo info = ErrorInfo::from(std::current_exception());
        const QString prefix = QStringLiteral("Error al obtener estadísticas: ");
        ticketsStatsBlocLogger().severe(prefix + info.text, info);
        emitState(TicketsStatsError{prefix + ErrorInfo::peopleTextOf(std::current_exception())});
    }
}
