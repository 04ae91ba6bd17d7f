/*
 * Exercises BackupService against a temporary app folder and a mock clock. backupNow copies the
 * live database, verifies the copy, prunes older backups only after the check passes, and mirrors
 * the file to a second folder set through Deployment. The copy is run twice: once with the default
 * memory limit and once with the limit forced to zero. Retention is checked on real files and,
 * through _selectForPruning, on plain lists of BackupFile. The last test damages a table page and
 * expects both checkDatabase and backupNow to fail without leaving a file.
 */
#include "core/platform/deployment.h"
#include "core/services/backup_service.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/damaged_database.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// With the mock clock set to this time, a backup is named veltranapos-20260310-200000.db.
const QDateTime now(QDate(2026, 3, 10), QTime(20, 0, 0));

// Rows cycle through machines M0 to M3, and amounts rise one unit a row: credit i is 100+i and win
// i is 50+i.
void seed(int credits, int wins) {
    for (int i = 0; i < credits; ++i)
        DatabaseService::insertCredit(Credit{std::nullopt, QStringLiteral("M%1").arg(i % 4),
                                             Money::fromStoredReal(100.0 + i), Credit::entregado,
                                             now, false});
    for (int i = 0; i < wins; ++i)
        DatabaseService::insertWin(Win{std::nullopt, QStringLiteral("M%1").arg(i % 4),
                                       Money::fromStoredReal(50.0 + i), false, now, false});
}

// Runs statements on a file with a connection of its own; returns the first
// column of each statement's first row.
QStringList query(const QString& path, const QStringList& statements) {
    QStringList values;
    {
        // A separate named connection, opened read-only, so the probe cannot change the file it
        // checks.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "probe");
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open()) << path.toStdString();
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            // A statement that returns no row yields an empty string, so the list keeps one entry
            // per statement.
            values << (q.next() ? q.value(0).toString() : QString());
        }
        db.close();
    }
    // The connection is removed only after the QSqlDatabase object has left the inner scope; Qt
    // warns if a connection being removed is still in use.
    QSqlDatabase::removeDatabase("probe");
    return values;
}

QStringList namesIn(const QString& directory) {
    return QDir(directory).entryList(QDir::Files, QDir::Name);
}

// The name the service gives a backup taken at that hour, daysAgo days before now.
QString nameAt(int daysAgo, int hour) {
    return BackupService::_fileNameFor(QDateTime(now.date().addDays(-daysAgo), QTime(hour, 0)));
}

BackupFile fileAt(int daysAgo, int hour) {
    return {nameAt(daysAgo, hour), QDateTime(now.date().addDays(-daysAgo), QTime(hour, 0)), 1};
}

} // namespace

// Through memory (the usual way) and straight from the live file (a
// database too large for memory).
class BackupCopy : public ::testing::TestWithParam<std::optional<qint64>> {
protected:
    void SetUp() override { BackupService::_setMemoryCopyLimitForTests(GetParam()); }
    // Restores the default limit so later tests do not inherit zero.
    void TearDown() override { BackupService::_setMemoryCopyLimitForTests(std::nullopt); }
};

INSTANTIATE_TEST_SUITE_P(BackupService, BackupCopy,
                         ::testing::Values(std::nullopt, std::optional<qint64>(0)));

TEST_P(BackupCopy, CopiesEveryRowIntoACheckedStandaloneFile) {
    TempAppDirs dirs;
    MockClock clock(now);
    seed(120, 45);

    const BackupResult result = awaitTask(BackupService::backupNow());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.credits, 120);
    EXPECT_EQ(result.wins, 45);
    EXPECT_EQ(QFileInfo(result.file.path).fileName(), "veltranapos-20260310-200000.db");
    EXPECT_EQ(QFileInfo(result.file.path).absolutePath(),
              QDir(dirs.dataDir()).absoluteFilePath("backups"));
    EXPECT_EQ(result.file.size, QFileInfo(result.file.path).size());
    // Only the finished file: no half copy, no journal, no WAL beside it.
    EXPECT_EQ(namesIn(BackupService::backupsDirectory()),
              QStringList{"veltranapos-20260310-200000.db"});

    // The credit sum is 120 × 100 + (0 + … + 119) = 12000 + 7140 = 19140 units, stored as 1914000
    // cents. Journal mode "delete" and the schema version show the copy stands alone.
    EXPECT_EQ(
        query(result.file.path, {"PRAGMA quick_check", "PRAGMA journal_mode",
                                 "SELECT count(*) FROM credits", "SELECT count(*) FROM wins",
                                 "SELECT sum(amountCents) FROM credits", "PRAGMA user_version"}),
        QStringList({"ok", "delete", "120", "45", "1914000",
                     QString::number(DatabaseService::schemaVersion)}));
    ASSERT_TRUE(BackupService::latestBackup());
    EXPECT_EQ(BackupService::latestBackup()->path.toStdString(), result.file.path.toStdString());

    // The live database goes on taking rows after the backup.
    seed(1, 1);
    // The live database still answers queries after the backup.
    EXPECT_EQ(DatabaseService::exec("SELECT count(*) FROM credits").next(), true);
}

