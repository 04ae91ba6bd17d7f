/*
 * Tests LogService, which queues records from addLog and writes them in batches to the logs table.
 * It deletes entries older than three days, caps both row count and message length, and reads back
 * newest first. Readers write the queue before reading, while storedRows reads the table directly
 * and shows only committed batches. DatabaseBlocker makes the database impossible to open, and
 * withRelaxedSync lowers SQLite's synchronous level only for the work it wraps.
 * AppService::initialize connects Logger to the console, the burst aggregator and this store.
 */
#include "core/platform/text_format.h"
#include "core/services/app_service.h"
#include "core/services/database_service.h"
#include "core/services/log_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

LogRecord record(const QString& message, const QDateTime& time,
                 const LogLevel& level = LogLevel::INFO) {
    LogRecord r;
    r.level = level;
    r.loggerName = "Probe";
    r.message = message;
    r.time = time;
    return r;
}

QStringList messages(const std::vector<LogEntry>& entries) {
    QStringList out;
    for (const LogEntry& entry : entries)
        out << entry.message;
    return out;
}

// Rows in the table right now, without writing the queue first.
int storedRows(const QString& message = {}) {
    // With the default null message every row is counted; otherwise only rows with exactly that
    // message.
    QSqlQuery query =
        message.isNull()
            ? DatabaseService::exec("SELECT COUNT(*) FROM logs")
            : DatabaseService::exec("SELECT COUNT(*) FROM logs WHERE message = ?", {message});
    query.next();
    return query.value(0).toInt();
}

// A plain file where the database directory should be: nothing can open it.
struct DatabaseBlocker {
    QFile file;
    // The file takes the database directory's path, so opening the database fails until remove()
    // deletes it. mkpath creates the file's parent first.
    explicit DatabaseBlocker(const TempAppDirs& dirs)
        : file(QFileInfo(dirs.databasePath()).path()) {
        QDir().mkpath(QFileInfo(file.fileName()).path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
    }
    void remove() { EXPECT_TRUE(file.remove()); }
};

int synchronousLevel() {
    QSqlQuery query = DatabaseService::exec("PRAGMA synchronous");
    query.next();
    return query.value(0).toInt();
}
constexpr int normalLevel = 1;
constexpr int fullLevel = 2;

const QDateTime threeDaysAgo(const QDateTime& now) {
    // Three days is 259200 seconds.
    return now.addSecs(-3 * 24 * 3600);
}

} // namespace

TEST(LogStore, RetentionKeepsARecordOfExactlyThreeDays) {
    TempAppDirs dirs;
    MockClock clock;
    const QDateTime cutoff = threeDaysAgo(clock.now());
    LogService::addLog(record("más viejo", cutoff.addMSecs(-1)));
    LogService::addLog(record("justo tres días", cutoff));
    LogService::addLog(record("más nuevo", cutoff.addMSecs(1)));
    // The batch's own retention delete runs with it.
    EXPECT_EQ(messages(LogService::getRecentLogs()), QStringList({"más nuevo", "justo tres días"}));

    // One millisecond later the cutoff has moved past the three-day record, so deleteOlderThan
    // removes it.
    clock.advanceMs(1);
    awaitTask(LogService::deleteOlderThan());
    EXPECT_EQ(messages(LogService::getRecentLogs()), QStringList{"más nuevo"});
}

TEST(LogStore, InitializeCleansUpOnceAndRetriesAfterAFailure) {
    TempAppDirs dirs;
    MockClock clock;
    DatabaseBlocker blocker(dirs);
    // While the blocker exists, initialize fails without marking its cleanup done, so a later call
    // tries again.
    awaitTask(LogService::initialize()); // fails silently
    blocker.remove();

    const QString insert = "INSERT INTO logs (loggerName, level, message, timestamp) "
                           "VALUES ('Probe', 'INFO', ?, '2024-04-01T10:00:00.000')";
    DatabaseService::exec(insert, {"viejo 1"});
    awaitTask(LogService::initialize());
    // The first successful initialize deleted the old row.
    EXPECT_EQ(storedRows(), 0);

    DatabaseService::exec(insert, {"viejo 2"});
    awaitTask(LogService::initialize()); // already done once
    // A second initialize skips cleanup, so the newly inserted old row stays.
    EXPECT_EQ(storedRows(), 1);
}

