#pragma once

#include "core/services/backup/backup_counts.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <optional>

class SqliteConnection;

// The copies a backup makes, on the worker thread: the live database into a
// standalone file through SQLite's online backup (never a plain file copy, as
// writers go on meanwhile), and a finished backup into a second folder.
class BackupCopier {
public:
    // cancel is read between steps; progress gets 0 to 100 while the pages
    // are copied, on the worker thread.
    BackupCopier(const std::atomic<bool>& cancel, std::function<void(int)> progress);

    // The live database into target; the row counts of the moment copied.
    // Throws BackupError or SqliteError.
    BackupCounts copyDatabase(const QString& source, const QString& target) const;
    // The file into directory under the same name; throws BackupError.
    void copyFileInto(const QString& file, const QString& directory) const;

    // Test seam: databases larger than this are copied straight to the file
    // (nullopt: the program's own limit).
    static void _setMemoryCopyLimitForTests(std::optional<qint64> bytes);

private:
    void copyPages(SqliteConnection& from, SqliteConnection& to, const QString& target) const;
    static void snapshotInto(SqliteConnection& snapshot, SqliteConnection& source);
    void throwIfCancelled() const;

    const std::atomic<bool>& m_cancel;
    std::function<void(int)> m_progress;
};
