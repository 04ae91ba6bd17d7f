#pragma once

#include "core/platform/guarded_connection.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <optional>

// The listening socket under the machine-facing HTTP server: every accepted
// connection gets a GuardedConnection (read buffer capped, request limits,
// idle time-out) before the HTTP server sees it, and connections beyond the
// limits (per address, in total, the reserve for known peers) are refused at once.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    GuardedTcpServer(const ConnectionLimits& limits, RejectionHandler onRejection,
                     QObject* parent = nullptr);
    ~GuardedTcpServer() override;

    // Closes the listening socket and every open connection at once.
    void closeAll();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Why a new connection from this address is refused, or none: per-address
    // limit, then the total, whose last slots are kept for known peers.
    std::optional<ConnectionRejection::Reason> admission(const QHostAddress& peer) const;
    // Counts kept as connections come, are refused and go, so that a flood of
    // connections costs the same per connection however many are open.
    void track(GuardedConnection* guard, const QHostAddress& peer, bool admitted);
    void release(const QHostAddress& peer);

    ConnectionLimits m_limits;
    RejectionHandler m_onRejection;
    // Admitted connections not refused since, per address and in total.
    QHash<QHostAddress, int> m_openPerPeer;
    int m_open = 0;
    // Refused connections still delivering their refusal.
    int m_lingering = 0;
};
