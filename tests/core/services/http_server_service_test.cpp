/*
 * Checks HttpServerService, the HTTP server that boards call to report prizes and keep-alives,
 * fetch pending credits and acknowledge them. The fixture starts the server with a known bearer
 * token and stops it afterwards. Most tests call it through HttpClient; RawConnection sends raw
 * bytes where framing, pipelining, time limits and connection caps matter, and a few tests call
 * handle() or the CORS middleware directly. Results are read from the HTTP answers, the database
 * tables, the recent-prize list and the captured log. MockClock and the async time scale bring
 * window- and time-out-based behaviour into test time.
 */
#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/deployment.h"
#include "core/platform/http_client.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "core/services/diagnostics_service.h"
#include "core/services/http_server_service.h"
#include "core/services/transaction_updates.h"
#include "support/async_test.h"
#include "support/held_writer.h"
#include "support/locked_database.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Shared secret set as the machine link token; bearer is the Authorization value the server
// accepts.
const QByteArray token = "tok-9f2c";
const QByteArray bearer = "Bearer " + token;

// Serialises every row of a query as one JSON string, so whole table contents compare in one
// expectation.
std::string dumpRows(const QString& sql) {
    QSqlQuery query = DatabaseService::exec(sql);
    return Json(DatabaseService::rows(query)).dump();
}

// Keep-alive rows without their time, by machine.
std::string keepAliveRows() {
    // Sorted by machineId so the comparison does not depend on the order the service returns;
    // lastSeen is dropped because it holds the time of arrival.
    std::vector<Json> rows = DatabaseService::getAllKeepAlives();
    std::sort(rows.begin(), rows.end(),
              [](const Json& a, const Json& b) { return a["machineId"] < b["machineId"]; });
    for (Json& row : rows)
        row.erase("lastSeen");
    return Json(rows).dump();
}

// A plain TCP client for what an HTTP client library hides: raw bytes,
// answers without a body, when the server closes.
class RawConnection {
public:
    // From a loopback address of its own (127.0.0.N), as another host would.
    explicit RawConnection(quint16 port, const QHostAddress& from = {}) {
        // Every read is appended to one buffer, and answers are cut from it later, so pipelined
        // answers that arrive in one read are not lost.
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
        if (!from.isNull()) {
            EXPECT_TRUE(m_socket.bind(from));
        }
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // EXPECT rather than ASSERT because a constructor cannot return from the test.
        EXPECT_TRUE(waitUntil([this] { return m_socket.state() == QTcpSocket::ConnectedState; }));
    }

    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    // True once a whole answer, head and announced body, is buffered.
    bool hasAnswer() const { return answerSize(false) >= 0; }
    bool closed() const { return m_socket.state() == QTcpSocket::UnconnectedState; }
    bool waitClosed() {
        return waitUntil([this] { return closed(); });
    }

    // One whole answer: its head and, unless headOnly, the body its
    // content-length announces. Empty when the connection closed first.
    QByteArray takeAnswer(bool headOnly = false) {
        // Stays -1 until a whole answer is buffered.
        qsizetype size = -1;
        waitUntil([&] {
            size = answerSize(headOnly);
            return size >= 0 || closed();
        });
        // The connection closed before a whole answer arrived; the empty result makes status()
        // read 0.
        if (size < 0)
            return {};
        // The answer taken is removed from the buffer, so the next call reads the next pipelined
        // answer.
        const QByteArray answer = m_received.left(size);
        m_received.remove(0, size);
        return answer;
    }

    // "HTTP/1.1 " is nine bytes long, so bytes 9 to 11 hold the status code; an empty answer gives
    // 0.
    static int status(const QByteArray& answer) { return answer.mid(9, 3).toInt(); }
    static QByteArray body(const QByteArray& answer) {
        // Everything after the first blank line.
        return answer.mid(answer.indexOf("\r\n\r\n") + 4);
    }
    static QByteArray header(const QByteArray& answer, const QByteArray& name) {
        // Lines are split on '\n' alone, so each keeps its trailing '\r', which trimmed() removes.
        // The name is matched without regard to case, and the first match wins.
        for (const QByteArray& line : answer.left(answer.indexOf("\r\n\r\n")).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

private:
    // Total length is the head, blank line included, plus content-length unless headOnly; a
    // missing content-length reads as 0. Example: a blank line starting at 116 and content-length
    // 27 give 116+4+27 = 147, and -1 until 147 bytes are buffered.
    qsizetype answerSize(bool headOnly) const {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return -1;
        const qsizetype total =
            end + 4 +
            (headOnly ? 0 : header(m_received.left(end + 4), "content-length").toLongLong());
        return total <= m_received.size() ? total : -1;
    }

    QTcpSocket m_socket;
    QByteArray m_received;
};

// Builds an HTTP/1.1 request carrying the valid token, a JSON content type and the exact body
// length; each line in extraHeaders must end in CRLF.
QByteArray rawRequest(const QByteArray& method, const QByteArray& target,
                      const QByteArray& body = {}, const QByteArray& extraHeaders = {}) {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + bearer +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

class HttpServer : public ::testing::Test {
protected:
    HttpServer() {
        // The token is set before start, and the bearer constant above is built to match it.
        Deployment::setValuesForTests({{Deployment::machineLinkToken, QString::fromUtf8(token)}});
        // The port is read back after start, and every request in the fixture goes to it.
        awaitTask(HttpServerService::start());
        port = HttpServerService::serverPort();
    }
    ~HttpServer() override {
        // The time scale is restored before stop, so a test that shortened time-outs does not pass
        // them on to the stop or to the next test.
        Async::setTimeScale(1.0);
        awaitTask(HttpServerService::stop());
    }

    // Sends through HttpClient. Authorization defaults to the valid bearer and nullopt leaves the
    // header out; the JSON content type is added only when there is a body.
    HttpResponse send(const QByteArray& method, const QString& target, const QByteArray& body = {},
                      std::optional<QByteArray> authorization = bearer) {
        HttpRequest request;
        request.method = method;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target));
        if (!body.isEmpty())
            request.headers.append(
                qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        if (authorization)
            request.headers.append(qMakePair(QByteArray("Authorization"), *authorization));
        request.body = body;
        return awaitTask(HttpClient::send(request));
    }

    // The CORS values every answer must carry, whatever its status.
    static void expectCors(const QByteArray& allowOrigin, const QByteArray& allowMethods,
                           const QByteArray& allowHeaders) {
        EXPECT_EQ(allowOrigin, "*");
        EXPECT_EQ(allowMethods, "GET, POST, OPTIONS");
        EXPECT_EQ(allowHeaders, "Content-Type, Authorization");
    }
    static void expectCors(const HttpResponse& response) {
        expectCors(response.header("Access-Control-Allow-Origin"),
                   response.header("Access-Control-Allow-Methods"),
                   response.header("Access-Control-Allow-Headers"));
    }

    // True when some captured record has exactly this level and text.
    bool logged(const LogLevel& level, const QString& message) const {
        for (const LogRecord& record : log.records()) {
            if (record.level == level && record.message == message)
                return true;
        }
        return false;
    }

    TempAppDirs dirs;
    LogCapture log;
    quint16 port = 0;
};

// A pending credit with a fixed creation time, so its createdAt serialises the same on every run.
Credit pendingCredit(const QString& machineId, double amount) {
    return Credit{std::nullopt,
                  machineId,
                  Money::fromStoredReal(amount),
                  Credit::pendiente,
                  QDateTime(QDate(2024, 5, 1), QTime(10, 0)),
                  false};
}

} // namespace

// Both /win and /wins store a prize. The answer's success is the text "true", and winId follows
// the row id: 1, then 2.
TEST_F(HttpServer, PrizeIsStoredListedAndAnsweredWithTextBooleans) {
    // The screens hear of each prize once it is stored, by its row.
    std::vector<IncomingWin> told;
    // Records every prize announced through TransactionUpdates, to compare with the stored rows.
    QObject::connect(&TransactionUpdates::instance(), &TransactionUpdates::winArrived,
                     [&told](const IncomingWin& win) { told.push_back(win); });
    const HttpResponse first = send("POST", "/api/v1/win", R"({"machineId":"7","amount":250})");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body,
              R"({"success":"true","winId":1,"message":"Ganancia registrada exitosamente"})");
    EXPECT_EQ(first.header("content-type"), "application/json");
    expectCors(first);
    const HttpResponse second = send("POST", "/api/v1/wins", R"({"machineId":"8","amount":12.5})");
    EXPECT_EQ(second.body,
              R"({"success":"true","winId":2,"message":"Ganancia registrada exitosamente"})");