TEST(LogStore, ReadersGiveNewestFirstAndAtMostAThousand) {
    TempAppDirs dirs;
    MockClock clock;
    const QDateTime start = clock.now();
    for (int i = 0; i < 1500; ++i) {
        LogService::addLog(record(QString("grave %1").arg(i), start.addMSecs(i), LogLevel::SEVERE));
        // This adds an INFO record for i = 0, 100, ..., 1400: 15 in all.
        if (i % 100 == 0)
            LogService::addLog(record(QString("info %1").arg(i), start.addMSecs(i)));
    }
    const auto severe = LogService::getLogsByLevel({"SEVERE"});
    ASSERT_EQ(severe.size(), 1000u);
    EXPECT_EQ(severe.front().message, "grave 1499");
    // The cap keeps the newest 1000 SEVERE records, "grave 1499" down to "grave 500".
    EXPECT_EQ(severe.back().message, "grave 500");
    for (size_t i = 0; i < severe.size(); ++i) {
        EXPECT_EQ(severe[i].level, "SEVERE");
        if (i > 0) {
            EXPECT_GT(severe[i - 1].timestamp, severe[i].timestamp);
        }
    }
    EXPECT_EQ(LogService::getLogsByLevel({"WARNING", "INFO"}).size(), 15u);
    // An empty level list matches nothing.
    EXPECT_TRUE(LogService::getLogsByLevel({}).empty());
    const auto recent = LogService::getRecentLogs();
    ASSERT_EQ(recent.size(), 1000u);
    EXPECT_EQ(recent.front().message, "grave 1499");

    // Records of the same millisecond: the later one first.
    LogService::addLog(record("primero", start.addSecs(10)));
    LogService::addLog(record("segundo", start.addSecs(10)));
    // Both have the same timestamp, so the later insertion must sort first.
    EXPECT_EQ(messages(LogService::getRecentLogs()).mid(0, 2), QStringList({"segundo", "primero"}));

    LogService::addLog(record("en cola", start.addSecs(11)));
    // clearAllLogs also drops the record still waiting in the queue.
    awaitTask(LogService::clearAllLogs());
    EXPECT_TRUE(LogService::getRecentLogs().empty());
}

TEST(LogStore, BurstIsQueuedAndWrittenInOneCommit) {
    TempAppDirs dirs;
    DatabaseService::database();
    // Truncating the write-ahead log first means the frame count below covers only this test's
    // writes.
    DatabaseService::exec("PRAGMA wal_checkpoint(TRUNCATE)");
    for (int i = 0; i < 200; ++i)
        LogService::addLog(record(QString("mensaje %1").arg(i), QDateTime::currentDateTime()));
    // All 200 wait in the queue and none is written yet.
    EXPECT_EQ(LogService::pendingCount(), 200);
    EXPECT_EQ(storedRows(), 0);

    ASSERT_TRUE(waitUntil([] { return LogService::pendingCount() == 0; }));
    EXPECT_EQ(storedRows(), 200);
    // One commit adds a few pages to the write-ahead log; 200 commits add
    // at least one frame each.
    QSqlQuery checkpoint = DatabaseService::exec("PRAGMA wal_checkpoint(PASSIVE)");
    ASSERT_TRUE(checkpoint.next());
    // Column 1 of the checkpoint result is the number of frames in the write-ahead log. Fewer than
    // 30 shows one commit rather than 200.
    EXPECT_LT(checkpoint.value(1).toInt(), 30);
}

