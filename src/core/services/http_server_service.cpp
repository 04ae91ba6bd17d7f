/*
 * Starts and stops the machine server and answers the queries about it, all through the run's
 * HttpServerState, which owns the listening LanHttpServer. start binds the configured port on
 * every IPv4 interface with the connection limits, and gives the transport handle for each request
 * and _rejectionResponse for each connection it cuts short; a start while a server is held does
 * nothing. stop drops the server first, then calls KeepAliveWriter::flush. isKnownPeer tells the
 * transport which addresses keep the reserved connections.
 */
#include "core/services/http_server_service.h"

#include "core/platform/app_error.h"
#include "core/platform/lan_http_server.h"
#include "core/services/http_server_answers.h"
#include "core/services/http_server_state.h"
#include "core/services/keep_alive_writer.h"
#include "core/utils/settings_handler.h"

#include <memory>

namespace {

// Configured machines and recent keep-alives keep the reserved connections.
bool isKnownPeer(const QHostAddress& address) {
    // Only an IPv4 text form can match a keep-alive peer or a configured machine, so an address
    // without one is never known.
    const std::optional<QString> peer = ServerRequest::ipv4Text(address);
    if (!peer)
        return false;
    // Checked before the settings, so a board that sent a keep-alive recently counts even when it
    // is not configured.
    if (HttpServerState::current().keptAliveLately(*peer))
        return true;
    try {
        for (const Machine& machine : SettingsHandler::getMachines()) {
            // Configured addresses are compared trimmed, so stray spaces around one in the
            // settings do not stop it matching.
            if (machine.ipAddr && machine.ipAddr->trimmed() == *peer)
                return true;
        }
    } catch (...) {
        // Unreadable settings: only keep-alives count.
    }
    return false;
}

} // namespace

QCoro::Task<void> HttpServerService::start() {
    HttpServerState& state = HttpServerState::current();
    // A second start keeps the existing server and its port.
    if (state.server())
        co_return;
    const quint16 port = state.configuredPort();
    HttpAnswers::httpServerLogger().info(
        QStringLiteral("Iniciando servidor HTTP en puerto %1").arg(port));
    try {
        ConnectionLimits limits;
        limits.maxBodyBytes = maxBodyBytes;
        limits.idleTimeout = idleTimeout;
        limits.headTimeout = headTimeout;
        limits.maxConnectionsPerPeer = maxConnectionsPerPeer;
        limits.isKnownPeer = &isKnownPeer;
        auto candidate = std::make_unique<LanHttpServer>(&handle, &_rejectionResponse, limits);
        QString error;
        // The transport's error text is carried in the AppError, which the handler below logs like
        // any other failure.
        if (!candidate->start(QHostAddress::AnyIPv4, port, &error))
            throw AppError(
                QStringLiteral("no se pudo abrir el puerto %1: %2").arg(port).arg(error));
        // Stored only after a successful bind, so a failed start leaves server() null and a later
        // start can try again.
        state.setServer(std::move(candidate));
        HttpAnswers::httpServerLogger().info(
            QStringLiteral("Servidor HTTP iniciado exitosamente en http://localhost:%1")
                .arg(state.server()->port()));
    } catch (const std::exception& error) {
        // Logged at SEVERE, then rethrown so the caller's task fails as well.
        HttpAnswers::httpServerLogger().severe(QStringLiteral("Error al iniciar servidor HTTP: ") +
                                                   ErrorInfo::textOf(error),
                                               ErrorInfo::from(error));
        throw;
    }
}

QCoro::Task<void> HttpServerService::stop() {
    HttpServerState& state = HttpServerState::current();
    if (!state.server())
        co_return;
    // Synchronous, so that the port is free again when stop returns.
    state.dropServer();
    // Called once the server is gone, so no request through it can count a keep-alive after the
    // flush.
    KeepAliveWriter::flush();
    HttpAnswers::httpServerLogger().info(QStringLiteral("Servidor HTTP detenido"));
}

bool HttpServerService::isRunning() {
    return HttpServerState::current().server() != nullptr;
}

qint64 HttpServerService::keepAlivesReceived() {
    return HttpServerState::current().keepAlivesReceived();
}

std::vector<IncomingWin> HttpServerService::getRecentIncomingWins() {
    return HttpServerState::current().recentIncomingWins();
}

void HttpServerService::resetForTests() {
    HttpServerState::current().forgetTallies();
}

void HttpServerService::setPortForTests(quint16 port) {
    HttpServerState::current().setConfiguredPort(port);
}

quint16 HttpServerService::serverPort() {
    const LanHttpServer* server = HttpServerState::current().server();
    // With setPortForTests(0) this is the port the system chose.
    return server ? server->port() : 0;
}
