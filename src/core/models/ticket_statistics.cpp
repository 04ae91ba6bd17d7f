#include "core/models/ticket_statistics.h"

namespace {

double figureOf(const Json& stats, const char* key) {
    if (!stats.is_object())
        return 0;
    const auto it = stats.find(key);
    return it != stats.end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

TicketStatistics TicketStatistics::fromJson(const Json& stats) {
    return {qint64(figureOf(stats, "totalTickets")), figureOf(stats, "totalSold"),
            figureOf(stats, "totalPayed"), figureOf(stats, "pendingAmount"),
            figureOf(stats, "paymentRate")};
}
