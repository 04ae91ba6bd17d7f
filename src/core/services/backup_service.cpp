/*
 * Runs backups and integrity checks off the event loop. backupNow builds a BackupJob, runs it on a
 * low-priority worker thread with a copier of its own, awaits the thread's end, then logs the
 * outcome and emits backupFinished. A call made while a backup runs waits for that signal instead
 * of starting another. The running flag, the cancel flag shared with the copier, and the pointer
 * to the active worker tie backupNow to stop, which sets cancel, stops the timers and waits
 * briefly for the worker. Progress crosses from the worker to the progressChanged signal through
 * queued calls.
 */
#include "core/services/backup_service.h"

#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/logger.h"
#include "core/services/backup/backup_copier.h"
#include "core/services/backup/backup_folder.h"
#include "core/services/backup/backup_job.h"
#include "core/services/backup/backup_verifier.h"
#include "core/services/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroThread>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// Touched only by backupNow and isRunning; it is what makes concurrent calls wait.
bool running = false;
// Atomic because the worker's copier reads it while stop writes it from another thread.
std::atomic<bool> cancelRequested{false};
// The worker of the backup under way, if any.
QPointer<QThread> activeWorker;

Logger& backupLogger() {
    return Logger::get(QStringLiteral("BackupService"));
}

// Called on the worker thread; the queued call makes the emit run on the instance's thread.
void reportProgress(int percent) {
    QMetaObject::invokeMethod(
        BackupService::instance(),
        [percent] { emit BackupService::instance()->progressChanged(percent); },
        Qt::QueuedConnection);
}

// The work runs on a thread of its own; the caller awaits finished() on it.
std::unique_ptr<QThread> startWorker(std::function<void()> work) {
    // The worker's lifetime is this unique_ptr; finished must have returned before the pointer is
    // dropped.
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->start(QThread::LowPriority);
    return thread;
}

QCoro::Task<void> finished(QThread* thread) {
    // Destroying a QThread that is still running aborts the process, hence the wait after the
    // signal.
    co_await qCoro(thread).waitForFinished();
    // finished() is emitted from the thread before it has quite ended.
    thread->wait();
}

// Throws when the database cannot be opened.
BackupJob nextJob(QDateTime* time) {
    // Opens the database when nobody has yet, so the file exists and is
    // in WAL mode before another connection reads it.
    DatabaseService::database();
    BackupJob job;
    job.source = DatabaseService::_getDatabasePath();
    job.directory = BackupService::backupsDirectory();
    // uniqueTarget may move the time on and writes the chosen time to *time, so today is the day
    // the new file's name shows, which is the day pruning counts it under.
    job.target = BackupFolder::uniqueTarget(job.directory, Clock::now(), time);
    // Empty when no second folder is set, which run takes as none.
    job.extraDirectory = Deployment::value(Deployment::backupDir).value_or(QString());
    job.today = time->date();
    return job;
}

void logOutcome(const BackupOutcome& outcome) {
    const BackupResult& result = outcome.result;
    if (!result.ok) {
        backupLogger().severe(QStringLiteral("Error al respaldar la base de datos: ") +
                              result.error);
        return;
    }
    backupLogger().info(QStringLiteral("Respaldo de la base de datos verificado: %1 (%2 créditos, "
                                       "%3 premios, %4 bytes)")
                            .arg(result.file.path)
                            .arg(result.credits)
                            .arg(result.wins)
                            .arg(result.file.size));
    // A backup that pruned nothing adds no line.
    if (result.pruned > 0)
        backupLogger().info(QStringLiteral("Respaldos antiguos eliminados: %1").arg(result.pruned));
    for (const QString& line : outcome.infos)
        backupLogger().info(line);
    for (const QString& warning : result.warnings)
        backupLogger().warning(warning);
}

} // namespace

BackupService* BackupService::instance() {
    // Made on first use and kept for the life of the process.
    static BackupService* service = new BackupService();
    return service;
}

void BackupService::start() {
    // The timer drops the task; the outcome is logged inside backupNow. When the scheduler was
    // already started this returns early, so aboutToQuit is connected once.
    if (!BackupScheduler::start(instance(), [] { Async::fireAndForget(backupNow()); }))
        return;
    // Cleared only once scheduling starts, so a start after stop lets backups run again.
    cancelRequested = false;
    // The process must not end under a worker that is still writing.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, instance(), &BackupService::stop);
}

