#pragma once

#include "core/models/ticket.h"

#include <QString>
#include <memory>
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
    explicit GotTickets(std::vector<Ticket> tickets)
        : m_tickets(std::make_shared<const std::vector<Ticket>>(std::move(tickets))) {}

    const std::vector<Ticket>& tickets() const { return *m_tickets; }

    bool operator==(const GotTickets& other) const {
        return m_tickets == other.m_tickets || (m_tickets->empty() && other.m_tickets->empty());
    }

private:
    std::shared_ptr<const std::vector<Ticket>> m_tickets;
};

struct TicketsError {
    QString message;
    bool operator==(const TicketsError&) const = default;
};

using TicketsState = std::variant<TicketsInitial, GettingTickets, GotTickets, TicketsError>;