    // Amounts are stored as whole cents: 250 becomes 25000 and 12.5 becomes 1250; new prizes are
    // unpaid, unsynced and PENDING.
    EXPECT_EQ(dumpRows("SELECT machineId, amountCents, paid, isSynced, syncStatus FROM wins"),
              R"([{"machineId":"7","amountCents":25000,"paid":0,"isSynced":0,)"
              R"("syncStatus":"PENDING"},{"machineId":"8","amountCents":1250,"paid":0,)"
              R"("isSynced":0,"syncStatus":"PENDING"}])");
    // Newest first: index 0 is machine 8's prize, and index 1 is the first prize, of 250.
    const std::vector<IncomingWin> incoming = HttpServerService::getRecentIncomingWins();
    ASSERT_EQ(incoming.size(), 2u);
    EXPECT_EQ(incoming[0].machineId, "8");
    EXPECT_EQ(incoming[1].amount, Money::fromUnits(250));
    EXPECT_TRUE(logged(LogLevel::INFO, "Ganancia registrada: machineId=7, amount=250, id=1"));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].winId, 1);
    EXPECT_EQ(told[0].machineId, "7");
    EXPECT_EQ(told[1].winId, 2);
    EXPECT_EQ(told[1].amount, Money::fromCents(1250));
}

// Only the pending credit of machine 7 is listed; the delivered one is not. Amounts are reals with
// a point (100.0), isSynced is text, and totalAmount sums the listed amounts.
TEST_F(HttpServer, PendingCreditsSendRealsWithAPointAndBooleansAsText) {
    DatabaseService::insertCredit(pendingCredit("7", 100.0));
    Credit delivered = pendingCredit("7", 40.0);
    delivered.status = Credit::entregado;
    DatabaseService::insertCredit(delivered);

    const HttpResponse found = send("GET", "/api/v1/pending-credit?machineId=7");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.body,
              R"({"machineId":"7","pendingCredits":[{"id":1,"machineId":"7",)"
              R"("amount":100.0,"status":"pendiente","createdAt":"2024-05-01T10:00:00.000",)"
              R"("isSynced":"false"}],"totalAmount":100.0})");
    EXPECT_TRUE(logged(LogLevel::INFO, "Créditos pendientes encontrados para machineId 7: 1"));
    // An unknown machine gets an empty list and a 0.0 total rather than an error.
    EXPECT_EQ(send("GET", "/api/v1/pending-credit?machineId=9").body,
              R"({"machineId":"9","pendingCredits":[],"totalAmount":0.0})");
    // The board has them now: a second request lists nothing.
    EXPECT_EQ(send("GET", "/api/v1/pending-credit?machineId=7").body,
              R"({"machineId":"7","pendingCredits":[],"totalAmount":0.0})");
}

// Each row inserts a new credit and acks it: true gives delivered, and false or a missing ack
// gives failed. The answer repeats the id and the new status.
TEST_F(HttpServer, CreditAckSetsTheStatusFromAck) {
    struct Case {
        const char* ack;
        QString status;
    };
    // A fresh database numbers these credits 1, 2 and 3, so the third case, with no ack, is credit
    // 3.
    for (const Case& c : {Case{R"(,"ack":true)", Credit::entregado},
                          Case{R"(,"ack":false)", Credit::fallido}, Case{"", Credit::fallido}}) {
        const qint64 id = DatabaseService::insertCredit(pendingCredit("7", 100.0));
        const QByteArray body = QStringLiteral(R"({"creditId":%1,"machineId":"7"%2})")
                                    .arg(id)
                                    .arg(QLatin1String(c.ack))
                                    .toUtf8();
        const HttpResponse answer = send("POST", "/api/v1/credit-ack", body);
        EXPECT_EQ(answer.status, 200) << c.ack;
        EXPECT_EQ(answer.body, QStringLiteral(R"({"success":"true","creditId":%1,"status":"%2",)"
                                              R"("message":"ACK procesado exitosamente"})")
                                   .arg(id)
                                   .arg(c.status)
                                   .toUtf8());
        EXPECT_EQ(dumpRows(QStringLiteral("SELECT status FROM credits WHERE id = %1").arg(id)),
                  "[{\"status\":\"" + toStd(c.status) + "\"}]");
    }
    // That third case is logged with ack=null and the failed status.
    EXPECT_TRUE(
        logged(LogLevel::INFO,
               "ACK de crédito procesado: creditId=3, machineId=7, ack=null, status=fallido"));
}

// Only the machine the credit went to settles it, and only as the ledger
// allows; anything else is answered as usual, says it changed nothing, and
// changes nothing. Every answer tells the status stored after the ack.
TEST_F(HttpServer, CreditAckAppliesOnlyToAnOpenCreditOfThatMachine) {
    // Each row gives the stored status, the machine that acks, the ack value and the status
    // expected afterwards; the credit itself always belongs to machine 71.
    const struct {
        const char* name;
        QString stored;
        const char* ackMachine;
        const char* ack;
        QString after;
    } cases[] = {
        {"pending, same machine", Credit::pendiente, "71", "true", Credit::entregado},
        {"in doubt, same machine", Credit::sinConfirmar, "71", "true", Credit::entregado},
        {"in doubt, refused", Credit::sinConfirmar, "71", "false", Credit::fallido},
        {"another machine", Credit::sinConfirmar, "72", "false", Credit::sinConfirmar},
        {"delivered", Credit::entregado, "71", "false", Credit::entregado},
        {"failed, refused again", Credit::fallido, "71", "false", Credit::fallido},
        // The board says it gave it after all.
        {"failed", Credit::fallido, "71", "true", Credit::entregado},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Credit credit = pendingCredit("71", 100.0);
        credit.status = c.stored;
        const qint64 id = DatabaseService::insertCredit(credit);
        const HttpResponse answer =
            send("POST", "/api/v1/credit-ack",
                 QStringLiteral(R"({"creditId":%1,"machineId":"%2","ack":%3})")
                     .arg(id)
                     .arg(QLatin1String(c.ackMachine), QLatin1String(c.ack))
                     .toUtf8());
        EXPECT_EQ(answer.status, 200);
        // A row whose status stays the same expects the no-change message; a row whose status
        // changes expects the usual success message.
        const char* message = c.after == c.stored
                                  ? "ACK recibido sin cambios: el crédito no existe, es de otra "
                                    "máquina o ya está resuelto"
                                  : "ACK procesado exitosamente";
        EXPECT_EQ(answer.body, QStringLiteral(R"({"success":"true","creditId":%1,"status":"%2",)"
                                              R"("message":"%3"})")
                                   .arg(id)
                                   .arg(c.after, QString::fromUtf8(message))
                                   .toUtf8());
        EXPECT_EQ(dumpRows(QStringLiteral("SELECT status FROM credits WHERE id = %1").arg(id)),
                  "[{\"status\":\"" + toStd(c.after) + "\"}]");
        // When nothing changes, a warning names the credit's owner and its stored status.
        if (c.after == c.stored) {
            EXPECT_TRUE(
                logged(LogLevel::WARNING,
                       QStringLiteral("ACK de crédito sin cambios: creditId=%1, machineId=%2, "
                                      "ack=%3: el crédito es de la máquina 71 y está %4")
                           .arg(id)
                           .arg(QLatin1String(c.ackMachine), QLatin1String(c.ack), c.stored)));
        }
    }
    // Credit 99 does not exist, so the warning says only that.
    send("POST", "/api/v1/credit-ack", R"({"creditId":99,"machineId":"71","ack":true})");
    EXPECT_TRUE(logged(LogLevel::WARNING, "ACK de crédito sin cambios: creditId=99, machineId=71, "
                                          "ack=true: el crédito no existe"));
}

