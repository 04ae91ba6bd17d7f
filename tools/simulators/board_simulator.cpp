/*
 * Simulates one controller board over raw TCP. BoardSimulator binds a loopback address on port
 * 8080 and buffers each connection's bytes until HttpWire yields a whole request. It records that
 * request and answers with a BoardReply taken first from the path's queue of one-time replies,
 * then from its standing reply, and otherwise a plain acknowledgement. BoardReply's factories and
 * parse build those scripted answers, including ones that delay, withhold or drop the answer. In
 * the other direction, report posts keep-alives and wins to the program's server from the board's
 * own address, and a timer drives the keep-alives.
 */
#include "simulators/board_simulator.h"

#include "core/platform/http_wire.h"
#include "simulators/loopback_address.h"
#include "simulators/raw_http_post.h"

#include "core/platform/async.h"

#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <cmath>

// The acknowledgement carries a JSON boolean; ackText below sends the string "true" instead, for
// exercising how the program reads either form.
BoardReply BoardReply::ack() {
    return json(Json{{"ack", true}});
}

BoardReply BoardReply::ackText() {
    return json(Json{{"ack", "true"}});
}

BoardReply BoardReply::nack() {
    return json(Json{{"ack", false}});
}

BoardReply BoardReply::json(const Json& body) {
    BoardReply reply;
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

// The error code travels next to a positive acknowledgement.
BoardReply BoardReply::error(const Json& code) {
    return json(Json{{"ack", true}, {"error", code}});
}

// The status is replaced but the body stays JSON, so only the status marks the failure.
BoardReply BoardReply::httpStatus(int status) {
    BoardReply reply;
    reply.status = status;
    reply.body = R"({"error":"fallo simulado"})";
    return reply;
}

// A 200 status with a plain-text body, for exercising the program's handling of an unreadable
// answer.
BoardReply BoardReply::notJson() {
    BoardReply reply;
    reply.body = "OK, crédito recibido";
    return reply;
}

BoardReply BoardReply::noAnswer() {
    BoardReply reply;
    reply.silent = true;
    return reply;
}

BoardReply BoardReply::dropAfterReading() {
    BoardReply reply;
    reply.dropAfterRead = true;
    return reply;
}

// Works on the copy taken by value, so the caller's reply keeps its own delay.
BoardReply BoardReply::delayed(std::chrono::milliseconds delay, BoardReply reply) {
    reply.delay = delay;
    return reply;
}

// The word is split at the first colon and the kind is lowercased, so "Status:503" gives a 503
// answer. "status:99" and "delay:-1" give nullopt. An unknown kind also gives nullopt. An argument
// after a kind that takes none is ignored, so "ack:x" is still an acknowledgement.
std::optional<BoardReply> BoardReply::parse(const QString& word) {
    const QString kind = word.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    const QString argument = word.section(QLatin1Char(':'), 1).trimmed();
    bool ok = true;
    if (kind == QLatin1String("ack"))
        return ack();
    if (kind == QLatin1String("ack-text"))
        return ackText();
    if (kind == QLatin1String("nack"))
        return nack();
    if (kind == QLatin1String("not-json"))
        return notJson();
    if (kind == QLatin1String("silent"))
        return noAnswer();
    if (kind == QLatin1String("drop-after-read"))
        return dropAfterReading();
    if (kind == QLatin1String("error")) {
        const int code = argument.toInt(&ok);
        // Any integer is accepted as an error code, including zero and negatives.
        return ok ? std::optional(error(code)) : std::nullopt;
    }
    if (kind == QLatin1String("status")) {
        const int code = argument.toInt(&ok);
        return ok && code >= 100 && code < 600 ? std::optional(httpStatus(code)) : std::nullopt;
    }
    if (kind == QLatin1String("delay")) {
        const int ms = argument.toInt(&ok);
        return ok && ms >= 0 ? std::optional(delayed(std::chrono::milliseconds(ms), ack()))
                             : std::nullopt;
    }
    return std::nullopt;
}

BoardSimulator::BoardSimulator(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {
    // One newConnection signal can stand for several waiting sockets, so the loop drains them all.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            accept(socket);
    });
    // The keep-alive coroutine is started and not awaited, so timer ticks never wait on a slow
    // server.
    connect(&m_keepAliveTimer, &QTimer::timeout, this,
            [this] { Async::fireAndForget(sendKeepAlive()); });
}

BoardSimulator::~BoardSimulator() {
    stop();
}

bool BoardSimulator::start() {
    if (m_server.isListening())
        return true;
    // A fixed address gets a single try. A taken 127.0.0.N:8080 makes start fail rather than move
    // to another address.
    if (!m_options.address.isNull()) {
        m_address = m_options.address;
        return m_server.listen(m_address, boardPort);
    }
    // Another board (or test) may hold a random address already.
    for (int attempt = 0; attempt < 32; ++attempt) {
        // After 32 failed tries m_address still holds the last address tried, although nothing
        // listens there.
        m_address = LoopbackAddress::random();
        if (m_server.listen(m_address, boardPort))
            return true;
    }
    return false;
}

