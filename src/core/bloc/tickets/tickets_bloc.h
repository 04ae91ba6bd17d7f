#pragma once

#include "core/bloc/bloc.h"
#include "core/bloc/tickets/tickets_event.h"
#include "core/bloc/tickets/tickets_state.h"
#include "core/models/incoming_win.h"
#include "core/services/tickets_service.h"

#include <chrono>
#include <optional>

// Loads ticket lists and marks prizes paid. Each screen has its own: the
// list asked for last is the one it shows.
// Lists are read off the event loop: a long one arrives first as its newest
// page with the totals of all of it, then whole. A list asked for later
// replaces one still being read, which is then never delivered.
// A prize is paid once: a second payment, here or from another screen's
// list, ends in TicketsError with the time of the first, and the list is
// read again. A prize of the list paid anywhere else reads the list again,
// and so does a prize a board reports that the list may hold.
class TicketsBloc : public Bloc<TicketsEvent, TicketsState> {
public:
    static constexpr int firstPageSize = 500;
    // Prizes reported in a burst are read in one go.
    static constexpr std::chrono::milliseconds arrivalsGather{250};

    explicit TicketsBloc(QObject* parent = nullptr);

protected:
    QCoro::Task<void> onEvent(TicketsEvent event) override;

private:
    QCoro::Task<void> _onGetTickets(GetTickets event);
    QCoro::Task<void> _onMarkPrizeAsPaid(MarkPrizeAsPaid event);
    QCoro::Task<void> _onRefreshTickets();
    // Payments are told to every bloc; this one reads its list again only
    // when the prize may be in it, once for a burst.
    void _onWinPaid(qint64 winId);
    void _onWinArrived(const IncomingWin& win);
    void _queueRefresh(std::chrono::milliseconds after);
    // The refusal of a payment, or none when the prize was paid now.
    QCoro::Task<std::optional<QString>> _pay(qint64 winId);
    // Delivers the selection, page first; false when a later request took over.
    QCoro::Task<bool> _deliver(quint64 request, std::optional<QDateTime> startDate,
                               std::optional<QDateTime> endDate, std::optional<QString> machineId,
                               QString countMessage);

    // Grows with every request for a list.
    quint64 m_requests = 0;
    // What the last request selected; none before the first.
    std::optional<TicketsService::TicketQuery> m_selection;
    // The prize this bloc is paying now: its own list follows anyway.
    std::optional<qint64> m_paying;
    bool m_refreshQueued = false;
};
