#pragma once

#include "core/platform/app_error.h"

#include <QString>
#include <QStringList>

struct sqlite3;

// A call into SQLite that failed; the text names the call and SQLite's reason.
class SqliteError : public AppError {
public:
    using AppError::AppError;
};

// A connection through SQLite's own C interface, outside Qt's driver: for what
// the driver cannot do (the online backup) and for threads that must not share
// the program's connection.
class SqliteConnection {
public:
    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection() { close(); }

    // Throws SqliteError; *code gets SQLite's result code of the open.
    void open(const QString& path, int flags, int* code = nullptr);
    // A database another connection writes: opened read-write, so that it takes
    // part in the WAL protocol like any other connection, but it never writes.
    void openQueryOnly(const QString& path, int* code = nullptr);
    void close();
    sqlite3* handle() const { return m_db; }

    // The result code of the last call on it.
    int errorCode() const;
    // "context: SQLite's message of the last call".
    QString error(const QString& context) const;

    void run(const char* sql);
    // Every row's first column as text, at most limit rows.
    QStringList column(const char* sql, int limit = 100);

private:
    sqlite3* m_db = nullptr;
};
