#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/transaction_updates.h"
#include "support/async_test.h"
#include "support/held_writer.h"
#include "support/locked_database.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

namespace {

int count(const QString& sql) {
    QSqlQuery query = DatabaseService::exec(sql);
    query.next();
    return query.value(0).toInt();
}

void insertPrize(const char* machineId) {
    DatabaseService::exec(QStringLiteral("INSERT INTO wins (machineId, amountCents, createdAt) "
                                         "VALUES (?, 500, '2024-05-01T10:00:00.000')"),
                          {QString::fromLatin1(machineId)});
}

// The flush to disk the writing connection's next commit makes.
int synchronousLevel() {
    QSqlQuery query = DatabaseService::exec(QStringLiteral("PRAGMA synchronous"));
    query.next();
    return query.value(0).toInt();
}
constexpr int normalLevel = 1;
constexpr int fullLevel = 2;

} // namespace

// Jobs that arrive together share one commit; each runs in a savepoint of
// its own, so a job that fails undoes only its own statements and alone
// hears of its failure.
TEST(DatabaseWriter, JobsThatArriveTogetherShareOneCommitAndFailAlone) {
    TempAppDirs dirs;
    DatabaseService::database();
    HeldWriter held;
    std::vector<QCoro::Task<void>> jobs;
    jobs.push_back(DatabaseWriter::write([] { insertPrize("1"); }));
    jobs.push_back(DatabaseWriter::write([] {
        insertPrize("2");
        throw AppError(QStringLiteral("falla a mitad"));
    }));
    jobs.push_back(DatabaseWriter::write([] { insertPrize("3"); }));
    EXPECT_EQ(DatabaseWriter::queuedForTests(), 3);
    const quint64 commitsBefore = DatabaseWriter::commitCount();
    held.release();

    awaitTask(std::move(jobs[0]));
    EXPECT_THROW(awaitTask(std::move(jobs[1])), AppError);
    awaitTask(std::move(jobs[2]));
    EXPECT_EQ(DatabaseWriter::commitCount(), commitsBefore + 1);
    QSqlQuery stored =
        DatabaseService::exec(QStringLiteral("SELECT machineId FROM wins ORDER BY id"));
    QStringList machines;
    while (stored.next())
        machines << stored.value(0).toString();
    EXPECT_EQ(machines, QStringList({"1", "3"}));
}

// A job's value reaches its caller on the caller's thread, after the
// statements ran on the writer's own connection.
TEST(DatabaseWriter, AJobRunsOnTheWriterAndItsCallerResumesOnItsOwnThread) {
    TempAppDirs dirs;
    QThread* const caller = QThread::currentThread();
    const auto [onWriter, id] = awaitTask(DatabaseWriter::write([] {
        insertPrize("7");
        return std::pair(DatabaseWriter::onWriterThread(),
                         DatabaseService::database().connectionName());
    }));
    EXPECT_TRUE(onWriter);
    EXPECT_EQ(id, DatabaseWriter::connectionName());
    EXPECT_EQ(QThread::currentThread(), caller);
    EXPECT_FALSE(DatabaseWriter::onWriterThread());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM wins")), 1);
}

// Log lines and last-seen times may skip the flush to disk; a batch that
// holds any durable job, a credit's or a prize's, does not.
TEST(DatabaseWriter, OnlyABatchOfRelaxedJobsSkipsTheFlushToDisk) {
    TempAppDirs dirs;
    DatabaseService::database();
    using Durability = DatabaseWriter::Durability;
    EXPECT_EQ(awaitTask(DatabaseWriter::write(&synchronousLevel, Durability::Relaxed)),
              normalLevel);
    EXPECT_EQ(awaitTask(DatabaseWriter::write(&synchronousLevel)), fullLevel);

    HeldWriter held;
    auto relaxed = DatabaseWriter::write(&synchronousLevel, Durability::Relaxed);
    auto durable = DatabaseWriter::write(&synchronousLevel, Durability::Durable);
    held.release();
    EXPECT_EQ(awaitTask(std::move(relaxed)), fullLevel);
    EXPECT_EQ(awaitTask(std::move(durable)), fullLevel);
}

// A database another program holds: the caller gets the error, nothing of
// the job is stored, and the writer goes on once the lock is gone.
TEST(DatabaseWriter, ALockedDatabaseFailsTheJobAndTheNextOneSucceeds) {
    TempAppDirs dirs;
    Async::setTimeScale(0.01); // the busy time-out becomes 50 ms
    DatabaseService::database();
    {
        const LockedDatabase locked(dirs.databasePath());
        EXPECT_THROW(awaitTask(DatabaseWriter::write([] { insertPrize("7"); })), DatabaseError);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM wins")), 0);
    awaitTask(DatabaseWriter::write([] { insertPrize("8"); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM wins")), 1);
}

// What a job logs or notifies happens on the event loop once its commit is
// done, and not at all for a job that did not commit.
TEST(DatabaseWriter, AJobsLogLinesAndNoticesComeAfterItsCommitOnTheEventLoop) {
    TempAppDirs dirs;
    LogCapture log;
    Logger::setRootLevel(LogLevel::ALL);
    QThread* const loop = QThread::currentThread();
    int notices = 0;
    int storedWhenNoticed = -1;
    QObject::connect(&TransactionUpdates::instance(), &TransactionUpdates::winsChanged, [&] {
        EXPECT_EQ(QThread::currentThread(), loop);
        ++notices;
        storedWhenNoticed = count(QStringLiteral("SELECT COUNT(*) FROM wins"));
    });
    awaitTask(DatabaseWriter::write([] {
        Logger::get(QStringLiteral("Probe")).info(QStringLiteral("guardado"));
        TransactionUpdates::notifyWinsChanged();
        insertPrize("7");
    }));
    EXPECT_TRUE(log.hasMessage("guardado"));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(storedWhenNoticed, 1);

    EXPECT_THROW(awaitTask(DatabaseWriter::write([] {
                     Logger::get(QStringLiteral("Probe")).info(QStringLiteral("deshecho"));
                     TransactionUpdates::notifyWinsChanged();
                     throw AppError(QStringLiteral("falla"));
                 })),
                 AppError);
    EXPECT_FALSE(log.hasMessage("deshecho"));
    EXPECT_EQ(notices, 1);
}
