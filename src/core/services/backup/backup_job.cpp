/*
 * Runs one backup from start to finish on the worker thread. The copier writes the database to
 * target plus partSuffix, and the verifier reads that part back against the row counts the copy
 * reported. Only a checked part is renamed to target, after which the directory is flushed. Only
 * then does retention prune the folder and, when a second folder is set, the file is copied there
 * and that folder pruned too. A failure of the main copy ends as text in the outcome; a failure at
 * the second folder ends as a warning while ok stays true.
 */
#include "core/services/backup/backup_job.h"

#include "core/platform/file_sync.h"
#include "core/platform/log_record.h"
#include "core/services/backup/backup_copier.h"
#include "core/services/backup/backup_error.h"
#include "core/services/backup/backup_folder.h"
#include "core/services/backup/backup_retention.h"
#include "core/services/backup/backup_verifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

BackupOutcome BackupJob::run(const BackupCopier& copier) const {
    BackupOutcome outcome;
    BackupResult& result = outcome.result;
    const QString part = target + BackupFolder::partSuffix;
    try {
        const BackupCounts counts = writeCheckedCopy(copier, part);
        result.ok = true;
        result.credits = counts.credits;
        result.wins = counts.wins;
        // The time is left empty here; backupNow fills it in from the name it chose.
        result.file = {target, QDateTime(), QFileInfo(target).size()};
    } catch (...) {
        // On any failure the part and its journal are removed, so the folder keeps only checked
        // copies.
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        result.error = ErrorInfo::textOf(std::current_exception());
        return outcome;
    }
    // Only now, with a checked copy in place, may older ones go.
    result.pruned = BackupRetention::prune(directory, today, target);
    if (!extraDirectory.isEmpty())
        copyToExtraDirectory(copier, outcome);
    return outcome;
}

// A copy keeps the target's name only once it has been read back and checked.
BackupCounts BackupJob::writeCheckedCopy(const BackupCopier& copier, const QString& part) const {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(directory))
        throw BackupError(QStringLiteral("No se pudo crear el directorio ") + directory);
    // Runs before the copy so leftovers of an earlier run that closed mid-copy go first.
    BackupFolder::removeUnfinished(directory);
    const BackupCounts counts = copier.copyDatabase(source, part);
    BackupVerifier::verify(part, counts);
    // QFile::rename does not replace an existing file, so any file at target is removed first or
    // the rename would fail.
    QFile::remove(target);
    if (!QFile::rename(part, target))
        throw BackupError(QStringLiteral("No se pudo renombrar ") + part);
    FileSync::flushDirectory(directory);
    return counts;
}

// A second folder out of reach costs the backup nothing but a warning.
void BackupJob::copyToExtraDirectory(const BackupCopier& copier, BackupOutcome& outcome) const {
    try {
        copier.copyFileInto(target, extraDirectory);
        BackupRetention::prune(extraDirectory, today, target);
        outcome.infos << QStringLiteral("Respaldo copiado a ") + extraDirectory;
    } catch (const BackupError& error) {
        outcome.result.warnings << QStringLiteral("No se pudo copiar el respaldo a %1: %2")
                                       .arg(extraDirectory, error.message());
    }
}
