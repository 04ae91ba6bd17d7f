#pragma once

#include "core/services/backup/backup_file.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>

// The files of a backups folder: one per backup, named after its local time;
// a copy under way carries partSuffix until it has passed its check.
class BackupFolder {
public:
    static inline const QString partSuffix = QStringLiteral(".part");

    static QString fileNameFor(const QDateTime& time);
    // Verified backups in a folder, newest first.
    static QList<BackupFile> list(const QString& directory);
    static void sortNewestFirst(QList<BackupFile>& backups);
    // Where a backup taken at time goes without replacing one; *chosen gets
    // the time its name carries.
    static QString uniqueTarget(const QString& directory, QDateTime time, QDateTime* chosen);
    // Leftovers of a copy that never finished (the program closed meanwhile).
    static void removeUnfinished(const QString& directory);

private:
    static const QRegularExpression& namePattern();
};
