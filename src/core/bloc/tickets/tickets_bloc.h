#pragma once

#include "core/bloc/bloc.h"
#include "core/bloc/tickets/tickets_event.h"
#include "core/bloc/tickets/tickets_state.h"

// Loads ticket lists and marks prizes paid. One instance for the whole run,
// shared by every screen: the list asked for last is the one shown.
// Lists are read off the event loop: a long one arrives first as its newest
// page with the totals of all of it, then whole. A list asked for later
// replaces one still being read, which is then never delivered.
class TicketsBloc : public Bloc<TicketsEvent, TicketsState> {
public:
    static constexpr int firstPageSize = 500;

    explicit TicketsBloc(QObject* parent = nullptr);

protected:
    QCoro::Task<void> onEvent(TicketsEvent event) override;

private:
    QCoro::Task<void> _onGetTickets(GetTickets event);
    QCoro::Task<void> _onMarkPrizeAsPaid(MarkPrizeAsPaid event);
    // Delivers the selection, page first; false when a later request took over.
    QCoro::Task<bool> _deliver(quint64 request, std::optional<QDateTime> startDate,
                               std::optional<QDateTime> endDate, std::optional<QString> machineId,
                               QString countMessage);

    // Grows with every request for a list.
    quint64 m_requests = 0;
};
