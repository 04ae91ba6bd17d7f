/*
 * Owns one raw sqlite3 handle. open replaces any previous handle, failures become SqliteError
 * texts built from SQLite's message, and run and column execute SQL on it, column through a
 * SqliteStatement.
 */
#include "core/platform/sqlite_connection.h"

#include "core/platform/sqlite_statement.h"

#include <sqlite3.h>

namespace {

constexpr int sqliteBusyTimeoutMs = 5000;

} // namespace

void SqliteConnection::open(const QString& path, int flags, int* code) {
    close();
    // sqlite3_open_v2 usually sets m_db even when it fails, so error() below can read the reason
    // from that handle; close() later releases it.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (code)
        *code = rc;
    if (rc != SQLITE_OK)
        throw SqliteError(error(QStringLiteral("No se pudo abrir ") + path));
    // With extended codes off, errorCode reports primary codes such as SQLITE_BUSY.
    sqlite3_extended_result_codes(m_db, 0);
    // Waits up to 5 seconds for another connection's lock before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, sqliteBusyTimeoutMs);
}

void SqliteConnection::openQueryOnly(const QString& path, int* code) {
    open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, code);
    run("PRAGMA query_only = 1");
}

void SqliteConnection::close() {
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

int SqliteConnection::errorCode() const {
    // With no handle there is no last call, so it reports SQLITE_OK.
    return m_db ? sqlite3_errcode(m_db) : SQLITE_OK;
}

QString SqliteConnection::error(const QString& context) const {
    // A null handle here means no open yet, or an open that could not even allocate its handle.
    const char* text = m_db ? sqlite3_errmsg(m_db) : "sin memoria";
    return context + QStringLiteral(": ") + QString::fromUtf8(text);
}

void SqliteConnection::run(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "error");
        // The message is allocated by SQLite and must be released with sqlite3_free.
        sqlite3_free(message);
        throw SqliteError(QString::fromLatin1(sql) + QStringLiteral(": ") + text);
    }
}

QStringList SqliteConnection::column(const char* sql, int limit) {
    SqliteStatement statement(*this, sql);
    QStringList values;
    // The size check comes first, so no further row is stepped once limit rows are read.
    while (values.size() < limit && statement.step())
        values << statement.text(0);
    return values;
}
