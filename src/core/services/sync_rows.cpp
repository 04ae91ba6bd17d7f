/*
 * Reads and updates the syncStatus of credit and win rows through DatabaseService. The full
 * getters return every pending row at once. The paged getters walk the backlog by a (createdAt,
 * id) cursor, and a caller passes the last row of one page as the cursor for the next. The mark
 * functions set one status on a list of ids in a single UPDATE. Credits count as pending only when
 * delivered.
 */
#include "core/services/sync_rows.h"

#include "core/models/credit.h"
#include "core/services/database_service.h"
#include "core/services/sql.h"

namespace {

// The table name is one of our own constants, never input.
void markSyncStatus(const char* table, const QString& status, const std::vector<qint64>& ids) {
    if (ids.empty())
        return;
    // The status binds first and then the ids in order, matching the SET placeholder followed by
    // the IN list.
    QVariantList bindings{status};
    for (const qint64 id : ids)
        bindings << id;
    // One placeholder per id. Example: ids 1, 2, 3 give "id IN (?,?,?)" with bindings status, 1,
    // 2, 3.
    const QStringList placeholders(static_cast<qsizetype>(ids.size()), QStringLiteral("?"));
    DatabaseService::exec(QStringLiteral("UPDATE %1 SET syncStatus = ? WHERE id IN (%2)")
                              .arg(QLatin1String(table), placeholders.join(QLatin1Char(','))),
                          bindings);
}

// The next page of a table's pending rows after the cursor, oldest first. In
// two parts, so that each is one seek on the createdAt index (whose entries
// end in the row id): the rest of the cursor's own time, then later times.
// A single "createdAt >= ? AND (createdAt > ? OR id > ?)" walks every row of
// the cursor's time again on each page, which is the whole backlog when it
// was stored in one go.
std::vector<Json> pendingSyncPage(const char* table, const QString& pending,
                                  const QVariantList& pendingBindings,
                                  const SyncRows::SyncCursor& after, int limit) {
    // arg fills %1 with the table and %2 with the pending condition; %3 is left for the cursor
    // test that each part fills in. Each part's own LIMIT lets its seek stop early.
    const QString part = QStringLiteral("SELECT * FROM (SELECT * FROM %1 WHERE %2 AND %3 "
                                        "ORDER BY createdAt ASC, id ASC LIMIT ?)")
                             .arg(QLatin1String(table), pending);
    // A null cursor text becomes '' through COALESCE. The first part then takes rows with an empty
    // createdAt and an id above the cursor's, and the second takes every row with a later text.
    // The outer ORDER BY and LIMIT merge both parts into one page of at most limit rows.
    const QString sql = part.arg(QStringLiteral("createdAt = COALESCE(?, '') AND id > ?")) +
                        QStringLiteral(" UNION ALL ") +
                        part.arg(QStringLiteral("createdAt > COALESCE(?, '')")) +
                        QStringLiteral(" ORDER BY createdAt ASC, id ASC LIMIT ?");
    // Bindings follow the placeholders in order: the first part's pending values, text, id and
    // limit, then the second part's pending values, text and limit, then the outer limit. Example
    // for credits with limit 100: entregado, text, id, 100, entregado, text, 100, 100.
    const QVariantList bindings = pendingBindings + QVariantList{after.createdAt, after.id, limit} +
                                  pendingBindings + QVariantList{after.createdAt, limit, limit};
    return Sql::selectRows(sql, bindings);
}

} // namespace

std::vector<Json> SyncRows::getPendingSyncCredits() {
    // A NULL syncStatus counts as pending, alongside the pending and error values.
    return Sql::selectRows(
        QStringLiteral(
            "SELECT * FROM credits WHERE status = ? AND (syncStatus = ? OR "
            "syncStatus = ? OR syncStatus IS NULL) AND isTest = 0 ORDER BY createdAt ASC"),
        {Credit::entregado, DatabaseService::syncPending, DatabaseService::syncError});
}

std::vector<Json> SyncRows::getPendingSyncWins() {
    // Wins have no status filter: every non-test win without a sent or other status qualifies.
    return Sql::selectRows(
        QStringLiteral("SELECT * FROM wins WHERE (syncStatus = ? OR syncStatus = ? "
                       "OR syncStatus IS NULL) AND isTest = 0 ORDER BY createdAt ASC"),
        {DatabaseService::syncPending, DatabaseService::syncError});
}

std::vector<Json> SyncRows::getPendingSyncCredits(const SyncCursor& after, int limit) {
    return pendingSyncPage("credits",
                           QStringLiteral("status = ? AND isTest = 0 AND ") +
                               DatabaseService::unsyncedCondition(),
                           {Credit::entregado}, after, limit);
}

std::vector<Json> SyncRows::getPendingSyncWins(const SyncCursor& after, int limit) {
    return pendingSyncPage("wins",
                           QStringLiteral("isTest = 0 AND ") + DatabaseService::unsyncedCondition(),
                           {}, after, limit);
}

void SyncRows::markPendingSyncAsError() {
    // Rows already in error are left alone. Credits change only when delivered; wins change
    // regardless of status.
    DatabaseService::exec(
        QStringLiteral("UPDATE credits SET syncStatus = ? WHERE status = ? AND (syncStatus = ? "
                       "OR syncStatus IS NULL) AND isTest = 0"),
        {DatabaseService::syncError, Credit::entregado, DatabaseService::syncPending});
    DatabaseService::exec(
        QStringLiteral("UPDATE wins SET syncStatus = ? WHERE (syncStatus = ? OR syncStatus IS "
                       "NULL) AND isTest = 0"),
        {DatabaseService::syncError, DatabaseService::syncPending});
}

void SyncRows::markCreditsAsSynced(const std::vector<qint64>& ids) {
    markSyncStatus("credits", DatabaseService::syncSent, ids);
}

void SyncRows::markWinsAsSynced(const std::vector<qint64>& ids) {
    markSyncStatus("wins", DatabaseService::syncSent, ids);
}

void SyncRows::markCreditsAsSyncError(const std::vector<qint64>& ids) {
    markSyncStatus("credits", DatabaseService::syncError, ids);
}

void SyncRows::markWinsAsSyncError(const std::vector<qint64>& ids) {
    markSyncStatus("wins", DatabaseService::syncError, ids);
}

// Unlike the pending getters, these include test rows.
std::vector<Json> SyncRows::getSyncedCredits() {
    return Sql::selectRows(
        QStringLiteral("SELECT * FROM credits WHERE syncStatus = ? ORDER BY createdAt ASC"),
        {DatabaseService::syncSent});
}

std::vector<Json> SyncRows::getSyncedWins() {
    return Sql::selectRows(
        QStringLiteral("SELECT * FROM wins WHERE syncStatus = ? ORDER BY createdAt ASC"),
        {DatabaseService::syncSent});
}

// There is no ORDER BY, so rows come back in whatever order the database returns them.
std::vector<Json> SyncRows::getErrorSyncCredits() {
    return Sql::selectRows(QStringLiteral("SELECT * FROM credits WHERE syncStatus = ?"),
                           {DatabaseService::syncError});
}

std::vector<Json> SyncRows::getErrorSyncWins() {
    return Sql::selectRows(QStringLiteral("SELECT * FROM wins WHERE syncStatus = ?"),
                           {DatabaseService::syncError});
}
