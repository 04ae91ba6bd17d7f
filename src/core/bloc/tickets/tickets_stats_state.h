/*
 * The statistics screen's states: not asked yet, loading, the loaded figures, or an error message.
 * Each state compares member by member.
 */
#pragma once

#include "core/models/ticket_statistics.h"

#include <QString>
#include <variant>

struct TicketsStatsInitial {
    bool operator==(const TicketsStatsInitial&) const = default;
};

struct GettingTicketsStats {
    bool operator==(const GettingTicketsStats&) const = default;
};

struct GotTicketsStats {
    TicketStatistics stats;
    bool operator==(const GotTicketsStats&) const = default;
};

struct TicketsStatsError {
    QString message;
    bool operator==(const TicketsStatsError&) const = default;
};

using TicketsStatsState =
    std::variant<TicketsStatsInitial, GettingTicketsStats, GotTicketsStats, TicketsStatsError>;
