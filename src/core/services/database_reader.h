#pragma once

#include "core/platform/off_thread.h"

#include <QCoro/QCoroTask>
#include <QSqlDatabase>
#include <QString>
#include <utility>

class QThreadPool;

// Reads that grow with the data (ticket lists, totals, statistics, logs)
// run here: on one thread of their own, over a read-only connection that is
// opened on that thread and never leaves it. The caller resumes on its own
// thread with a plain value; writes stay on the shared connection of
// DatabaseService, and a read sees what they have committed.
class DatabaseReader {
public:
    // Runs work(db) on the reading thread. Failures (DatabaseError, or any
    // exception of the work) reach the caller. The work must touch nothing
    // but the connection and its own values.
    template <typename Work>
    static auto read(Work work) -> QCoro::Task<decltype(work(std::declval<QSqlDatabase&>()))> {
        // The shared connection creates or migrates the file first.
        const QString path = _prepare();
        auto onThread = [path, work = std::move(work)]() mutable {
            QSqlDatabase db = _connection(path);
            return work(db);
        };
        auto task = OffThread::runOn(_pool(), std::move(onThread));
        co_return co_await std::move(task);
    }

    // Closes the reading connection on its thread; the next read opens it
    // again. Waits for a read under way.
    static void close();

    // The reading connection, opened on first use (reading thread only).
    static QSqlDatabase _connection(const QString& path);

private:
    static QString _prepare();
    static QThreadPool& _pool();
};
