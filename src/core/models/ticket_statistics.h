#pragma once

#include "core/models/money.h"
#include "core/platform/json.h"

#include <QtGlobal>

// The figures over all tickets: count, sold, paid out, still owed and the
// share paid out (per cent of sold).
struct TicketStatistics {
    qint64 totalTickets = 0;
    Money totalSold;
    Money totalPayed;
    Money pendingAmount;
    double paymentRate = 0;

    bool operator==(const TicketStatistics&) const = default;

    // From the statistics map the tickets service reads and logs; a figure
    // missing or not a number counts 0.
    static TicketStatistics fromJson(const Json& stats);
};
