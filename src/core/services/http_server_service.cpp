#include "core/services/http_server_service.h"

// No server yet: start and stop change nothing.
QCoro::Task<void> HttpServerService::start() {
    co_return;
}

QCoro::Task<void> HttpServerService::stop() {
    co_return;
}

bool HttpServerService::isRunning() {
    return false;
}

Json HttpServerService::getRecentIncomingWins() {
    return Json::array();
}
