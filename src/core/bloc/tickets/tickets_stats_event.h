#pragma once

// Every request asks again: no two are equal.
struct GetTicketsStats {
    bool operator==(const GetTicketsStats&) const { return false; }
};

using TicketsStatsEvent = GetTicketsStats;
