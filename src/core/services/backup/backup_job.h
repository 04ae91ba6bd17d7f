#pragma once

#include "core/services/backup/backup_counts.h"
#include "core/services/backup/backup_result.h"

#include <QDate>
#include <QString>
#include <QStringList>

class BackupCopier;

struct BackupOutcome {
    BackupResult result;
    // Lines for the log, written by the event-loop thread.
    QStringList infos;
};

// One backup as the worker thread runs it: the copy, its check, its final
// name, and only then the pruning and the copy to the second folder.
struct BackupJob {
    QString source;
    QString directory;
    QString target;
    // The second folder; empty when there is none.
    QString extraDirectory;
    QDate today;

    // Never throws: the outcome says what happened.
    BackupOutcome run(const BackupCopier& copier) const;

private:
    BackupCounts writeCheckedCopy(const BackupCopier& copier, const QString& part) const;
    void copyToExtraDirectory(const BackupCopier& copier, BackupOutcome& outcome) const;
};
