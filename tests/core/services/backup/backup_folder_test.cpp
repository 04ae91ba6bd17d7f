/*
 * Checks that BackupFolder::uniqueTarget, finding a backup already named for the given time, moves
 * the time one second on, names the file from it and reports that time through the out pointer.
 */
#include "core/services/backup/backup_folder.h"
#include "support/test_files.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BackupFolder, ASecondBackupInTheSameSecondTakesTheNextSecondsName) {
    QTemporaryDir dir;
    const QDateTime at(QDate(2026, 3, 10), QTime(20, 0));
    writeFile(dir.filePath(BackupFolder::fileNameFor(at)), "respaldo");
    QDateTime chosen;
    const QString path = BackupFolder::uniqueTarget(dir.path(), at, &chosen);
    EXPECT_EQ(chosen, at.addSecs(1));
    EXPECT_EQ(QFileInfo(path).fileName(), "veltranapos-20260310-200001.db");
}
