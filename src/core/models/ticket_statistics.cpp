/*
 * Turns the tickets service's statistics map into TicketStatistics. Each figure is read so that a
 * missing or wrongly typed entry gives zero instead of throwing.
 */
#include "core/models/ticket_statistics.h"

namespace {

double figureOf(const Json& stats, const char* key) {
    if (!stats.is_object())
        return 0;
    const auto it = stats.find(key);
    return it != stats.end() && it->is_number() ? it->get<double>() : 0;
}

// Only whole numbers count as cents. A fractional value such as 12.5 gives an empty Money.
Money centsOf(const Json& stats, const char* key) {
    if (!stats.is_object())
        return {};
    const auto it = stats.find(key);
    return it != stats.end() && it->is_number_integer() ? Money::fromCents(it->get<qint64>())
                                                        : Money();
}

} // namespace

TicketStatistics TicketStatistics::fromJson(const Json& stats) {
    // The count comes through a double and is truncated, so 3.0 gives 3.
    return {qint64(figureOf(stats, "totalTickets")), centsOf(stats, "totalSoldCents"),
            centsOf(stats, "totalPayedCents"), centsOf(stats, "pendingAmountCents"),
            figureOf(stats, "paymentRate")};
}
