// Load targets for the machine-facing server, driven by run_http_bench.sh:
//   http_server_bench real <port>     the program's own server, brought up by AppService
//   http_server_bench bare <port>     a bare QAbstractHttpServer answering a constant 200
//   http_server_bench commits <n>     plain SQLite durable commits of one prize row each
// The data directory is the one of $HOME (the script points it at a scratch
// directory on the same disk for both the server and the plain commits).
//
// With BENCH_BACKUPS set the real server times every event of its loop (the
// others time nothing, so that throughput compares alike). SIGUSR1 makes it print
// "longest_event_ms <ms> rss_kb <kb> backups <n>" on stderr and start the
// longest event afresh. BENCH_SEED_ROWS=n stores n credits and prizes first
// (a database worth backing up); BENCH_BACKUPS=1 runs backups back to back.

#include "ticket_rows.h"
#include "timed_application.h"

#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/text_format.h"
#include "core/services/app_service.h"
#include "core/services/backup_service.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerResponder>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

class BareServer : public QAbstractHttpServer {
protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QByteArray("ok"), QByteArray("text/plain"));
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

int ready(quint16 port) {
    std::fprintf(stderr, "ready %u\n", port);
    std::fflush(stderr);
    return QCoreApplication::exec();
}

long rssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// SIGUSR1 reaches the loop through a pipe: nothing else is safe in a handler.
int reportPipe[2] = {-1, -1};

void onReportSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(reportPipe[1], &byte, 1);
}

int backupsDone = 0;

QCoro::Task<void> backUpForever() {
    while (true) {
        const BackupResult result = co_await BackupService::backupNow();
        if (!result.ok) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(result.error));
            std::fflush(stderr);
            co_return;
        }
        ++backupsDone;
    }
}

void reportOnSignal(TimedApplication& app) {
    if (pipe(reportPipe) != 0)
        return;
    std::signal(SIGUSR1, onReportSignal);
    auto* notifier = new QSocketNotifier(reportPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(reportPipe[0], &byte, 1);
        std::fprintf(stderr, "longest_event_ms %.2f rss_kb %ld backups %d\n",
                     app.longestEventNs / 1e6, rssKb(), backupsDone);
        std::fflush(stderr);
        app.longestEventNs = 0;
    });
}

int serveReal(TimedApplication& app, quint16 port) {
    Deployment::setValuesForTests(
        {{Deployment::machineLinkToken, qEnvironmentVariable("BENCH_TOKEN")}});
    HttpServerService::setPortForTests(port);
    if (const int rows = qEnvironmentVariableIntValue("BENCH_SEED_ROWS"); rows > 0) {
        fillTicketRows(rows, 30);
        DatabaseService::exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // The whole service host, as the program starts it: log listener to the
    // console (stdout, sent to /dev/null by the script), log store, database.
    QCoro::waitFor(AppService::initialize());
    if (!HttpServerService::isRunning()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    reportOnSignal(app);
    if (qEnvironmentVariableIntValue("BENCH_BACKUPS") > 0)
        Async::fireAndForget(backUpForever());
    app.longestEventNs = 0;
    return ready(HttpServerService::serverPort());
}

int serveBare(quint16 port) {
    static BareServer server;
    const quint16 bound = server.listen(QHostAddress::AnyIPv4, port);
    return bound ? ready(bound) : 1;
}

int plainCommits(int count) {
    const QString dir = AppPaths::join(AppPaths::dataDir(), QStringLiteral("plain"));
    QDir().mkpath(dir);
    QFile::remove(AppPaths::join(dir, QStringLiteral("plain.db")));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
    db.setDatabaseName(AppPaths::join(dir, QStringLiteral("plain.db")));
    if (!db.open())
        return 1;
    QSqlQuery query(db);
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
          "CREATE TABLE wins (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
          "amount REAL NOT NULL, paid INTEGER NOT NULL DEFAULT 0, createdAt TEXT NOT NULL, "
          "isSynced INTEGER NOT NULL DEFAULT 0, syncStatus TEXT NOT NULL DEFAULT 'PENDING')"}) {
        if (!query.exec(QString::fromLatin1(sql)))
            return 1;
    }
    if (!query.prepare(QStringLiteral("INSERT INTO wins (machineId, amount, paid, createdAt, "
                                      "isSynced, syncStatus) VALUES (?, ?, ?, ?, ?, ?)")))
        return 1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        query.addBindValue(QStringLiteral("7"));
        query.addBindValue(250.0);
        query.addBindValue(0);
        query.addBindValue(TextFormat::isoLocal(Clock::now()));
        query.addBindValue(0);
        query.addBindValue(QStringLiteral("PENDING"));
        if (!query.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return 1;
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("commits_per_sec %.1f\n", count / seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    // Only the server whose stalls are measured pays for timing its events.
    app.timing = qEnvironmentVariableIsSet("BENCH_BACKUPS");
    AppPaths::setApplicationIdentity();
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int number = args.value(2).toInt();
    if (mode == QLatin1String("real"))
        return serveReal(app, static_cast<quint16>(number));
    if (mode == QLatin1String("bare"))
        return serveBare(static_cast<quint16>(number));
    if (mode == QLatin1String("commits"))
        return plainCommits(number > 0 ? number : 2000);
    std::fprintf(stderr, "usage: http_server_bench real|bare <port> | commits <n>\n");
    return 2;
}
