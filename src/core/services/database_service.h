#pragma once

#include "core/models/credit.h"
#include "core/models/keep_alive_row.h"
#include "core/models/money.h"
#include "core/models/win.h"
#include "core/platform/app_error.h"
#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class DatabaseError : public AppError {
public:
    DatabaseError(const QString& message, QString nativeCode = {})
        : AppError(message)
        , m_nativeCode(std::move(nativeCode)) {}
    const QString& nativeCode() const { return m_nativeCode; }
    // A sentence by SQLite's result code; the statement stays in the log.
    QString peopleText() const override;

private:
    QString m_nativeCode;
};

// Where the database file lives, how it is opened, the schema of a new file
// and the migrations of older ones, and every statement on the records.
// The statements run on the connection of the thread that calls them: on the
// event loop its own connection (opened on first use; it creates and migrates
// the file), on the database writer's thread the writing connection. The
// program's durable writes are jobs of DatabaseWriter; reads that grow with
// the data go through DatabaseReader.
class DatabaseService {
public:
    // Amounts kept as whole cents.
    static constexpr int centsVersion = 11;
    // Test rows (isTest), why a credit failed (failReason) and the import's
    // conflict decisions.
    static constexpr int testRowsVersion = 12;
    static constexpr int schemaVersion = testRowsVersion;

    // Rows a technician's test action stored: never uploaded, counted in no
    // report, statistic or shift close; the test cleanup removes them.
    static inline const QString realRowsOnly = QStringLiteral("isTest = 0");

    // Values of `syncStatus` (the upload to the cloud backend); NULL reads as PENDING.
    static inline const QString syncPending = QStringLiteral("PENDING");
    static inline const QString syncSent = QStringLiteral("SENT");
    static inline const QString syncError = QStringLiteral("ERROR");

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

    // Record operations: one statement each, every value bound; failures
    // (DatabaseError, or RecordFormatError for a row that does not fit its
    // record) reach the caller unchanged.
    // A row as given. The program's own credits, and every change of a
    // credit's status, go through CreditLedger.
    static qint64 insertCredit(const Credit& credit);
    // Also keeps what the board is asked for (a retry asks for the same).
    static qint64 insertCredit(const Credit& credit, std::optional<double> machineAmount);
    // Every "pendiente" credit of the machine, sent or not.
    static std::vector<Credit> getPendingCredits(const QString& machineId);
    // Delivered credits whose upload is pending or failed, oldest first.
    static std::vector<Json> getPendingSyncCredits();
    static std::vector<Json> getPendingSyncWins();
    // The next page of those rows after a row (its createdAt text and id;
    // a null text and id 0 start from the first),
    // oldest first: a backlog is read a batch at a time, not all at once.
    struct SyncCursor {
        QString createdAt;
        qint64 id = 0;
    };
    static std::vector<Json> getPendingSyncCredits(const SyncCursor& after, int limit);
    static std::vector<Json> getPendingSyncWins(const SyncCursor& after, int limit);
    // Every pending upload (credits and prizes) becomes ERROR, in two statements.
    static void markPendingSyncAsError();
    // An empty list touches nothing.
    static void markCreditsAsSynced(const std::vector<qint64>& ids);
    static void markWinsAsSynced(const std::vector<qint64>& ids);
    static void markCreditsAsSyncError(const std::vector<qint64>& ids);
    static void markWinsAsSyncError(const std::vector<qint64>& ids);
    static std::vector<Json> getSyncedCredits();
    static std::vector<Json> getSyncedWins();
    static std::vector<Json> getErrorSyncCredits();
    static std::vector<Json> getErrorSyncWins();

    static qint64 insertWin(const Win& win);

    // What paying a prize out came to.
    struct WinPayment {
        enum class Outcome { Paid, AlreadyPaid, NotFound };
        Outcome outcome = Outcome::NotFound;
        QString machineId;
        // When it was paid: now, or at the earlier payment; none for a row
        // paid before the time was kept.
        std::optional<QDateTime> paidAt;
    };
    // Pays an unpaid prize once: one guarded update, with its paid notice
    // queued in the same durable commit. A prize already paid, or missing,
    // changes nothing. TransactionUpdates hears of a payment after its commit.
    static WinPayment markWinAsPaid(qint64 winId);
    static std::optional<Win> getWinById(qint64 winId);

    // Paid notices the backend has not yet accepted, kept until it does; one
    // per prize. Rows: winId, machineId, queuedAt; oldest prize first.
    static void queuePaidNotice(qint64 winId, const QString& machineId);
    static std::vector<Json> getQueuedPaidNotices();
    static void removePaidNotice(qint64 winId);

    // An absent firmware version or address is stored as NULL over the old one.
    static void upsertKeepAlive(const QString& machineId, const QDateTime& lastSeen,
                                const std::optional<QString>& firmversion,
                                const std::optional<QString>& ip);
    // Several in one durable commit, in order (a later row of a machine wins);
    // all or none.
    static void upsertKeepAlives(const std::vector<KeepAliveRow>& rows);
    // Keep-alive rows, newest lastSeen first.
    static std::vector<Json> getAllKeepAlives();
    // The same, read off the event loop: the table as committed, with the
    // reports still waiting in KeepAliveWriter in place of older rows.
    static QCoro::Task<std::vector<Json>> readAllKeepAlives();
    // On the reading connection, with the waiting reports given as rows.
    static std::vector<Json> _keepAlivesOn(const QSqlDatabase& db, std::vector<Json> waiting);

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

    // Number of rows deleted.
    static int deleteAllWins();
    static int deleteAllCredits();

    // True exactly when the authorization header is "Bearer " + machineLinkToken.
    // No database access; compared in constant time.
    static bool validateToken(const std::optional<QString>& authorization);
    // The same on the header's bytes as received.
    static bool validateTokenHeader(const std::optional<QByteArray>& authorization);

    static QString _getDatabasePath();
    // A connection to the file under that name, with the program's settings
    // (WAL, synchronous=FULL, busy time-out); throws DatabaseError.
    static QSqlDatabase _openConnection(const QString& name, const QString& path);

private:
    static QSqlDatabase _initDatabase();
    static void _onCreate(QSqlDatabase& db);
    static void _onUpgrade(QSqlDatabase& db, int oldVersion);
    static void _addTestRowsAndImportDecisions(QSqlDatabase& db);
    static void _ensureIndexes(QSqlDatabase& db);
};
