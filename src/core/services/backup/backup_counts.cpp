/*
 * Counts the rows in the credits and wins tables through the given connection.
 */
#include "core/services/backup/backup_counts.h"

#include "core/platform/sqlite_connection.h"

BackupCounts BackupCounts::of(SqliteConnection& db) {
    return {number(db, "SELECT count(*) FROM credits"), number(db, "SELECT count(*) FROM wins")};
}

qint64 BackupCounts::number(SqliteConnection& db, const char* sql) {
    const QStringList values = db.column(sql);
    // An empty result counts as 0.
    return values.isEmpty() ? 0 : values.front().toLongLong();
}