// The id " 7 " is trimmed to "7", and a numeric firmversion 3 is stored as the text "3". The ip is
// taken from the connection, not from the body.
TEST_F(HttpServer, KeepAliveStoresFirmwareAndCallerAddress) {
    const HttpResponse answer =
        send("POST", "/api/v1/keepalive", R"({"machineId":" 7 ","firmversion":3})");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"success":"true"})");
    EXPECT_EQ(keepAliveRows(), R"([{"machineId":"7","ip":"127.0.0.1","firmversion":"3"}])");
    EXPECT_TRUE(logged(LogLevel::INFO, "KeepAlive recibido de machineId=7 ip=127.0.0.1"));

    // A later report overwrites the same machine's row: " 2.1 " is trimmed, and a report with no
    // firmversion stores null.
    send("POST", "/api/v1/keepalive", R"({"machineId":"7","firmversion":" 2.1 "})");
    EXPECT_EQ(keepAliveRows(), R"([{"machineId":"7","ip":"127.0.0.1","firmversion":"2.1"}])");
    send("POST", "/api/v1/keepalive", R"({"machineId":"7"})");
    EXPECT_EQ(keepAliveRows(), R"([{"machineId":"7","ip":"127.0.0.1","firmversion":null}])");

    // Not JSON: a sign of life from nobody in particular, stored nowhere.
    const HttpResponse notJson = send("POST", "/api/v1/keepalive", "machineId=8");
    // A body that is not JSON still gets 200 and success, stores nothing, and is logged with the
    // unknown-machine placeholder.
    EXPECT_EQ(notJson.status, 200);
    EXPECT_EQ(notJson.body, R"({"success":"true"})");
    EXPECT_EQ(keepAliveRows(), R"([{"machineId":"7","ip":"127.0.0.1","firmversion":null}])");
    EXPECT_TRUE(logged(LogLevel::INFO, "KeepAlive recibido de machineId=desconocido ip=127.0.0.1"));

    // Stored after the answer: a store that fails is logged when it does.
    DatabaseService::exec("DROP TABLE keepalives");
    // The keep-alive table is gone, yet the answer is 200 because the write happens after the
    // answer; the error is logged later, hence the wait.
    EXPECT_EQ(send("POST", "/api/v1/keepalive", R"({"machineId":"7"})").status, 200);
    EXPECT_TRUE(
        waitUntil([this] { return log.hasMessageStartingWith("Error en POST keepalive: "); }));
}

