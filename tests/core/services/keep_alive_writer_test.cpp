#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace {

KeepAliveRow row(const char* machineId) {
    return KeepAliveRow{QString::fromLatin1(machineId), QDateTime(QDate(2025, 3, 5), QTime(9, 0)),
                        std::nullopt, QStringLiteral("10.0.0.5")};
}

} // namespace

TEST(KeepAliveWriter, ReportsArrivingTogetherShareOneCommitAndItsOutcome) {
    TempAppDirs dirs;
    QCoro::Task<void> first = KeepAliveWriter::write(row("M1"));
    QCoro::Task<void> second = KeepAliveWriter::write(row("M2"));
    // Nothing is stored, nor anybody told so, before the commit.
    EXPECT_FALSE(first.isReady());
    EXPECT_TRUE(DatabaseService::getAllKeepAlives().empty());
    awaitTask(std::move(first));
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(DatabaseService::getAllKeepAlives().size(), 2u);

    // A failed commit fails every report of its batch, and stores none.
    DatabaseService::exec(QStringLiteral("DROP TABLE keepalives"));
    DatabaseService::exec(QStringLiteral(
        "CREATE TABLE keepalives (machineId TEXT PRIMARY KEY, lastSeen TEXT NOT NULL, ip TEXT, "
        "firmversion TEXT CHECK (firmversion IS NULL OR firmversion <> 'bad'))"));
    KeepAliveRow bad = row("M3");
    bad.firmversion = QStringLiteral("bad");
    QCoro::Task<void> good = KeepAliveWriter::write(row("M4"));
    EXPECT_THROW(awaitTask(KeepAliveWriter::write(bad)), DatabaseError);
    EXPECT_THROW(awaitTask(std::move(good)), DatabaseError);
    EXPECT_TRUE(DatabaseService::getAllKeepAlives().empty());
}
