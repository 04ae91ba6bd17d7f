/*
 * Names each backup file after its local time to the second, lists a folder's finished backups
 * newest first, picks a free name for a new one, and clears copies left half done. list keeps only
 * names that namePattern accepts in full and whose time parses, so part files and stray names with
 * the same prefix are never counted. uniqueTarget relies on fileNameFor writing the same format
 * that list parses back.
 */
#include "core/services/backup/backup_folder.h"

#include "core/platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QString BackupFolder::fileNameFor(const QDateTime& time) {
    return QStringLiteral("veltranapos-") + time.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".db");
}

QList<BackupFile> BackupFolder::list(const QString& directory) {
    QList<BackupFile> backups;
    const QDir dir(directory);
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("veltranapos-*.db")}, QDir::Files)) {
        // The glob also admits names with extra text between the prefix and ".db"; the anchored
        // pattern drops them.
        const auto match = namePattern().match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QDateTime time =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        // A name of the right shape but an impossible time gives an invalid QDateTime and is
        // skipped.
        if (time.isValid())
            backups.append({info.absoluteFilePath(), time, info.size()});
    }
    sortNewestFirst(backups);
    return backups;
}

void BackupFolder::sortNewestFirst(QList<BackupFile>& backups) {
    std::sort(backups.begin(), backups.end(),
              [](const BackupFile& a, const BackupFile& b) { return a.time > b.time; });
}

// chosen is dereferenced without a check, so callers must pass a real pointer.
QString BackupFolder::uniqueTarget(const QString& directory, QDateTime time, QDateTime* chosen) {
    // Two backups in the same second keep both; the later moves a second on.
    QString path;
    // If names for second s and s+1 both exist, the loop ends at s+2, and *chosen carries that
    // time rather than the clock's.
    while (QFile::exists(path = AppPaths::join(directory, fileNameFor(time))))
        time = time.addSecs(1);
    *chosen = time;
    return path;
}

void BackupFolder::removeUnfinished(const QString& directory) {
    const QDir dir(directory);
    // The pattern takes ".db.part" and anything after it, so a part file and the journal SQLite
    // may leave beside it both go.
    for (const QString& name :
         dir.entryList({QStringLiteral("veltranapos-*.db.part*")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

const QRegularExpression& BackupFolder::namePattern() {
    static const QRegularExpression pattern(QStringLiteral("^veltranapos-(\\d{8}-\\d{6})\\.db$"));
    return pattern;
}
