// Upload of a large backlog while the machine server keeps answering.
//
//   sync_bench [rows]      (200000 by default)
//
// Stores the rows as prizes in a fresh database, starts the program's server
// and a minimal backend on loopback (on a thread of its own, so that its work
// is not counted as the program's), runs one sync pass, and meanwhile sends a
// keep-alive to the server every 20 ms on a persistent connection. Reports the
// longest event on the loop, the slowest keep-alive answer, and whether every
// row is SENT and reached the backend exactly once.

#include "timed_application.h"

#include "core/platform/deployment.h"
#include "core/platform/json.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "core/services/transaction_sync_service.h"

#include <QAbstractHttpServer>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMutex>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <map>

namespace {

const QString machineToken = QStringLiteral("bench-machine-token");
const QString cloudToken = QStringLiteral("bench-cloud-token-0123456789abcdefghijklmn");

// Inserts all the backlog rows in one transaction with a recursive CTE that counts i from 1 to
// rows. machineId cycles over the texts "1" to "30" (i = 29 gives "30", i = 30 gives "1"), and
// paid alternates. Every row is dated one day back and starts unsynced and PENDING, so the SENT
// count after the pass shows how many of them the sync pass marked.
void storeBacklog(int rows) {
    DatabaseService::exec(QStringLiteral("BEGIN"));
    DatabaseService::exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO wins (machineId, amountCents, paid, createdAt, isSynced, syncStatus) "
            "SELECT CAST(1 + i % 30 AS TEXT), 2550, i % 2, ?, 0, 'PENDING' FROM n"),
        {rows, TextFormat::isoLocal(QDateTime::currentDateTime().addDays(-1))});
    DatabaseService::exec(QStringLiteral("COMMIT"));
}

