#include "core/platform/guarded_tcp_server.h"

#include <QPointer>
#include <QTcpSocket>

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits& limits, RejectionHandler onRejection,
                                   QObject* parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_onRejection(std::move(onRejection)) {
    // Connections that wait to be accepted while a flood is handled: a
    // board's connection must find room, not have its SYN dropped and
    // retried a second later.
    setListenBacklogSize(m_limits.listenBacklog);
}

GuardedTcpServer::~GuardedTcpServer() {
    // The sockets report their end to this object: they go while it is whole.
    qDeleteAll(findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly));
}

void GuardedTcpServer::closeAll() {
    close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly))
        socket->abort();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    std::optional<ConnectionRejection::Reason> refusal = admission(peer);
    if (refusal == ConnectionRejection::Reason::TooManyConnections && makeRoomFor(peer))
        refusal = admission(peer);
    // A peer that reconnects at once must not pile up lingering refusals:
    // past a bound it is cut without an answer.
    if (refusal && m_lingering >= m_limits.maxLingeringRefusals) {
        socket->abort();
        delete socket;
        return;
    }
    // One request (head and body) fits with room to see that it is too big;
    // the server's parser keeps a whole request buffered until it is complete.
    socket->setReadBufferSize(m_limits.maxHeadBytes + m_limits.maxBodyBytes + 4096);
    auto* guard = new GuardedConnection(socket, m_limits, m_onRejection, peer);
    track(guard, peer, !refusal);
    if (refusal) {
        guard->reject(*refusal);
        return;
    }
    addPendingConnection(socket);
}

std::optional<ConnectionRejection::Reason>
GuardedTcpServer::admission(const QHostAddress& peer) const {
    if (m_openPerPeer.value(peer).size() >= m_limits.maxConnectionsPerPeer)
        return ConnectionRejection::Reason::TooManyFromPeer;
    if (m_open >= m_limits.maxConnections)
        return ConnectionRejection::Reason::TooManyConnections;
    const bool inReserve = m_open >= m_limits.maxConnections - m_limits.reservedForKnownPeers;
    if (inReserve && !(m_limits.isKnownPeer && m_limits.isKnownPeer(peer)))
        return ConnectionRejection::Reason::TooManyConnections;
    return std::nullopt;
}

bool GuardedTcpServer::makeRoomFor(const QHostAddress& peer) {
    const qsizetype own = m_openPerPeer.value(peer).size();
    auto most = m_openPerPeer.end();
    for (auto it = m_openPerPeer.begin(); it != m_openPerPeer.end(); ++it) {
        if (most == m_openPerPeer.end() || it.value().size() > most.value().size())
            most = it;
    }
    // Taking a slot from an address that would then hold fewer than the
    // newcomer is no fairer than refusing the newcomer.
    if (most == m_openPerPeer.end() || most.value().size() <= own + 1)
        return false;
    GuardedConnection* oldest = nullptr;
    for (GuardedConnection* guard : std::as_const(most.value())) {
        if (guard->isIdle() && (!oldest || guard->idleSinceMs() < oldest->idleSinceMs()))
            oldest = guard;
    }
    // Connections waiting for an answer (a prize being stored) are never cut.
    if (!oldest)
        return false;
    release(oldest, most.key());
    oldest->evict();
    return true;
}

void GuardedTcpServer::track(GuardedConnection* guard, const QHostAddress& peer, bool admitted) {
    if (admitted) {
        m_openPerPeer[peer].append(guard);
        ++m_open;
    }
    // A refused connection only lingers to deliver its refusal: no slot.
    connect(guard, &GuardedConnection::rejected, this, [this, guard, peer] {
        release(guard, peer);
        ++m_lingering;
    });
    // Only compared, never used: the connection is going.
    guard->setOnGone([server = QPointer(this), guard, peer](bool rejected) {
        if (!server)
            return;
        if (rejected)
            --server->m_lingering;
        else
            server->release(guard, peer);
    });
}

bool GuardedTcpServer::release(GuardedConnection* guard, const QHostAddress& peer) {
    const auto it = m_openPerPeer.find(peer);
    if (it == m_openPerPeer.end() || !it.value().removeOne(guard))
        return false;
    --m_open;
    if (it.value().isEmpty())
        m_openPerPeer.erase(it);
    return true;
}
