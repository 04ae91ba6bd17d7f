/*
 * Tests a writer that queues keep-alive reports per machine and stores them in the keepalives
 * table in the background. record() queues a row, and a later report from the same machine
 * replaces its pending one. pendingCount() shows how many rows still wait, and flush() starts a
 * write without waiting for the next timer. DatabaseService readers return pending rows before
 * they are stored. writerStoredRows opens a second SQLite connection to the file, so it shows only
 * what has really been committed, not what readers merge in.
 */
#include "core/platform/async.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace {

// Every report falls on the same day at 9:00:<second>. A null firmversion leaves the field empty,
// which writerStoredRows prints as an empty last column, e.g. "M1 2025-03-05T09:00:01.000 ".
KeepAliveRow writerRow(const QString& machineId, int second, const char* firmversion = nullptr) {
    return KeepAliveRow{machineId, QDateTime(QDate(2025, 3, 5), QTime(9, 0, second)),
                        firmversion ? std::optional(QString::fromLatin1(firmversion))
                                    : std::nullopt,
                        QStringLiteral("10.0.0.5")};
}

// The keepalives table as another connection to the file sees it, by machine.
QStringList writerStoredRows(const QString& databasePath) {
    // The inner block ends the connection and query objects before removeDatabase drops the
    // "reader" connection name.
    QStringList rows;
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
        reader.setDatabaseName(databasePath);
        // A failed open gives one marker line that no expected list contains, so the comparison
        // fails visibly.
        if (!reader.open())
            return {QStringLiteral("no se pudo abrir")};
        QSqlQuery query(reader);
        // machineId is text, so the order is by string: "10" sorts before "2", and expected lists
        // follow that order.
        query.exec("SELECT machineId, lastSeen, firmversion FROM keepalives ORDER BY machineId");
        while (query.next())
            rows << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString() +
                        QLatin1Char(' ') + query.value(2).toString();
    }
    QSqlDatabase::removeDatabase("reader");
    return rows;
}

} // namespace

TEST(KeepAliveWriter, ABurstFromManyBoardsKeepsEachBoardsLatestReport) {
    TempAppDirs dirs;
    // Shrinks the writer's scheduled waits to 5% so the background write comes quickly. The scale
    // is global, so the test sets it back to 1.0 at its end.
    Async::setTimeScale(0.05);
    DatabaseService::database();
    // Interleaved: every board reports three times, each later report newer.
    for (int second = 1; second <= 3; ++second) {
        for (int board = 1; board <= 40; ++board)
            KeepAliveWriter::record(writerRow(QString::number(board), second,
                                              second == 3 && board == 7 ? "2.1" : nullptr));
    }
    // 120 reports from 40 boards leave 40 pending rows, one per board.
    EXPECT_EQ(KeepAliveWriter::pendingCount(), 40);
    // Written in the background, without any reader asking.
    EXPECT_TRUE(waitUntil([] { return KeepAliveWriter::pendingCount() == 0; }));
    const QStringList stored = writerStoredRows(dirs.databasePath());
    ASSERT_EQ(stored.size(), 40);
    // Every stored row carries second 3, so no earlier report overwrote a later one.
    for (const QString& line : stored)
        EXPECT_TRUE(line.contains(QLatin1String("T09:00:03.000"))) << line.toStdString();
    // Only board 7's third report has a firmware version, so its stored row shows that the
    // replacing report's fields are kept.
    EXPECT_TRUE(stored.contains(QStringLiteral("7 2025-03-05T09:00:03.000 2.1")));
    Async::setTimeScale(1.0);
}

TEST(KeepAliveWriter, ReadersSeeAReportAtOnce) {
    TempAppDirs dirs;
    // Seeds a stored row at 8:00 with firmware "2" directly, without going through the queue.
    DatabaseService::upsertKeepAlive("M1", QDateTime(QDate(2025, 3, 5), QTime(8, 0)), "2",
                                     std::nullopt);
    KeepAliveWriter::record(writerRow(QStringLiteral("M1"), 1));
    KeepAliveWriter::record(writerRow(QStringLiteral("M1"), 2, "3"));
    // Still waiting for its write: a reader of the table gets it in place of
    // the older row, and reading writes nothing.
    for (const std::vector<Json>& rows :
         {DatabaseService::getAllKeepAlives(), awaitTask(DatabaseService::readAllKeepAlives())}) {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["lastSeen"], "2025-03-05T09:00:02.000");
        EXPECT_EQ(rows[0]["firmversion"], "3");
    }
    // The file still holds only the seeded row, so reading merged the queue without writing it.
    EXPECT_EQ(writerStoredRows(dirs.databasePath()),
              QStringList{QStringLiteral("M1 2025-03-05T08:00:00.000 2")});

    ASSERT_TRUE(waitUntil([] { return KeepAliveWriter::pendingCount() == 0; }));
    EXPECT_EQ(writerStoredRows(dirs.databasePath()),
              QStringList{QStringLiteral("M1 2025-03-05T09:00:02.000 3")});
}

TEST(KeepAliveWriter, AFailedWriteIsLoggedAndRetriedWithoutUndoingNewerReports) {
    TempAppDirs dirs;
    LogCapture log;
    DatabaseService::exec(QStringLiteral("DROP TABLE keepalives"));
    // The check constraint rejects firmversion 'bad', so one of the two queued rows makes the
    // whole batch fail.
    DatabaseService::exec(QStringLiteral(
        "CREATE TABLE keepalives (machineId TEXT PRIMARY KEY, lastSeen TEXT NOT NULL, ip TEXT, "
        "firmversion TEXT CHECK (firmversion IS NULL OR firmversion <> 'bad'))"));
    KeepAliveWriter::record(writerRow(QStringLiteral("M1"), 1));
    KeepAliveWriter::record(writerRow(QStringLiteral("M2"), 1, "bad"));
    KeepAliveWriter::flush();
    // flush does not wait for the write, so the test waits for the error line instead.
    ASSERT_TRUE(waitUntil([&] { return log.hasMessageStartingWith("Error en POST keepalive: "); }));
    // All or none: the good report is not stored without the bad one.
    EXPECT_TRUE(writerStoredRows(dirs.databasePath()).isEmpty());
    // The failed batch keeps both rows queued for a later attempt.
    EXPECT_EQ(KeepAliveWriter::pendingCount(), 2);

    // The board's next report replaces the one that failed; the other waits on.
    KeepAliveWriter::record(writerRow(QStringLiteral("M2"), 2, "2.0"));
    KeepAliveWriter::flush();
    ASSERT_TRUE(waitUntil([] { return KeepAliveWriter::pendingCount() == 0; }));
    // M1's report had no firmware version, so its stored line ends with an empty field.
    EXPECT_EQ(writerStoredRows(dirs.databasePath()),
              (QStringList{QStringLiteral("M1 2025-03-05T09:00:01.000 "),
                           QStringLiteral("M2 2025-03-05T09:00:02.000 2.0")}));
    EXPECT_EQ(KeepAliveWriter::pendingCount(), 0);
}
