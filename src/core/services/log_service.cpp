#include "core/services/log_service.h"

#include "core/platform/clock.h"
#include "core/platform/text_format.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlError>
#include <QTimer>

namespace {

bool cleanedUp = false;
std::vector<LogEntry> pending;
bool flushing = false;
QPointer<QTimer> flushTimer;
bool quitHooked = false;

const QString insertSql =
    QStringLiteral("INSERT INTO logs (loggerName, level, message, error, stackTrace, timestamp) "
                   "VALUES (?, ?, ?, ?, ?, ?)");
const QString selectColumns = QStringLiteral(
    "SELECT id, loggerName, level, message, error, stackTrace, timestamp FROM logs ");
// id breaks ties between records of the same millisecond.
const QString newestFirst = QStringLiteral(" ORDER BY timestamp DESC, id DESC LIMIT ?");

QVariant optionalValue(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

void deleteExpired() {
    const QDateTime cutoff = Clock::now().addSecs(-qint64(LogService::retentionDays) * 24 * 3600);
    DatabaseService::exec(QStringLiteral("DELETE FROM logs WHERE timestamp < ?"),
                          {TextFormat::isoLocal(cutoff)});
    // By row number, newest kept: cheap on the primary key.
    DatabaseService::exec(
        QStringLiteral("DELETE FROM logs WHERE id <= (SELECT MAX(id) FROM logs) - ?"),
        {LogService::maxRows});
}

QString storedMessage(const QString& message) {
    if (message.size() <= LogService::maxMessageChars)
        return message;
    return message.left(LogService::maxMessageChars) + QStringLiteral("… (recortado)");
}

// A savepoint rather than BEGIN: if a caller ever has a transaction open on
// the shared connection, the batch nests inside it instead of committing or
// rolling back the caller's work.
void writeBatchRows(const std::vector<LogEntry>& batch) {
    QSqlDatabase db = DatabaseService::database();
    DatabaseService::exec(QStringLiteral("SAVEPOINT log_batch"));
    try {
        // Scoped: the statement is finished before the batch is released.
        {
            QSqlQuery insert(db);
            if (!insert.prepare(insertSql))
                throw DatabaseError(insert.lastError().text());
            for (const LogEntry& entry : batch) {
                insert.addBindValue(entry.loggerName);
                insert.addBindValue(entry.level);
                insert.addBindValue(storedMessage(entry.message));
                insert.addBindValue(optionalValue(entry.error));
                insert.addBindValue(optionalValue(entry.stackTrace));
                insert.addBindValue(TextFormat::isoLocal(entry.timestamp));
                if (!insert.exec())
                    throw DatabaseError(insert.lastError().text());
            }
        }
        try {
            deleteExpired();
        } catch (const DatabaseError&) {
            // The rows are in; the next batch trims again.
        }
        DatabaseService::exec(QStringLiteral("RELEASE log_batch"));
    } catch (...) {
        try {
            DatabaseService::exec(QStringLiteral("ROLLBACK TO log_batch"));
            DatabaseService::exec(QStringLiteral("RELEASE log_batch"));
        } catch (...) {
        }
        throw;
    }
}

// Log lines may be lost to a power cut: the batch commits without a flush to disk.
void writeBatch(const std::vector<LogEntry>& batch) {
    DatabaseService::withRelaxedSync([&batch] { writeBatchRows(batch); });
}

void scheduleFlush() {
    if (!flushTimer) {
        flushTimer = new QTimer(QCoreApplication::instance());
        flushTimer->setObjectName(QStringLiteral("LogService.flushTimer"));
        flushTimer->setSingleShot(true);
        flushTimer->setInterval(LogService::flushDelayMs);
        QObject::connect(flushTimer, &QTimer::timeout, [] { LogService::flush(); });
    }
    if (!quitHooked && QCoreApplication::instance()) {
        quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { LogService::flush(); });
    }
    // Not restarted by later records: a batch waits at most flushDelayMs.
    if (!flushTimer->isActive())
        flushTimer->start();
}

std::vector<LogEntry> entriesOf(QSqlQuery& query) {
    std::vector<LogEntry> entries;
    for (const Json& row : DatabaseService::rows(query))
        entries.push_back(LogEntry::fromMap(row));
    return entries;
}

std::vector<LogEntry> select(const QString& where, QVariantList bindings) {
    try {
        LogService::flush();
        bindings << LogService::readerLimit;
        QSqlQuery query = DatabaseService::exec(selectColumns + where + newestFirst, bindings);
        return entriesOf(query);
    } catch (...) {
        return {};
    }
}

// "WHERE level IN (?, ...)" for the levels given, bound in order.
QString levelFilter(const QStringList& levels, QVariantList& bindings) {
    QStringList marks;
    for (const QString& level : levels) {
        marks << QStringLiteral("?");
        bindings << level;
    }
    return QStringLiteral("WHERE level IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

QCoro::Task<void> LogService::initialize() {
    if (cleanedUp)
        co_return;
    try {
        deleteExpired();
        cleanedUp = true;
    } catch (...) {
        // Tried again by the next initialize.
    }
}

void LogService::addLog(const LogRecord& record) {
    try {
        pending.push_back(LogEntry::fromRecord(record));
        if (int(pending.size()) >= maxBatchSize && !flushing)
            flush();
        else
            scheduleFlush();
    } catch (...) {
        // Best-effort: the record is dropped, the caller goes on.
    }
}

void LogService::flush() {
    if (flushing || pending.empty())
        return;
    flushing = true;
    if (flushTimer)
        flushTimer->stop();
    std::vector<LogEntry> batch;
    batch.swap(pending);
    try {
        writeBatch(batch);
    } catch (...) {
        // Dropped silently; nothing is logged from here.
    }
    flushing = false;
    // Records that arrived while writing (the database may log when it opens).
    if (!pending.empty())
        scheduleFlush();
}

int LogService::pendingCount() {
    return int(pending.size());
}

bool LogService::isFlushing() {
    return flushing;
}

void LogService::resetForTests() {
    pending.clear();
    cleanedUp = false;
    if (flushTimer)
        flushTimer->stop();
}

std::vector<LogEntry> LogService::getRecentLogs() {
    return select(QString(), {});
}

std::vector<LogEntry> LogService::getLogsByLevel(const QStringList& levels) {
    if (levels.isEmpty())
        return {};
    QVariantList bindings;
    const QString where = levelFilter(levels, bindings);
    return select(where, bindings);
}

QCoro::Task<std::vector<LogEntry>> LogService::readLogs(std::optional<QStringList> levels) {
    // What is queued goes to the table first, so the list holds it.
    flush();
    QVariantList bindings;
    QString where;
    if (levels && !levels->isEmpty())
        where = levelFilter(*levels, bindings);
    bindings << readerLimit;
    const QString sql = selectColumns + where + newestFirst;
    auto read = [sql, bindings](QSqlDatabase& db) {
        QSqlQuery query = DatabaseService::select(db, sql, bindings);
        return entriesOf(query);
    };
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

void LogService::clearAllLogs() {
    flush();
    DatabaseService::exec(QStringLiteral("DELETE FROM logs"));
}

void LogService::deleteOlderThan() {
    try {
        deleteExpired();
    } catch (...) {
    }
}