TEST(HttpServerPipeline, MappedIPv6CallerCountsAsItsIPv4Address) {
    TempAppDirs dirs;
    Deployment::setValuesForTests({{Deployment::machineLinkToken, QString::fromUtf8(token)}});
    ServerRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/keepalive");
    request.headers = {{"Authorization", bearer}};
    for (const auto& [machineId, address] :
         {std::pair{"7", "::ffff:192.168.1.50"}, std::pair{"8", "fe80::1"}}) {
        request.body = QByteArray(R"({"machineId":")") + machineId + R"("})";
        request.remoteAddress = QHostAddress(QString::fromLatin1(address));
        EXPECT_EQ(awaitTask(HttpServerService::handle(request)).status, 200);
    }
    EXPECT_EQ(keepAliveRows(), R"([{"machineId":"7","ip":"192.168.1.50","firmversion":null},)"
                               R"({"machineId":"8","ip":null,"firmversion":null}])");
}

// A missing header, a lowercase scheme, a doubled space and a wrong token are each refused with
// 401 and CORS, and nothing is stored. /wins logs under the same route name as /win.
TEST_F(HttpServer, EveryRouteRefusesAMissingOrMisspelledToken) {
    struct Case {
        QByteArray method;
        QString path;
        std::optional<QByteArray> authorization;
        QString warning;
    };
    const Case cases[] = {
        {"POST", "/api/v1/win", std::nullopt, "Token inválido en petición POST win"},
        {"POST", "/api/v1/win", "bearer " + token, "Token inválido en petición POST win"},
        {"POST", "/api/v1/wins", "Bearer  " + token, "Token inválido en petición POST win"},
        {"POST", "/api/v1/keepalive", std::nullopt, "Token inválido en petición POST keepalive"},
        {"POST", "/api/v1/credit-ack", std::nullopt, "Token inválido en petición POST credit-ack"},
        {"GET", "/api/v1/pending-credit?machineId=7", "Bearer wrong",
         "Token inválido en petición GET pending-credit"},
    };
    for (const Case& c : cases) {
        // Several cases share a warning text, so each case checks that it added exactly one more.
        const int warningsBefore = log.count(c.warning);
        const HttpResponse answer =
            send(c.method, c.path, R"({"machineId":"7","amount":5,"creditId":1})", c.authorization);
        EXPECT_EQ(answer.status, 401) << c.path.toStdString();
        EXPECT_EQ(answer.body, R"({"error":"Token inválido"})");
        expectCors(answer);
        EXPECT_EQ(log.count(c.warning), warningsBefore + 1) << c.path.toStdString();
    }
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");
    EXPECT_TRUE(DatabaseService::getAllKeepAlives().empty());
}

// Absent or empty required fields, and amounts that are missing, zero or negative, get 400 with an
// error that names the field, plus a warning with the same reason.
TEST_F(HttpServer, MissingFieldsAreRefusedWith400) {
    struct Case {
        QByteArray method;
        QString target;
        QByteArray body;
        QByteArray error;
        QString warning;
    };
    const Case cases[] = {
        {"POST", "/api/v1/win", R"({"amount":5})", "machineId es requerido",
         "machineId no proporcionado en petición POST win"},
        {"POST", "/api/v1/win", R"({"machineId":"","amount":5})", "machineId es requerido",
         "machineId no proporcionado en petición POST win"},
        {"POST", "/api/v1/win", R"({"machineId":"7"})", "amount debe ser un número positivo",
         "amount inválido en petición POST win: null"},
        {"POST", "/api/v1/win", R"({"machineId":"7","amount":0})",
         "amount debe ser un número positivo", "amount inválido en petición POST win: 0"},
        {"POST", "/api/v1/win", R"({"machineId":"7","amount":-2.5})",
         "amount debe ser un número positivo", "amount inválido en petición POST win: -2.5"},
        {"POST", "/api/v1/credit-ack", R"({"machineId":"7","ack":true})", "creditId es requerido",
         "creditId no proporcionado en petición POST credit-ack"},
        {"POST", "/api/v1/credit-ack", R"({"creditId":1,"machineId":null})",
         "machineId es requerido", "machineId no proporcionado en petición POST credit-ack"},
        {"GET",
         "/api/v1/pending-credit",
         {},
         "machineId es requerido",
         "machineId no proporcionado en petición GET pending-credit"},
        {"GET",
         "/api/v1/pending-credit?machineId=",
         {},
         "machineId es requerido",
         "machineId no proporcionado en petición GET pending-credit"},
    };
    for (const Case& c : cases) {
        const HttpResponse answer = send(c.method, c.target, c.body);
        EXPECT_EQ(answer.status, 400) << c.body.toStdString();
        EXPECT_EQ(answer.body, R"({"error":")" + c.error + R"("})");
        EXPECT_EQ(answer.header("content-type"), "application/json");
        EXPECT_TRUE(logged(LogLevel::WARNING, c.warning)) << c.warning.toStdString();
    }
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");
}

// A body the peer got wrong is its fault: answered 500 as before, logged as a
// WARNING (within the address's budget), not SEVERE.
TEST_F(HttpServer, BadJsonWrongTypesAndAbsurdNumbersAre500AndChangeNothing) {
    // Mock time lets each case start a fresh log window, so no warning is held back by the
    // per-address budget.
    MockClock clock;
    const qint64 creditId = DatabaseService::insertCredit(pendingCredit("7", 100.0));
    struct Case {
        const char* path;
        QByteArray body;
        QString warningPrefix;
    };
    const QString win = QStringLiteral("Error en POST win: ");
    const QString ack = QStringLiteral("Error en POST credit-ack: ");
    // Wrong JSON types, broken or empty bodies, NaN, overflowing reals, a top-level array and
    // out-of-range integer ids all fail parsing rather than validation.
    const Case cases[] = {
        {"/api/v1/win", R"({"machineId":"7","amount":"250"})", win},
        {"/api/v1/win", R"({"machineId":7,"amount":250})", win},
        {"/api/v1/win", R"({"machineId":"7","amount":)", win},
        {"/api/v1/win", R"({"machineId":"7","amount":NaN})", win},
        {"/api/v1/win", R"({"machineId":"7","amount":1e309})", win},
        {"/api/v1/win", R"([{"machineId":"7","amount":5}])", win},
        {"/api/v1/win", "", win},
        {"/api/v1/credit-ack", R"({"creditId":"1","machineId":"7","ack":true})", ack},
        {"/api/v1/credit-ack", R"({"creditId":1.0,"machineId":"7","ack":true})", ack},
        {"/api/v1/credit-ack", R"({"creditId":18446744073709551615,"machineId":"7","ack":true})",
         ack},
        {"/api/v1/credit-ack", R"({"creditId":1e30,"machineId":"7","ack":true})", ack},
        {"/api/v1/credit-ack", R"({"creditId":1,"machineId":"7","ack":"true"})", ack},
        {"/api/v1/keepalive", R"({"machineId":7,"firmversion":"1.0"})",
         QStringLiteral("Error en POST keepalive: ")},
    };
    for (const Case& c : cases) {
        // Each in a window of its own: every one is within the budget.
        clock.advanceMs(HttpServerService::peerLineWindow.count());
        const int before = static_cast<int>(log.records().size());
        const HttpResponse answer = send("POST", QString::fromLatin1(c.path), c.body);
        EXPECT_EQ(answer.status, 500) << c.body.toStdString();
        EXPECT_EQ(answer.body, R"({"error":"Error interno del servidor"})");
        bool warned = false;
        for (std::size_t i = before; i < log.records().size(); ++i) {
            const LogRecord& record = log.records()[i];
            EXPECT_NE(record.level, LogLevel::SEVERE) << record.message.toStdString();
            // "petición mal formada: " is 22 characters long, so the length check requires a
            // non-empty reason after the phrase.
            warned =
                warned || (record.level == LogLevel::WARNING &&
                           record.message.startsWith(c.warningPrefix + "petición mal formada: ") &&
                           record.message.size() > c.warningPrefix.size() + 22);
        }
        EXPECT_TRUE(warned) << c.body.toStdString();
    }
    // None of the bad bodies touched the pending credit, the wins table or the keep-alives.
    EXPECT_EQ(DatabaseService::getPendingCredits("7").size(), 1u);
    EXPECT_EQ(DatabaseService::getPendingCredits("7")[0].id, creditId);
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");
    EXPECT_TRUE(DatabaseService::getAllKeepAlives().empty());
}

// OPTIONS gets 200, an empty body and CORS on any path, with or without a token. A wrong method, a
// trailing slash or an uppercase path segment gets a plain 404 that still carries CORS.
TEST_F(HttpServer, OptionsOnAnyPathAndUnknownRoutesCarryCors) {
    for (const auto& [path, authorization] :
         {std::pair<QString, std::optional<QByteArray>>{"/no/such/path", std::nullopt},
          std::pair<QString, std::optional<QByteArray>>{"/api/v1/win", bearer}}) {
        const HttpResponse options = send("OPTIONS", path, {}, authorization);
        EXPECT_EQ(options.status, 200);
        EXPECT_TRUE(options.body.isEmpty());
        expectCors(options);
    }
    for (const auto& [method, path] : {std::pair<QByteArray, QString>{"GET", "/api/v1/win"},
                                       std::pair<QByteArray, QString>{"POST", "/api/v1/win/"},
                                       std::pair<QByteArray, QString>{"POST", "/API/v1/win"}}) {
        const HttpResponse missing = send(method, path, R"({"machineId":"7","amount":5})");
        EXPECT_EQ(missing.status, 404) << path.toStdString();
        EXPECT_EQ(missing.body, "Route not found");
        expectCors(missing);
    }
    // The request line is logged without its leading slash and is followed by the headers in
    // braces.
    EXPECT_TRUE(log.hasMessageStartingWith("OPTIONS no/such/path - {"));
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");
}

// Sent raw so that method case, absolute-form targets, percent-encoding and doubled or dot
// segments reach the server unchanged.
TEST_F(HttpServer, RequestLineIsRoutedAndLoggedAsReceived) {
    const QByteArray prize = R"({"machineId":"7","amount":5})";
    struct Case {
        QByteArray method;
        QByteArray target;
        int status;
        QString logged;
    };
    const Case cases[] = {
        // The method counts in any case.
        {"post", "/api/v1/win", 200, "POST api/v1/win - {"},
        {"Post", "/api/v1/wins?via=x", 200, "POST api/v1/wins?via=x - {"},
        {"options", "/x", 200, "OPTIONS x - {"},
        {"get", "/api/v1/pending-credit?machineId=%37", 200,
         "GET api/v1/pending-credit?machineId=%37 - {"},
        {"POST", "http://127.0.0.1/api/v1/win", 200, "POST api/v1/win - {"},
        // The path is compared as sent: no decoding, no folding.
        {"POST", "/api/v1/w%69n", 404, "POST api/v1/w%69n - {"},
        {"POST", "//api/v1/win", 404, "POST /api/v1/win - {"},
        {"POST", "/api/v1/./win", 404, "POST api/v1/./win - {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.target.toStdString());
        RawConnection connection(port);
        // OPTIONS is sent with no body; every other case carries the prize.
        connection.send(rawRequest(c.method, c.target, c.method == "options" ? "" : prize));
        const QByteArray answer = connection.takeAnswer();
        EXPECT_EQ(RawConnection::status(answer), c.status) << answer.toStdString();
        expectCors(RawConnection::header(answer, "Access-Control-Allow-Origin"),
                   RawConnection::header(answer, "Access-Control-Allow-Methods"),
                   RawConnection::header(answer, "Access-Control-Allow-Headers"));
        EXPECT_TRUE(log.hasMessageStartingWith(c.logged));
    }
    // Three prizes stored: lowercase post on /win, mixed-case Post on /wins with a query, and the
    // absolute-form target.
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":3}])");
    // The query value %37 is decoded to 7, while percent-encoding in the path is not decoded.
    EXPECT_TRUE(logged(LogLevel::INFO, "Créditos pendientes encontrados para machineId 7: 0"));
}

// A handler that throws is answered 500 by the CORS middleware, with its CORS headers. The failure
// also reaches the global unhandled-error path installed just before.
TEST(HttpServerPipeline, AFailureThatEscapesAHandlerIsAnswered500WithCors) {
    LogCapture log;
    DiagnosticsService::installGlobalErrorHandlers();
    const HttpServerService::Handler failing = [](ServerRequest) -> QCoro::Task<ServerResponse> {
        throw AppError(QStringLiteral("fallo suelto"));
        co_return ServerResponse{};
    };
    const ServerResponse answer =
        awaitTask(HttpServerService::_corsMiddleware(failing)(ServerRequest{}));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, R"({"error":"Error interno del servidor"})");
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(answer.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_TRUE(log.hasMessage("Error no manejado en runtime"));
}

// The request log line lists the headers with lowercase names and leaves Authorization out
// entirely.
TEST_F(HttpServer, RequestLogLineLeavesTheTokenOut) {
    send("POST", "/api/v1/win", R"({"machineId":"7","amount":5})");
    send("GET", "/api/v1/pending-credit?machineId=7");
    QStringList lines;
    for (const LogRecord& record : log.records()) {
        if (record.message.startsWith("POST api/v1/win - {") ||
            record.message.startsWith("GET api/v1/pending-credit?machineId=7 - {"))
            lines << record.message;
    }
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("content-type: application/json")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("host: 127.0.0.1:%1").arg(port)));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QString::fromUtf8(token))) << line.toStdString();
        EXPECT_FALSE(line.contains("authorization", Qt::CaseInsensitive));
    }
}

// The recent list keeps the 100 newest prizes, newest first, so prize 1 drops out while the table
// keeps all 101.
TEST_F(HttpServer, HundredAndFirstPrizePushesOutTheOldest) {
    for (int i = 1; i <= 101; ++i) {
        const QByteArray body = QStringLiteral(R"({"machineId":"%1","amount":%1})").arg(i).toUtf8();
        ASSERT_EQ(send("POST", "/api/v1/win", body).status, 200);
    }
    const std::vector<IncomingWin> incoming = HttpServerService::getRecentIncomingWins();
    ASSERT_EQ(incoming.size(), 100u);
    EXPECT_EQ(incoming.front().machineId, "101");
    EXPECT_EQ(incoming.front().amount, Money::fromUnits(101));
    EXPECT_EQ(incoming.back().machineId, "2");
    EXPECT_TRUE(incoming.back().receivedAt.isValid());
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":101}])");
}

