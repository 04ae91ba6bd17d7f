#pragma once

#include "core/services/backup/backup_file.h"
#include "core/services/backup/backup_result.h"
#include "core/services/backup/backup_retention.h"
#include "core/services/backup/backup_scheduler.h"
#include "core/services/backup/integrity_report.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Online copies of the database into "backups" under the data directory,
// taken by SQLite's backup facility on a worker thread with its own
// connection, so the event loop and the prize commits never wait for it.
// A copy keeps its final name only once it has been read back and checked;
// older copies are pruned only after that.
class BackupService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds firstBackupDelay = BackupScheduler::firstBackupDelay;
    static constexpr std::chrono::hours backupInterval = BackupScheduler::backupInterval;
    static constexpr int keepDays = BackupRetention::keepDays;
    static constexpr int keepNewest = BackupRetention::keepNewest;
    static inline const QString directoryName = QStringLiteral("backups");

    // Signals of the service (the class itself is static).
    static BackupService* instance();

    // First backup after firstBackupDelay, then one every backupInterval.
    // Later calls do nothing.
    static void start();
    static void stop();

    // Backs up now; while one runs, waits for it and returns its outcome.
    // Never fails: the outcome says what happened, and it is logged.
    static QCoro::Task<BackupResult> backupNow();
    static bool isRunning();

    // PRAGMA quick_check of the live database, off the event loop.
    static QCoro::Task<IntegrityReport> checkDatabase();
    // At start: a damaged database is logged as SEVERE; the report is returned
    // so the window can say so.
    static QCoro::Task<IntegrityReport> checkDatabaseAtStart();

    static QString backupsDirectory();
    // Verified backups in a folder, newest first.
    static QList<BackupFile> listBackups(const QString& directory);
    static std::optional<BackupFile> latestBackup();

    static QString _fileNameFor(const QDateTime& time);
    // The paths the retention rule drops: it keeps the newest backup of each
    // of the last keepDays days up to today, and the keepNewest newest.
    static QStringList _selectForPruning(QList<BackupFile> backups, const QDate& today);
    // Test seam: every backup fails its check after the copy.
    static void _failVerificationForTests(bool fail);
    // Test seam: databases larger than this are copied straight to the file
    // (nullopt: the program's own limit).
    static void _setMemoryCopyLimitForTests(std::optional<qint64> bytes);

signals:
    void backupStarted();
    // 0 to 100 while the pages are copied.
    void progressChanged(int percent);
    void backupFinished(const BackupResult& result);

private:
    BackupService() = default;
};
