// Load targets for the machine-facing server, driven by run_http_bench.sh:
//   http_server_bench real <port>     the program's own server, brought up by AppService
//   http_server_bench bare <port>     a bare QAbstractHttpServer answering a constant 200
//   http_server_bench commits <n>     plain SQLite durable commits of one prize row each
// The data directory is the one of $HOME (the script points it at a scratch
// directory on the same disk for both the server and the plain commits).

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/text_format.h"
#include "core/services/app_service.h"
#include "core/services/http_server_service.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerResponder>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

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

int serveReal(quint16 port) {
    Deployment::setValuesForTests(
        {{Deployment::machineLinkToken, qEnvironmentVariable("BENCH_TOKEN")}});
    HttpServerService::setPortForTests(port);
    // The whole service host, as the program starts it: log listener to the
    // console (stdout, sent to /dev/null by the script), log store, database.
    QCoro::waitFor(AppService::initialize());
    if (!HttpServerService::isRunning()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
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
    QCoreApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int number = args.value(2).toInt();
    if (mode == QLatin1String("real"))
        return serveReal(static_cast<quint16>(number));
    if (mode == QLatin1String("bare"))
        return serveBare(static_cast<quint16>(number));
    if (mode == QLatin1String("commits"))
        return plainCommits(number > 0 ? number : 2000);
    std::fprintf(stderr, "usage: http_server_bench real|bare <port> | commits <n>\n");
    return 2;
}
