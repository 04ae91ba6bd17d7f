#pragma once

#include "core/models/system_info.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

class LogBurstAggregator;
struct LogRecord;

// Brings the local infrastructure up and down: diagnostics hooks, log routing,
// the database and the machine-facing server.
class AppService {
public:
    static QCoro::Task<void> initialize();
    // The health monitors and log routing of initialize() alone, for what
    // runs before it (idempotent).
    static void initializeLogging();
    static QCoro::Task<void> dispose();
    static QCoro::Task<void> restart();

    static bool isInitialized();
    // {"database", "httpServer", "syncService"}: the real state of each.
    static QVariantMap getServiceStatus();
    static QCoro::Task<SystemInfo> getSystemInfoAsync();

    static void _setupGracefulShutdown();
    static LogBurstAggregator& _burstAggregator();
    static QString consoleLine(const LogRecord& record);

    // Back to the state of a process that has just started: server stopped,
    // database closed, listener detached, log queue and burst counts gone.
    static void resetForTests();

private:
    static void attachLogListener();
};
