/*
 * Checks that BackupRetention::prune deletes only the expired backup and returns how many it
 * deleted. It leaves the path it is given as the new copy, that copy's partial-file name and an
 * unrelated text file untouched.
 */
#include "core/services/backup/backup_folder.h"
#include "core/services/backup/backup_retention.h"
#include "support/test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BackupRetention, PruningSparesTheNewCopyAndFilesThatAreNoBackups) {
    QTemporaryDir dir;
    const QDate today(2026, 3, 10);
    const auto nameAt = [](const QDate& day, int hour) {
        return BackupFolder::fileNameFor(QDateTime(day, QTime(hour, 0)));
    };
    // The clock went back: the copy just made carries the oldest name of a busy day.
    const QString fresh = nameAt(today, 1);
    const QString expired = nameAt(today.addDays(-30), 1);
    QStringList names = {fresh, expired, fresh + BackupFolder::partSuffix, "notas.txt"};
    // Hours 2 to 6 give five newer backups today, so the fresh copy at hour 1 is not among the
    // newest names and only being the spared path keeps it.
    for (int hour = 2; hour <= 6; ++hour)
        names << nameAt(today, hour);
    for (const QString& name : names)
        writeFile(dir.filePath(name), "respaldo");

    // The result is 1, because only the file from thirty days back goes.
    EXPECT_EQ(BackupRetention::prune(dir.path(), today, dir.filePath(fresh)), 1);
    names.removeOne(expired);
    names.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), names);
}
