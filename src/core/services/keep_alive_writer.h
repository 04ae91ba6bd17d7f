#pragma once

#include "core/models/keep_alive_row.h"

#include <QCoro/QCoroTask>

// Every board reports every few seconds. The reports that reach the program
// within a millisecond share one durable commit, and each caller
// resumes only once that commit is done (or throws its error), so a board is
// never told its report was stored before it is.
class KeepAliveWriter {
public:
    static QCoro::Task<void> write(KeepAliveRow row);
};
