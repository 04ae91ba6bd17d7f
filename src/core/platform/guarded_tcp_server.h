#pragma once

#include "core/platform/guarded_connection.h"

#include <QTcpServer>

// The listening socket under the machine-facing HTTP server: every accepted
// connection gets a GuardedConnection (read buffer capped, request limits,
// idle time-out) before the HTTP server sees it, and connections beyond the
// limit are refused at once.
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
    ConnectionLimits m_limits;
    RejectionHandler m_onRejection;
};
