#pragma once

#include "core/models/incoming_win.h"
#include "core/services/peer_log_budget.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class LanHttpServer;

// What the machine server keeps between requests: the listening server, the
// prizes received, the keep-alive count and peers, and the budgets of the
// lines peers cause. One per run, owned by the service registry: a new one
// starts as a new run would.
class HttpServerState {
public:
    HttpServerState();
    ~HttpServerState();
    HttpServerState(const HttpServerState&) = delete;
    HttpServerState& operator=(const HttpServerState&) = delete;

    // The run's state, made on first use.
    static HttpServerState& current();

    quint16 configuredPort() const { return m_configuredPort; }
    void setConfiguredPort(quint16 port) { m_configuredPort = port; }

    LanHttpServer* server() const { return m_server.get(); }
    void setServer(std::unique_ptr<LanHttpServer> server);
    // Closes the port at once.
    void dropServer();

    // Newest first, at most HttpServerService::maxIncomingWins.
    void rememberIncomingWin(const IncomingWin& win);
    std::vector<IncomingWin> recentIncomingWins() const;

    PeerLogBudget& requestFaultBudget() { return m_requestFaultBudget; }
    PeerLogBudget& refusalBudget() { return m_refusalBudget; }

    // Addresses that sent a keep-alive with the machine token keep the
    // reserved connections for a while.
    void rememberKeepAlivePeer(const QString& ip, const QDateTime& at);
    bool keptAliveLately(const QString& ip) const;

    // Counts a keep-alive; the summary line once its interval is over.
    std::optional<QString> countKeepAlive(const QString& machineId);
    qint64 keepAlivesReceived() const { return m_keepAlivesReceived; }

    // Forgets the lines' budgets, the keep-alive count and the prizes
    // received; the server and its port stay.
    void forgetTallies();

private:
    // Keep-alives received since the last summary line, and from how many boards.
    struct KeepAliveTally {
        qint64 since = 0;
        int received = 0;
        QSet<QString> machines;
    };

    quint16 m_configuredPort;
    std::unique_ptr<LanHttpServer> m_server;
    std::deque<IncomingWin> m_incomingWins;
    PeerLogBudget m_requestFaultBudget;
    PeerLogBudget m_refusalBudget;
    std::map<QString, QDateTime> m_keepAlivePeers;
    KeepAliveTally m_keepAliveTally;
    qint64 m_keepAlivesReceived = 0;
};
