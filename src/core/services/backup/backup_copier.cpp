#include "core/services/backup/backup_copier.h"

#include "core/platform/app_paths.h"
#include "core/platform/file_sync.h"
#include "core/platform/sqlite_backup.h"
#include "core/platform/sqlite_connection.h"
#include "core/services/backup/backup_error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>

namespace {

// The copy goes in small steps, rests between them, and pushes each step's
// pages to disk (half a megabyte) before the next: the prize commits share that disk, and
// every one of their flushes waits for whatever the copy has in flight. Rests
// of forty times the step keep them within a tenth of their usual rate; a
// 40 MB copy takes about five seconds, once every six hours.
constexpr int pagesPerStep = 128;
constexpr qint64 restFactor = 40;
constexpr qint64 minRestMs = 2;
// Databases up to this size are copied through memory (see copyDatabase).
constexpr qint64 defaultMaxSnapshotBytes = 256LL * 1024 * 1024;
qint64 maxSnapshotBytes = defaultMaxSnapshotBytes;

} // namespace

BackupCopier::BackupCopier(const std::atomic<bool>& cancel, std::function<void(int)> progress)
    : m_cancel(cancel)
    , m_progress(std::move(progress)) {}

// Copies the live database inside one read transaction, so the copy and the
// row counts are of the same moment while writers go on. While that
// transaction is open the live WAL cannot start over and grows with every
// prize, so a database that fits is first taken into memory in one go and the
// transaction ends before the paced write to disk.
BackupCounts BackupCopier::copyDatabase(const QString& source, const QString& target) const {
    SqliteConnection src;
    src.openQueryOnly(source);
    // A reader outside WAL would hold off every commit until it ends.
    if (src.column("PRAGMA journal_mode") != QStringList{QStringLiteral("wal")})
        throw BackupError(QStringLiteral("la base de datos no está en modo WAL"));
    src.run("BEGIN");
    const BackupCounts counts = BackupCounts::of(src);

    SqliteConnection dst;
    dst.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    // Pages go to the file as they are copied and are flushed by us below,
    // in pieces; the copy is checked before it counts, so no journal is kept.
    dst.run("PRAGMA synchronous = OFF");
    dst.run("PRAGMA cache_size = 64");
    if (QFileInfo(source).size() <= maxSnapshotBytes) {
        SqliteConnection snapshot;
        snapshotInto(snapshot, src);
        src.run("COMMIT");
        src.close();
        copyPages(snapshot, dst, target);
        snapshot.close();
    } else {
        copyPages(src, dst, target);
        src.run("COMMIT");
        src.close();
    }
    // The pages carry the live file's WAL flag; a standalone copy is better
    // off in rollback mode, which this also commits to disk.
    if (dst.column("PRAGMA journal_mode = DELETE") != QStringList{QStringLiteral("delete")})
        throw BackupError(dst.error(QStringLiteral("No se pudo cerrar la copia")));
    dst.close();
    FileSync::flushFile(target);
    return counts;
}

// Written beside the target under a temporary name and renamed into place,
// so the folder never holds half a backup under a backup's name.
void BackupCopier::copyFileInto(const QString& file, const QString& directory) const {
    if (!QFileInfo(directory).isDir())
        throw BackupError(QStringLiteral("la carpeta no existe o no está disponible"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw BackupError(in.errorString());
    QSaveFile out(AppPaths::join(directory, QFileInfo(file).fileName()));
    if (!out.open(QIODevice::WriteOnly))
        throw BackupError(out.errorString());
    while (!in.atEnd()) {
        throwIfCancelled();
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

void BackupCopier::_setMemoryCopyLimitForTests(std::optional<qint64> bytes) {
    maxSnapshotBytes = bytes.value_or(defaultMaxSnapshotBytes);
}

// Copies every page of one open database into the target file in paced
// steps, each flushed before the rest that follows it.
void BackupCopier::copyPages(SqliteConnection& from, SqliteConnection& to,
                             const QString& target) const {
    SqliteBackup backup(to, from, QStringLiteral("No se pudo iniciar la copia"));
    int rc = SQLITE_OK;
    int lastPercent = -1;
    QElapsedTimer busy;
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        throwIfCancelled();
        busy.start();
        rc = backup.step(pagesPerStep);
        FileSync::flushFile(target);
        const int total = backup.pageCount();
        const int percent = total > 0 ? int(qint64(total - backup.remaining()) * 100 / total) : 100;
        if (percent != lastPercent)
            m_progress(lastPercent = percent);
        if (rc != SQLITE_DONE)
            QThread::msleep(std::max(minRestMs, busy.elapsed() * restFactor));
    }
    backup.finish();
    if (rc != SQLITE_DONE)
        throw BackupError(to.error(QStringLiteral("Error al copiar las páginas")));
}

// The whole database into memory in one step, inside the source's read
// transaction.
void BackupCopier::snapshotInto(SqliteConnection& snapshot, SqliteConnection& source) {
    snapshot.open(QStringLiteral(":memory:"),
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    // An in-memory copy must have the page size of what it copies.
    const QByteArray pageSize = source.column("PRAGMA page_size").value(0).toLatin1();
    snapshot.run(("PRAGMA page_size = " + pageSize).constData());
    SqliteBackup backup(snapshot, source, QStringLiteral("No se pudo iniciar la copia en memoria"));
    const int rc = backup.step(-1);
    backup.finish();
    if (rc != SQLITE_DONE)
        throw BackupError(snapshot.error(QStringLiteral("Error al copiar las páginas a memoria")));
}

void BackupCopier::throwIfCancelled() const {
    if (m_cancel)
        throw BackupError(QStringLiteral("respaldo cancelado"));
}
