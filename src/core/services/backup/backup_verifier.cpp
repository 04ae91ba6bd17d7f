/*
 * Reads a database file back through a connection of its own. verify opens a copy read-only, runs
 * quick_check, then compares the credit and win counts with those the copy reported, throwing
 * BackupError on any difference. checkLive runs the same check on the live file and turns the
 * result into an IntegrityReport. quickCheckFindings gives both an empty string when SQLite
 * answers with the single row "ok".
 */
#include "core/services/backup/backup_verifier.h"

#include "core/platform/sqlite_connection.h"
#include "core/services/backup/backup_error.h"

#include <QFile>
#include <sqlite3.h>

namespace {

bool failEveryVerification = false;

} // namespace

void BackupVerifier::verify(const QString& path, const BackupCounts& expected) {
    SqliteConnection db;
    db.open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    const QString findings = quickCheckFindings(db);
    if (!findings.isEmpty())
        throw BackupError(QStringLiteral("la copia no pasó la verificación: ") + findings);
    const BackupCounts found = BackupCounts::of(db);
    // With the test flag set, even a copy whose counts match throws, and the message shows the
    // matching figures.
    if (found != expected || failEveryVerification)
        throw BackupError(
            QStringLiteral("la copia tiene %1 créditos y %2 premios; la base tenía %3 y %4")
                .arg(found.credits)
                .arg(found.wins)
                .arg(expected.credits)
                .arg(expected.wins));
}

IntegrityReport BackupVerifier::checkLive(const QString& path) {
    // A missing file is not a damaged one, so it is reported ok with the reason.
    if (!QFile::exists(path))
        return IntegrityReport{true, QStringLiteral("la base de datos no existe")};
    SqliteConnection db;
    int code = SQLITE_OK;
    try {
        db.openQueryOnly(path, &code);
        const QString findings = quickCheckFindings(db);
        return IntegrityReport{findings.isEmpty(), findings};
    } catch (const SqliteError& error) {
        // When opening failed, its own code is used; otherwise the error came from the query and
        // the connection's code is read. Only SQLITE_CORRUPT or SQLITE_NOTADB makes the report not
        // ok, so a busy or locked file gives ok with the message.
        const int rc = code != SQLITE_OK ? code : db.errorCode();
        return IntegrityReport{rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB, error.message()};
    }
}

void BackupVerifier::_failForTests(bool fail) {
    failEveryVerification = fail;
}

QString BackupVerifier::quickCheckFindings(SqliteConnection& db) {
    const QStringList findings = db.column("PRAGMA quick_check", 20);
    // Any answer other than exactly one row reading "ok" counts as findings, joined with "; ".
    if (findings == QStringList{QStringLiteral("ok")})
        return {};
    return findings.join(QStringLiteral("; "));
}
