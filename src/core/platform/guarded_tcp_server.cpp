#include "core/platform/guarded_tcp_server.h"

#include <QTcpSocket>
#include <algorithm>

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
    const QList<QTcpSocket*> others =
        findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const std::optional<ConnectionRejection::Reason> refusal = admission(others, *socket);
    // One request (head and body) fits with room to see that it is too big;
    // the server's parser keeps a whole request buffered until it is complete.
    socket->setReadBufferSize(m_limits.maxHeadBytes + m_limits.maxBodyBytes + 4096);
    auto* guard = new GuardedConnection(socket, m_limits, m_onRejection);
    if (refusal) {
        // A peer that reconnects at once must not pile up lingering refusals:
        // past a bound it is cut without an answer.
        if (lingering(others) >= m_limits.maxLingeringRefusals)
            socket->abort();
        else
            guard->reject(*refusal);
        return;
    }
    addPendingConnection(socket);
}

std::optional<ConnectionRejection::Reason>
GuardedTcpServer::admission(const QList<QTcpSocket*>& others, const QTcpSocket& socket) const {
    const QHostAddress peer = socket.peerAddress();
    int open = 0;
    int fromPeer = 0;
    for (const QTcpSocket* other : others) {
        // A refused connection only lingers to deliver its refusal: no slot.
        const GuardedConnection* guard = GuardedConnection::of(other);
        if (guard && guard->isRejected())
            continue;
        ++open;
        if (other->peerAddress() == peer)
            ++fromPeer;
    }
    if (fromPeer >= m_limits.maxConnectionsPerPeer)
        return ConnectionRejection::Reason::TooManyFromPeer;
    if (open >= m_limits.maxConnections)
        return ConnectionRejection::Reason::TooManyConnections;
    const bool inReserve = open >= m_limits.maxConnections - m_limits.reservedForKnownPeers;
    if (inReserve && !(m_limits.isKnownPeer && m_limits.isKnownPeer(peer)))
        return ConnectionRejection::Reason::TooManyConnections;
    return std::nullopt;
}

int GuardedTcpServer::lingering(const QList<QTcpSocket*>& others) {
    return int(std::count_if(others.cbegin(), others.cend(), [](const QTcpSocket* other) {
        const GuardedConnection* guard = GuardedConnection::of(other);
        return guard && guard->isRejected();
    }));
}
