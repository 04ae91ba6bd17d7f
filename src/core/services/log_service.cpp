#include "core/services/log_service.h"

#include "core/platform/clock.h"
#include "core/platform/text_format.h"
#include "core/services/audit_trail.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/utils/log_search.h"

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

int LogService::clearAllLogs() {
    flush();
    const int deleted =
        DatabaseService::exec(QStringLiteral("DELETE FROM logs WHERE loggerName <> ?"),
                              {AuditTrail::loggerName})
            .numRowsAffected();
    // After the delete, so the deletion's own record is kept too.
    AuditTrail::record(QStringLiteral("Borrado de todos los logs"),
                       QStringLiteral("%1 registros").arg(deleted),
                       QStringLiteral("0 registros (se conserva el registro de acciones)"));
    return deleted;
}

namespace {

// "%text%" for LIKE, with the wildcards of the text taken as they are.
QString likePattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Every value bound; the text is built from our own fragments only.
QString pageCondition(const LogQuery& query, const std::optional<LogCursor>& after,
                      QVariantList& bindings) {
    QStringList parts;
    if (!query.text.trimmed().isEmpty()) {
        parts << QStringLiteral("(message LIKE ? ESCAPE '\\' OR loggerName LIKE ? ESCAPE '\\' "
                                "OR error LIKE ? ESCAPE '\\')");
        const QString pattern = likePattern(query.text.trimmed());
        bindings << pattern << pattern << pattern;
    }
    if (!query.machineTerms.isEmpty()) {
        QStringList any;
        for (const QString& term : query.machineTerms) {
            any << QStringLiteral("message LIKE ? ESCAPE '\\' OR error LIKE ? ESCAPE '\\'");
            bindings << likePattern(term) << likePattern(term);
        }
        parts << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (query.from) {
        parts << QStringLiteral("timestamp >= ?");
        bindings << TextFormat::isoLocal(*query.from);
    }
    if (query.to) {
        parts << QStringLiteral("timestamp <= ?");
        bindings << TextFormat::isoLocal(*query.to);
    }
    if (!query.levels.isEmpty()) {
        QVariantList levels;
        QString in = levelFilter(query.levels, levels).mid(QStringLiteral("WHERE ").size());
        parts << in;
        bindings << levels;
    }
    if (after) {
        parts << QStringLiteral("(timestamp < ? OR (timestamp = ? AND id < ?))");
        bindings << after->timestamp << after->timestamp << after->id;
    }
    return parts.isEmpty() ? QString()
                           : QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND "));
}

} // namespace

LogPage LogService::_pageOn(const QSqlDatabase& db, const LogQuery& query,
                            const std::optional<LogCursor>& after, int limit) {
    QVariantList bindings;
    const QString where = pageCondition(query, after, bindings);
    bindings << limit;
    QSqlQuery rows = DatabaseService::select(db, selectColumns + where + newestFirst, bindings);
    LogPage page;
    int read = 0;
    LogCursor last;
    while (rows.next()) {
        ++read;
        last = {rows.value(6).toString(), rows.value(0).toLongLong()};
        LogEntry entry = LogEntry::fromMap(DatabaseService::rowOf(rows));
        // LIKE finds "127.0.0.3" inside "127.0.0.30" too: only whole words count.
        if (!query.machineTerms.isEmpty() &&
            !LogSearch::mentionsAny(entry.message + QLatin1Char('\n') +
                                        entry.error.value_or(QString()),
                                    query.machineTerms))
            continue;
        page.entries.push_back(std::move(entry));
    }
    if (read == limit)
        page.next = last;
    return page;
}

QCoro::Task<LogPage> LogService::readPage(LogQuery query, std::optional<LogCursor> after,
                                          int limit) {
    flush();
    auto read = [query = std::move(query), after, limit](QSqlDatabase& db) {
        return _pageOn(db, query, after, limit);
    };
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

void LogService::deleteOlderThan() {
    try {
        deleteExpired();
    } catch (...) {
    }
}
