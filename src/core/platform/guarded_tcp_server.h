#pragma once

#include "core/platform/guarded_connection.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <optional>

// The listening socket under the machine-facing HTTP server: every accepted
// connection gets a GuardedConnection (read buffer capped, request limits,
// idle time-out) before the HTTP server sees it, and connections beyond the
// limits (per address, in total, the reserve for known peers) are refused at once.
// When the server is full, a new address first gets the slot of the
// connection idle longest of the address that holds the most: many addresses
// together cannot keep a new board out.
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
    // Closes an idle connection of the address holding the most connections,
    // when it holds more than the newcomer would; true when a slot came free.
    bool makeRoomFor(const QHostAddress& peer);
    // Counts kept as connections come, are refused and go, so that a flood of
    // connections costs the same per connection however many are open.
    void track(GuardedConnection* guard, const QHostAddress& peer, bool admitted);
    // Gives the connection's slot back, once; false when it held none.
    bool release(GuardedConnection* guard, const QHostAddress& peer);

    ConnectionLimits m_limits;
    RejectionHandler m_onRejection;
    // Admitted connections not refused since, per address and in total.
    QHash<QHostAddress, QList<GuardedConnection*>> m_openPerPeer;
    int m_open = 0;
    // Refused connections still delivering their refusal.
    int m_lingering = 0;
};
