// Log listener + store throughput and event-loop stalls, against a plain
// batched insert of the same rows into a fresh SQLite file.
//
//   log_bench [records] [records per event-loop turn]

#include "timed_application.h"

#include "core/platform/app_error.h"
#include "core/platform/app_paths.h"
#include "core/platform/console.h"
#include "core/platform/logger.h"
#include "core/services/app_service.h"
#include "core/services/database_service.h"
#include "core/services/log_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

struct Row {
    QString loggerName, level, message;
    QVariant error, stackTrace;
    QString timestamp;
};

const char* const services[] = {"CreditSendingService",   "HttpServerService",
                                "TransactionSyncService", "MachineKeepAliveCloudService",
                                "ClockGuardService",      "LocalIpSyncService",
                                "TicketsService",         "PrefsGuard"};

// Record i of the run: mostly distinct messages from eight services, some
// repeated failures with an error and stack (held back in bursts), and some
// pass-through diagnostics.
void logRecord(int i, const ErrorInfo& timeout) {
    if (i % 100 == 0) {
        Logger::get(QStringLiteral("DiagnosticsService")).info(QStringLiteral("heartbeat"));
        return;
    }
    if (i % 50 == 0) {
        Logger::get(QStringLiteral("CreditSendingService"))
            .severe(QStringLiteral("Error al enviar crédito a la máquina %1: la máquina no "
                                   "respondió")
                        .arg(i % 40),
                    timeout);
        return;
    }
    Logger& logger = Logger::get(QString::fromLatin1(services[i % 8]));
    const QString message = QStringLiteral("Keep-alive de la máquina %1 (lote %2, paso %3)")
                                .arg(i % 97)
                                .arg(i / 1000)
                                .arg(i % 1000);
    if (i % 7 == 0)
        logger.warning(message);
    else
        logger.info(message);
}

std::vector<Row> storedRows() {
    std::vector<Row> rows;
    QSqlQuery query = DatabaseService::exec(QStringLiteral(
        "SELECT loggerName, level, message, error, stackTrace, timestamp FROM logs ORDER BY id"));
    while (query.next())
        rows.push_back({query.value(0).toString(), query.value(1).toString(),
                        query.value(2).toString(), query.value(3), query.value(4),
                        query.value(5).toString()});
    return rows;
}

const char* const schema[] = {
    "PRAGMA journal_mode=WAL",
    "CREATE TABLE logs (id INTEGER PRIMARY KEY AUTOINCREMENT, loggerName TEXT NOT NULL, level "
    "TEXT NOT NULL, message TEXT NOT NULL, error TEXT, stackTrace TEXT, timestamp TEXT NOT NULL)",
    "CREATE INDEX idx_logs_timestamp ON logs(timestamp)"};
const char* const insertSql = "INSERT INTO logs (loggerName, level, message, error, stackTrace, "
                              "timestamp) VALUES (?, ?, ?, ?, ?, ?)";

struct Plain {
    double seconds = 0;
    qint64 longestBatchNs = 0;
};

// Same driver, same statement, one transaction per batch; nothing else.
Plain plainQtInsert(const QString& path, const std::vector<Row>& rows, int batch) {
    Plain result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plain");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
        for (const char* sql : schema)
            QSqlQuery(db).exec(QString::fromLatin1(sql));
        QElapsedTimer timer;
        timer.start();
        QSqlQuery insert(db);
        insert.prepare(QString::fromLatin1(insertSql));
        for (size_t start = 0; start < rows.size(); start += size_t(batch)) {
            const qint64 batchStart = timer.nsecsElapsed();
            db.transaction();
            for (size_t i = start; i < std::min(rows.size(), start + size_t(batch)); ++i) {
                const Row& r = rows[i];
                insert.addBindValue(r.loggerName);
                insert.addBindValue(r.level);
                insert.addBindValue(r.message);
                insert.addBindValue(r.error);
                insert.addBindValue(r.stackTrace);
                insert.addBindValue(r.timestamp);
                if (!insert.exec())
                    std::fprintf(stderr, "insert: %s\n", qPrintable(insert.lastError().text()));
            }
            db.commit();
            result.longestBatchNs =
                std::max(result.longestBatchNs, timer.nsecsElapsed() - batchStart);
        }
        result.seconds = double(timer.nsecsElapsed()) / 1e9;
        db.close();
    }
    QSqlDatabase::removeDatabase("plain");
    return result;
}

