// The log store's throughput and event-loop stalls, against a plain batched
// insert of the same rows into a fresh SQLite file; then what the whole log
// listener (burst rules, console line, store) costs per record.
//
// Every record is distinct, as the store sees them in use: the burst rules
// would hold most records of a flood back, and a store that wrote 2% of its
// records would measure nothing. So the store is fed directly; the listener's
// run says how many of the same records the burst rules let through.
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
#include <functional>
#include <sqlite3.h>

namespace {

// One log row as read back. `error` and `stackTrace` stay QVariant so a NULL column stays null,
// and the plain inserts bind it as NULL.
struct Row {
    QString loggerName, level, message;
    QVariant error, stackTrace;
    QString timestamp;
};

// distinctRecord takes the logger name from here by `i % 8`.
const char* const services[] = {"CreditSendingService",   "HttpServerService",
                                "TransactionSyncService", "MachineKeepAliveCloudService",
                                "ClockGuardService",      "LocalIpSyncService",
                                "TicketsService",         "PrefsGuard"};

// Record i of the run, distinct from every other: messages from eight
// services, one in fifty a failure with an error and its stack.
LogRecord distinctRecord(int i, const ErrorInfo& timeout) {
    // Example: i = 14 gives a WARNING from "HttpServerService" with the message "Crédito 14 de la
    // máquina 14 (lote 0, paso 14)". i = 0 and i = 350 give SEVERE records.
    LogRecord record;
    record.loggerName = QString::fromLatin1(services[i % 8]);
    record.time = QDateTime::currentDateTime();
    // Every fiftieth record, starting with record 0, carries the shared timeout error and its
    // stack trace and returns early.
    if (i % 50 == 0) {
        record.level = LogLevel::SEVERE;
        record.message = QStringLiteral("Error al enviar el crédito %1 a la máquina %2: la "
                                        "máquina no respondió")
                             .arg(i)
                             .arg(i % 40);
        record.error = timeout;
        record.stackTrace = timeout.stackTrace;
        return record;
    }
    // Of the remaining records, every seventh is a WARNING and the rest are INFO.
    record.level = i % 7 == 0 ? LogLevel::WARNING : LogLevel::INFO;
    record.message = QStringLiteral("Crédito %1 de la máquina %2 (lote %3, paso %4)")
                         .arg(i)
                         .arg(i % 97)
                         .arg(i / 1000)
                         .arg(i % 1000);
    return record;
}

// `seconds` runs from the start of feeding until the store is drained. `longestCallNs` is the
// slowest single call of `one`. `longestTurnNs` is the longest loop event that TimedApplication
// recorded during the run.
struct Run {
    double seconds = 0;
    qint64 longestCallNs = 0;
    qint64 longestTurnNs = 0;
};

// Feeds records perTurn per event-loop turn until the store has written them all.
Run feed(TimedApplication& app, int total, int perTurn, const std::function<void(int)>& one) {
    // The counter is reset here, so the longest turn covers only this run.
    Run run;
    int next = 0;
    app.longestEventNs = 0;
    // An interval of 0 fires once per loop turn, so each turn hands over perTurn records, and
    // other events, such as the store's flush timer, run in between.
    QTimer producer;
    producer.setInterval(0);
    QObject::connect(&producer, &QTimer::timeout, [&] {
        QElapsedTimer call;
        // Each call is timed on its own; the loop stops early when `next` reaches `total`, so the
        // last turn may hand over fewer than perTurn records.
        for (int n = 0; n < perTurn && next < total; ++n, ++next) {
            call.start();
            one(next);
            run.longestCallNs = std::max(run.longestCallNs, call.nsecsElapsed());
        }
        if (next >= total)
            producer.stop(); // the last batch is left to the flush timer
    });
    // The drain check runs every 5 ms and quits only once every record has been handed over and
    // the store reports nothing pending. The measured time therefore includes the final flush.
    QTimer drained;
    drained.setInterval(5);
    QObject::connect(&drained, &QTimer::timeout, [&] {
        if (next >= total && LogService::pendingCount() == 0)
            app.quit();
    });
    QElapsedTimer wall;
    wall.start();
    producer.start();
    drained.start();
    // Blocks until the drain check calls quit.
    app.exec();
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    run.longestTurnNs = app.longestEventNs;
    return run;
}

// All log rows in insertion order. They feed the plain inserts and also count what the listener
// run stored.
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

// The same table and index are created in each plain database, in WAL mode.
const char* const schema[] = {
    "PRAGMA journal_mode=WAL",
    "CREATE TABLE logs (id INTEGER PRIMARY KEY AUTOINCREMENT, loggerName TEXT NOT NULL, level "
    "TEXT NOT NULL, message TEXT NOT NULL, error TEXT, stackTrace TEXT, timestamp TEXT NOT NULL)",
    "CREATE INDEX idx_logs_timestamp ON logs(timestamp)"};
const char* const insertSql = "INSERT INTO logs (loggerName, level, message, error, stackTrace, "
                              "timestamp) VALUES (?, ?, ?, ?, ?, ?)";

// `seconds` covers the inserts only, without opening or creating the schema; `longestBatchNs` is
// the slowest single transaction.
struct Plain {
    double seconds = 0;
    qint64 longestBatchNs = 0;
};

// Same driver, same statement, one transaction per batch; nothing else.
Plain plainQtInsert(const QString& path, const std::vector<Row>& rows, int batch) {
    // The inner block destroys the connection and query handles before removeDatabase, which Qt
    // expects to run with no live handle to "plain".
    Plain result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plain");
        db.setDatabaseName(path);
        db.open();
        // FULL makes every commit flush to disk, matching the first C API run below.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
        for (const char* sql : schema)
            QSqlQuery(db).exec(QString::fromLatin1(sql));
        QElapsedTimer timer;
        timer.start();
        QSqlQuery insert(db);
        insert.prepare(QString::fromLatin1(insertSql));
        // Batches of `batch` rows, each in one transaction. Example: 1050 rows with a batch of 500
        // commit as 500, 500 and 50 rows.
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
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `bytes` is destroyed
    // when the lambda returns.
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
            // A null variant is bound as SQL NULL, as the Qt path stores it.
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
            // Reset lets the prepared statement run again for the next row; every column is bound
            // anew each time.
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

    // The temporary home, and with it every database of the run, is placed under the current
    // directory. It must be set before the application object and the services read their paths.
    QTemporaryDir home(QDir::currentPath() + QStringLiteral("/log_bench-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    TimedApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    // Console lines are still formatted, so their cost is counted, but the sink throws them away.
    Console::setSink([](const QString&) {}); // lines are built, then dropped

    // Starts the full service host, then empties the log table, so the store run begins with no
    // rows.
    QCoro::waitFor(AppService::initialize());
    QCoro::waitFor(LogService::clearAllLogs());

    // One ErrorInfo is shared by every failing record.
    const ErrorInfo timeout = ErrorInfo::from(TimeoutError(QStringLiteral("sin respuesta")));
    // The store alone, every record distinct and stored.
    const Run store = feed(app, total, perTurn,
                           [&timeout](int i) { LogService::addLog(distinctRecord(i, timeout)); });
    const double storeSeconds = store.seconds;
    // What the store actually wrote becomes the input of the plain inserts, so all three write the
    // same content.
    const std::vector<Row> rows = storedRows();
    const QString dir = home.path();
    // The plain inserts use the store's own batch size, so their transactions hold as many rows as
    // the store's.
    const Plain qt =
        plainQtInsert(dir + QStringLiteral("/plain_qt.db"), rows, LogService::maxBatchSize);
    const Plain lib = plainSqliteInsert(dir + QStringLiteral("/plain_sqlite.db"), rows,
                                        LogService::maxBatchSize, "PRAGMA synchronous=FULL");
    // The same without the flush to disk, as the store's batches commit.
    const Plain libNormal =
        plainSqliteInsert(dir + QStringLiteral("/plain_sqlite_normal.db"), rows,
                          LogService::maxBatchSize, "PRAGMA synchronous=NORMAL");

    // The whole listener on the same records, as the program logs them.
    QCoro::waitFor(LogService::clearAllLogs());
    // Indices total to 2·total−1 keep these records distinct from the store run's records. They go
    // through Logger, where the burst rules decide what is stored.
    const Run listener = feed(app, total, perTurn, [&timeout, total](int i) {
        const LogRecord record = distinctRecord(total + i, timeout);
        Logger::get(record.loggerName).log(record.level, record.message, record.error);
    });
    // The log was cleared before this run, so this counts only what the listener let through.
    const int listenerStored = int(storedRows().size());

    // Rates divide the rows actually stored, not `total`, so the store and the plain inserts are
    // compared on the same count.
    const double storedPerSecond = double(rows.size()) / storeSeconds;
    const double qtRate = double(rows.size()) / qt.seconds;
    const double libRate = double(rows.size()) / lib.seconds;
    const double libNormalRate = double(rows.size()) / libNormal.seconds;
    std::printf("records, all distinct          %d (%d per event-loop turn)\n", total, perTurn);
    std::printf("store                          %.3f s  %.0f rows/s  (%zu rows stored)\n",
                storeSeconds, storedPerSecond, rows.size());
    std::printf("plain insert, Qt SQL, FULL     %.3f s  %.0f rows/s  longest batch %.2f ms\n",
                qt.seconds, qtRate, qt.longestBatchNs / 1e6);
    std::printf("plain insert, C API, FULL      %.3f s  %.0f rows/s  longest batch %.2f ms\n",
                lib.seconds, libRate, lib.longestBatchNs / 1e6);
    std::printf("plain insert, C API, NORMAL    %.3f s  %.0f rows/s  longest batch %.2f ms\n",
                libNormal.seconds, libNormalRate, libNormal.longestBatchNs / 1e6);
    std::printf("store, longest addLog call     %.2f ms\n", store.longestCallNs / 1e6);
    std::printf("store, longest event-loop turn %.2f ms (%d records in it)\n",
                store.longestTurnNs / 1e6, perTurn);
    std::printf("whole listener                 %.3f s  %.1f us per record  longest turn %.2f "
                "ms\n",
                listener.seconds, listener.seconds * 1e6 / total, listener.longestTurnNs / 1e6);
    std::printf("  stored by the burst rules    %d of %d distinct records\n", listenerStored,
                total);
    std::printf("batch size                     %d rows, flush delay %d ms\n",
                LogService::maxBatchSize, LogService::flushDelayMs);
    // The store commits its batches without a flush to disk (NORMAL): the
    // plain insert with the same durability is its yardstick.
    const double ratio = storedPerSecond / libNormalRate;
    // The goal is met when the longest turn of the store run is under 16 ms (16,000,000 ns).
    std::printf("ratio: store / plain insert (NORMAL) = %.2f; longest turn %.2f ms (< 16 ms): "
                "%s\n",
                ratio, store.longestTurnNs / 1e6,
                store.longestTurnNs < 16'000'000 ? "met" : "missed");
    // The run fails with status 1 when the store wrote fewer rows than it was fed.
    const bool ran = rows.size() >= size_t(total);
    if (!ran)
        std::fprintf(stderr, "the store wrote %zu of %d records\n", rows.size(), total);
    return ran ? 0 : 1;
}
