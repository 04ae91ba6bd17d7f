#pragma once

#include "core/services/backup/backup_file.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Which old backups go once a new one has passed its check.
class BackupRetention {
public:
    static constexpr int keepDays = 14;
    static constexpr int keepNewest = 5;

    // The paths the rule drops: it keeps the newest backup of each of the
    // last keepDays days up to today, and the keepNewest newest.
    static QStringList selectForPruning(QList<BackupFile> backups, const QDate& today);
    // Removes what the rule drops from a folder, except keep; how many went.
    static int prune(const QString& directory, const QDate& today, const QString& keep);
};
