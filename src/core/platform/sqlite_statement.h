#pragma once

#include <QString>

class SqliteConnection;
struct sqlite3_stmt;

// One prepared statement of a SqliteConnection, finalized when it goes.
class SqliteStatement {
public:
    // Throws SqliteError naming the statement.
    SqliteStatement(SqliteConnection& db, const char* sql);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // True while a row is ready, false once the statement is done; throws
    // SqliteError naming the statement.
    bool step();
    QString text(int column) const;

private:
    SqliteConnection& m_db;
    const char* m_sql;
    sqlite3_stmt* m_statement = nullptr;
};
