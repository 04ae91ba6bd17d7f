#include "core/services/diagnostics_service.h"

// No hooks and no monitors yet.
void DiagnosticsService::installGlobalErrorHandlers() {}

void DiagnosticsService::startHealthMonitors() {}
