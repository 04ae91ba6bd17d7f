#pragma once

// Hooks for failures nothing else caught, and the health monitors.
// (Filled in with the diagnostics.)
class DiagnosticsService {
public:
    static void installGlobalErrorHandlers();
    static void startHealthMonitors();
};
