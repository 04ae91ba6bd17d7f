#include "simulators/raw_http_post.h"

#include "simulators/http_wire.h"

#include <QCoro/QCoroSignal>
#include <memory>

QCoro::Task<RawHttpPost::Answer> RawHttpPost::send(QHostAddress source, QString host, quint16 port,
                                                   QByteArray path, QByteArray authorization,
                                                   QByteArray body,
                                                   std::chrono::milliseconds limit) {
    std::unique_ptr<RawHttpPost> exchange(new RawHttpPost());
    RawHttpPost* self = exchange.get();
    if (!self->m_socket.bind(source, 0)) {
        self->m_answer.error = QStringLiteral("no se pudo usar la dirección %1: %2")
                                   .arg(source.toString(), self->m_socket.errorString());
        co_return self->m_answer;
    }
    const QByteArray request = HttpWire::request(
        "POST", host.toUtf8() + ':' + QByteArray::number(port), path,
        {{"Content-Type", "application/json"}, {"Authorization", authorization}}, body);
    connect(&self->m_socket, &QTcpSocket::connected, self,
            [self, request] { self->m_socket.write(request); });
    connect(&self->m_socket, &QTcpSocket::readyRead, self, [self] { self->onReadyRead(); });
    connect(&self->m_socket, &QTcpSocket::disconnected, self,
            [self] { self->finish(QStringLiteral("conexión cerrada sin respuesta completa")); });
    connect(&self->m_socket, &QTcpSocket::errorOccurred, self,
            [self](QAbstractSocket::SocketError) { self->finish(self->m_socket.errorString()); });
    self->m_limit.setSingleShot(true);
    connect(&self->m_limit, &QTimer::timeout, self,
            [self] { self->finish(QStringLiteral("sin respuesta a tiempo")); });
    self->m_limit.start(limit);
    self->m_socket.connectToHost(host, port);

    if (!self->m_done)
        co_await qCoro(self, &RawHttpPost::finished);
    QObject::disconnect(&self->m_socket, nullptr, self, nullptr);
    self->m_socket.abort();
    co_return self->m_answer;
}

void RawHttpPost::onReadyRead() {
    m_buffer += m_socket.readAll();
    HttpWire::Message message;
    switch (HttpWire::take(m_buffer, message)) {
    case HttpWire::Parse::Incomplete:
        return;
    case HttpWire::Parse::Malformed:
        finish(QStringLiteral("respuesta HTTP no válida"));
        return;
    case HttpWire::Parse::Complete:
        break;
    }
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = message.startLine.split(' ');
    m_answer.status = parts.size() >= 2 ? parts[1].toInt() : 0;
    m_answer.body = message.body;
    finish(m_answer.status == 0 ? QStringLiteral("respuesta HTTP no válida") : QString());
}

void RawHttpPost::finish(const QString& error) {
    if (m_done)
        return;
    m_done = true;
    m_limit.stop();
    m_answer.error = error;
    emit finished();
}
