#pragma once

#include "core/bloc/bloc.h"
#include "core/bloc/tickets/tickets_event.h"
#include "core/bloc/tickets/tickets_state.h"

// Loads ticket lists and marks prizes paid. One instance for the whole run,
// shared by every screen: the list asked for last is the one shown.
class TicketsBloc : public Bloc<TicketsEvent, TicketsState> {
public:
    explicit TicketsBloc(QObject* parent = nullptr);

protected:
    QCoro::Task<void> onEvent(TicketsEvent event) override;

private:
    QCoro::Task<void> _onGetTickets(GetTickets event);
    void _onMarkPrizeAsPaid(const MarkPrizeAsPaid& event);
};
