/*
 * Carries one request over a socket of its own and turns the reply into an HttpResponse. run
 * awaits finished; start checks the URL and headers, opens a plain or TLS socket and arms one
 * deadline; onConnected writes the request; reads feed readAnswer; a complete answer or fail ends
 * in finish, after which m_done silences every handler.
 */
#include "core/platform/http_exchange.h"

#include "core/platform/http_wire.h"

#include <QCoro/QCoroSignal>
#include <QNetworkProxy>
#include <QTcpSocket>
#ifndef QT_NO_SSL
#include <QSslSocket>
#endif

namespace {

// Ours to write: what the caller gives for these would contradict the
// one-request connection.
bool ownHeader(const QByteArray& name) {
    // Compared case-insensitively, so a caller's "content-length" is dropped in onConnected just
    // like "Content-Length".
    for (const char* own : {"Host", "Content-Length", "Connection", "Transfer-Encoding"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A CR or LF would end the header line early and let the rest read as another header or as the
// body; start refuses such headers.
bool breaksLine(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

} // namespace

QCoro::Task<HttpResponse> HttpExchange::run(HttpRequest request) {
    // Owned by the coroutine frame and freed when run returns, after finished arrives from the
    // event loop.
    std::unique_ptr<HttpExchange> exchange(new HttpExchange(std::move(request)));
    HttpExchange* self = exchange.get();
    self->start();
    // start may already have failed synchronously (bad URL, header or bind), so m_done decides
    // whether there is anything to wait for.
    if (!self->m_done)
        co_await qCoro(self, &HttpExchange::finished);
    co_return std::move(self->m_response);
}

HttpExchange::HttpExchange(HttpRequest request)
    : m_request(std::move(request)) {
    m_deadline.setSingleShot(true);
    // One deadline for the whole exchange: connecting, the TLS handshake, sending and reading all
    // count against it.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(HttpResponse::Failure::Timeout, QStringLiteral("tiempo de espera agotado"));
    });
}

HttpExchange::~HttpExchange() = default;

void HttpExchange::start() {
    const QUrl& url = m_request.url;
    const bool secure = url.scheme() == QLatin1String("https");
    if ((!secure && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        fail(HttpResponse::Failure::Network,
             QStringLiteral("dirección no válida: ") + url.toDisplayString());
        return;
    }
    for (const auto& [name, value] : m_request.headers) {
        if (breaksLine(name) || breaksLine(value)) {
            fail(HttpResponse::Failure::Network,
                 QStringLiteral("cabecera no válida: ") + QString::fromUtf8(name));
            return;
        }
    }
    if (secure) {
#ifndef QT_NO_SSL
        auto socket = std::make_unique<QSslSocket>();
        // For TLS the request waits for the handshake, not the TCP connect, so nothing goes out
        // unencrypted.
        connect(socket.get(), &QSslSocket::encrypted, this, &HttpExchange::onConnected);
        m_socket = std::move(socket);
#else
        fail(HttpResponse::Failure::Network, QStringLiteral("HTTPS no disponible"));
        return;
#endif
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        connect(m_socket.get(), &QTcpSocket::connected, this, &HttpExchange::onConnected);
    }
    // Boards are on the LAN and the backend is reached directly; a proxy from
    // the environment must not capture either.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &HttpExchange::onClosed);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                // A peer closing its side can end a close-delimited answer, so it is parsed like a
                // disconnect; m_done stops a second report.
                if (error == QAbstractSocket::RemoteHostClosedError)
                    onClosed();
                else
                    fail(HttpResponse::Failure::Network, m_socket->errorString());
            });
    if (!m_request.localAddress.isNull() && !m_socket->bind(m_request.localAddress, 0)) {
        fail(HttpResponse::Failure::Network,
             QStringLiteral("no se pudo usar la dirección %1: %2")
                 .arg(m_request.localAddress.toString(), m_socket->errorString()));
        return;
    }
    m_deadline.start(m_request.timeout);
    const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
#ifndef QT_NO_SSL
    if (secure) {
        static_cast<QSslSocket*>(m_socket.get())->connectToHostEncrypted(url.host(), port);
        return;
    }
#endif
    m_socket->connectToHost(url.host(), port);
}

void HttpExchange::onConnected() {
    if (m_done)
        return;
    const QUrl& url = m_request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& header : m_request.headers) {
        if (!ownHeader(header.first))
            headers.append(header);
    }
    const QByteArray host =
        url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
    // From here on the peer may act on the request, answer or not.
    m_response.requestSent = true;
    m_socket->write(HttpWire::request(m_request.method, host, target, headers, m_request.body));
}

void HttpExchange::onReadyRead() {
    if (m_done)
        return;
    // Bytes accumulate so an answer split over several readyRead signals is parsed once it is
    // whole.
    m_buffer += m_socket->readAll();
    readAnswer(false);
}

void HttpExchange::onClosed() {
    if (m_done)
        return;
    // Whatever arrived with the close is read first; peerClosed lets the parser end a body that
    // runs to the connection's end.
    m_buffer += m_socket->readAll();
    readAnswer(true);
}

void HttpExchange::readAnswer(bool peerClosed) {
    for (;;) {
        HttpWire::Message message;
        // The HEAD flag tells the parser the answer has no body whatever its headers declare.
        switch (HttpWire::takeAnswer(m_buffer, message, peerClosed, m_request.method == "HEAD")) {
        case HttpWire::Parse::Incomplete:
            // Incomplete fails only once the peer has closed; an empty buffer then means nothing
            // at all came back.
            if (peerClosed)
                fail(HttpResponse::Failure::Network,
                     m_buffer.isEmpty()
                         ? QStringLiteral("conexión cerrada sin respuesta")
                         : QStringLiteral("conexión cerrada antes de la respuesta completa"));
            return;
        case HttpWire::Parse::Malformed:
            fail(HttpResponse::Failure::Network, QStringLiteral("respuesta HTTP no válida"));
            return;
        case HttpWire::Parse::Complete:
            break;
        }
        // An interim answer (100 Continue) precedes the real one.
        if (message.status() < 200)
            continue;
        m_response.status = message.status();
        m_response.headers = std::move(message.headers);
        m_response.body = std::move(message.body);
        finish();
        return;
    }
}

void HttpExchange::fail(HttpResponse::Failure failure, const QString& text) {
    if (m_done)
        return;
    m_response.failure = failure;
    m_response.errorText = text;
    // A failed result holds only the failure and its text, with status 0 and no headers or body.
    m_response.status = 0;
    m_response.body.clear();
    m_response.headers.clear();
    finish();
}

void HttpExchange::finish() {
    m_done = true;
    m_deadline.stop();
    if (m_socket) {
        // Disconnecting first keeps abort's own disconnected and error signals away from onClosed
        // and fail.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Queued: the waiting coroutine resumes (and frees this exchange) from
    // the event loop, never inside one of the socket's own signals.
    QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}