// After stop the port accepts nothing and the client reports a network failure. Start on the same
// port then works again.
TEST_F(HttpServer, StopFreesThePortForTheNextStart) {
    EXPECT_TRUE(log.hasMessage(
        QStringLiteral("Servidor HTTP iniciado exitosamente en http://localhost:%1").arg(port)));
    awaitTask(HttpServerService::stop());
    EXPECT_FALSE(HttpServerService::isRunning());
    EXPECT_TRUE(log.hasMessage("Servidor HTTP detenido"));
    EXPECT_EQ(send("OPTIONS", "/x").failure, HttpResponse::Failure::Network);

    HttpServerService::setPortForTests(port);
    awaitTask(HttpServerService::start());
    EXPECT_TRUE(HttpServerService::isRunning());
    EXPECT_EQ(HttpServerService::serverPort(), port);
    EXPECT_EQ(send("POST", "/api/v1/win", R"({"machineId":"7","amount":5})").status, 200);
}

// Another socket holds the port, so start throws AppError, the server is not running, and a
// failure line is logged.
TEST(HttpServerStart, BusyPortFailsWithASevereLine) {
    TempAppDirs dirs;
    LogCapture log;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4));
    HttpServerService::setPortForTests(holder.serverPort());
    EXPECT_THROW(awaitTask(HttpServerService::start()), AppError);
    EXPECT_FALSE(HttpServerService::isRunning());
    EXPECT_TRUE(log.hasMessageStartingWith("Error al iniciar servidor HTTP: "));
}

// HEAD is answered with the GET's head and no body, so the head is taken alone. A keep-alive
// connection stays open for the next request.
TEST_F(HttpServer, KeepAliveConnectionsAreReusedAndConnectionCloseIsHonoured) {
    RawConnection connection(port);
    // HEAD: the GET's head with its length, and no body before the next answer.
    connection.send(rawRequest("HEAD", "/api/v1/pending-credit?machineId=7"));
    const QByteArray head = connection.takeAnswer(true);
    EXPECT_EQ(RawConnection::status(head), 200);
    // The content-length is that of the body the GET would send for a machine with no pending
    // credits.
    EXPECT_EQ(RawConnection::header(head, "content-length"),
              QByteArray::number(QByteArray(R"({"machineId":"7","pendingCredits":[],)"
                                            R"("totalAmount":0.0})")
                                     .size()));
    connection.send(rawRequest("OPTIONS", "/x"));
    const QByteArray options = connection.takeAnswer();
    EXPECT_TRUE(options.startsWith("HTTP/1.1 200 ")) << options.toStdString();
    EXPECT_FALSE(connection.closed());

    // Connection: close is echoed and the server then closes the connection.
    connection.send(rawRequest("OPTIONS", "/x", {}, "Connection: close\r\n"));
    EXPECT_EQ(RawConnection::header(connection.takeAnswer(), "connection"), "close");
    EXPECT_TRUE(connection.waitClosed());

    RawConnection http10(port);
    // HTTP/1.0 without a keep-alive header is closed after one answer.
    http10.send("OPTIONS /x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(RawConnection::status(http10.takeAnswer()), 200);
    EXPECT_TRUE(http10.waitClosed());
}

// Three requests written at once on one connection are answered in the order sent, while a second
// connection is served on its own; all three keep-alives are stored.
TEST_F(HttpServer, PipelinedRequestsAreAnsweredInRequestOrder) {
    RawConnection connection(port);
    connection.send(rawRequest("POST", "/api/v1/keepalive", R"({"machineId":"7"})") +
                    rawRequest("GET", "/api/v1/pending-credit?machineId=7") +
                    rawRequest("POST", "/api/v1/keepalive", R"({"machineId":"8"})"));
    RawConnection other(port);
    other.send(rawRequest("POST", "/api/v1/keepalive", R"({"machineId":"9"})"));

    EXPECT_EQ(RawConnection::body(connection.takeAnswer()), R"({"success":"true"})");
    EXPECT_EQ(RawConnection::body(connection.takeAnswer()),
              R"({"machineId":"7","pendingCredits":[],"totalAmount":0.0})");
    EXPECT_EQ(RawConnection::body(connection.takeAnswer()), R"({"success":"true"})");
    EXPECT_EQ(RawConnection::body(other.takeAnswer()), R"({"success":"true"})");
    EXPECT_EQ(keepAliveRows(), R"([{"machineId":"7","ip":"127.0.0.1","firmversion":null},)"
                               R"({"machineId":"8","ip":"127.0.0.1","firmversion":null},)"
                               R"({"machineId":"9","ip":"127.0.0.1","firmversion":null}])");

    // Later requests on the connection, one split across writes, are each
    // routed by their own request line, not by one of the pipelined run.
    const QByteArray prize = rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":5})");
    connection.send(prize);
    EXPECT_EQ(RawConnection::status(connection.takeAnswer()), 200);
    // The split falls inside the head, and the rest arrives together with a whole OPTIONS request,
    // so the server must frame both from the buffered bytes.
    connection.send(prize.left(30));
    connection.send(prize.mid(30) + rawRequest("OPTIONS", "/x"));
    EXPECT_TRUE(RawConnection::body(connection.takeAnswer()).contains("winId"));
    // The OPTIONS answer has an empty body.
    EXPECT_EQ(RawConnection::body(connection.takeAnswer()), "");
    // Two prizes: the whole one and the split one.
    EXPECT_EQ(dumpRows(QStringLiteral("SELECT COUNT(*) AS n FROM wins")), R"([{"n":2}])");
}

// Scaled time keeps the wait short. atLimit is exactly maxBodyBytes, and one byte more gives 413,
// as does a declared 100000000. The chunked body sends 48 chunks of 2048 bytes (98304 in all), and
// 200 extra header lines give 431.
TEST_F(HttpServer, OversizedRequestsAreRefusedBeforeTheHandler) {
    Async::setTimeScale(0.01);
    const QByteArray prize = R"({"machineId":"7","amount":5})";
    const QByteArray atLimit =
        prize + QByteArray(HttpServerService::maxBodyBytes - prize.size(), ' ');
    QByteArray fields;
    for (int i = 0; i < 200; ++i)
        fields += "X-Field-" + QByteArray::number(i) + ": 1\r\n";
    QByteArray chunked = "POST /api/v1/win HTTP/1.1\r\nHost: x\r\nAuthorization: " + bearer +
                         "\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 48; ++i)
        chunked += "800\r\n" + QByteArray(0x800, ' ') + "\r\n";
    struct Case {
        QByteArray request;
        int status;
        QByteArray error;
    };
    const Case cases[] = {
        {rawRequest("POST", "/api/v1/win", atLimit + ' '), 413,
         "Cuerpo de la petición demasiado grande"},
        {"POST /api/v1/win HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n", 413,
         "Cuerpo de la petición demasiado grande"},
        {chunked, 413, "Cuerpo de la petición demasiado grande"},
        {rawRequest("POST", "/api/v1/win", prize, fields), 431,
         "Cabeceras de la petición demasiado grandes"},
    };
    for (const Case& c : cases) {
        RawConnection connection(port);
        connection.send(c.request);
        const QByteArray answer = connection.takeAnswer();
        EXPECT_EQ(RawConnection::status(answer), c.status);
        EXPECT_EQ(RawConnection::body(answer), R"({"error":")" + c.error + R"("})");
        EXPECT_EQ(RawConnection::header(answer, "content-type"), "application/json");
        EXPECT_EQ(RawConnection::header(answer, "access-control-allow-origin"), "*");
        // Every refusal ends the connection.
        EXPECT_TRUE(connection.waitClosed());
    }
    // Once per address and reason within a window, not once per connection.
    EXPECT_TRUE(logged(LogLevel::WARNING,
                       "Petición rechazada de 127.0.0.1: cuerpo mayor de 65536 bytes (65537)"));
    EXPECT_FALSE(
        logged(LogLevel::WARNING,
               "Petición rechazada de 127.0.0.1: cuerpo mayor de 65536 bytes (100000000)"));
    EXPECT_TRUE(
        logged(LogLevel::WARNING, "Petición rechazada de 127.0.0.1: cabeceras demasiado grandes"));
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");

    // A body of exactly the limit is accepted.
    RawConnection connection(port);
    connection.send(rawRequest("POST", "/api/v1/win", atLimit));
    EXPECT_EQ(RawConnection::status(connection.takeAnswer()), 200);
}

