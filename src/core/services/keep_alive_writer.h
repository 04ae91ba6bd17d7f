#pragma once

#include "core/models/keep_alive_row.h"
#include "core/platform/json.h"

#include <chrono>
#include <vector>

// Every board reports every few seconds, and a report only moves a time
// forward. The latest report of each board is taken at once and written to
// the keepalives table in the background, at most once per writeInterval;
// reading the table (DatabaseService::getAllKeepAlives) writes what is
// waiting first, so no reader sees an older state than the one received.
class KeepAliveWriter {
public:
    static constexpr std::chrono::milliseconds writeInterval{1000};

    // Replaces any report of the same board still waiting.
    static void record(KeepAliveRow row);
    // Writes every waiting report in one commit. On failure the error is
    // logged and the reports wait for the next write, unless newer ones of
    // the same boards came in meanwhile.
    static void flush();
    static int pendingCount();
    // The waiting reports as keep-alive rows ("machineId", "lastSeen", "ip",
    // "firmversion"), for a reader of the table that does not write them first.
    static std::vector<Json> waitingRows();
    // Drops the waiting reports: the next test case has a database of its own.
    static void resetForTests();
};
