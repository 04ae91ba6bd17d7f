/*
 * Wraps one sqlite3_backup handle that copies the source connection's main database into the
 * destination's.
 */
#include "core/platform/sqlite_backup.h"

#include "core/platform/sqlite_connection.h"

#include <sqlite3.h>

SqliteBackup::SqliteBackup(SqliteConnection& destination, SqliteConnection& source,
                           const QString& context)
    : m_backup(sqlite3_backup_init(destination.handle(), "main", source.handle(), "main")) {
    // sqlite3_backup_init reports its failure on the destination handle, hence that connection's
    // error text.
    if (!m_backup)
        throw SqliteError(destination.error(context));
}

int SqliteBackup::step(int pages) {
    return sqlite3_backup_step(m_backup, pages);
}

int SqliteBackup::pageCount() const {
    return sqlite3_backup_pagecount(m_backup);
}

int SqliteBackup::remaining() const {
    return sqlite3_backup_remaining(m_backup);
}

void SqliteBackup::finish() {
    if (m_backup)
        sqlite3_backup_finish(m_backup);
    // Clearing the handle makes a second finish do nothing, e.g. the destructor after an explicit
    // call.
    m_backup = nullptr;
}
