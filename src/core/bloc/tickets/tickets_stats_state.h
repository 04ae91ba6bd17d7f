#pragma once

#include "core/platform/json.h"

#include <QString>
#include <variant>

struct TicketsStatsInitial {
    bool operator==(const TicketsStatsInitial&) const = default;
};

struct GettingTicketsStats {
    bool operator==(const GettingTicketsStats&) const = default;
};

// The statistics map of TicketsService::getTicketStatistics.
struct GotTicketsStats {
    Json stats;
    bool operator==(const GotTicketsStats&) const = default;
};

struct TicketsStatsError {
    QString message;
    bool operator==(const TicketsStatsError&) const = default;
};

using TicketsStatsState =
    std::variant<TicketsStatsInitial, GettingTicketsStats, GotTicketsStats, TicketsStatsError>;
