#include "core/services/backup/backup_retention.h"

#include "core/services/backup/backup_folder.h"

#include <QFile>
#include <QFileInfo>
#include <set>

QStringList BackupRetention::selectForPruning(QList<BackupFile> backups, const QDate& today) {
    BackupFolder::sortNewestFirst(backups);
    std::set<QDate> daysKept;
    QStringList dropped;
    for (qsizetype i = 0; i < backups.size(); ++i) {
        const QDate day = backups[i].time.date();
        const bool recentDay = day <= today && day.daysTo(today) < keepDays;
        // Newest first: the first one seen of a day is that day's newest.
        const bool newestOfDay = recentDay && daysKept.insert(day).second;
        if (i >= keepNewest && !newestOfDay)
            dropped << backups[i].path;
    }
    return dropped;
}

// The backup just made always stays, even when the clock went back and older
// files carry later names.
int BackupRetention::prune(const QString& directory, const QDate& today, const QString& keep) {
    int removed = 0;
    const QString kept = QFileInfo(keep).fileName();
    for (const QString& path : selectForPruning(BackupFolder::list(directory), today)) {
        if (QFileInfo(path).fileName() != kept)
            removed += QFile::remove(path) ? 1 : 0;
    }
    return removed;
}
