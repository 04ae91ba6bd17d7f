/*
 * Checks that BackupCopier copies the live database's credits and wins into a separate file and
 * returns their counts. It also checks that BackupVerifier rejects a copy whose counts differ from
 * the expected ones, or whose pages are damaged, and that a copier given a cancel flag already set
 * throws. SetUp seeds three credits and two wins, and every copy goes through copy(), which builds
 * a copier with the test's flag and a progress callback that does nothing.
 */
#include "core/services/backup/backup_copier.h"
#include "core/services/backup/backup_error.h"
#include "core/services/backup/backup_verifier.h"
#include "core/services/database_service.h"
#include "support/damaged_database.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <gtest/gtest.h>

// A live database of three credits and two prizes, and where its copy goes.
class BackupCopierTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QDateTime at(QDate(2026, 3, 10), QTime(20, 0));
        for (int i = 0; i < 3; ++i)
            DatabaseService::insertCredit(Credit{std::nullopt, QStringLiteral("M1"),
                                                 Money::fromUnits(100), Credit::entregado, at,
                                                 false});
        for (int i = 0; i < 2; ++i)
            DatabaseService::insertWin(
                Win{std::nullopt, QStringLiteral("M1"), Money::fromUnits(50), false, at, false});
        // The copy's target sits in the temporary root that m_dirs provides.
        m_copy = QDir(m_dirs.root()).filePath(QStringLiteral("copia.db"));
    }

    BackupCounts copy(const std::atomic<bool>& cancel) const {
        return BackupCopier(cancel, [](int) {})
            .copyDatabase(DatabaseService::_getDatabasePath(), m_copy);
    }

    TempAppDirs m_dirs;
    QString m_copy;
};

TEST_F(BackupCopierTest, TheVerifierPassesACopyOnlyWithEveryRowAndEveryPageSound) {
    // The flag stays false, so the copy runs through.
    const std::atomic<bool> cancel{false};
    const BackupCounts counts = copy(cancel);
    // The counts are {credits, wins}, matching the 3 and 2 rows seeded in SetUp.
    EXPECT_EQ(counts, (BackupCounts{3, 2}));
    EXPECT_NO_THROW(BackupVerifier::verify(m_copy, counts));
    try {
        // Expecting one credit more than the copy holds makes verify throw BackupError, and its
        // message gives both the copy's counts and the expected ones.
        BackupVerifier::verify(m_copy, {4, 2});
        ADD_FAILURE() << "a copy short of a credit passed";
    } catch (const BackupError& error) {
        EXPECT_EQ(error.message(), "la copia tiene 3 créditos y 2 premios; la base tenía 4 y 2");
    }
    // A table the counts never read: only SQLite's own check can find it.
    damageTablePage(m_copy, QStringLiteral("keepalives"));
    EXPECT_THROW(BackupVerifier::verify(m_copy, counts), AppError);
}

TEST_F(BackupCopierTest, ACancelledCopyStopsBeforeItsFirstStep) {
    // The flag is set before the call, so the copier must refuse at once.
    const std::atomic<bool> cancel{true};
    try {
        copy(cancel);
        ADD_FAILURE() << "the copy ran on";
    } catch (const BackupError& error) {
        EXPECT_EQ(error.message(), "respaldo cancelado");
    }
}
