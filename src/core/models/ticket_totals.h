#pragma once

#include "core/models/ticket.h"

#include <vector>

// The sums of a ticket list that the screens show next to it.
struct TicketTotals {
    double totalSold = 0;     // delivered credits
    double totalPaid = 0;     // paid prizes
    double paidPrizes = 0;    // the same as totalPaid
    double pendingPrizes = 0; // prizes not paid
    double inDoubt = 0;       // credits that may or may not have reached their board

    // Counts one ticket: failed credits count nowhere.
    void add(const Ticket& ticket);
    static TicketTotals of(const std::vector<Ticket>& tickets);

    bool operator==(const TicketTotals&) const = default;
};