// Each answered request restarts the idle deadline, so a connection used every 0.1 s stays open
// for three times the limit.
TEST_F(HttpServer, EveryRequestMovesTheIdleDeadlineOn) {
    Async::setTimeScale(0.01); // the 30 s limit becomes 0.3 s
    RawConnection busy(port);
    QElapsedTimer clock;
    clock.start();
    // A request every 0.1 s for three times the limit: still open.
    qint64 lastAnswer = 0;
    while (clock.elapsed() < 900) {
        busy.send(rawRequest("POST", "/api/v1/keepalive", R"({"machineId":"7"})"));
        ASSERT_EQ(RawConnection::status(busy.takeAnswer()), 200);
        lastAnswer = clock.elapsed();
        const qint64 next = clock.elapsed() + 100;
        // Waits about 0.1 s after each answer while watching for an early close.
        waitUntil([&] { return clock.elapsed() >= next || busy.closed(); });
        ASSERT_FALSE(busy.closed()) << "closed after " << clock.elapsed() << " ms";
    }
    // Then quiet: closed once the limit has passed, not before.
    EXPECT_TRUE(busy.waitClosed());
    // The close comes at least about the idle limit after the last answer, allowing some slack
    // below the scaled 300 ms.
    EXPECT_GE(clock.elapsed() - lastAnswer, 250);
}

// A silent connection is closed; a head that keeps growing is still answered 408 at the request
// time limit; a body short of its content-length is also 408; bytes that are not HTTP get the
// connection closed.
TEST_F(HttpServer, IdleSlowAndGarbledConnectionsAreClosed) {
    Async::setTimeScale(0.01); // the 30 s limit becomes 0.3 s
    RawConnection idle(port);
    EXPECT_TRUE(idle.waitClosed());

    // A head that trickles in never earns more time than a whole request has.
    RawConnection slow(port);
    slow.send("POST /api/v1/win HTTP/1.1\r\nHost: x\r\n");
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&slow] { slow.send("X-Slow: 1\r\n"); });
    trickle.start(50);
    const QByteArray answer = slow.takeAnswer();
    trickle.stop();
    EXPECT_EQ(RawConnection::status(answer), 408);
    EXPECT_TRUE(slow.waitClosed());
    EXPECT_TRUE(logged(LogLevel::WARNING, "Conexión cerrada por petición incompleta de 127.0.0.1"));

    RawConnection truncated(port);
    // chopped(5) drops the last five body bytes, so the declared length is never reached.
    truncated.send(rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":5})").chopped(5));
    EXPECT_EQ(RawConnection::status(truncated.takeAnswer()), 408);

    RawConnection garbled(port);
    garbled.send("\x16\x03\x01 not http at all\r\n\r\n");
    EXPECT_TRUE(garbled.waitClosed());

    // The server is still there for well-formed requests.
    Async::setTimeScale(1.0);
    // With time back to normal, a well-formed request through the client still gets 200.
    EXPECT_EQ(send("POST", "/api/v1/win", R"({"machineId":"7","amount":5})").status, 200);
}

// Amounts must be money: finite, above zero, whole cents, not above the
// deployment's maximum. Anything else is a 400 that names the rule and
// stores nothing.
TEST_F(HttpServer, AbsurdAmountsAreRefusedWith400AndStoreNothing) {
    // Refused amounts are over the maximum, finer than a cent (4.9e-324 and 0.001), or not above
    // zero (-0.0). Accepted ones are stored as cents: 1e2 becomes 10000, 0.07 becomes 7, 19.99
    // becomes 1999.
    MockClock clock;
    const QByteArray positive = "amount debe ser un número positivo";
    const QByteArray decimals = "amount debe tener como máximo dos decimales";
    const QByteArray tooLarge = "amount excede el máximo permitido (1000000.0)";
    const struct {
        QByteArray amount;
        QByteArray error;
    } refused[] = {
        {"1e308", tooLarge},      {"1.79e308", tooLarge}, {"18446744073709551616", tooLarge},
        {"1000000.01", tooLarge}, {"4.9e-324", decimals}, {"0.001", decimals},
        {"12.345", decimals},     {"-0.0", positive},     {"-1e308", positive},
    };
    for (const auto& c : refused) {
        // A fresh window for each refused amount keeps every warning within the budget.
        clock.advanceMs(HttpServerService::peerLineWindow.count());
        const HttpResponse answer =
            send("POST", "/api/v1/win", R"({"machineId":"7","amount":)" + c.amount + "}");
        EXPECT_EQ(answer.status, 400) << c.amount.toStdString();
        EXPECT_EQ(answer.body, R"({"error":")" + c.error + R"("})") << c.amount.toStdString();
    }
    int warnings = 0;
    for (const LogRecord& record : log.records())
        warnings += record.level == LogLevel::WARNING &&
                    record.message.startsWith("amount inválido en petición POST win: ");
    // Exactly one warning per refused amount.
    EXPECT_EQ(warnings, int(std::size(refused)));
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");

    for (const QByteArray& amount :
         {QByteArray("1000000"), QByteArray("0.07"), QByteArray("1e2"), QByteArray("19.99")}) {
        const QByteArray body = R"({"machineId":"7","amount":)" + amount + "}";
        EXPECT_EQ(send("POST", "/api/v1/win", body).status, 200) << amount.toStdString();
    }
    EXPECT_EQ(dumpRows("SELECT amountCents FROM wins ORDER BY id"),
              R"([{"amountCents":100000000},{"amountCents":7},{"amountCents":10000},)"
              R"({"amountCents":1999}])");

    // The maximum is a deployment value.
    Deployment::setValuesForTests({{Deployment::machineLinkToken, QString::fromUtf8(token)},
                                   {Deployment::maxPrizeAmount, "500"}});
    // The new maximum of 500 applies to the next request: 500.01 is refused, 500 accepted.
    EXPECT_EQ(send("POST", "/api/v1/win", R"({"machineId":"7","amount":500.01})").body,
              R"x({"error":"amount excede el máximo permitido (500.0)"})x");
    EXPECT_EQ(send("POST", "/api/v1/win", R"({"machineId":"7","amount":500})").status, 200);
}

// A board hears 200 for a prize only once the prize is on disk; prizes that
// arrive while a commit is under way share the next commit.
TEST_F(HttpServer, PrizesAreAnsweredOnceCommittedAndThoseArrivingTogetherShareACommit) {
    // The held writer keeps commits back. Four boards from separate addresses each send a prize,
    // and none may be answered or stored until the writer is released; then one commit covers all
    // four.
    std::vector<std::unique_ptr<RawConnection>> boards;
    HeldWriter held;
    for (int i = 0; i < 4; ++i) {
        boards.push_back(std::make_unique<RawConnection>(
            port, QHostAddress(QStringLiteral("127.0.0.%1").arg(60 + i))));
        boards.back()->send(rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":5})"));
    }
    // All four prizes wait in the writer's queue before the checks run.
    ASSERT_TRUE(waitUntil([] { return DatabaseWriter::queuedForTests() == 4; }));
    for (const auto& board : boards)
        EXPECT_FALSE(board->hasAnswer());
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");

    const quint64 commits = DatabaseWriter::commitCount();
    held.release();
    for (const auto& board : boards)
        EXPECT_EQ(RawConnection::status(board->takeAnswer()), 200);
    // Exactly one commit for the four prizes that waited together.
    EXPECT_EQ(DatabaseWriter::commitCount(), commits + 1);
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":4}])");
}

// A prize that cannot be stored (here a database another program keeps
// locked) is answered 500, never 200, and the board sends it again later.
TEST_F(HttpServer, APrizeThatCannotBeStoredIsAnswered500) {
    // The connection is closed and reopened after the time scale changes, so the one used below is
    // opened under the scaled time-out.
    Async::setTimeScale(0.01); // the busy time-out becomes 50 ms
    DatabaseService::close();
    DatabaseService::database();
    {
        // While another connection holds the lock, the prize cannot be stored and must be answered
        // 500.
        const LockedDatabase locked(dirs.databasePath());
        // Not through the client: its time-out is scaled down too, and a slow
        // machine may take longer than that to give up on the lock.
        RawConnection board(port);
        board.send(rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":5})"));
        const QByteArray refused = board.takeAnswer();
        EXPECT_EQ(RawConnection::status(refused), 500);
        EXPECT_EQ(RawConnection::body(refused), R"({"error":"Error interno del servidor"})");
    }
    // The failure is logged with the route's error prefix.
    EXPECT_TRUE(log.hasMessageStartingWith("Error en POST win: "));
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");
    // Once the lock is gone the same prize is stored, and only that one appears in the recent
    // list.
    EXPECT_EQ(send("POST", "/api/v1/win", R"({"machineId":"7","amount":5})").status, 200);
    EXPECT_TRUE(HttpServerService::getRecentIncomingWins().size() == 1);
}

