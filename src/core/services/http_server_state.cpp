/*
 * Builds and resets the run's HttpServerState: the default port, the two line budgets, the last
 * prizes, when each address last sent a keep-alive, and the running keep-alive tally.
 * countKeepAlive counts each keep-alive and, once the summary interval has passed since the tally
 * began, returns one summary line and opens a new tally. forgetTallies rebuilds the budgets and
 * counts but leaves the server and its port.
 */
#include "core/services/http_server_state.h"

#include "core/platform/clock.h"
#include "core/platform/lan_http_server.h"
#include "core/platform/service_registry.h"
#include "core/services/http_server_service.h"

#include <QCoreApplication>

namespace {

// Ten minutes: how long a keep-alive keeps its address among the known peers.
constexpr qint64 keepAlivePeerMemoryMs = 10 * 60 * 1000;

PeerLogBudget requestFaultLines() {
    return PeerLogBudget(HttpServerService::peerLinesPerWindow, HttpServerService::peerLineWindow);
}

// Connection refusals once per window.
PeerLogBudget refusalLines() {
    // One line per kind of refusal and window, against five for request faults.
    return PeerLogBudget(1, HttpServerService::peerLineWindow);
}

} // namespace

HttpServerState::HttpServerState()
    : m_configuredPort(HttpServerService::defaultPort)
    , m_requestFaultBudget(requestFaultLines())
    , m_refusalBudget(refusalLines()) {}

HttpServerState::~HttpServerState() {
    // A server still open when the application object is gone (the registry
    // freed at exit) must not be destroyed after it: left to the system.
    if (!QCoreApplication::instance())
        (void)m_server.release();
}

HttpServerState& HttpServerState::current() {
    return ServiceRegistry::instance<HttpServerState>();
}

void HttpServerState::setServer(std::unique_ptr<LanHttpServer> server) {
    m_server = std::move(server);
}

void HttpServerState::dropServer() {
    m_server.reset();
}

void HttpServerState::rememberIncomingWin(const IncomingWin& win) {
    m_incomingWins.push_back(win);
    // Oldest first out: with 100 held, the 101st prize pushes out the first received.
    while (m_incomingWins.size() > HttpServerService::maxIncomingWins)
        m_incomingWins.pop_front();
}

std::vector<IncomingWin> HttpServerState::recentIncomingWins() const {
    // A reversed copy, so the newest comes first.
    return {m_incomingWins.rbegin(), m_incomingWins.rend()};
}

void HttpServerState::rememberKeepAlivePeer(const QString& ip, const QDateTime& at) {
    // Overwrites the earlier time; only the latest keep-alive matters.
    m_keepAlivePeers[ip] = at;
}

bool HttpServerState::keptAliveLately(const QString& ip) const {
    const auto seen = m_keepAlivePeers.find(ip);
    // An address never seen is not known; one seen exactly ten minutes ago no longer is.
    return seen != m_keepAlivePeers.end() &&
           seen->second.msecsTo(Clock::now()) < keepAlivePeerMemoryMs;
}

std::optional<QString> HttpServerState::countKeepAlive(const QString& machineId) {
    // The run total never resets with the tally.
    ++m_keepAlivesReceived;
    const qint64 now = Clock::msecsSinceEpoch();
    // A since of 0 marks a tally that has counted nothing; the first keep-alive opens its window.
    if (m_keepAliveTally.since == 0)
        m_keepAliveTally.since = now;
    ++m_keepAliveTally.received;
    // A keep-alive without an id counts as received but adds no machine.
    if (!machineId.isEmpty())
        m_keepAliveTally.machines.insert(machineId);
    const qint64 elapsed = now - m_keepAliveTally.since;
    // With the first keep-alive at 0 ms, one at 299999 ms returns nothing and one at 300000 ms
    // returns the summary.
    if (elapsed < HttpServerService::keepAliveSummaryInterval.count())
        return std::nullopt;
    const QString summary =
        QStringLiteral("KeepAlive recibidos: %1 de %2 máquinas en los últimos %3 s")
            .arg(m_keepAliveTally.received)
            .arg(m_keepAliveTally.machines.size())
            .arg(elapsed / 1000);
    // The keep-alive that closed the window is in this summary; the new tally starts empty at now.
    m_keepAliveTally = KeepAliveTally{now, 0, {}};
    return summary;
}

void HttpServerState::forgetTallies() {
    m_requestFaultBudget = requestFaultLines();
    m_refusalBudget = refusalLines();
    m_keepAliveTally = KeepAliveTally{};
    m_keepAlivesReceived = 0;
    m_incomingWins.clear();
}
