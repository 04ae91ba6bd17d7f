#include "core/services/backup_service.h"

#include "core/platform/app_error.h"
#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/logger.h"
#include "core/services/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroThread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <sqlite3.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A step of a backup or a check that failed; its text is what the result shows.
class BackupError : public AppError {
public:
    using AppError::AppError;
};

// The copy goes in small steps, rests between them, and pushes each step's
// pages to disk (half a megabyte) before the next: the prize commits share that disk, and
// every one of their flushes waits for whatever the copy has in flight. Rests
// of forty times the step keep them within a tenth of their usual rate; a
// 40 MB copy takes about five seconds, once every six hours.
constexpr int pagesPerStep = 128;
constexpr qint64 restFactor = 40;
constexpr qint64 minRestMs = 2;
constexpr int busyTimeoutMs = 5000;
// Databases up to this size are copied through memory (see copyPages).
constexpr qint64 defaultMaxSnapshotBytes = 256LL * 1024 * 1024;
qint64 maxSnapshotBytes = defaultMaxSnapshotBytes;
const QString partSuffix = QStringLiteral(".part");

bool running = false;
bool started = false;
bool failVerification = false;
std::atomic<bool> cancelRequested{false};
// The worker of the backup under way, if any.
QPointer<QThread> activeWorker;

Logger& backupLogger() {
    return Logger::get(QStringLiteral("BackupService"));
}

const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(QStringLiteral("^veltranapos-(\\d{8}-\\d{6})\\.db$"));
    return pattern;
}

// A connection of our own, outside Qt's driver: the worker thread must not
// share the program's connection.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Throws the reason as text; *code gets SQLite's result code.
    void open(const QString& path, int flags, int* code = nullptr) {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (code)
            *code = rc;
        if (rc != SQLITE_OK)
            throw BackupError(error(QStringLiteral("No se pudo abrir ") + path));
        sqlite3_extended_result_codes(m_db, 0);
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
    }
    void close() {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3* handle() const { return m_db; }

    QString error(const QString& context) const {
        const char* text = m_db ? sqlite3_errmsg(m_db) : "sin memoria";
        return context + QStringLiteral(": ") + QString::fromUtf8(text);
    }

    void run(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : "error");
            sqlite3_free(message);
            throw BackupError(QString::fromLatin1(sql) + QStringLiteral(": ") + text);
        }
    }

    // Every row's first column as text.
    QStringList column(const char* sql, int limit = 100) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw BackupError(error(QString::fromLatin1(sql)));
        QStringList values;
        int rc = SQLITE_ROW;
        while (values.size() < limit && (rc = sqlite3_step(statement)) == SQLITE_ROW)
            values << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw BackupError(error(QString::fromLatin1(sql)));
        return values;
    }

    qint64 count(const char* table) {
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        const QStringList values = column(sql.constData());
        return values.isEmpty() ? 0 : values.front().toLongLong();
    }

private:
    sqlite3* m_db = nullptr;
};

struct Counts {
    qint64 credits = 0;
    qint64 wins = 0;
};

Counts countRows(Connection& db) {
    return {db.count("credits"), db.count("wins")};
}

// The source is opened read-write so that it can take part in the WAL
// protocol like any other connection, but it never writes.
void openSource(Connection& db, const QString& path, int* code = nullptr) {
    db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, code);
    db.run("PRAGMA query_only = 1");
}

QString quickCheckFindings(Connection& db) {
    const QStringList findings = db.column("PRAGMA quick_check", 20);
    if (findings == QStringList{QStringLiteral("ok")})
        return {};
    return findings.join(QStringLiteral("; "));
}