// A peer that varies what it gets wrong (a header of random text, a different
// bad amount each time) costs a few lines per kind of fault and window, not
// one per request; the next line written tells how many were left out.
// Another address has a budget of its own; answered requests keep their line.
TEST_F(HttpServer, FaultsOfOneAddressAreLoggedWithinABudgetPerKind) {
    // One address sends three budgets' worth of bad prizes, each with a different amount and a
    // random header. Only the budget's worth of warnings and request lines are logged; a second
    // address has its own budget.
    MockClock clock;
    const int budget = HttpServerService::peerLinesPerWindow;
    auto faultyPrize = [](int i) {
        // The amounts cycle through 0.001 to 0.009, each finer than a cent; i = 1 gives 0.002.
        const QByteArray amount = "0.00" + QByteArray::number(i % 9 + 1);
        return rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":)" + amount + "}",
                          "X-Fuzz: " + QByteArray::number(i * 7919) + "\r\n");
    };
    auto lines = [this](const LogLevel& level, const QString& prefix) {
        return std::count_if(log.records().begin(), log.records().end(), [&](const LogRecord& r) {
            return r.level == level && r.message.startsWith(prefix);
        });
    };
    const QString warning = QStringLiteral("amount inválido en petición POST win: ");
    const QString requestLine = QStringLiteral("POST api/v1/win - {");

    RawConnection peer(port);
    for (int i = 0; i < 3 * budget; ++i) {
        peer.send(faultyPrize(i));
        ASSERT_EQ(RawConnection::status(peer.takeAnswer()), 400);
    }
    EXPECT_EQ(lines(LogLevel::WARNING, warning), budget);
    EXPECT_EQ(lines(LogLevel::INFO, requestLine), budget);

    RawConnection other(port, QHostAddress("127.0.0.2"));
    other.send(faultyPrize(0));
    EXPECT_EQ(RawConnection::status(other.takeAnswer()), 400);
    EXPECT_EQ(lines(LogLevel::WARNING, warning), budget + 1);

    // A new window: the next warning reports the 3*budget - budget = 2*budget lines left out since
    // the last one written.
    clock.advanceMs(HttpServerService::peerLineWindow.count());
    peer.send(faultyPrize(1));
    EXPECT_EQ(RawConnection::status(peer.takeAnswer()), 400);
    EXPECT_TRUE(logged(
        LogLevel::WARNING,
        warning + QStringLiteral("0.002 (y %1 más desde el aviso anterior)").arg(2 * budget)));

    peer.send(rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":5})"));
    EXPECT_EQ(RawConnection::status(peer.takeAnswer()), 200);
    // budget lines from the first window, plus one each for the other address, the faulty request
    // in the new window and the valid prize.
    EXPECT_EQ(lines(LogLevel::INFO, requestLine), budget + 3);
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":1}])");
}

// Boards report every few seconds: a board's first report of the run, and one
// with a new address or firmware, is written; routine ones are counted, the
// count written now and then; no keep-alive writes its request line.
TEST_F(HttpServer, RoutineKeepAlivesAreCountedNotWrittenOneByOne) {
    // Reports every 5 s until the clock passes the summary interval. Only the first report of the
    // run is logged, and the rest appear in one summary line with their count and machines; a
    // firmware change is logged again, and no keep-alive logs its request line.
    MockClock clock;
    const QByteArray report = R"({"machineId":"7","firmversion":"2.1"})";
    const qint64 step = 5000;
    // One report more than fit in the interval at 5 s steps, so the clock passes the interval and
    // a summary is due.
    const int reports = int(HttpServerService::keepAliveSummaryInterval.count() / step) + 1;
    for (int i = 0; i < reports; ++i) {
        ASSERT_EQ(send("POST", "/api/v1/keepalive", report).status, 200);
        clock.advanceMs(step);
    }
    const QString received = QStringLiteral("KeepAlive recibido de machineId=7 ip=127.0.0.1");
    EXPECT_EQ(log.count(received), 1);
    EXPECT_TRUE(logged(LogLevel::INFO,
                       QStringLiteral("KeepAlive recibidos: %1 de 1 máquinas en los últimos %2 s")
                           .arg(reports)
                           .arg(HttpServerService::keepAliveSummaryInterval.count() / 1000)));

    send("POST", "/api/v1/keepalive", R"({"machineId":"7","firmversion":"2.2"})");
    EXPECT_EQ(log.count(received), 2);
    EXPECT_EQ(HttpServerService::keepAlivesReceived(), reports + 1);
    EXPECT_FALSE(log.hasMessageStartingWith("POST api/v1/keepalive"));
}

// A machine id is printable text of at most 64 characters on every route;
// the warning shows it with its control characters escaped, so no log line
// is split or forged.
TEST_F(HttpServer, MachineIdsThatAreNotPrintableShortTextAreRefusedWith400) {
    // Each bad id is sent to win, keepalive and credit-ack, and each is refused with 400 and a
    // warning that shows the id escaped.
    const QByteArray invalid = "machineId contiene caracteres no válidos";
    const QByteArray tooLong = "machineId no puede tener más de 64 caracteres";
    const struct {
        QByteArray json;
        QByteArray error;
        QString logged;
        // A keep-alive trims its id first: white space alone is no id there.
        bool keepAlive = true;
    } ids[] = {
        {R"("\n\r\t")", invalid, R"(\n\r\t)", false},
        {R"("7\u0000")", invalid, R"(7\u0000)"},
        {R"("7\u001b[2J")", invalid, R"(7\u001b[2J)"},
        {R"("\u200b7")", invalid, R"(\u200b7)"},
        {'"' + QByteArray(65, 'm') + '"', tooLong, QString(65, 'm')},
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(c.json.toStdString());
        const QByteArray bodies[] = {
            R"({"machineId":)" + c.json + R"(,"amount":5})",
            R"({"machineId":)" + c.json + R"(,"firmversion":"1"})",
            R"({"creditId":1,"machineId":)" + c.json + R"(,"ack":true})",
        };
        const char* paths[] = {"/api/v1/win", "/api/v1/keepalive", "/api/v1/credit-ack"};
        const char* routes[] = {"POST win", "POST keepalive", "POST credit-ack"};
        for (int i = 0; i < 3; ++i) {
            // Keep-alive trims the id first, so an id of white space alone becomes empty there and
            // is skipped.
            if (i == 1 && !c.keepAlive)
                continue;
            const HttpResponse answer = send("POST", paths[i], bodies[i]);
            EXPECT_EQ(answer.status, 400) << paths[i];
            EXPECT_EQ(answer.body, R"({"error":")" + c.error + R"("})") << paths[i];
            EXPECT_TRUE(logged(LogLevel::WARNING,
                               QStringLiteral("machineId no válido en petición %1: \"%2\"")
                                   .arg(QLatin1String(routes[i]), c.logged)))
                << routes[i];
        }
    }
    // The query value decodes to "7" plus a newline, which is refused too.
    EXPECT_EQ(send("GET", "/api/v1/pending-credit?machineId=7%0A").status, 400);
    // Exactly 64 characters is accepted.
    EXPECT_EQ(
        send("POST", "/api/v1/win", R"({"machineId":")" + QByteArray(64, 'm') + R"(","amount":5})")
            .status,
        200);
    // No log line may contain a newline or a NUL from any of the ids.
    for (const LogRecord& record : log.records()) {
        EXPECT_FALSE(record.message.contains(QChar('\n'))) << record.message.toStdString();
        EXPECT_FALSE(record.message.contains(QChar(0))) << record.message.toStdString();
    }
    // Only the 64-character prize was stored; no keep-alive was.
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":1}])");
    EXPECT_TRUE(DatabaseService::getAllKeepAlives().empty());
}

