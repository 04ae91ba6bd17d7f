#pragma once

#include "core/models/ticket.h"
#include "core/models/ticket_totals.h"
#include "core/platform/freed_off_thread.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct TicketsInitial {
    bool operator==(const TicketsInitial&) const = default;
};

struct GettingTickets {
    bool operator==(const GettingTickets&) const = default;
};

// A loaded list, shared by every copy of the state. Lists compare by
// identity: a list from a new query is always delivered, unless it and the
// list shown are both empty. A long list comes first as its newest page
// (not complete, no totals yet), then the same page with the totals of the
// whole selection, then whole.
class GotTickets {
public:
    // The range is the one asked for, so a screen knows what its totals cover.
    explicit GotTickets(std::vector<Ticket> tickets,
                        std::optional<QDateTime> startDate = std::nullopt,
                        std::optional<QDateTime> endDate = std::nullopt,
                        std::optional<TicketTotals> totals = std::nullopt, bool complete = true)
        : m_tickets(FreedOffThread::share(std::move(tickets), largeList))
        , m_startDate(std::move(startDate))
        , m_endDate(std::move(endDate))
        , m_totals(totals)
        , m_complete(complete) {}

    const std::vector<Ticket>& tickets() const { return *m_tickets; }
    const std::optional<QDateTime>& startDate() const { return m_startDate; }
    const std::optional<QDateTime>& endDate() const { return m_endDate; }
    // The totals of the whole selection, also while only a page is here;
    // none when the list came without them (a whole list: its own sums).
    const std::optional<TicketTotals>& totals() const { return m_totals; }
    bool isComplete() const { return m_complete; }
    // Whether the totals of the selection are known: a page waits for them.
    bool hasTotals() const { return m_complete || m_totals; }
    // The same list, with the totals of its whole selection.
    GotTickets withTotals(const TicketTotals& totals) const {
        GotTickets next = *this;
        next.m_totals = totals;
        return next;
    }

    // From this many tickets, the last holder frees the list off the event loop.
    static constexpr std::size_t largeList = 5000;

    bool operator==(const GotTickets& other) const {
        const bool sameList =
            m_tickets == other.m_tickets || (m_tickets->empty() && other.m_tickets->empty());
        return sameList && m_totals == other.m_totals && m_complete == other.m_complete;
    }

private:
    std::shared_ptr<const std::vector<Ticket>> m_tickets;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;
    std::optional<TicketTotals> m_totals;
    bool m_complete = true;
};

struct TicketsError {
    QString message;
    bool operator==(const TicketsError&) const = default;
};

using TicketsState = std::variant<TicketsInitial, GettingTickets, GotTickets, TicketsError>;
