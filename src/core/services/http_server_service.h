#pragma once

#include "core/models/incoming_win.h"
#include "core/platform/guarded_connection.h"
#include "core/platform/json.h"
#include "core/platform/server_request.h"
#include "core/platform/server_response.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <vector>

// The HTTP server the machines call on port 8081 of every IPv4 interface:
// keep-alives, prize reports, credit acknowledgements and pending credits.
// Requests pass the logging middleware, then the CORS middleware, then the
// route table. Prizes, acknowledgements and credit queries are answered only
// once the database writer has committed their statements; a keep-alive
// updates the boards' latest state at once and is stored by KeepAliveWriter.
class HttpServerService {
public:
    static constexpr quint16 defaultPort = 8081;
    static constexpr std::size_t maxIncomingWins = 100;
    // Limits for input from the LAN: a real report is a few hundred bytes.
    static constexpr qint64 maxBodyBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds idleTimeout{30000};
    static constexpr std::chrono::milliseconds headTimeout{5000};
    static constexpr int maxConnectionsPerPeer = 16;
    // Lines about what one address got wrong: at most this many per kind of
    // fault and window, the rest counted in the next one.
    static constexpr int peerLinesPerWindow = 5;
    static constexpr std::chrono::milliseconds peerLineWindow{10000};
    // Routine keep-alives are counted, and the count written this often.
    static constexpr std::chrono::milliseconds keepAliveSummaryInterval{5 * 60 * 1000};

    // Requests travel by value: a handler may wait, and its request must outlive
    // the caller's frame.
    using Handler = std::function<QCoro::Task<ServerResponse>(ServerRequest)>;

    static QCoro::Task<void> start();
    static QCoro::Task<void> stop();
    static bool isRunning();
    // Keep-alives received since the program started.
    static qint64 keepAlivesReceived();
    // The prizes received since start, newest first.
    static std::vector<IncomingWin> getRecentIncomingWins();

    // The whole pipeline for one request.
    static QCoro::Task<ServerResponse> handle(ServerRequest request);
    // The answer (and WARNING) for a connection the transport cuts short.
    static ServerResponse _rejectionResponse(const ConnectionRejection& rejection);

    static Handler _loggingMiddleware(Handler inner);
    static Handler _corsMiddleware(Handler inner);
    static QCoro::Task<ServerResponse> _routeRequest(ServerRequest request);

    // Prizes, acknowledgements and credit queries are answered once their
    // write is committed by the database writer; a keep-alive at once.
    static QCoro::Task<ServerResponse> _handlePostWin(ServerRequest request);
    static ServerResponse _handleKeepAlive(const ServerRequest& request);
    static QCoro::Task<ServerResponse> _handleCreditAck(ServerRequest request);
    static QCoro::Task<ServerResponse> _handleGetPendingCredit(ServerRequest request);

    // Test seams: the port the next start binds (0 = any free port) and the
    // port actually bound (0 when not running).
    static void setPortForTests(quint16 port);
    static quint16 serverPort();
    // Forgets the lines' budgets, the keep-alive count and the prizes
    // received, as a new run would.
    static void resetForTests();
};
