#pragma once

#include "core/models/machine_report.h"

#include <QCoro/QCoroTask>
#include <QSqlDatabase>

// Reads one machine's report off the event loop: its board's keep-alive
// (the written ones and those still waiting), its latest credits and its
// failed and in-doubt counts. A failure reaches the caller.
class MachineReportReader {
public:
    static QCoro::Task<MachineReport> read(Machine machine);
    // The same on a given connection (the reading thread's).
    static MachineReport _readOn(const QSqlDatabase& db, const Machine& machine,
                                 std::vector<Json> waitingKeepAlives);
};