// A valid token beside a wrong one is no valid token: the transport refuses
// the request before the parser keeps one of them, and the handler's own test
// refuses it too.
TEST_F(HttpServer, TwoAuthorizationHeadersAreRefused401) {
    // A second Authorization header, wrong or identical, gets 401 on the wire and a closed
    // connection.
    for (const QByteArray& second : {QByteArray("Bearer wrong"), bearer}) {
        RawConnection connection(port);
        connection.send(rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":5})",
                                   "Authorization: " + second + "\r\n"));
        const QByteArray answer = connection.takeAnswer();
        EXPECT_EQ(RawConnection::status(answer), 401);
        EXPECT_EQ(RawConnection::body(answer), R"({"error":"Token inválido"})");
        EXPECT_TRUE(connection.waitClosed());
    }
    ServerRequest request;
    request.method = "POST";
    request.path = "/api/v1/win";
    // Two headers whose names differ only in case are also refused when handle() is called
    // directly.
    request.headers = {{"Authorization", bearer}, {"authorization", "Bearer wrong"}};
    request.body = R"({"machineId":"7","amount":5})";
    const ServerResponse answer = awaitTask(HttpServerService::handle(request));
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(dumpRows("SELECT COUNT(*) AS n FROM wins"), R"([{"n":0}])");
}

TEST(HttpServerPipeline, RequestLogLineEscapesControlCharactersFromThePeer) {
    TempAppDirs dirs;
    LogCapture log;
    ServerRequest request;
    request.method = "OPTIONS";
    request.path = "/a\nINFO: forged";
    request.headers = {{"X-Note", "one\rtwo\x1b[0m"}};
    awaitTask(HttpServerService::handle(request));
    EXPECT_TRUE(log.hasMessage(R"(OPTIONS a\nINFO: forged - {x-note: one\rtwo\u001b[0m})"));
}

// One address holds at most maxConnectionsPerPeer connections; more are
// refused at once with 503, logged once for the burst, and a board from
// another address is still answered at once.
TEST_F(HttpServer, OneAddressCannotTakeTheServerFromTheBoards) {
    // One address fills its connection cap with heads that never finish. Each further connection
    // from it gets 503 at once, the refusal is logged once for the burst, and another address is
    // still served while the held connections stay open.
    const int perPeer = HttpServerService::maxConnectionsPerPeer;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < perPeer; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        slow.back()->send("POST /api/v1/win HTTP/1.1\r\n");
    }
    for (int i = 0; i < 20; ++i) {
        RawConnection refused(port);
        const QByteArray answer = refused.takeAnswer();
        EXPECT_EQ(RawConnection::status(answer), 503);
        EXPECT_EQ(RawConnection::body(answer), R"({"error":"Servidor ocupado"})");
    }
    EXPECT_EQ(log.count("Conexión rechazada de 127.0.0.1: demasiadas conexiones de esa dirección"),
              1);

    RawConnection board(port, QHostAddress("127.0.0.2"));
    board.send(rawRequest("POST", "/api/v1/win", R"({"machineId":"7","amount":5})"));
    EXPECT_EQ(RawConnection::status(board.takeAnswer()), 200);
    for (const auto& connection : slow)
        EXPECT_FALSE(connection->closed());
}

// A connection's slot comes back as soon as the server refuses it, and once
// the peer has closed it: the address may hold as many again, and no more.
TEST_F(HttpServer, AnAddressGetsItsSlotsBackAsItsConnectionsEnd) {
    // Half the held connections are refused with 431 (a 20 KiB header), which frees their slots;
    // new connections take exactly those slots, and one more gets 503.
    const int perPeer = HttpServerService::maxConnectionsPerPeer;
    const QHostAddress from("127.0.0.50");
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < perPeer; ++i) {
        held.push_back(std::make_unique<RawConnection>(port, from));
        held.back()->send("POST /api/v1/win HTTP/1.1\r\n");
    }
    for (int i = 0; i < perPeer / 2; ++i) {
        held[i]->send("X-Big: " + QByteArray(20 * 1024, 'a'));
        EXPECT_EQ(RawConnection::status(held[i]->takeAnswer()), 431);
    }
    for (int i = 0; i < perPeer / 2; ++i) {
        held.push_back(std::make_unique<RawConnection>(port, from));
        held.back()->send(rawRequest("POST", "/api/v1/keepalive", "{}"));
        EXPECT_EQ(RawConnection::status(held.back()->takeAnswer()), 200);
    }
    RawConnection oneTooMany(port, from);
    EXPECT_EQ(RawConnection::status(oneTooMany.takeAnswer()), 503);

    // Dropping every connection frees every slot, though the server may see the closes late, hence
    // the retry until 200.
    held.clear();
    EXPECT_TRUE(waitUntil([&] {
        RawConnection again(port, from);
        again.send(rawRequest("POST", "/api/v1/keepalive", "{}", "Connection: close\r\n"));
        return RawConnection::status(again.takeAnswer()) == 200;
    }));
}

// The last slots go only to known peers: here a board that sent a keep-alive.
// When the others are full, a new address takes the slot of the connection
// idle longest of an address that holds the most (not a reserved one), so
// many addresses together cannot keep a new board out either.
TEST_F(HttpServer, WhenFullANewAddressTakesTheBusiestAddressSlotAndBoardsKeepTheReserve) {
    // A board that sends a keep-alive becomes a known peer; the connection then closes, and the
    // board later gets a reserved slot even though all unreserved slots are full.
    RawConnection known(port, QHostAddress("127.0.0.40"));
    known.send(
        rawRequest("POST", "/api/v1/keepalive", R"({"machineId":"40"})", "Connection: close\r\n"));
    ASSERT_EQ(RawConnection::status(known.takeAnswer()), 200);
    ASSERT_TRUE(known.waitClosed());

    // 192 slow connections from twelve unknown addresses fill every unreserved slot.
    const int perPeer = HttpServerService::maxConnectionsPerPeer;
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int host = 10; host < 22; ++host) {
        for (int i = 0; i < perPeer; ++i) {
            crowd.push_back(std::make_unique<RawConnection>(
                port, QHostAddress(QStringLiteral("127.0.0.%1").arg(host))));
            crowd.back()->send("POST /api/v1/win HTTP/1.1\r\n");
        }
    }
    // An unknown address arriving when every unreserved slot is full is still served, and one
    // crowd connection is closed to make room.
    RawConnection stranger(port, QHostAddress("127.0.0.30"));
    stranger.send(rawRequest("POST", "/api/v1/win", R"({"machineId":"30","amount":5})"));
    EXPECT_EQ(RawConnection::status(stranger.takeAnswer()), 200);
    // One crowd connection went: the first (idle longest) of its address.
    std::vector<std::size_t> closed;
    EXPECT_TRUE(waitUntil([&] {
        closed.clear();
        for (std::size_t i = 0; i < crowd.size(); ++i) {
            if (crowd[i]->closed())
                closed.push_back(i);
        }
        return !closed.empty();
    }));
    ASSERT_EQ(closed.size(), 1u);
    // Crowd index i belongs to address 10 + i / perPeer; i % perPeer == 0 marks the first
    // connection opened for that address.
    EXPECT_EQ(closed.front() % perPeer, 0u);

    RawConnection board(port, QHostAddress("127.0.0.40"));
    board.send(rawRequest("POST", "/api/v1/win", R"({"machineId":"40","amount":5})"));
    EXPECT_EQ(RawConnection::status(board.takeAnswer()), 200);
}

// What the server keeps between requests belongs to one run: a new run (the
// registry cleared, as a test case's end does) starts with no server, no
// prizes and no count, and the old run's port is free again.
TEST_F(HttpServer, ANewRunStartsWithoutTheLastRunsServerPrizesOrCounts) {
    // A prize and a keep-alive give the server state to lose.
    ASSERT_EQ(send("POST", "/api/v1/win", R"({"machineId":"7","amount":5})").status, 200);
    ASSERT_EQ(send("POST", "/api/v1/keepalive", R"({"machineId":"7"})").status, 200);
    ASSERT_EQ(HttpServerService::getRecentIncomingWins().size(), 1u);
    ASSERT_EQ(HttpServerService::keepAlivesReceived(), 1);

    // Clearing the registry ends the run: no server, no port, no recent prizes, no keep-alive
    // count, and the old port can be bound again.
    ServiceRegistry::clear();

    EXPECT_FALSE(HttpServerService::isRunning());
    EXPECT_EQ(HttpServerService::serverPort(), 0);
    EXPECT_TRUE(HttpServerService::getRecentIncomingWins().empty());
    EXPECT_EQ(HttpServerService::keepAlivesReceived(), 0);
    QTcpServer reuse;
    EXPECT_TRUE(reuse.listen(QHostAddress::AnyIPv4, port));
}
