#pragma once

#include "core/platform/json.h"

#include <QString>

// Turns failures and health signals into log records: toolkit messages,
// failures nothing else caught, event-loop stalls, a heartbeat, and the
// operator's administrative actions.
class DiagnosticsService {
public:
    static constexpr int heartbeatIntervalMs = 30000;
    static constexpr int stallTickMs = 1000;
    static constexpr int stallThresholdMs = 2500;
    // Logged (SEVERE, with the stack) when the process is about to end on std::terminate.
    static inline const QString terminateMessage =
        QStringLiteral("Terminación inesperada del programa");

    // Toolkit messages, failures of tasks nobody awaits, failures that escape
    // an event (through the application object) and std::terminate. Only the
    // first call has an effect.
    static void installGlobalErrorHandlers();
    // Each timer is started only once.
    static void startHealthMonitors();
    // Writes the action to the audit trail, followed by " data={key: value, ...}"
    // when data has entries.
    static void logUserAction(const QString& action, const Json& data = Json::object());

    // Hooks removed and timers gone, as in a process that has just started.
    static void resetForTests();

    static void _onStallTick();
    static void _onHeartbeat();
};
