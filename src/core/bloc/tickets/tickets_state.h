#pragma once

#include "core/models/ticket.h"
#include "core/models/ticket_totals.h"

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
// (not complete), then whole.
class GotTickets {
public:
    // The range is the one asked for, so a screen knows what its totals cover.
    explicit GotTickets(std::vector<Ticket> tickets,
                        std::optional<QDateTime> startDate = std::nullopt,
                        std::optional<QDateTime> endDate = std::nullopt,
                        std::optional<TicketTotals> totals = std::nullopt, bool complete = true)
        : m_tickets(std::make_shared<const std::vector<Ticket>>(std::move(tickets)))
        , m_startDate(std::move(startDate))
        , m_endDate(std::move(endDate))
        , m_totals(totals)
        , m_complete(complete) {}

    const std::vector<Ticket>& tickets() const { return *m_tickets; }
    const std::optional<QDateTime>& startDate() const { return m_startDate; }
    const std::optional<QDateTime>& endDate() const { return m_endDate; }
    // The totals of the whole selection, also while only a page is here;
    // none when the list came without them (they are then its own sums).
    const std::optional<TicketTotals>& totals() const { return m_totals; }
    bool isComplete() const { return m_complete; }

    bool operator==(const GotTickets& other) const {
        return m_tickets == other.m_tickets || (m_tickets->empty() && other.m_tickets->empty());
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
