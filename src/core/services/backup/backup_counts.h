#pragma once

#include <QtGlobal>

class SqliteConnection;

// The rows a backup must hold as many of as the database had when it was taken.
struct BackupCounts {
    qint64 credits = 0;
    qint64 wins = 0;

    // Throws SqliteError.
    static BackupCounts of(SqliteConnection& db);
    bool operator==(const BackupCounts&) const = default;

private:
    static qint64 number(SqliteConnection& db, const char* sql);
};