TEST(BackupService, OlderBackupsArePrunedOnlyAfterANewOnePassedItsCheck) {
    TempAppDirs dirs;
    MockClock clock(now);
    LogCapture log;
    seed(3, 2);
    const QString dir = BackupService::backupsDirectory();
    QDir().mkpath(dir);
    QStringList old;
    // Six days with two hours each give 12 old files.
    for (int daysAgo : {0, 1, 2, 13, 14, 30})
        for (int hour : {8, 12})
            old << nameAt(daysAgo, hour);
    for (const QString& name : old)
        writeFile(QDir(dir).filePath(name), "old");

    // With verification forced to fail, the backup must not count as done, and nothing may be
    // pruned.
    BackupService::_failVerificationForTests(true);
    const BackupResult failed = awaitTask(BackupService::backupNow());
    EXPECT_FALSE(failed.ok);
    // The failure message starts with the copy's counts, 3 credits and 2 wins.
    EXPECT_TRUE(failed.error.startsWith("la copia tiene 3 créditos y 2 premios"))
        << failed.error.toStdString();
    EXPECT_EQ(failed.pruned, 0);
    old.sort();
    // All 12 old files are still there.
    EXPECT_EQ(namesIn(dir), old);
    EXPECT_TRUE(log.hasMessageStartingWith("Error al respaldar la base de datos: "));

    BackupService::_failVerificationForTests(false);
    const BackupResult passed = awaitTask(BackupService::backupNow());
    ASSERT_TRUE(passed.ok) << passed.error.toStdString();
    // The five newest, and the newest of each of the last 14 days.
    QStringList kept = {"veltranapos-20260310-200000.db",
                        nameAt(0, 12),
                        nameAt(0, 8),
                        nameAt(1, 12),
                        nameAt(1, 8),
                        nameAt(2, 12),
                        nameAt(13, 12)};
    kept.sort();
    EXPECT_EQ(namesIn(dir), kept);
    // 12 old files plus the new one, less 7 kept, gives 6 pruned.
    EXPECT_EQ(passed.pruned, 12 + 1 - 7);
}

TEST(BackupService, RetentionKeepsTheNewestOfEachOfFourteenDaysAndTheNewestFive) {
    struct Case {
        const char* name;
        QList<BackupFile> files;
        QStringList dropped;
    };
    const std::vector<Case> cases = {
        {"fewer than five are all kept", {fileAt(40, 1), fileAt(20, 1), fileAt(0, 1)}, {}},
        {"a busy day keeps its five newest; the sixth goes",
         {fileAt(0, 1), fileAt(0, 2), fileAt(0, 3), fileAt(0, 4), fileAt(0, 5), fileAt(0, 6)},
         {nameAt(0, 1)}},
        {"beyond the five, one a day inside fourteen days",
         {fileAt(0, 9), fileAt(0, 10), fileAt(0, 11), fileAt(0, 12), fileAt(0, 13), fileAt(1, 8),
          fileAt(1, 20), fileAt(13, 5), fileAt(14, 5), fileAt(40, 5)},
         {nameAt(1, 8), nameAt(14, 5), nameAt(40, 5)}},
    };
    for (const Case& c : cases) {
        QStringList dropped = BackupService::_selectForPruning(c.files, now.date());
        QStringList expected = c.dropped;
        // Both lists are sorted before comparing, so the order in which files are chosen does not
        // matter.
        dropped.sort();
        expected.sort();
        EXPECT_EQ(dropped, expected) << c.name;
    }
}

TEST(BackupService, TheSecondFolderGetsAnExactCopyAndAnUnreachableOneOnlyWarns) {
    TempAppDirs dirs;
    MockClock clock(now);
    seed(5, 5);
    QTemporaryDir usb;
    Deployment::setValuesForTests({{Deployment::backupDir, usb.path()}});
    const BackupResult copied = awaitTask(BackupService::backupNow());
    ASSERT_TRUE(copied.ok) << copied.error.toStdString();
    EXPECT_TRUE(copied.warnings.isEmpty());
    EXPECT_EQ(namesIn(usb.path()), QStringList{"veltranapos-20260310-200000.db"});
    // The mirrored file matches the local backup byte for byte.
    EXPECT_EQ(fileBytes(QDir(usb.path()).filePath("veltranapos-20260310-200000.db")),
              fileBytes(copied.file.path));

    LogCapture log;
    const QString missing = QDir(usb.path()).filePath("unplugged/respaldos");
    Deployment::setValuesForTests({{Deployment::backupDir, missing}});
    // A minute later, so the second backup gets a different name from the first.
    clock.advanceMs(60'000);
    const BackupResult local = awaitTask(BackupService::backupNow());
    // An unreachable second folder still leaves the backup ok, with a single warning.
    EXPECT_TRUE(local.ok) << local.error.toStdString();
    ASSERT_EQ(local.warnings.size(), 1);
    EXPECT_TRUE(local.warnings.front().startsWith("No se pudo copiar el respaldo a " + missing));
    EXPECT_TRUE(QFile::exists(local.file.path));
    // The service does not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(missing));
    bool warned = false;
    for (const LogRecord& record : log.records())
        warned = warned || (record.level == LogLevel::WARNING &&
                            record.message.startsWith("No se pudo copiar el respaldo a "));
    EXPECT_TRUE(warned);
}

TEST(BackupService, TheCheckFindsATablePageOverwrittenAndNoBackupIsTakenOfIt) {
    TempAppDirs dirs;
    seed(400, 10);
    EXPECT_TRUE(awaitTask(BackupService::checkDatabase()).ok);
    // The service's connection is closed before its file is damaged.
    DatabaseService::close();
    damageTablePage(dirs.databasePath(), "credits");

    const IntegrityReport report = awaitTask(BackupService::checkDatabase());
    EXPECT_FALSE(report.ok);
    EXPECT_FALSE(report.detail.isEmpty());
    const BackupResult result = awaitTask(BackupService::backupNow());
    EXPECT_FALSE(result.ok);
    // A failed backup leaves nothing in the backups folder.
    EXPECT_TRUE(namesIn(BackupService::backupsDirectory()).isEmpty());
}
