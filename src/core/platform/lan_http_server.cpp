/*
 * Serves HTTP to LAN peers by letting QAbstractHttpServer parse requests on sockets accepted by a
 * GuardedTcpServer. Each request is handed, as a ServerRequest value, to the handler's coroutine.
 * handleRequest reserves an answer ticket on the connection's GuardedConnection before starting
 * that coroutine. answerWhenReady then hands the finished response back with that ticket through a
 * QPointer, so a connection that is gone by then is skipped. Method, path and query come from the
 * raw request line the connection kept when it parses, and from Qt's parsed request otherwise.
 */
#include "core/platform/lan_http_server.h"

#include "core/platform/async.h"
#include "core/platform/guarded_tcp_server.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QTcpSocket>

LanHttpServer::LanHttpServer(Handler handler, RejectionHandler onRejection, ConnectionLimits limits,
                             QObject* parent)
    : QAbstractHttpServer(parent)
    , m_handler(std::move(handler))
    , m_onRejection(std::move(onRejection))
    , m_limits(limits) {}

LanHttpServer::~LanHttpServer() {
    // Connections are cut while this object is still whole: their sockets'
    // signals reach handlers that belong to it.
    if (m_tcpServer)
        m_tcpServer->closeAll();
}

bool LanHttpServer::start(const QHostAddress& address, quint16 port, QString* error) {
    // Parented to this server. On a failed listen it is deleted at once, so a later start begins
    // with a fresh one.
    auto* tcpServer = new GuardedTcpServer(m_limits, m_onRejection, this);
    if (!tcpServer->listen(address, port)) {
        if (error)
            *error = tcpServer->errorString();
        delete tcpServer;
        return false;
    }
    // Hands the listening server to QAbstractHttpServer so its connections are parsed and reach
    // handleRequest.
    bind(tcpServer);
    m_tcpServer = tcpServer;
    return true;
}

quint16 LanHttpServer::port() const {
    // m_tcpServer is a QPointer, so this reads 0 both before start and after the TCP server is
    // destroyed.
    return m_tcpServer && m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0;
}

namespace {

// "METHOD target HTTP/x.y" -> target split at "?", still percent-encoded. An
// absolute-form target ("http://host/path") counts by its path.
bool isAsciiSpace(char c) {
    // Space plus tab through carriage return (tab, LF, VT, FF, CR), the white-space set of the C
    // locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// False for anything but exactly three words, which sends the caller to Qt's parsed values
// instead.
bool readRequestLine(QByteArrayView line, ServerRequest& value) {
    // Three words between runs of white space, read in place.
    QByteArrayView parts[3];
    int count = 0;
    for (qsizetype i = 0; i < line.size();) {
        if (isAsciiSpace(line[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && !isAsciiSpace(line[end]))
            ++end;
        // A fourth word means this is not a request line.
        if (count == 3)
            return false;
        parts[count++] = line.sliced(i, end - i);
        i = end;
    }
    if (count != 3)
        return false;
    QByteArrayView target = parts[1];
    QByteArray rebuilt;
    for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")}) {
        if (target.size() > scheme.size() &&
            target.first(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0) {
            const qsizetype pathStart = target.indexOf('/', scheme.size());
            const qsizetype queryStart = target.indexOf('?', scheme.size());
            // No slash after the host, or a '?' before the first slash (that slash then lies
            // inside the query): the path is "/".
            if (pathStart < 0 || (queryStart >= 0 && queryStart < pathStart)) {
                rebuilt = '/' + (queryStart >= 0 ? target.sliced(queryStart).toByteArray()
                                                 : QByteArray());
                // target now views rebuilt, which is why rebuilt is declared outside the loop and
                // lives until the end of the function.
                target = rebuilt;
            } else {
                target = target.sliced(pathStart);
            }
            break;
        }
    }
    const qsizetype question = target.indexOf('?');
    // Uppercased, so "get" and "GET" reach the handler alike. This also makes the HEAD check in
    // handleRequest case-blind.
    value.method = parts[0].toByteArray().toUpper();
    // The path stays percent-encoded as received.
    value.path = QString::fromUtf8(question < 0 ? target : target.first(question));
    // "/a?" gives a present but empty query; "/a" gives none.
    value.query =
        question < 0 ? std::nullopt : std::optional(QString::fromUtf8(target.sliced(question + 1)));
    return true;
}

} // namespace

ServerRequest LanHttpServer::toServerRequest(const QHttpServerRequest& request,
                                             const std::optional<QByteArray>& requestLine) {
    ServerRequest value;
    if (!requestLine || !readRequestLine(*requestLine, value)) {
        // The enum's key name, uppercased, e.g. "Get" gives "GET". A value with no single key
        // gives null and so "UNKNOWN".
        const char* method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
            static_cast<int>(request.method()));
        value.method = method ? QByteArray(method).toUpper() : QByteArray("UNKNOWN");
        const QUrl url = request.url();
        // FullyEncoded keeps the percent-encoding, matching what readRequestLine gives.
        value.path = url.path(QUrl::FullyEncoded);
        if (url.hasQuery())
            value.query = url.query(QUrl::FullyEncoded);
    }
    // Headers, body and peer address always come from Qt's parsed request, whichever source gave
    // the method and path.
    value.headers = request.headers();
    value.body = request.body();
    value.remoteAddress = request.remoteAddress();
    return value;
}

namespace {

// Free of the server object: the server may be gone when a late answer is ready.
QCoro::Task<void> answerWhenReady(QCoro::Task<ServerResponse> pending,
                                  QPointer<GuardedConnection> guard, quint64 ticket,
                                  bool includeBody) {
    ServerResponse response;
    try {
        // Awaiting moves the handler's task in, so this coroutine owns it for as long as it runs.
        response = co_await std::move(pending);
    } catch (...) {
        // The handler answers its own failures; this only keeps an escaped
        // one from leaving the client without an answer.
        response =
            ServerResponse::withBody(500, "text/plain; charset=utf-8", "Internal Server Error");
    }
    // A null guard means the connection was destroyed while the handler ran; the answer is
    // dropped.
    if (guard)
        guard->sendAnswer(ticket, std::move(response), includeBody);
}

} // namespace

bool LanHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A socket without a guard, or a rejected connection, gets no answer. Returning true still
    // counts the request as handled, so missingHandler is not called.
    GuardedConnection* guard = GuardedConnection::of(socket);
    if (!guard || guard->isRejected())
        return true;
    // The raw line the connection kept for this request, if any.
    ServerRequest value = toServerRequest(request, guard->takeRequestLine());
    const bool includeBody = value.method != "HEAD";
    // Reserving the ticket before the handler starts fixes this request's place among the
    // connection's answers, even if a later one is ready first.
    const quint64 ticket = guard->reserveAnswer();
    // Returns before the answer exists; the task runs on its own and owns the request value.
    Async::fireAndForget(
        answerWhenReady(m_handler(std::move(value)), QPointer(guard), ticket, includeBody));
    return true;
}

void LanHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // handleRequest answers every request; this is never reached.
    Q_UNUSED(request);
    socket->write(ServerResponse::withBody(404, "text/plain; charset=utf-8", "Not Found")
                      .toWire(true, false));
}