// Takes every upload, counts each row it receives, answers success.
class Backend : public QAbstractHttpServer {
public:
    // Both getters copy under the mutex because handleRequest updates the same members on the
    // backend's thread while main reads them.
    std::map<qint64, int> received() {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    int requests() {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

protected:
    // The body is parsed without exceptions. A body that is not a JSON object still counts as a
    // request but adds no rows. Each entry of "transactions" increments the count for its localId,
    // and an entry with no localId counts under 0.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const QByteArray body = request.body();
        const Json json = Json::parse(body.cbegin(), body.cend(), nullptr, false);
        {
            QMutexLocker lock(&m_mutex);
            ++m_requests;
            if (json.is_object())
                for (const Json& transaction : json.value("transactions", Json::array()))
                    ++m_received[transaction.value("localId", qint64(0))];
        }
        // Every request gets the same success answer, whatever its body held.
        makeResponder(request, socket)
            .write(QByteArray(R"({"success":true})"), QByteArray("application/json"));
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    QMutex m_mutex;
    std::map<qint64, int> m_received;
    int m_requests = 0;
};

// Returns the first column of the first result row, or -1 when the query yields no row.
int count(const QString& sql) {
    QSqlQuery query = DatabaseService::exec(sql);
    return query.next() ? query.value(0).toInt() : -1;
}

// Keep-alives on one connection, one at a time: the slowest answer is how
// long a board waits while the upload runs.
class Prober : public QObject {
public:
    // The socket gathers the answer's bytes across reads. An answer counts only once the header
    // ends and a JSON body begins ("\r\n\r\n{"). Then the buffer is cleared and the next probe may
    // be sent.
    explicit Prober(quint16 port) {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            m_received += m_socket.readAll();
            if (m_received.contains("\r\n\r\n{")) {
                slowestMs = std::max(slowestMs, m_clock.elapsed());
                ++answered;
                m_received.clear();
                m_waiting = false;
            }
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        connect(&m_timer, &QTimer::timeout, this, [this] { probe(); });
        m_timer.start(20);
    }
    qint64 slowestMs = 0;
    int answered = 0;

private:
    void probe() {
        // While an answer is outstanding, no second request is sent, so answers never overlap on
        // the connection. The wait so far still raises slowestMs, so a stall shows even if its
        // answer never arrives.
        if (m_waiting) {
            slowestMs = std::max(slowestMs, m_clock.elapsed());
            return;
        }
        const QByteArray body = R"({"machineId":"1","firmversion":"1.0"})";
        // A hand-written HTTP/1.1 request with no "Connection: close", so the same connection is
        // kept for every probe.
        m_socket.write("POST /api/v1/keepalive HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                       machineToken.toUtf8() +
                       "\r\nContent-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n\r\n" + body);
        m_waiting = true;
        m_clock.start();
    }

    QTcpSocket m_socket;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QByteArray m_received;
    bool m_waiting = false;
};

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    // A non-numeric argument gives 0 rows, because QByteArray::toInt returns 0 on failure.
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    // Points HOME and the XDG directories into a temporary directory, and puts QStandardPaths in
    // test mode, so the database and settings start fresh and are thrown away.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QStandardPaths::setTestModeEnabled(true);

    // The backend's events run on this thread, and TimedApplication times only events of the main
    // thread.
    QThread backendThread;
    backendThread.start();
    QObject backendContext;
    backendContext.moveToThread(&backendThread);
    Backend* backend = nullptr;
    quint16 backendPort = 0;
    // The blocking call makes main wait until the backend exists and listens. Only then are
    // backend and backendPort read. Port 0 lets the system pick a free port, and a failed listen
    // leaves 0, which exits with 1.
    QMetaObject::invokeMethod(
        &backendContext,
        [&] {
            backend = new Backend;
            backendPort = backend->listen(QHostAddress::LocalHost, 0);
        },
        Qt::BlockingQueuedConnection);
    if (!backendPort)
        return 1;
    Deployment::setValuesForTests(
        {{Deployment::machineLinkToken, machineToken},
         {Deployment::cloudBaseUrl, QStringLiteral("http://127.0.0.1:%1").arg(backendPort)},
         {Deployment::cloudApiToken, cloudToken}});
    storeBacklog(rows);
    // Port 0 again picks a free port, which serverPort() reports to the prober.
    HttpServerService::setPortForTests(0);
    QCoro::waitFor(HttpServerService::start());
    Prober prober(HttpServerService::serverPort());

    // Resets the maxima so that filling the database and starting the server are not counted as
    // stalls.
    app.longestEventNs = 0;
    app.longestEventCpuNs = 0;
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // WaitForMoreEvents blocks between events instead of spinning, until the sync task's
    // completion sets done.
    QCoro::connect(TransactionSyncService::syncNow(), &app, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 elapsedMs = clock.elapsed();

    const int sent = count(QStringLiteral("SELECT COUNT(*) FROM wins WHERE syncStatus = 'SENT'"));
    const std::map<qint64, int> received = backend->received();
    // Counts the localIds the backend received more than once.
    int twice = 0;
    for (const auto& [id, times] : received)
        twice += times > 1 ? 1 : 0;
    std::printf("rows %d, upload %.1f s in %d requests\n", rows, elapsedMs / 1000.0,
                backend->requests());
    std::printf("  longest event on the loop: %.1f ms (target < 50 ms); most CPU time in one "
                "event: %.1f ms\n",
                app.longestEventNs / 1e6, app.longestEventCpuNs / 1e6);
    std::printf("  keep-alives answered during the upload: %d, slowest %lld ms\n", prober.answered,
                static_cast<long long>(prober.slowestMs));
    std::printf("  rows SENT: %d of %d; rows received by the backend: %zu, more than once: %d\n",
                sent, rows, received.size(), twice);
    // All four must hold. For example, 200000 rows with 199999 distinct ids received means MISSED
    // even if every row is SENT.
    const bool met = app.longestEventNs < 50'000'000 && sent == rows &&
                     int(received.size()) == rows && twice == 0;
    std::printf("targets: %s\n", met ? "met" : "MISSED");
    // The backend is deleted on the thread that created it, waiting until that is done before the
    // thread quits.
    QCoro::waitFor(HttpServerService::stop());
    QMetaObject::invokeMethod(
        &backendContext, [backend] { delete backend; }, Qt::BlockingQueuedConnection);
    backendThread.quit();
    backendThread.wait();
    // Exit codes are 0 when the targets are met, 2 when missed, and 1 when the backend could not
    // listen.
    return met ? 0 : 2;
}
