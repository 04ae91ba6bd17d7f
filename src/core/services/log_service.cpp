#include "core/services/log_service.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/text_format.h"
#include "core/services/audit_trail.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/utils/log_search.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlError>
#include <QTimer>

namespace {

bool cleanedUp = false;
std::vector<LogEntry> pending;
// Records handed to the database writer and not yet written (or dropped).
int inFlight = 0;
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

// One batch, all rows or none (the writer's job is a savepoint of its own).
void writeBatchRows(const std::vector<LogEntry>& batch) {
    QSqlDatabase db = DatabaseService::database();
    // Scoped: the statement is finished before the job ends.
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
}

// Log lines may be lost to a power cut: the batch commits without a flush
// to disk, unless it shares its commit with a durable write.
QCoro::Task<void> writeBatch(std::vector<LogEntry> batch) {
    const int records = int(batch.size());
    try {
        auto written = DatabaseWriter::write([batch = std::move(batch)] { writeBatchRows(batch); },
                                             DatabaseWriter::Durability::Relaxed);
        co_await std::move(written);
    } catch (...) {
        // Dropped silently; nothing is logged from here.
    }
    inFlight -= records;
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
                         [] { LogService::flushAndWait(); });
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
        LogService::flushAndWait();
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
        auto written = DatabaseWriter::write(&deleteExpired, DatabaseWriter::Durability::Relaxed);
        co_await std::move(written);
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
    inFlight += int(batch.size());
    try {
        // Opening the database may log: those records wait for the next batch.
        Async::fireAndForget(writeBatch(std::move(batch)));
    } catch (...) {
        // Dropped silently; nothing is logged from here.
    }
    flushing = false;
    if (!pending.empty())
        scheduleFlush();
}

void LogService::flushAndWait() {
    flush();
    DatabaseWriter::waitForIdle();
    // The written batches' tasks end on the event loop.
    QCoreApplication::sendPostedEvents();
}

int LogService::pendingCount() {
    return int(pending.size()) + inFlight;
}

bool LogService::isFlushing() {
    // Toolkit messages raised while a batch is written, on the writer's
    // thread, must not be fed back into the store either.
    return flushing || DatabaseWriter::onWriterThread();
}

void LogService::resetForTests() {
    pending.clear();
    inFlight = 0;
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

QCoro::Task<void> LogService::writeQueued() {
    // The writer commits in order: once this empty job is done, so is the batch.
    flush();
    auto written = DatabaseWriter::write([] {}, DatabaseWriter::Durability::Relaxed);
    co_await std::move(written);
}

QCoro::Task<std::vector<LogEntry>> LogService::readLogs(std::optional<QStringList> levels) {
    co_await writeQueued();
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

QCoro::Task<int> LogService::clearAllLogs() {
    flush();
    auto written = DatabaseWriter::write([] {
        return DatabaseService::exec(QStringLiteral("DELETE FROM logs WHERE loggerName <> ?"),
                                     {AuditTrail::loggerName})
            .numRowsAffected();
    });
    const int deleted = co_await std::move(written);
    // After the delete, so the deletion's own record is kept too.
    AuditTrail::record(QStringLiteral("Borrado de todos los logs"),
                       QStringLiteral("%1 registros").arg(deleted),
                       QStringLiteral("0 registros (se conserva el registro de acciones)"));
    co_return deleted;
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
    co_await writeQueued();
    auto read = [query = std::move(query), after, limit](QSqlDatabase& db) {
        return _pageOn(db, query, after, limit);
    };
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

QCoro::Task<void> LogService::deleteOlderThan() {
    try {
        auto written = DatabaseWriter::write(&deleteExpired, DatabaseWriter::Durability::Relaxed);
        co_await std::move(written);
    } catch (...) {
    }
}
