#include "core/platform/guarded_connection.h"

#include "core/platform/async.h"

#include <QTcpSocket>

namespace {

bool hasToken(QByteArrayView value, QByteArrayView token) {
    while (!value.isEmpty()) {
        qsizetype comma = value.indexOf(',');
        if (comma < 0)
            comma = value.size();
        if (value.first(comma).trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
        value = value.sliced(qMin(comma + 1, value.size()));
    }
    return false;
}

} // namespace

GuardedConnection::GuardedConnection(QTcpSocket* socket, const ConnectionLimits& limits,
                                     RejectionHandler onRejection, const QHostAddress& peer)
    : QObject(socket)
    , m_socket(socket)
    , m_peer(peer)
    , m_limits(limits)
    , m_onRejection(std::move(onRejection)) {
    connect(socket, &QTcpSocket::readyRead, this, &GuardedConnection::onReadyRead);
    // Also for sockets refused before the HTTP server sees them. (The server's
    // parser drops every connection of a socket whose request it cannot parse;
    // the timer, not one of them, still closes such a socket.)
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    m_clock.start();
    m_idleSinceMs = m_clock.msecsSinceReference();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &GuardedConnection::onTimeout);
    // A board connects to send at once; a silent connection is a head that is late.
    restartTimer(m_limits.headTimeout);
}

GuardedConnection::~GuardedConnection() {
    if (m_onGone)
        m_onGone(isRejected());
}

GuardedConnection* GuardedConnection::of(const QTcpSocket* socket) {
    return socket->findChild<GuardedConnection*>(QString(), Qt::FindDirectChildrenOnly);
}

void GuardedConnection::sendAnswer(quint64 ticket, ServerResponse response, bool includeBody) {
    // The usual case, the answer every earlier one has gone before: written
    // at once, without waiting in line.
    if (ticket == m_nextToSend && m_readyAnswers.empty()) {
        writeNext(response, includeBody);
        return;
    }
    m_readyAnswers.emplace(ticket, ReadyAnswer{std::move(response), includeBody});
    for (auto next = m_readyAnswers.find(m_nextToSend); next != m_readyAnswers.end();
         next = m_readyAnswers.find(m_nextToSend)) {
        const ReadyAnswer ready = std::move(next->second);
        m_readyAnswers.erase(next);
        if (!writeNext(ready.response, ready.includeBody)) {
            m_readyAnswers.clear();
            return;
        }
    }
}

bool GuardedConnection::writeNext(const ServerResponse& response, bool includeBody) {
    const bool close = answered();
    m_socket->write(response.toWire(includeBody, close));
    ++m_nextToSend;
    if (isIdle())
        m_idleSinceMs = m_clock.msecsSinceReference() + m_clock.elapsed();
    if (close)
        m_socket->disconnectFromHost();
    return !close;
}

std::optional<QByteArray> GuardedConnection::takeRequestLine() {
    // The parser has just taken a whole request: what it left unread was scanned.
    m_scannedUnread = m_socket->bytesAvailable();
    if (m_requestLines.empty())
        return std::nullopt;
    QByteArray line = std::move(m_requestLines.front());
    m_requestLines.pop_front();
    return line;
}

bool GuardedConnection::answered() {
    bool close = false;
    if (!m_closeAfter.empty()) {
        close = m_closeAfter.front();
        m_closeAfter.pop_front();
    }
    // A chunked body ends where the server's parser says it does.
    if (m_phase == Phase::Chunked)
        m_phase = Phase::Head;
    if (m_phase == Phase::Head && m_head.isEmpty())
        restartTimer(m_limits.idleTimeout);
    return close;
}

void GuardedConnection::onReadyRead() {
    if (m_phase == Phase::Rejected) {
        m_socket->readAll();
        return;
    }
    const qint64 available = m_socket->bytesAvailable();
    // The server's parser reads in a transaction: while one is open it has
    // read all there was, so everything readable now is new. Otherwise the
    // front of it was scanned before (requests it has not taken yet, whose
    // readyRead comes again).
    if (m_socket->isTransactionStarted())
        m_scannedUnread = 0;
    const qint64 fresh = available - m_scannedUnread;
    m_scannedUnread = available;
    if (fresh <= 0)
        return;
    // One buffer for the connection's life, not one per read.
    m_peeked.resize(available);
    const qint64 peeked = m_socket->peek(m_peeked.data(), available);
    if (peeked > available - fresh)
        scan(QByteArrayView(m_peeked).first(peeked).sliced(available - fresh));
    // A large body's worth is not kept for every idle connection.
    if (m_peeked.capacity() > 8 * 1024)
        m_peeked = QByteArray();
}

