#pragma once

#include "core/models/incoming_win.h"
#include "core/models/keep_alive_row.h"

#include <QDateTime>
#include <vector>

// What the technician's screens show of the running program, taken at one
// moment: newest keep-alive and newest prize first.
struct SystemInfo {
    bool initialized = false;
    QDateTime timestamp;
    std::vector<KeepAliveRow> keepAlives;
    std::vector<IncomingWin> incomingWins;
};
