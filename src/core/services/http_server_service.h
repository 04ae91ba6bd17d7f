#pragma once

#include "core/platform/json.h"

#include <QCoro/QCoroTask>

// The machine-facing server on port 8081. (Filled in with the server.)
class HttpServerService {
public:
    static QCoro::Task<void> start();
    static QCoro::Task<void> stop();
    static bool isRunning();
    static Json getRecentIncomingWins();
};