// Batches are written by the database writer on its own connection: a
// caller's transaction open on the event loop's connection neither takes a
// full batch into its rollback nor loses it.
TEST(LogStore, ACallersOpenTransactionNeitherTakesNorLosesAFullBatch) {
    TempAppDirs dirs;
    DatabaseService::exec("BEGIN");
    DatabaseService::exec("INSERT INTO credits (machineId, amountCents, status, createdAt) "
                          "VALUES ('M1', 10000, 'pendiente', '2024-05-01T14:03:27.123')");
    for (int i = 0; i < LogService::maxBatchSize; ++i)
        LogService::addLog(record(QString("durante %1").arg(i), QDateTime::currentDateTime()));
    DatabaseService::exec("ROLLBACK");

    ASSERT_TRUE(waitUntil([] { return LogService::pendingCount() == 0; }));
    // The full batch survives the rollback, while the credit inserted in the caller's transaction
    // does not.
    EXPECT_EQ(storedRows(), LogService::maxBatchSize);
    QSqlQuery credits = DatabaseService::exec("SELECT COUNT(*) FROM credits");
    credits.next();
    EXPECT_EQ(credits.value(0).toInt(), 0);
}

// Log lines and last-seen times may be lost to a power cut; the commit that
// follows them, a credit's or a prize's, must still reach the disk.
TEST(LogStore, BatchesSkipTheDiskFlushAndLeaveTheNextCommitDurable) {
    TempAppDirs dirs;
    int levelInside = 0;
    // Inside withRelaxedSync the level is NORMAL; afterwards it is FULL again.
    DatabaseService::withRelaxedSync([&] { levelInside = synchronousLevel(); });
    EXPECT_EQ(levelInside, normalLevel);
    EXPECT_EQ(synchronousLevel(), fullLevel);

    LogService::addLog(record("escrito", QDateTime::currentDateTime()));
    LogService::flushAndWait();
    EXPECT_EQ(storedRows("escrito"), 1);
    EXPECT_EQ(synchronousLevel(), fullLevel);
    // A later commit from another service still runs at FULL.
    DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", "10.0.0.7");
    EXPECT_EQ(synchronousLevel(), fullLevel);

    // A batch that fails, and work that throws, restore it too.
    DatabaseService::exec("ALTER TABLE logs RENAME TO logs_aside");
    LogService::addLog(record("perdido", QDateTime::currentDateTime()));
    LogService::flushAndWait();
    // The failed batch's record is dropped rather than kept queued.
    EXPECT_EQ(LogService::pendingCount(), 0);
    EXPECT_EQ(synchronousLevel(), fullLevel);
    // The exception passes through withRelaxedSync and the level is still restored.
    EXPECT_THROW(DatabaseService::withRelaxedSync([] { throw DatabaseError("falla"); }),
                 DatabaseError);
    EXPECT_EQ(synchronousLevel(), fullLevel);

    // Inside a caller's transaction the level cannot change: the work joins
    // the caller's commit at FULL.
    DatabaseService::exec("BEGIN");
    DatabaseService::withRelaxedSync([&] { levelInside = synchronousLevel(); });
    EXPECT_EQ(levelInside, fullLevel);
    DatabaseService::exec("COMMIT");
    EXPECT_EQ(synchronousLevel(), fullLevel);
}

TEST(LogStore, RecordWithErrorStoresErrorAndStackButPrintsMessageOnly) {
    TempAppDirs dirs;
    MockClock clock;
    LogCapture log;
    awaitTask(AppService::initialize());
    const TimeoutError error("la máquina no respondió");
    Logger::get("CreditSendingService")
        .severe("Error al enviar crédito: la máquina no respondió", ErrorInfo::from(error));

    // The console line carries the mock clock's time and the message only, without error text or
    // stack.
    EXPECT_EQ(log.consoleLines().back(), "[2024-05-01 14:03:27.123] SEVERE: CreditSendingService: "
                                         "Error al enviar crédito: la máquina no respondió");
    const auto stored = LogService::getLogsByLevel({"SEVERE"});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].loggerName, "CreditSendingService");
    EXPECT_EQ(stored[0].error, "la máquina no respondió");
    ASSERT_TRUE(stored[0].stackTrace.has_value());
    EXPECT_FALSE(stored[0].stackTrace->isEmpty());
    // The stored stack is the one the error itself carries.
    EXPECT_EQ(stored[0].stackTrace, error.stackTrace());
    EXPECT_EQ(stored[0].timestamp, clock.now());
}

