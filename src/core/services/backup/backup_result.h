#pragma once

#include "core/services/backup/backup_file.h"

#include <QString>
#include <QStringList>

struct BackupResult {
    bool ok = false;
    BackupFile file;
    qint64 credits = 0;
    qint64 wins = 0;
    // Why the backup failed; empty when it succeeded.
    QString error;
    // What went wrong without failing the backup (the copy to backupDir).
    QStringList warnings;
    int pruned = 0;
};
