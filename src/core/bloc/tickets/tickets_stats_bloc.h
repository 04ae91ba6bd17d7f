#pragma once

#include "core/bloc/bloc.h"
#include "core/bloc/tickets/tickets_stats_event.h"
#include "core/bloc/tickets/tickets_stats_state.h"

// Loads the statistics over all tickets. One instance for the whole run.
class TicketsStatsBloc : public Bloc<TicketsStatsEvent, TicketsStatsState> {
public:
    explicit TicketsStatsBloc(QObject* parent = nullptr);

protected:
    QCoro::Task<void> onEvent(TicketsStatsEvent event) override;

private:
    // Grows with every request: only the latest one's answer is shown.
    quint64 m_requests = 0;
};
