#pragma once

#include "core/models/credit.h"
#include "core/models/keep_alive_row.h"
#include "core/models/money.h"
#include "core/models/win.h"
#include "core/platform/json.h"
#include "core/services/credits_table.h"
#include "core/services/database_error.h"
#include "core/services/database_schema.h"
#include "core/services/keep_alives_table.h"
#include "core/services/machine_token.h"
#include "core/services/sync_rows.h"
#include "core/services/wins_table.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

// Where the database file lives, how it is opened, and how a statement runs
// on it; the schema is DatabaseSchema's, each table's statements are in a
// class of their own (CreditsTable, WinsTable, KeepAlivesTable, SyncRows),
// reached from here too.
// The statements run on the connection of the thread that calls them: on the
// event loop its own connection (opened on first use; it creates and migrates
// the file), on the database writer's thread the writing connection. The
// program's durable writes are jobs of DatabaseWriter; reads that grow with
// the data go through DatabaseReader.
class DatabaseService {
public:
    static constexpr int centsVersion = DatabaseSchema::centsVersion;
    static constexpr int testRowsVersion = DatabaseSchema::testRowsVersion;
    static constexpr int schemaVersion = DatabaseSchema::schemaVersion;

    // Rows a technician's test action stored: never uploaded, counted in no
    // report, statistic or shift close; the test cleanup removes them.
    static inline const QString realRowsOnly = QStringLiteral("isTest = 0");

    // Values of `syncStatus` (the upload to the cloud backend); NULL reads as PENDING.
    static inline const QString syncPending = QStringLiteral("PENDING");
    static inline const QString syncSent = QStringLiteral("SENT");
    static inline const QString syncError = QStringLiteral("ERROR");
    // Rows whose upload is pending or failed, written out for the partial index.
    static QString unsyncedCondition();

    // The shared connection; opens (and creates or migrates) on first use.
    static QSqlDatabase database();
    static bool isOpen();
    static void close();

    // Prepares, binds in order and executes one statement.
    static QSqlQuery exec(const QString& sql, const QVariantList& bindings = {});
    // Like exec, for a result read once from first row to last: rows are not
    // kept after they are read, which matters for long lists.
    static QSqlQuery select(const QString& sql, const QVariantList& bindings = {});
    // The same on a given connection (the reading one, on its own thread).
    static QSqlQuery select(const QSqlDatabase& db, const QString& sql,
                            const QVariantList& bindings = {});
    // Rows as ordered maps from column name to value.
    static std::vector<Json> rows(QSqlQuery& query);
    // The row the query is on.
    static Json rowOf(const QSqlQuery& query);

    // Runs work whose commit may skip the flush to disk (synchronous=NORMAL):
    // log lines and last-seen times, which a power cut may lose but never
    // corrupt. The connection is back at FULL before this returns or throws,
    // so money commits stay durable. Inside a caller's transaction the work
    // simply joins it, at the caller's level.
    static void withRelaxedSync(const std::function<void()>& work);
    // Runs work in a savepoint: all of it or none. Alone it is one commit;
    // inside a caller's transaction it joins that one.
    static void withSavepoint(const QString& name, const std::function<void()>& work);

    // The tables' statements, where callers have always found them: one
    // statement each, every value bound; failures (DatabaseError, or
    // RecordFormatError for a row that does not fit its record) reach the
    // caller unchanged. Documented in each table's class.
    static qint64 insertCredit(const Credit& credit) { return CreditsTable::insertCredit(credit); }
    static qint64 insertCredit(const Credit& credit, std::optional<double> machineAmount) {
        return CreditsTable::insertCredit(credit, machineAmount);
    }
    static std::vector<Credit> getPendingCredits(const QString& machineId) {
        return CreditsTable::getPendingCredits(machineId);
    }
    static int deleteAllCredits() { return CreditsTable::deleteAllCredits(); }

