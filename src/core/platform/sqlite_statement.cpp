/*
 * Prepares one statement when constructed, steps it and reads text columns; every failure throws
 * SqliteError with the connection's message and the SQL text.
 */
#include "core/platform/sqlite_statement.h"

#include "core/platform/sqlite_connection.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(SqliteConnection& db, const char* sql)
    : m_db(db)
    , m_sql(sql) {
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_statement, nullptr) != SQLITE_OK)
        throw SqliteError(db.error(QString::fromLatin1(sql)));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw SqliteError(m_db.error(QString::fromLatin1(m_sql)));
    return rc == SQLITE_ROW;
}

QString SqliteStatement::text(int column) const {
    // sqlite3_column_text returns null for an SQL NULL, which fromUtf8 turns into an empty string.
    return QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)));
}