void GuardedConnection::scan(QByteArrayView data) {
    while (!data.isEmpty()) {
        switch (m_phase) {
        case Phase::Head: {
            if (m_head.isEmpty()) {
                // Blank lines between requests are allowed and ignored.
                while (!data.isEmpty() && (data.front() == '\r' || data.front() == '\n'))
                    data = data.sliced(1);
                if (data.isEmpty())
                    return;
                restartTimer(m_limits.headTimeout);
            }
            const qsizetype searchFrom = qMax<qsizetype>(0, m_head.size() - 3);
            const qsizetype before = m_head.size();
            m_head.append(data);
            const qsizetype end = m_head.indexOf("\r\n\r\n", searchFrom);
            if (end < 0) {
                if (m_head.size() > m_limits.maxHeadBytes)
                    reject(ConnectionRejection::Reason::HeadTooLarge, m_head.size(),
                           m_limits.maxHeadBytes);
                return;
            }
            const qsizetype headSize = end + 4;
            data = data.sliced(headSize - before);
            m_head.truncate(headSize);
            onHead();
            m_head.clear();
            break;
        }
        case Phase::Body: {
            const qint64 taken = qMin<qint64>(m_bodyLeft, data.size());
            m_bodyLeft -= taken;
            data = data.sliced(taken);
            if (m_bodyLeft == 0)
                m_phase = Phase::Head;
            break;
        }
        case Phase::Chunked:
            // Counted with its chunk framing; the end is left to the server's parser.
            m_bodyLeft += data.size();
            if (m_bodyLeft > m_limits.maxBodyBytes + m_limits.maxHeadBytes)
                reject(ConnectionRejection::Reason::BodyTooLarge, m_bodyLeft,
                       m_limits.maxBodyBytes);
            return;
        case Phase::Rejected:
            return;
        }
    }
}

void GuardedConnection::onHead() {
    // Read in place: this runs for every request.
    const QByteArrayView head(m_head);
    qsizetype lineEnd = head.indexOf('\n');
    const QByteArrayView requestLine = head.first(lineEnd).trimmed();
    const bool http10 = requestLine.endsWith("HTTP/1.0");
    int fields = 0;
    qint64 contentLength = 0;
    bool chunked = false;
    bool close = false;
    bool keepAlive = false;
    int authorizations = 0;
    while (lineEnd + 1 < head.size()) {
        const qsizetype start = lineEnd + 1;
        lineEnd = head.indexOf('\n', start);
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArrayView line = head.sliced(start, lineEnd - start).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (line.isEmpty() || colon < 0)
            continue;
        ++fields;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // A malformed length is refused by the server's parser itself.
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (ok && length > 0)
                contentLength = length;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            chunked = chunked || hasToken(value, "chunked");
        } else if (name.compare("authorization", Qt::CaseInsensitive) == 0) {
            ++authorizations;
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            close = close || hasToken(value, "close");
            keepAlive = keepAlive || hasToken(value, "keep-alive");
        }
    }
    if (fields > m_limits.maxHeaderFields || m_head.size() > m_limits.maxHeadBytes) {
        reject(ConnectionRejection::Reason::HeadTooLarge, m_head.size(), m_limits.maxHeadBytes);
        return;
    }
    if (contentLength > m_limits.maxBodyBytes) {
        reject(ConnectionRejection::Reason::BodyTooLarge, contentLength, m_limits.maxBodyBytes);
        return;
    }
    // The server's parser keeps one of them; which one must not matter.
    if (authorizations > 1) {
        reject(ConnectionRejection::Reason::DuplicateAuthorization);
        return;
    }
    // The handler's answer and a body get the longer limit.
    restartTimer(m_limits.idleTimeout);
    m_closeAfter.push_back(close || (http10 && !keepAlive));
    m_requestLines.push_back(requestLine.toByteArray());
    m_bodyLeft = chunked ? 0 : contentLength;
    m_phase = chunked ? Phase::Chunked : contentLength > 0 ? Phase::Body : Phase::Head;
}

void GuardedConnection::reject(ConnectionRejection::Reason reason, qint64 size, qint64 limit) {
    if (m_phase == Phase::Rejected)
        return;
    m_phase = Phase::Rejected;
    m_head.clear();
    // Nothing more of this connection reaches the server's parser; what still
    // arrives is read and dropped until the linger ends.
    QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &GuardedConnection::onReadyRead);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();
    const ServerResponse response = m_onRejection(ConnectionRejection{reason, m_peer, size, limit});
    m_socket->write(response.toWire(true, true));
    restartTimer(m_limits.rejectLinger);
    emit rejected();
}

void GuardedConnection::evict() {
    m_timer.stop();
    m_socket->abort();
    m_socket->deleteLater();
}

void GuardedConnection::onTimeout() {
    // The timer was armed for an earlier deadline than the current one.
    const qint64 left = m_deadline - m_clock.elapsed();
    if (left > 0) {
        armTimer(left);
        return;
    }
    const bool midRequest =
        !m_head.isEmpty() || m_phase == Phase::Body || m_phase == Phase::Chunked;
    if (midRequest) {
        reject(ConnectionRejection::Reason::Incomplete);
        return;
    }
    m_socket->abort();
    m_socket->deleteLater();
}

void GuardedConnection::restartTimer(std::chrono::milliseconds duration) {
    // Every request moves the deadline; the timer itself is re-armed only
    // when it would fire too late, not once or twice per request.
    const qint64 span = Async::scaled(duration).count();
    m_deadline = m_clock.elapsed() + span;
    if (!m_timer.isActive() || m_armedUntil > m_deadline)
        armTimer(span);
}

void GuardedConnection::armTimer(qint64 span) {
    m_timer.start(std::chrono::milliseconds(span));
    m_armedUntil = m_clock.elapsed() + span;
}
