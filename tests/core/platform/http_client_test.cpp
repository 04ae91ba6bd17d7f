/*
 * Drives HttpClient::send against a local RawServer and checks how HttpResponse reports the
 * outcome. Any HTTP status counts as received and comes with its body, a silent server gives a
 * timeout, and a closed port gives a network failure with error text. RawServer listens on a
 * localhost port, reads each request and writes back its fixed answer, or nothing at all when that
 * answer is empty.
 */
#include "core/platform/async.h"
#include "core/platform/http_client.h"
#include "support/async_test.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {
// Answers every request with the given raw bytes (or never, when empty).
class RawServer : public QTcpServer {
public:
    explicit RawServer(QByteArray answer)
        : m_answer(std::move(answer)) {
        // The port is left to its default of 0, so the system picks a free one, and url() reads it
        // back from serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Using the socket as the context object ties this handler's lifetime to the
                // socket's.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // With an empty answer the request is read but never answered, so the client
                    // has to wait until its timeout.
                    if (!m_answer.isEmpty())
                        socket->write(m_answer);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(serverPort())); }

private:
    QByteArray m_answer;
};
} // namespace

TEST(HttpClient, ReturnsAnyStatusWithItsBody) {
    RawServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nboom");
    HttpRequest request;
    request.url = server.url();
    const HttpResponse response = awaitTask(HttpClient::send(request));
    EXPECT_TRUE(response.received());
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "boom");
}

TEST(HttpClient, TimeoutIsToldApartFromRefusal) {
    RawServer silent{QByteArray()};
    // Shortens the client's waits so the 30-second timeout below ends quickly.
    Async::setTimeScale(0.01);
    HttpRequest request;
    request.url = silent.url();
    request.timeout = std::chrono::seconds(30);
    const HttpResponse late = awaitTask(HttpClient::send(request));
    EXPECT_TRUE(late.timedOut());

    // The port is read before close(); once nothing listens there, the next connection is refused
    // instead of left hanging.
    const quint16 closedPort = silent.serverPort();
    silent.close();
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
    const HttpResponse refused = awaitTask(HttpClient::send(request));
    EXPECT_EQ(refused.failure, HttpResponse::Failure::Network);
    EXPECT_FALSE(refused.errorText.isEmpty());
}