TEST(LogStore, UnavailableDatabaseKeepsTheConsoleAndEmptiesReaders) {
    TempAppDirs dirs;
    LogCapture log;
    DatabaseBlocker blocker(dirs);
    awaitTask(AppService::initialize());

    Logger::get("Probe").info("sin base de datos");
    EXPECT_TRUE(log.consoleLines().back().endsWith("] INFO: Probe: sin base de datos"));
    EXPECT_TRUE(LogService::getRecentLogs().empty());
    EXPECT_TRUE(LogService::getLogsByLevel({"INFO"}).empty());
    // Readers return empty while the database is blocked, but clearAllLogs throws.
    EXPECT_THROW(awaitTask(LogService::clearAllLogs()), DatabaseError);

    // The store picks up again once the database can be opened.
    blocker.remove();
    // After the blocker is removed, the next record is stored without initializing again.
    Logger::get("Probe").info("con base de datos");
    EXPECT_EQ(messages(LogService::getLogsByLevel({"INFO"})), QStringList{"con base de datos"});
}

TEST(LogStore, HeldBackRecordsArePrintedButNotStored) {
    TempAppDirs dirs;
    MockClock clock;
    LogCapture log;
    awaitTask(AppService::initialize());
    const int before = log.consoleLines().size();
    for (int i = 0; i < 8; ++i)
        Logger::get("CreditSendingService").severe("Error al enviar crédito");

    const QStringList lines = log.consoleLines().mid(before);
    // Eight records plus one summary make nine console lines.
    ASSERT_EQ(lines.size(), 9);
    // The summary is written while the listener handles the 6th record and
    // handled right after it.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(lines[i].contains("LogBurstAggregator: Ráfaga detectada"), i == 6) << i;
        EXPECT_EQ(lines[i].endsWith("CreditSendingService: Error al enviar crédito"), i != 6) << i;
    }
    LogService::flushAndWait();
    // Only the five records that passed are stored; the three held back were printed only.
    EXPECT_EQ(storedRows("Error al enviar crédito"), 5);
    const auto warnings = LogService::getLogsByLevel({"WARNING"});
    // The summary itself is stored, as a WARNING from LogBurstAggregator.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].loggerName, "LogBurstAggregator");
}

// However fast records come, the table keeps at most maxRows, the newest,
// and a message no longer than maxMessageChars (plus the mark of the cut).
TEST(LogStore, TableIsBoundedByRowsAndMessageLength) {
    TempAppDirs dirs;
    MockClock clock;
    const QString now = TextFormat::isoLocal(clock.now());
    // Inserts maxRows + 10 rows named "old 1" upward, all with the mock clock's time.
    DatabaseService::exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO logs (loggerName, level, message, timestamp) "
        "SELECT 'Probe', 'INFO', 'old ' || i, ? FROM n",
        {LogService::maxRows + 10, now});
    LogService::addLog(record(QString(LogService::maxMessageChars + 500, 'x'), clock.now()));
    LogService::flushAndWait();

    // With the new row there are maxRows + 11, so the first 11 inserted are dropped: "old 10" is
    // gone and "old 12" stays.
    EXPECT_EQ(storedRows(), LogService::maxRows);
    EXPECT_EQ(storedRows("old 10"), 0);
    EXPECT_EQ(storedRows("old 12"), 1);
    const std::vector<LogEntry> newest = LogService::getRecentLogs();
    ASSERT_FALSE(newest.empty());
    // The long message is cut to maxMessageChars characters followed by "…".
    EXPECT_TRUE(newest.front().message.startsWith(QString(LogService::maxMessageChars, 'x') + "…"))
        << newest.front().message.size();
    EXPECT_LT(newest.front().message.size(), LogService::maxMessageChars + 20);
}
