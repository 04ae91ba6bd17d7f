#include "core/services/log_service.h"

// No store yet: records reach the console only.
QCoro::Task<void> LogService::initialize() {
    co_return;
}

void LogService::addLog(const LogRecord&) {}