void BoardSimulator::stop() {
    m_server.close();
    // Detaching this object first stops the disconnected handler from also removing and deleting
    // the socket. The table is cleared in one go after the loop.
    for (QTcpSocket* socket : m_buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_buffers.clear();
}

void BoardSimulator::setReply(const QString& path, BoardReply reply) {
    m_replies.insert(path, std::move(reply));
}

void BoardSimulator::queueReply(const QString& path, BoardReply reply) {
    m_queued[path].enqueue(std::move(reply));
}

int BoardSimulator::receivedCount(const QString& path) const {
    return static_cast<int>(std::count_if(m_received.begin(), m_received.end(),
                                          [&](const BoardRequest& r) { return r.path == path; }));
}

// One-time replies go first, in order. Example: queueReply(credit, nack) after setReply(credit,
// error:3) answers the first credit with nack and every later one with error 3. A path never
// scripted acknowledges.
BoardReply BoardSimulator::replyFor(const QString& path) {
    auto queued = m_queued.find(path);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->dequeue();
    return m_replies.value(path, BoardReply::ack());
}

void BoardSimulator::accept(QTcpSocket* socket) {
    m_buffers.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

void BoardSimulator::onReadyRead(QTcpSocket* socket) {
    // Bytes accumulate per socket until a complete request has arrived; an incomplete one waits
    // for the next readyRead.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    HttpWire::Message message;
    const HttpWire::Parse parsed = HttpWire::take(buffer, message);
    if (parsed == HttpWire::Parse::Incomplete)
        return;
    // Malformed requests get a 400 and the connection closes; nothing is recorded or emitted.
    if (parsed == HttpWire::Parse::Malformed) {
        socket->write(HttpWire::response(400, R"({"error":"petición no válida"})"));
        socket->disconnectFromHost();
        return;
    }
    // One request per connection: the answer closes it.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    const QList<QByteArray> parts = message.startLine.split(' ');
    BoardRequest request;
    request.method = parts.value(0);
    // The query string is cut off, so "/api/v1/credit?x=1" is treated as the credit path.
    request.path = QString::fromUtf8(parts.value(1)).section(QLatin1Char('?'), 0, 0);
    // The header must equal "Bearer " plus the token exactly; a missing header leaves the request
    // unauthorized.
    request.authorized = message.header("Authorization") == "Bearer " + m_options.token.toUtf8();
    request.rawBody = message.body;
    // Parsing without exceptions leaves a discarded value on bad input. That becomes null, while
    // rawBody keeps the bytes as received.
    request.body = Json::parse(message.body.toStdString(), nullptr, false);
    if (request.body.is_discarded())
        request.body = nullptr;
    // Every parsed request is recorded before any check, so received() includes rejected ones.
    m_received.push_back(request);
    emit requestReceived(request);

    BoardReply reply;
    // The checks run in order: token (401), method (405), known path (404). Only then is a script
    // consulted, so replies scripted for any other path are never used.
    if (!request.authorized) {
        reply = BoardReply::json(Json{{"error", "Token inválido"}});
        reply.status = 401;
    } else if (request.method != "POST") {
        reply = BoardReply::httpStatus(405);
    } else if (request.path != creditPath && request.path != configPath &&
               request.path != hostIpPath) {
        reply = BoardReply::httpStatus(404);
    } else {
        reply = replyFor(request.path);
    }
    // A silent reply leaves the socket open and its buffer held until the client gives up and
    // disconnects.
    if (reply.silent)
        return;
    if (reply.dropAfterRead) {
        socket->disconnectFromHost();
        emit requestDropped(request.path);
        return;
    }

    // The client may disconnect during a delay, deleting the socket. The guard then skips the
    // write and the requestAnswered signal.
    QPointer<QTcpSocket> target(socket);
    auto answer = [this, target, path = request.path, reply] {
        if (!target)
            return;
        target->write(HttpWire::response(reply.status, reply.body));
        target->disconnectFromHost();
        emit requestAnswered(path, reply.status, reply.body);
    };
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, this, answer);
    else
        answer();
}

QCoro::Task<int> BoardSimulator::report(QString path, Json body) {
    // The simulator can be destroyed while the POST is pending, so the signal is only emitted if
    // it still exists. The status is returned either way.
    QPointer<BoardSimulator> self(this);
    const RawHttpPost::Answer answer = co_await RawHttpPost::send(
        m_address, m_options.serverHost, m_options.serverPort, path.toUtf8(),
        "Bearer " + m_options.token.toUtf8(), QByteArray::fromStdString(body.dump()),
        std::chrono::seconds(10));
    if (self)
        emit self->reportSent(path, answer.status, answer.error);
    co_return answer.status;
}

QCoro::Task<int> BoardSimulator::sendKeepAlive() {
    return report(QStringLiteral("/api/v1/keepalive"),
                  Json{{"machineId", toStd(m_options.machineId)},
                       {"firmversion", toStd(m_options.firmware)}});
}

QCoro::Task<int> BoardSimulator::sendWin(double amount) {
    // A whole amount travels as an integer, as boards send it.
    const Json value =
        amount == std::trunc(amount) ? Json(static_cast<qint64>(amount)) : Json(amount);
    return report(QStringLiteral("/api/v1/win"),
                  Json{{"machineId", toStd(m_options.machineId)}, {"amount", value}});
}

void BoardSimulator::startKeepAlives(std::chrono::milliseconds every) {
    // Calling this again restarts the timer with the new period.
    m_keepAliveTimer.start(every);
}