// The SQLite library directly: the floor of what an insert costs.
Plain plainSqliteInsert(const QString& path, const std::vector<Row>& rows, int batch,
                        const char* synchronous) {
    Plain result;
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, synchronous, nullptr, nullptr, nullptr);
    for (const char* sql : schema)
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, insertSql, -1, &insert, nullptr);
    auto bindText = [insert](int column, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(insert, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    for (size_t start = 0; start < rows.size(); start += size_t(batch)) {
        const qint64 batchStart = timer.nsecsElapsed();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = start; i < std::min(rows.size(), start + size_t(batch)); ++i) {
            const Row& r = rows[i];
            bindText(1, r.loggerName);
            bindText(2, r.level);
            bindText(3, r.message);
            if (r.error.isNull())
                sqlite3_bind_null(insert, 4);
            else
                bindText(4, r.error.toString());
            if (r.stackTrace.isNull())
                sqlite3_bind_null(insert, 5);
            else
                bindText(5, r.stackTrace.toString());
            bindText(6, r.timestamp);
            if (sqlite3_step(insert) != SQLITE_DONE)
                std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        result.longestBatchNs = std::max(result.longestBatchNs, timer.nsecsElapsed() - batchStart);
    }
    sqlite3_finalize(insert);
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int perTurn = argc > 2 ? std::atoi(argv[2]) : 100;

    QTemporaryDir home(QDir::currentPath() + QStringLiteral("/log_bench-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    TimedApplication app(argc, argv);
    app.watchedName = QStringLiteral("LogService.flushTimer");
    AppPaths::setApplicationIdentity();
    Console::setSink([](const QString&) {}); // lines are built, then dropped

    QCoro::waitFor(AppService::initialize());
    LogService::clearAllLogs();
    app.longestEventNs = 0;

    const ErrorInfo timeout = ErrorInfo::from(TimeoutError(QStringLiteral("sin respuesta")));
    qint64 longestLogCallNs = 0;
    int over10ms = 0;
    int over50ms = 0;
    int next = 0;
    QElapsedTimer wall;
    QTimer producer;
    producer.setInterval(0);
    QObject::connect(&producer, &QTimer::timeout, [&] {
        QElapsedTimer call;
        for (int n = 0; n < perTurn && next < total; ++n, ++next) {
            call.start();
            logRecord(next, timeout);
            const qint64 ns = call.nsecsElapsed();
            longestLogCallNs = std::max(longestLogCallNs, ns);
            over10ms += ns > 10'000'000 ? 1 : 0;
            over50ms += ns > 50'000'000 ? 1 : 0;
        }
        if (next >= total)
            producer.stop(); // the last batch is left to the flush timer
    });
    QTimer drained;
    drained.setInterval(5);
    QObject::connect(&drained, &QTimer::timeout, [&] {
        if (next >= total && LogService::pendingCount() == 0)
            app.quit();
    });
    wall.start();
    producer.start();
    drained.start();
    app.exec();
    const double storeSeconds = double(wall.nsecsElapsed()) / 1e9;

    const std::vector<Row> rows = storedRows();
    const QString dir = home.path();
    const Plain qt =
        plainQtInsert(dir + QStringLiteral("/plain_qt.db"), rows, LogService::maxBatchSize);
    const Plain lib = plainSqliteInsert(dir + QStringLiteral("/plain_sqlite.db"), rows,
                                        LogService::maxBatchSize, "PRAGMA synchronous=FULL");
    // The same without the flush to disk, as the store's batches commit.
    const Plain libNormal =
        plainSqliteInsert(dir + QStringLiteral("/plain_sqlite_normal.db"), rows,
                          LogService::maxBatchSize, "PRAGMA synchronous=NORMAL");

    const double storedPerSecond = double(rows.size()) / storeSeconds;
    const double qtRate = double(rows.size()) / qt.seconds;
    const double libRate = double(rows.size()) / lib.seconds;
    const double libNormalRate = double(rows.size()) / libNormal.seconds;
    std::printf("records logged                 %d (%d per event-loop turn)\n", total, perTurn);
    std::printf("rows stored                    %zu (%d held back by the burst rules)\n",
                rows.size(), total - int(rows.size()));
    std::printf("listener + store               %.3f s  %.0f records/s  %.0f stored rows/s\n",
                storeSeconds, total / storeSeconds, storedPerSecond);
    std::printf("plain insert, Qt SQL           %.3f s  %.0f rows/s  store at %.2fx  "
                "longest batch %.2f ms\n",
                qt.seconds, qtRate, storedPerSecond / qtRate, qt.longestBatchNs / 1e6);
    std::printf("plain insert, C API, FULL      %.3f s  %.0f rows/s  store at %.2fx  "
                "longest batch %.2f ms\n",
                lib.seconds, libRate, storedPerSecond / libRate, lib.longestBatchNs / 1e6);
    std::printf("plain insert, C API, NORMAL    %.3f s  %.0f rows/s  store at %.2fx  "
                "longest batch %.2f ms\n",
                libNormal.seconds, libNormalRate, storedPerSecond / libNormalRate,
                libNormal.longestBatchNs / 1e6);
    std::printf("longest single log call        %.2f ms (one that wrote a full batch)\n",
                longestLogCallNs / 1e6);
    std::printf("log calls over 10 / 50 ms      %d / %d\n", over10ms, over50ms);
    std::printf("longest flush-timer batch      %.2f ms\n", app.longestWatchedNs / 1e6);
    std::printf("longest event-loop turn        %.2f ms (%d records logged in it)\n",
                app.longestEventNs / 1e6, perTurn);
    std::printf("batch size                     %d rows, flush delay %d ms\n",
                LogService::maxBatchSize, LogService::flushDelayMs);
    // Against the plain inserts with a durable commit each batch.
    const bool rateOk = storedPerSecond >= 0.35 * std::max(qtRate, libRate);
    const bool stallOk = longestLogCallNs < 50'000'000 && app.longestWatchedNs < 50'000'000;
    std::printf("target (>= 0.35x of plain FULL rate, no store stall > 50 ms): %s\n",
                rateOk && stallOk ? "met" : "NOT met");
    return 0;
}
