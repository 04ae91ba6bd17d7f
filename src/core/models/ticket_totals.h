#pragma once

#include "core/models/ticket.h"

#include <vector>

// The sums of a ticket list that the screens show next to it.
struct TicketTotals {
    Money totalSold;     // delivered credits
    Money totalPaid;     // paid prizes
    Money paidPrizes;    // the same as totalPaid
    Money pendingPrizes; // prizes not paid
    Money inDoubt;       // credits that may or may not have reached their board

    // Counts one ticket: failed credits count nowhere.
    void add(const Ticket& ticket);
    static TicketTotals of(const std::vector<Ticket>& tickets);

    bool operator==(const TicketTotals&) const = default;
};
