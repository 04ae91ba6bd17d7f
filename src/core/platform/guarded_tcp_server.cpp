#include "core/platform/guarded_tcp_server.h"

#include <QTcpSocket>

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits& limits, RejectionHandler onRejection,
                                   QObject* parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_onRejection(std::move(onRejection)) {}

void GuardedTcpServer::closeAll() {
    close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly))
        socket->abort();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    // Sockets stay children of this server until they are deleted, so the
    // children are the open connections.
    const qsizetype open = findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly).size();
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // One request (head and body) fits with room to see that it is too big;
    // the server's parser keeps a whole request buffered until it is complete.
    socket->setReadBufferSize(m_limits.maxHeadBytes + m_limits.maxBodyBytes + 4096);
    auto* guard = new GuardedConnection(socket, m_limits, m_onRejection);
    if (open >= m_limits.maxConnections) {
        guard->reject(ConnectionRejection::Reason::TooManyConnections);
        return;
    }
    addPendingConnection(socket);
}
