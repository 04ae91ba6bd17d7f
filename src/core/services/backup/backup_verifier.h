#pragma once

#include "core/services/backup/backup_counts.h"
#include "core/services/backup/integrity_report.h"

#include <QString>

class SqliteConnection;

// Reads a database file back: SQLite's quick_check, and for a copy the rows
// it must hold.
class BackupVerifier {
public:
    // Throws BackupError (or SqliteError when the file cannot be read) unless
    // the copy passes the check and holds the expected rows.
    static void verify(const QString& path, const BackupCounts& expected);
    // The live database, which another connection may be writing. Only a file
    // SQLite finds damaged is reported not ok; a locked or unreadable one is
    // a different problem and reported ok, with the reason.
    static IntegrityReport checkLive(const QString& path);

    // Test seam: every copy fails its check.
    static void _failForTests(bool fail);

private:
    // Empty when the check found nothing.
    static QString quickCheckFindings(SqliteConnection& db);
};
