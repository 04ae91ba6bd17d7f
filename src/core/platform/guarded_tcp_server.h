#pragma once

#include "core/platform/guarded_connection.h"

#include <QList>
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

    // Closes the listening socket and every open connection at once.
    void closeAll();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Why a new connection of this socket is refused, or none: per-address
    // limit, then the total, whose last slots are kept for known peers.
    std::optional<ConnectionRejection::Reason> admission(const QList<QTcpSocket*>& others,
                                                         const QTcpSocket& socket) const;

    // Refused connections still delivering their refusal.
    static int lingering(const QList<QTcpSocket*>& others);

    ConnectionLimits m_limits;
    RejectionHandler m_onRejection;
};
