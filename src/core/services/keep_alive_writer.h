#pragma once

#include "core/models/keep_alive_row.h"
#include "core/platform/json.h"

#include <chrono>
#include <vector>

// Every board reports every few seconds, and a report only moves a time
// forward. The latest report of each board is taken at once and written to
// the keepalives table by the database writer, at most once per
// writeInterval and without a flush to disk; readers of the table
// (DatabaseService::getAllKeepAlives) see the reports still waiting in place
// of older rows, so no reader sees an older state than the one received.
class KeepAliveWriter {
public:
    static constexpr std::chrono::milliseconds writeInterval{1000};

    // Replaces any report of the same board still waiting. True when the
    // board is new to this run or reports a new address or firmware.
    static bool record(KeepAliveRow row);
    // Hands every waiting report to the database writer, in one job. On
    // failure the error is logged and the reports wait for the next write,
    // unless newer ones of the same boards came in meanwhile.
    static void flush();
    // Reports waiting or being written.
    static int pendingCount();
    // The waiting reports as keep-alive rows ("machineId", "lastSeen", "ip",
    // "firmversion"), for a reader of the table that does not write them first.
    static std::vector<Json> waitingRows();
    // Drops the waiting reports: the next test case has a database of its own.
    static void resetForTests();
};
