#pragma once

#include "core/platform/log_record.h"

#include <QCoro/QCoroTask>

// Stores log records in the logs table. (Filled in with the log store.)
class LogService {
public:
    static QCoro::Task<void> initialize();
    static void addLog(const LogRecord& record);
};