    using SyncCursor = SyncRows::SyncCursor;
    static std::vector<Json> getPendingSyncCredits() { return SyncRows::getPendingSyncCredits(); }
    static std::vector<Json> getPendingSyncWins() { return SyncRows::getPendingSyncWins(); }
    static std::vector<Json> getPendingSyncCredits(const SyncCursor& after, int limit) {
        return SyncRows::getPendingSyncCredits(after, limit);
    }
    static std::vector<Json> getPendingSyncWins(const SyncCursor& after, int limit) {
        return SyncRows::getPendingSyncWins(after, limit);
    }
    static void markPendingSyncAsError() { SyncRows::markPendingSyncAsError(); }
    static void markCreditsAsSynced(const std::vector<qint64>& ids) {
        SyncRows::markCreditsAsSynced(ids);
    }
    static void markWinsAsSynced(const std::vector<qint64>& ids) {
        SyncRows::markWinsAsSynced(ids);
    }
    static void markCreditsAsSyncError(const std::vector<qint64>& ids) {
        SyncRows::markCreditsAsSyncError(ids);
    }
    static void markWinsAsSyncError(const std::vector<qint64>& ids) {
        SyncRows::markWinsAsSyncError(ids);
    }
    static std::vector<Json> getSyncedCredits() { return SyncRows::getSyncedCredits(); }
    static std::vector<Json> getSyncedWins() { return SyncRows::getSyncedWins(); }
    static std::vector<Json> getErrorSyncCredits() { return SyncRows::getErrorSyncCredits(); }
    static std::vector<Json> getErrorSyncWins() { return SyncRows::getErrorSyncWins(); }

    using WinPayment = WinsTable::WinPayment;
    static qint64 insertWin(const Win& win) { return WinsTable::insertWin(win); }
    static WinPayment markWinAsPaid(qint64 winId) { return WinsTable::markWinAsPaid(winId); }
    static std::optional<Win> getWinById(qint64 winId) { return WinsTable::getWinById(winId); }
    static void queuePaidNotice(qint64 winId, const QString& machineId) {
        WinsTable::queuePaidNotice(winId, machineId);
    }
    static std::vector<Json> getQueuedPaidNotices() { return WinsTable::getQueuedPaidNotices(); }
    static void removePaidNotice(qint64 winId) { WinsTable::removePaidNotice(winId); }
    static int deleteAllWins() { return WinsTable::deleteAllWins(); }

    static void upsertKeepAlive(const QString& machineId, const QDateTime& lastSeen,
                                const std::optional<QString>& firmversion,
                                const std::optional<QString>& ip) {
        KeepAlivesTable::upsertKeepAlive(machineId, lastSeen, firmversion, ip);
    }
    static void upsertKeepAlives(const std::vector<KeepAliveRow>& rows) {
        KeepAlivesTable::upsertKeepAlives(rows);
    }
    static std::vector<Json> getAllKeepAlives() { return KeepAlivesTable::getAllKeepAlives(); }
    static QCoro::Task<std::vector<Json>> readAllKeepAlives() {
        return KeepAlivesTable::readAllKeepAlives();
    }
    static std::vector<Json> _keepAlivesOn(const QSqlDatabase& db, std::vector<Json> waiting) {
        return KeepAlivesTable::_keepAlivesOn(db, std::move(waiting));
    }

    static bool validateToken(const std::optional<QString>& authorization) {
        return MachineToken::validateToken(authorization);
    }
    static bool validateTokenHeader(const std::optional<QByteArray>& authorization) {
        return MachineToken::validateTokenHeader(authorization);
    }

    // A stored time that starts like a date ("2024-05-01..."); anything else
    // cannot be read as one. Written into statements as it is (never bound),
    // so that the partial indexes on rows without it can serve them.
    // A row's amount as the totals count it: its whole cents, 0 for a value
    // no till holds (a fraction of a cent, text, past any till).
    static inline const QString countedCents =
        QStringLiteral("(CASE WHEN typeof(amountCents) = 'integer' AND amountCents BETWEEN -%1 "
                       "AND %1 THEN amountCents ELSE 0 END)")
            .arg(Money::maxCents);
    static inline const QString datedPattern =
        QStringLiteral("'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");

    static QString _getDatabasePath();
    // A connection to the file under that name, with the program's settings
    // (WAL, synchronous=FULL, busy time-out); throws DatabaseError.
    static QSqlDatabase _openConnection(const QString& name, const QString& path);

private:
    static QSqlDatabase _initDatabase();
};