void BackupService::stop() {
    // Set first so that the copier of a backup under way can see it while stop waits below;
    // running is cleared by backupNow, not here.
    cancelRequested = true;
    BackupScheduler::stop(instance());
    // A backup under way stops at its next step; its half copy is removed
    // then, or by the next backup if the wait runs out.
    if (activeWorker)
        activeWorker->wait(QDeadlineTimer(3000));
}

bool BackupService::isRunning() {
    return running;
}

QString BackupService::backupsDirectory() {
    return AppPaths::join(AppPaths::dataDir(), directoryName);
}

QString BackupService::_fileNameFor(const QDateTime& time) {
    return BackupFolder::fileNameFor(time);
}

QList<BackupFile> BackupService::listBackups(const QString& directory) {
    return BackupFolder::list(directory);
}

std::optional<BackupFile> BackupService::latestBackup() {
    const QList<BackupFile> backups = listBackups(backupsDirectory());
    if (backups.isEmpty())
        return std::nullopt;
    // Front is the newest because list sorts newest first.
    return backups.front();
}

QStringList BackupService::_selectForPruning(QList<BackupFile> backups, const QDate& today) {
    return BackupRetention::selectForPruning(std::move(backups), today);
}

void BackupService::_setMemoryCopyLimitForTests(std::optional<qint64> bytes) {
    BackupCopier::_setMemoryCopyLimitForTests(bytes);
}

void BackupService::_failVerificationForTests(bool fail) {
    BackupVerifier::_failForTests(fail);
}

QCoro::Task<BackupResult> BackupService::backupNow() {
    // running is set before the first suspension, so two calls in the same turn of the event loop
    // cannot both start a job.
    if (running) {
        const BackupResult result = co_await qCoro(instance(), &BackupService::backupFinished);
        co_return result;
    }
    running = true;
    emit instance()->backupStarted();
    BackupOutcome outcome;
    try {
        QDateTime time;
        // Throws when the database cannot be opened; the catch below turns that into the result's
        // error with ok false.
        const BackupJob job = nextJob(&time);
        // Shared between worker and coroutine, and job is captured by value, so the worker never
        // reads the coroutine's frame.
        auto done = std::make_shared<BackupOutcome>();
        const auto thread = startWorker([done, job] {
            const BackupCopier copier(cancelRequested, reportProgress);
            *done = job.run(copier);
        });
        // A QPointer, so it turns null once the thread object is destroyed at the end of this
        // block.
        activeWorker = thread.get();
        co_await finished(thread.get());
        outcome = *done;
        // run left the time empty; it is the one carried in the file name.
        outcome.result.file.time = time;
    } catch (const std::exception& error) {
        outcome.result.error = QString::fromUtf8(error.what());
    }
    logOutcome(outcome);
    // Cleared before the signal, so a slot on backupFinished that calls backupNow starts a new
    // backup instead of waiting on itself.
    running = false;
    emit instance()->backupFinished(outcome.result);
    co_return outcome.result;
}

QCoro::Task<IntegrityReport> BackupService::checkDatabase() {
    QString path;
    try {
        // A path that cannot be had is reported like an unreadable file: ok, with the reason.
        path = DatabaseService::_getDatabasePath();
    } catch (const std::exception& error) {
        co_return IntegrityReport{true, QString::fromUtf8(error.what())};
    }
    auto report = std::make_shared<IntegrityReport>();
    const auto thread = startWorker([report, path] { *report = BackupVerifier::checkLive(path); });
    co_await finished(thread.get());
    co_return *report;
}

QCoro::Task<IntegrityReport> BackupService::checkDatabaseAtStart() {
    const IntegrityReport report = co_await checkDatabase();
    // Not ok means damage (severe); ok with detail means the check could not run (warning); ok
    // with no detail is a clean check.
    if (!report.ok)
        backupLogger().severe(QStringLiteral("La base de datos está dañada: ") + report.detail);
    else if (!report.detail.isEmpty())
        backupLogger().warning(QStringLiteral("No se pudo verificar la base de datos: ") +
                               report.detail);
    else
        backupLogger().info(QStringLiteral("Verificación de la base de datos: ok"));
    co_return report;
}
