#pragma once

#include <QString>

class SqliteConnection;
struct sqlite3_backup;

// One run of SQLite's online backup of a database's pages into another's.
// It must end (finish(), or its destructor) before either connection closes.
class SqliteBackup {
public:
    // Throws SqliteError "context: the destination's reason".
    SqliteBackup(SqliteConnection& destination, SqliteConnection& source, const QString& context);
    SqliteBackup(const SqliteBackup&) = delete;
    SqliteBackup& operator=(const SqliteBackup&) = delete;
    ~SqliteBackup() { finish(); }

    // Copies up to pages pages (-1: all); SQLite's result code.
    int step(int pages);
    int pageCount() const;
    int remaining() const;
    // Ends the run; a failure is then the destination connection's error.
    void finish();

private:
    sqlite3_backup* m_backup = nullptr;
};
