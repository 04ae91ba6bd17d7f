#pragma once

#include "core/models/log_entry.h"
#include "core/models/log_page.h"
#include "core/models/log_query.h"
#include "core/platform/log_record.h"

#include <QCoro/QCoroTask>
#include <QSqlDatabase>
#include <QStringList>
#include <optional>
#include <vector>

// The logs table: records of the last 3 days, and never more than maxRows of
// them with messages cut at maxMessageChars, so no peer can fill the disk
// through it. Written in batches.
//
// addLog only queues the record; the queue is handed to the database writer
// one batch at a time (when the flush timer fires, or at once when the queue
// is full), written in one savepoint with its retention delete and committed
// without a flush to disk. A failing store drops its batch silently: the
// console line of each record is already out.
class LogService {
public:
    static constexpr int retentionDays = 3;
    static constexpr int maxRows = 200000;
    static constexpr int maxMessageChars = 1000;
    static constexpr int readerLimit = 1000;
    // A batch is written at the latest this long after its first record.
    static constexpr int flushDelayMs = 100;
    // A queue this long is written at once, so memory and the stall stay bounded.
    static constexpr int maxBatchSize = 250;

    // First retention clean-up; tried again on the next call until it succeeds.
    static QCoro::Task<void> initialize();
    static void addLog(const LogRecord& record);

    // Newest first, at most readerLimit; empty on any failure. They wait for
    // the queue to be written first: not for the event loop (readLogs is).
    static std::vector<LogEntry> getRecentLogs();
    static std::vector<LogEntry> getLogsByLevel(const QStringList& levels);
    // The same, read off the event loop after the queue is written; a level
    // filter of none (or an empty list) reads every level. A failure reaches
    // the caller, so a screen can say so.
    static QCoro::Task<std::vector<LogEntry>> readLogs(std::optional<QStringList> levels);
    // One page of the records the query finds, newest first, after the
    // cursor (from the newest without one); read off the event loop once the
    // queue is written. Every stored record is reachable page by page.
    // A failure reaches the caller.
    static QCoro::Task<LogPage> readPage(LogQuery query, std::optional<LogCursor> after,
                                         int limit = pageSize);
    static constexpr int pageSize = 200;
    // The same on a given connection (the reading thread's).
    static LogPage _pageOn(const QSqlDatabase& db, const LogQuery& query,
                           const std::optional<LogCursor>& after, int limit);
    // Deletes every record but the audit trail's, then writes the trail's
    // record of this deletion; returns how many were deleted. Fails with DatabaseError.
    static QCoro::Task<int> clearAllLogs();
    // Never fails.
    static QCoro::Task<void> deleteOlderThan();

    // Hands the queue to the database writer now. Never fails.
    static void flush();
    // The same, and resumes once the queue is in the table (readers do this first).
    static QCoro::Task<void> writeQueued();
    // The same, and waits until it is written (at exit, and in a fatal handler).
    static void flushAndWait();
    // Records queued or being written.
    static int pendingCount();
    // True while a batch is being written, so that toolkit messages raised by
    // the store itself are not fed back into it.
    static bool isFlushing();

    // Drops the queue and forgets the first clean-up, as in a new process.
    static void resetForTests();
};
