#pragma once

#include "core/models/ticket.h"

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
// list shown are both empty.
class GotTickets {
public:
    // The range is the one asked for, so a screen knows what its totals cover.
    explicit GotTickets(std::vector<Ticket> tickets,
                        std::optional<QDateTime> startDate = std::nullopt,
                        std::optional<QDateTime> endDate = std::nullopt)
        : m_tickets(std::make_shared<const std::vector<Ticket>>(std::move(tickets)))
        , m_startDate(std::move(startDate))
        , m_endDate(std::move(endDate)) {}

    const std::vector<Ticket>& tickets() const { return *m_tickets; }
    const std::optional<QDateTime>& startDate() const { return m_startDate; }
    const std::optional<QDateTime>& endDate() const { return m_endDate; }

    bool operator==(const GotTickets& other) const {
        return m_tickets == other.m_tickets || (m_tickets->empty() && other.m_tickets->empty());
    }

private:
    std::shared_ptr<const std::vector<Ticket>> m_tickets;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;
};

struct TicketsError {
    QString message;
    bool operator==(const TicketsError&) const = default;
};

using TicketsState = std::variant<TicketsInitial, GettingTickets, GotTickets, TicketsError>;
