#pragma once

#include "core/platform/server_response.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class QTcpSocket;

// What one connection from the LAN may cost. Times are nominal and scaled by
// Async::setTimeScale, so tests can reach them quickly.
struct ConnectionLimits {
    qint64 maxHeadBytes = 16 * 1024;
    int maxHeaderFields = 64;
    qint64 maxBodyBytes = 64 * 1024;
    // Between two requests, and for a body once its head is in.
    std::chrono::milliseconds idleTimeout{30000};
    // For a request head, from its first byte (or from the connection's
    // start) to its end: a peer that trickles a head must not hold a slot.
    std::chrono::milliseconds headTimeout{5000};
    // How long a refused connection is still read (and its input discarded) so
    // that the client gets to read the refusal before the connection closes.
    std::chrono::milliseconds rejectLinger{2000};
    // Refusals lingering at once; beyond it a refused connection is cut at once.
    int maxLingeringRefusals = 256;
    // Connections the system queues until they are accepted (it may allow fewer).
    int listenBacklog = 1024;
    int maxConnections = 256;
    // Connections one address may hold at once.
    int maxConnectionsPerPeer = 16;
    // The last slots of maxConnections go only to known peers, so that other
    // addresses together cannot take the server from the boards.
    int reservedForKnownPeers = 64;
    // Known peers (configured machines, recent keep-alives); none when unset.
    std::function<bool(const QHostAddress&)> isKnownPeer;
};

struct ConnectionRejection {
    enum class Reason {
        BodyTooLarge,
        HeadTooLarge,
        Incomplete,
        TooManyConnections,
        TooManyFromPeer,
        // More than one Authorization field: which token counts is unclear.
        DuplicateAuthorization,
    };
    Reason reason;
    QHostAddress peer;
    // The declared or received size that broke the limit (bytes), 0 when not about size.
    qint64 size = 0;
    qint64 limit = 0;
};

// The answer for a refused connection; it is sent and then the connection closes.
using RejectionHandler = std::function<ServerResponse(const ConnectionRejection&)>;

// Watches one socket of the HTTP server before the server's own parser reads
// it: follows request boundaries (heads and Content-Length bodies), refuses
// heads and bodies over the limits before they are buffered, and closes the
// connection when it stays idle or incomplete too long. It is a child of the
// socket and goes with it.
class GuardedConnection : public QObject {
    Q_OBJECT
public:
    // Call before anything else connects to the socket's readyRead.
    GuardedConnection(QTcpSocket* socket, const ConnectionLimits& limits,
                      RejectionHandler onRejection, const QHostAddress& peer);
    ~GuardedConnection() override;

    static GuardedConnection* of(const QTcpSocket* socket);

    bool isRejected() const { return m_phase == Phase::Rejected; }
    // No request of it waits for its answer (a head or body may be arriving).
    bool isIdle() const { return m_nextToSend == m_nextTicket; }
    // When it last became idle (at its start, or its last answer), in ms of
    // the monotonic clock, comparable between connections.
    qint64 idleSinceMs() const { return m_idleSinceMs; }
    // Cuts the connection without an answer, to give its slot to another address.
    void evict();
    // Answers leave in the order their requests arrived, whichever is ready
    // first: each request takes a ticket, and its answer is written once every
    // earlier one is (the connection closes after one that asks for it).
    quint64 reserveAnswer() { return m_nextTicket++; }
    void sendAnswer(quint64 ticket, ServerResponse response, bool includeBody);
    // The request line of the oldest request whose head was seen and not yet
    // taken, exactly as received (the server's parser normalises it). Called
    // once for every request the server's parser completes.
    std::optional<QByteArray> takeRequestLine();
    // Sends the refusal and closes the connection after a short linger.
    void reject(ConnectionRejection::Reason reason, qint64 size = 0, qint64 limit = 0);
    // Called when the connection goes, with whether it had been refused.
    void setOnGone(std::function<void(bool rejected)> onGone) { m_onGone = std::move(onGone); }

signals:
    void rejected();

private:
    enum class Phase { Head, Body, Chunked, Rejected };

    void onReadyRead();
    void scan(QByteArrayView data);
    void onHead();
    void onTimeout();
    void restartTimer(std::chrono::milliseconds duration);
    void armTimer(qint64 span);
    // Called once a request has been answered; true when the client asked
    // for the connection to be closed after it.
    bool answered();
    // Writes the next answer in line; false when the connection closes after it.
    bool writeNext(const ServerResponse& response, bool includeBody);

    QTcpSocket* m_socket;
    // Read once: the socket builds a new address on every call.
    QHostAddress m_peer;
    ConnectionLimits m_limits;
    RejectionHandler m_onRejection;
    std::function<void(bool rejected)> m_onGone;
    QTimer m_timer;
    QElapsedTimer m_clock;
    // When the connection times out, and when the timer will next fire (ms of m_clock).
    qint64 m_deadline = 0;
    qint64 m_armedUntil = 0;
    Phase m_phase = Phase::Head;
    QByteArray m_head;
    QByteArray m_peeked;
    // Bytes at the front of the socket's unread input that were scanned already.
    qint64 m_scannedUnread = 0;
    qint64 m_bodyLeft = 0;
    // One entry per request whose head was seen and that is not answered yet.
    std::deque<bool> m_closeAfter;
    std::deque<QByteArray> m_requestLines;
    struct ReadyAnswer {
        ServerResponse response;
        bool includeBody;
    };
    std::map<quint64, ReadyAnswer> m_readyAnswers;
    quint64 m_nextTicket = 0;
    quint64 m_nextToSend = 0;
    qint64 m_idleSinceMs = 0;
};