void syncFile(const QString& path) {
#ifdef Q_OS_WIN
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        _commit(file.handle());
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void syncDirectory([[maybe_unused]] const QString& directory) {
#ifndef Q_OS_WIN
    // The rename itself must survive a power cut, not only the file's bytes.
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void reportProgress(int percent) {
    QMetaObject::invokeMethod(
        BackupService::instance(),
        [percent] { emit BackupService::instance()->progressChanged(percent); },
        Qt::QueuedConnection);
}

// Copies every page of one open database into the target file in paced
// steps, each flushed before the rest that follows it.
void pacedCopy(sqlite3* from, Connection& dst, const QString& target) {
    sqlite3_backup* backup = sqlite3_backup_init(dst.handle(), "main", from, "main");
    if (!backup)
        throw BackupError(dst.error(QStringLiteral("No se pudo iniciar la copia")));
    int rc = SQLITE_OK;
    int lastPercent = -1;
    QElapsedTimer busy;
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (cancelRequested) {
            sqlite3_backup_finish(backup);
            throw BackupError(QStringLiteral("respaldo cancelado"));
        }
        busy.start();
        rc = sqlite3_backup_step(backup, pagesPerStep);
        syncFile(target);
        const int total = sqlite3_backup_pagecount(backup);
        const int percent =
            total > 0 ? int(qint64(total - sqlite3_backup_remaining(backup)) * 100 / total) : 100;
        if (percent != lastPercent)
            reportProgress(lastPercent = percent);
        if (rc != SQLITE_DONE)
            QThread::msleep(std::max(minRestMs, busy.elapsed() * restFactor));
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw BackupError(dst.error(QStringLiteral("Error al copiar las páginas")));
}

// The whole database into memory in one step, inside the source's read
// transaction.
void snapshotInto(Connection& snapshot, Connection& src) {
    snapshot.open(QStringLiteral(":memory:"),
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    // An in-memory copy must have the page size of what it copies.
    const QByteArray pageSize = src.column("PRAGMA page_size").value(0).toLatin1();
    snapshot.run(("PRAGMA page_size = " + pageSize).constData());
    sqlite3_backup* backup = sqlite3_backup_init(snapshot.handle(), "main", src.handle(), "main");
    if (!backup)
        throw BackupError(snapshot.error(QStringLiteral("No se pudo iniciar la copia en memoria")));
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw BackupError(snapshot.error(QStringLiteral("Error al copiar las páginas a memoria")));
}

// Copies the live database inside one read transaction, so the copy and the
// row counts are of the same moment while writers go on. While that
// transaction is open the live WAL cannot start over and grows with every
// prize, so a database that fits is first taken into memory in one go and the
// transaction ends before the paced write to disk.
Counts copyPages(const QString& source, const QString& target) {
    Connection src;
    openSource(src, source);
    // A reader outside WAL would hold off every commit until it ends.
    if (src.column("PRAGMA journal_mode") != QStringList{QStringLiteral("wal")})
        throw BackupError(QStringLiteral("la base de datos no está en modo WAL"));
    src.run("BEGIN");
    const Counts counts = countRows(src);

    Connection dst;
    dst.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    // Pages go to the file as they are copied and are flushed by us below,
    // in pieces; the copy is checked before it counts, so no journal is kept.
    dst.run("PRAGMA synchronous = OFF");
    dst.run("PRAGMA cache_size = 64");
    if (QFileInfo(source).size() <= maxSnapshotBytes) {
        Connection snapshot;
        snapshotInto(snapshot, src);
        src.run("COMMIT");
        src.close();
        pacedCopy(snapshot.handle(), dst, target);
        snapshot.close();
    } else {
        pacedCopy(src.handle(), dst, target);
        src.run("COMMIT");
        src.close();
    }
    // The pages carry the live file's WAL flag; a standalone copy is better
    // off in rollback mode, which this also commits to disk.
    if (dst.column("PRAGMA journal_mode = DELETE") != QStringList{QStringLiteral("delete")})
        throw BackupError(dst.error(QStringLiteral("No se pudo cerrar la copia")));
    dst.close();
    syncFile(target);
    return counts;
}

void verify(const QString& path, const Counts& expected) {
    Connection db;
    db.open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    const QString findings = quickCheckFindings(db);
    if (!findings.isEmpty())
        throw BackupError(QStringLiteral("la copia no pasó la verificación: ") + findings);
    const Counts found = countRows(db);
    if (found.credits != expected.credits || found.wins != expected.wins || failVerification)
        throw BackupError(
            QStringLiteral("la copia tiene %1 créditos y %2 premios; la base tenía %3 y %4")
                .arg(found.credits)
                .arg(found.wins)
                .arg(expected.credits)
                .arg(expected.wins));
}

// Written beside the target under a temporary name and renamed into place,
// so the folder never holds half a backup under a backup's name.
void copyInto(const QString& file, const QString& directory) {
    if (!QFileInfo(directory).isDir())
        throw BackupError(QStringLiteral("la carpeta no existe o no está disponible"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw BackupError(in.errorString());
    QSaveFile out(AppPaths::join(directory, QFileInfo(file).fileName()));
    if (!out.open(QIODevice::WriteOnly))
        throw BackupError(out.errorString());
    while (!in.atEnd()) {
        if (cancelRequested)
            throw BackupError(QStringLiteral("respaldo cancelado"));
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw BackupError(in.errorString());
        if (out.write(chunk) != chunk.size())
            throw BackupError(out.errorString());
    }
    if (!out.commit())
        throw BackupError(out.errorString());
    if (QFileInfo(out.fileName()).size() != in.size())
        throw BackupError(QStringLiteral("la copia quedó incompleta"));
}

// The backup just made always stays, even when the clock went back and older
// files carry later names.
int prune(const QString& directory, const QDate& today, const QString& keep) {
    int removed = 0;
    const QString kept = QFileInfo(keep).fileName();
    for (const QString& path :
         BackupService::_selectForPruning(BackupService::listBackups(directory), today)) {
        if (QFileInfo(path).fileName() != kept)
            removed += QFile::remove(path) ? 1 : 0;
    }
    return removed;
}

// Leftovers of a copy that never finished (the program closed meanwhile).
void removeUnfinished(const QString& directory) {
    const QDir dir(directory);
    for (const QString& name :
         dir.entryList({QStringLiteral("veltranapos-*.db.part*")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

struct Job {
    QString source;
    QString directory;
    QString target;
    QString extraDirectory;
    QDate today;
};

struct Outcome {
    BackupResult result;
    // Lines for the log, written by the event-loop thread.
    QStringList infos;
};

Outcome runJob(const Job& job) {
    Outcome outcome;
    BackupResult& result = outcome.result;
    const QString part = job.target + partSuffix;
    try {
        if (!QDir().mkpath(job.directory))
            throw BackupError(QStringLiteral("No se pudo crear el directorio ") + job.directory);
        removeUnfinished(job.directory);
        const Counts counts = copyPages(job.source, part);
        verify(part, counts);
        QFile::remove(job.target);
        if (!QFile::rename(part, job.target))
            throw BackupError(QStringLiteral("No se pudo renombrar ") + part);
        syncDirectory(job.directory);
        result.ok = true;
        result.credits = counts.credits;
        result.wins = counts.wins;
        result.file = {job.target, QDateTime(), QFileInfo(job.target).size()};
    } catch (...) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        try {
            throw;
        } catch (const BackupError& error) {
            result.error = error.message();
        } catch (const std::exception& error) {
            result.error = QString::fromUtf8(error.what());
        } catch (...) {
            result.error = QStringLiteral("error desconocido");
        }
        return outcome;
    }
    // Only now, with a checked copy in place, may older ones go.
    result.pruned = prune(job.directory, job.today, job.target);
    if (!job.extraDirectory.isEmpty()) {
        try {
            copyInto(job.target, job.extraDirectory);
            prune(job.extraDirectory, job.today, job.target);
            outcome.infos << QStringLiteral("Respaldo copiado a ") + job.extraDirectory;
        } catch (const BackupError& error) {
            result.warnings << QStringLiteral("No se pudo copiar el respaldo a %1: %2")
                                   .arg(job.extraDirectory, error.message());
        }
    }
    return outcome;
}

// The work runs on a thread of its own; the caller awaits finished() on it.
// (Not one coroutine taking the work as a value: g++ 12 destroys such an
// argument twice when it is a temporary inside a co_await.)
std::unique_ptr<QThread> startWorker(std::function<void()> work) {
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->start(QThread::LowPriority);
    return thread;
}

QCoro::Task<void> finished(QThread* thread) {
    co_await qCoro(thread).waitForFinished();
    // finished() is emitted from the thread before it has quite ended.
    thread->wait();
}

IntegrityReport quickCheck(const QString& path) {
    if (!QFile::exists(path))
        return IntegrityReport{true, QStringLiteral("la base de datos no existe")};
    Connection db;
    int code = SQLITE_OK;
    try {
        openSource(db, path, &code);
        const QString findings = quickCheckFindings(db);
        return IntegrityReport{findings.isEmpty(), findings};
    } catch (const BackupError& error) {
        const int rc =
            code != SQLITE_OK ? code : (db.handle() ? sqlite3_errcode(db.handle()) : code);
        // Only a file SQLite finds damaged counts as damaged; a locked or
        // unreadable one is a different problem.
        return IntegrityReport{rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB, error.message()};
    }
}

QString uniqueTarget(const QString& directory, QDateTime time, QDateTime* chosen) {
    // Two backups in the same second keep both; the later moves a second on.
    QString path;
    while (QFile::exists(path = AppPaths::join(directory, BackupService::_fileNameFor(time))))
        time = time.addSecs(1);
    *chosen = time;
    return path;
}

} // namespace

BackupService* BackupService::instance() {
    static BackupService* service = new BackupService();
    return service;
}

void BackupService::start() {
    if (started)
        return;
    started = true;
    cancelRequested = false;
    auto* first = new QTimer(instance());
    first->setObjectName(QStringLiteral("BackupService.firstTimer"));
    first->setSingleShot(true);
    first->setInterval(Async::scaled(firstBackupDelay));
    connect(first, &QTimer::timeout, instance(), [] { Async::fireAndForget(backupNow()); });
    auto* periodic = new QTimer(instance());
    periodic->setObjectName(QStringLiteral("BackupService.periodicTimer"));
    periodic->setInterval(Async::scaled(backupInterval));
    connect(periodic, &QTimer::timeout, instance(), [] { Async::fireAndForget(backupNow()); });
    first->start();
    periodic->start();
    // The process must not end under a worker that is still writing.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, instance(), &BackupService::stop);
}

void BackupService::stop() {
    cancelRequested = true;
    for (QTimer* timer : instance()->findChildren<QTimer*>())
        timer->deleteLater();
    started = false;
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
    return QStringLiteral("veltranapos-") + time.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".db");
}

QList<BackupFile> BackupService::listBackups(const QString& directory) {
    QList<BackupFile> backups;
    const QDir dir(directory);
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("veltranapos-*.db")}, QDir::Files)) {
        const auto match = namePattern().match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QDateTime time =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        if (time.isValid())
            backups.append({info.absoluteFilePath(), time, info.size()});
    }
    std::sort(backups.begin(), backups.end(),
              [](const BackupFile& a, const BackupFile& b) { return a.time > b.time; });
    return backups;
}

std::optional<BackupFile> BackupService::latestBackup() {
    const QList<BackupFile> backups = listBackups(backupsDirectory());
    if (backups.isEmpty())
        return std::nullopt;
    return backups.front();
}

QStringList BackupService::_selectForPruning(QList<BackupFile> backups, const QDate& today) {
    std::sort(backups.begin(), backups.end(),
              [](const BackupFile& a, const BackupFile& b) { return a.time > b.time; });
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

void BackupService::_setMemoryCopyLimitForTests(std::optional<qint64> bytes) {
    maxSnapshotBytes = bytes.value_or(defaultMaxSnapshotBytes);
}

void BackupService::_failVerificationForTests(bool fail) {
    failVerification = fail;
}

QCoro::Task<BackupResult> BackupService::backupNow() {
    if (running) {
        const BackupResult result = co_await qCoro(instance(), &BackupService::backupFinished);
        co_return result;
    }
    running = true;
    emit instance()->backupStarted();
    BackupResult result;
    Outcome outcome;
    try {
        // Opens the database when nobody has yet, so the file exists and is
        // in WAL mode before another connection reads it.
        DatabaseService::database();
        QDateTime time;
        Job job;
        job.source = DatabaseService::_getDatabasePath();
        job.directory = backupsDirectory();
        job.target = uniqueTarget(job.directory, Clock::now(), &time);
        job.extraDirectory = Deployment::value(Deployment::backupDir).value_or(QString());
        job.today = time.date();
        auto done = std::make_shared<Outcome>();
        const auto thread = startWorker([done, job] { *done = runJob(job); });
        activeWorker = thread.get();
        co_await finished(thread.get());
        outcome = *done;
        outcome.result.file.time = time;
    } catch (const std::exception& error) {
        outcome.result.error = QString::fromUtf8(error.what());
    }
    result = outcome.result;
    if (result.ok) {
        backupLogger().info(
            QStringLiteral("Respaldo de la base de datos verificado: %1 (%2 créditos, "
                           "%3 premios, %4 bytes)")
                .arg(result.file.path)
                .arg(result.credits)
                .arg(result.wins)
                .arg(result.file.size));
        if (result.pruned > 0)
            backupLogger().info(
                QStringLiteral("Respaldos antiguos eliminados: %1").arg(result.pruned));
        for (const QString& line : outcome.infos)
            backupLogger().info(line);
        for (const QString& warning : result.warnings)
            backupLogger().warning(warning);
    } else {
        backupLogger().severe(QStringLiteral("Error al respaldar la base de datos: ") +
                              result.error);
    }
    running = false;
    emit instance()->backupFinished(result);
    co_return result;
}

QCoro::Task<IntegrityReport> BackupService::checkDatabase() {
    QString path;
    try {
        path = DatabaseService::_getDatabasePath();
    } catch (const std::exception& error) {
        co_return IntegrityReport{true, QString::fromUtf8(error.what())};
    }
    auto report = std::make_shared<IntegrityReport>();
    const auto thread = startWorker([report, path] { *report = quickCheck(path); });
    co_await finished(thread.get());
    co_return *report;
}

QCoro::Task<IntegrityReport> BackupService::checkDatabaseAtStart() {
    const IntegrityReport report = co_await checkDatabase();
    if (!report.ok)
        backupLogger().severe(QStringLiteral("La base de datos está dañada: ") + report.detail);
    else if (!report.detail.isEmpty())
        backupLogger().warning(QStringLiteral("No se pudo verificar la base de datos: ") +
                               report.detail);
    else
        backupLogger().info(QStringLiteral("Verificación de la base de datos: ok"));
    co_return report;
}
