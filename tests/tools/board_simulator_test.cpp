#include "core/platform/http_client.h"
#include "core/platform/http_wire.h"
#include "simulators/board_simulator.h"
#include "support/async_test.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Stands in for the program's server: records each request with the
// address it came from and answers 200.
class ProgramServer : public QTcpServer {
public:
    // One recorded request: the peer address it came from and the parsed message.
    struct Seen {
        QHostAddress from;
        HttpWire::Message message;
    };

    ProgramServer() {
        // No port is given, so the system picks a free one; the test reads it back with
        // serverPort() to point the board at it.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Reads accumulate in m_buffer until take reports a whole message. A request
                    // split over several readyRead signals is recorded once, when its last part
                    // arrives.
                    m_buffer += socket->readAll();
                    HttpWire::Message message;
                    if (HttpWire::take(m_buffer, message) != HttpWire::Parse::Complete)
                        return;
                    seen.push_back({socket->peerAddress(), message});
                    // Every complete request gets the same 200 with a JSON body.
                    socket->write(HttpWire::response(200, R"({"success":"true"})"));
                    // Closing after the answer ends the exchange, so the board's request completes
                    // instead of waiting on the open connection.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    std::vector<Seen> seen;

private:
    QByteArray m_buffer;
};

} // namespace

TEST(BoardSimulator, ReportsToTheProgramFromItsOwnAddress) {
    ProgramServer program;
    BoardSimulator::Options options(QStringLiteral("7"), QStringLiteral("abc123"));
    options.firmware = QStringLiteral("2.1");
    options.serverPort = program.serverPort();
    BoardSimulator board(options);
    ASSERT_TRUE(board.start());

    EXPECT_EQ(awaitTask(board.sendKeepAlive()), 200);
    EXPECT_EQ(awaitTask(board.sendWin(250)), 200);

    ASSERT_EQ(program.seen.size(), 2u);
    const auto& keepAlive = program.seen[0];
    // The board sends from its own address, and that address is not loopback. So the program side
    // can tell boards apart by where a request came from.
    EXPECT_EQ(keepAlive.from, board.address());
    EXPECT_NE(board.ip(), "127.0.0.1");
    EXPECT_EQ(keepAlive.message.startLine, "POST /api/v1/keepalive HTTP/1.1");
    EXPECT_EQ(keepAlive.message.header("authorization"), "Bearer abc123");
    // The body carries machineId and firmversion as strings, exactly as set in the options.
    EXPECT_EQ(keepAlive.message.body, R"({"machineId":"7","firmversion":"2.1"})");
    EXPECT_EQ(program.seen[1].from, board.address());
    EXPECT_EQ(program.seen[1].message.startLine, "POST /api/v1/win HTTP/1.1");
    // The win amount 250 is sent as a JSON number, not a string.
    EXPECT_EQ(program.seen[1].message.body, R"({"machineId":"7","amount":250})");
}

TEST(BoardSimulator, NoServerGivesStatusZero) {
    BoardSimulator::Options options(QStringLiteral("7"), QStringLiteral("abc123"));
    // The port comes from a listener that is closed at once, so nothing accepts there. The failed
    // connection is reported as status 0, not an HTTP code.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    options.serverPort = closed.serverPort();
    closed.close();
    BoardSimulator board(options);
    ASSERT_TRUE(board.start());
    EXPECT_EQ(awaitTask(board.sendKeepAlive()), 0);
}

TEST(BoardSimulator, ChecksTheTokenAndRecordsWhatItReceived) {
    // Default options, so the board serves on its own address; the request below reaches it at
    // port 8080.
    BoardSimulator board({QStringLiteral("7"), QStringLiteral("abc123")});
    ASSERT_TRUE(board.start());
    auto post = [&](QByteArray authorization) {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(QStringLiteral("http://%1:8080/api/v1/host-ip").arg(board.ip()));
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", authorization}};
        request.body = R"({"host":"192.168.1.20"})";
        return awaitTask(HttpClient::send(request));
    };
    // The wrong token is answered 401, and the request is still recorded.
    EXPECT_EQ(post("Bearer wrong").status, 401);
    const HttpResponse accepted = post("Bearer abc123");
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, R"({"ack":true})");

    // Both posts count under hostIpPath, the refused one first, with authorized telling them
    // apart.
    ASSERT_EQ(board.receivedCount(BoardSimulator::hostIpPath), 2);
    EXPECT_FALSE(board.received()[0].authorized);
    EXPECT_TRUE(board.received()[1].authorized);
    // The recorded body is kept as parsed JSON, not raw text.
    EXPECT_EQ(board.received()[1].body, Json({{"host", "192.168.1.20"}}));
}

TEST(BoardSimulator, TechnicianAnswerWords) {
    // error:N adds the number to the acknowledgement body.
    EXPECT_EQ(BoardReply::parse("error:90")->body, R"({"ack":true,"error":90})");
    EXPECT_EQ(BoardReply::parse("status:500")->status, 500);
    EXPECT_TRUE(BoardReply::parse("silent")->silent);
    EXPECT_TRUE(BoardReply::parse("drop-after-read")->dropAfterRead);
    EXPECT_EQ(BoardReply::parse("delay:40000")->delay, std::chrono::milliseconds(40000));
    // ack-text acknowledges with the string "true" instead of the boolean.
    EXPECT_EQ(BoardReply::parse("ack-text")->body, R"({"ack":"true"})");
    // A word with a non-numeric argument or an unknown word gives nullopt, not a default reply.
    EXPECT_FALSE(BoardReply::parse("error:x").has_value());
    EXPECT_FALSE(BoardReply::parse("maybe").has_value());
}
