#include "core/services/database_schema.h"

#include "core/models/money.h"
#include "core/platform/clock.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

Logger& schemaLogger() {
    return Logger::get(QStringLiteral("DatabaseService"));
}

int userVersion(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        throw Sql::errorOf(query.lastError(), QStringLiteral("PRAGMA user_version"));
    return query.value(0).toInt();
}

const char* const createCredits =
    "CREATE TABLE credits (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
    "status TEXT NOT NULL, createdAt TEXT NOT NULL, "
    "isSynced INTEGER NOT NULL DEFAULT 0, syncStatus TEXT NOT NULL DEFAULT 'PENDING', "
    "machineAmount REAL, sentAt TEXT, deliveredAt TEXT, orderId INTEGER, orderStep INTEGER, "
    "voidReason TEXT, amountCents INTEGER NOT NULL)";
const char* const createWins =
    "CREATE TABLE wins (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
    "paid INTEGER NOT NULL DEFAULT 0, createdAt TEXT NOT NULL, "
    "isSynced INTEGER NOT NULL DEFAULT 0, syncStatus TEXT NOT NULL DEFAULT 'PENDING', "
    "paidAt TEXT, amountCents INTEGER NOT NULL)";
const char* const createSyncLog =
    "CREATE TABLE sync_log (id INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT NOT NULL, "
    "record_id INTEGER NOT NULL, synced_at TEXT NOT NULL)";
const char* const createKeepAlives =
    "CREATE TABLE keepalives (machineId TEXT PRIMARY KEY, lastSeen TEXT NOT NULL, ip TEXT, "
    "firmversion TEXT)";
const char* const paidNoticesColumns =
    "paid_notices (winId INTEGER PRIMARY KEY, machineId TEXT NOT NULL, queuedAt TEXT NOT NULL)";
// One customer payment sent in steps: what was asked for and the planned
// steps, so that what a stop or a crash left unsent is known.
const char* const creditOrdersColumns =
    "credit_orders (id INTEGER PRIMARY KEY AUTOINCREMENT, machineId TEXT NOT NULL, "
    "requestedAmount REAL NOT NULL, machineAmount REAL NOT NULL, plannedSteps TEXT NOT NULL, "
    "createdAt TEXT NOT NULL, finishedAt TEXT, voidedAt TEXT, voidReason TEXT)";
const char* const logsColumns =
    "logs (id INTEGER PRIMARY KEY AUTOINCREMENT, loggerName TEXT NOT NULL, level TEXT NOT NULL, "
    "message TEXT NOT NULL, error TEXT, stackTrace TEXT, timestamp TEXT NOT NULL)";

// Shift closes and their machine lines: written once, never changed or
// deleted by the program (the triggers refuse it); each close's hash shows
// any change made from outside.
void createCloseTables(QSqlDatabase& db) {
    Sql::run(db, QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS closes (number INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "fromTime TEXT, toTime TEXT NOT NULL, closedAt TEXT NOT NULL, "
                     "lastCreditId INTEGER NOT NULL, lastWinId INTEGER NOT NULL, "
                     "inDoubtCount INTEGER NOT NULL, hash TEXT NOT NULL)"));
    Sql::run(
        db, QStringLiteral("CREATE TABLE IF NOT EXISTS close_lines (closeNumber INTEGER NOT NULL, "
                           "machineId TEXT NOT NULL, soldCents INTEGER NOT NULL, "
                           "paidCents INTEGER NOT NULL, pendingCents INTEGER NOT NULL, "
                           "inDoubtCents INTEGER NOT NULL, PRIMARY KEY (closeNumber, machineId))"));
    for (const char* table : {"closes", "close_lines"}) {
        for (const char* action : {"UPDATE", "DELETE"})
            Sql::run(db,
                     QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_%2 BEFORE %3 ON %1 BEGIN "
                                    "SELECT RAISE(ABORT, 'un cierre de caja no se modifica'); END")
                         .arg(QLatin1String(table), QString::fromLatin1(action).toLower(),
                              QLatin1String(action)));
    }
}

// Amounts were reals; from here on they are whole cents, so that every sum
// the database makes is exact. A stored value that is no money (text, not
// finite, past any till) keeps its row without an amount and leaves what it
// was in the log.
void amountsToCents(QSqlDatabase& db, const QString& table) {
    // The covering indexes hold the old column; the next open makes them anew.
    const QStringList oldIndexes =
        table == QLatin1String("credits")
            ? QStringList{QStringLiteral("idx_credits_delivered"),
                          QStringLiteral("idx_credits_undelivered")}
            : QStringList{QStringLiteral("idx_wins_paid"), QStringLiteral("idx_wins_unpaid")};
    for (const QString& index : oldIndexes)
        Sql::run(db, QStringLiteral("DROP INDEX IF EXISTS ") + index);
    const QSqlRecord columns = db.record(table);
    if (!columns.contains(QStringLiteral("amountCents")))
        Sql::run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN amountCents INTEGER").arg(table));
    if (!columns.contains(QStringLiteral("amount")))
        return;
    Sql::run(db, QStringLiteral("UPDATE %1 SET amountCents = CAST(ROUND(amount * 100) AS INTEGER) "
                                "WHERE typeof(amount) IN ('integer', 'real') AND amount BETWEEN %2 "
                                "AND %3")
                     .arg(table, Money::fromCents(-Money::maxCents).plain(),
                          Money::fromCents(Money::maxCents).plain()));
    // Files older than the log store keep no record of it.
    if (db.tables().contains(QStringLiteral("logs")))
        Sql::executed(
            db,
            QStringLiteral("INSERT INTO logs (loggerName, level, message, timestamp) "
                           "SELECT 'DatabaseService', 'SEVERE', 'Monto no válido en %1 id=' || "
                           "id || ': \"' || COALESCE(CAST(amount AS TEXT), 'null') || "
                           "'\"; queda sin monto', ? FROM %1 WHERE amountCents IS NULL")
                .arg(table),
            {TextFormat::isoLocal(Clock::now())}, false);
    Sql::run(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN amount").arg(table));
}

} // namespace

void DatabaseSchema::migrate(QSqlDatabase& db) {
    const int version = userVersion(db);
    if (version > schemaVersion) {
        schemaLogger().warning(
            QStringLiteral("La base de datos tiene la versión %1, más nueva que %2: "
                           "se abre sin cambios")
                .arg(version)
                .arg(schemaVersion));
    } else if (version != schemaVersion) {
        Sql::run(db, QStringLiteral("BEGIN EXCLUSIVE"));
        try {
            if (version == 0)
                create(db);
            else
                upgrade(db, version);
            Sql::run(db, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
            if (!db.commit())
                throw Sql::errorOf(db.lastError(), QStringLiteral("COMMIT"));
        } catch (...) {
            db.rollback();
            throw;
        }
    }
    if (version <= schemaVersion)
        ensureIndexes(db);
}

// Date ranges of the ticket lists filter and sort on createdAt; a machine's
// list on machineId and createdAt; every dated list also takes the rows whose
// time is not a date, found through a partial index that holds only them.
// Added on every open rather than by a schema version, so older program
// versions still open the file unchanged. A file that cannot take them still
// opens: the lists are slower, not wrong.
void DatabaseSchema::ensureIndexes(QSqlDatabase& db) {
    for (const char* table : {"credits", "wins"}) {
        const QString name = QLatin1String(table);
        for (const QString& sql :
             {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_createdAt ON %1(createdAt)"),
              QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_machine ON %1(machineId, "
                             "createdAt)"),
              QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_undated ON %1(createdAt) WHERE "
                             "createdAt NOT GLOB ") +
                  DatabaseService::datedPattern,
              QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_unsynced ON %1(createdAt) WHERE ") +
                  DatabaseService::unsyncedCondition()}) {
            try {
                Sql::run(db, sql.arg(name));
            } catch (const DatabaseError& error) {
                schemaLogger().warning(
                    QStringLiteral("No se pudo crear el índice de fechas de %1: ").arg(name) +
                        error.message(),
                    ErrorInfo::from(error));
            }
        }
    }
    // A shift close sums, per machine, the rows delivered or paid in its
    // range (a seek per machine on machineId and the time), and the rows
    // without such a time (in doubt, owed, or stored before times were kept)
    // in index order. Every column it reads is in the index.
    for (const char* sql :
         {// Each start looks for the credits a closed program left out:
          // found among the few still pending, not in the whole history.
          "CREATE INDEX IF NOT EXISTS idx_credits_pending ON credits(status) WHERE status = "
          "'pendiente'",
          "CREATE INDEX IF NOT EXISTS idx_credits_delivered ON credits(machineId, deliveredAt, "
          "status, amountCents) WHERE deliveredAt IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_credits_undelivered ON credits(status, machineId, "
          "amountCents, deliveredAt) WHERE deliveredAt IS NULL",
          "CREATE INDEX IF NOT EXISTS idx_wins_paid ON wins(machineId, paidAt, paid, amountCents) "
          "WHERE paidAt IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_wins_unpaid ON wins(paid, machineId, amountCents, "
          "paidAt) "
          "WHERE paidAt IS NULL",
          // The attempts of one split order, and the orders not finished.
          "CREATE INDEX IF NOT EXISTS idx_credits_order ON credits(orderId, orderStep) WHERE "
          "orderId IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_credit_orders_open ON credit_orders(machineId) WHERE "
          "finishedAt IS NULL",
          // The failed credits offered again, newest first.
          "CREATE INDEX IF NOT EXISTS idx_credits_failed ON credits(machineId, id) WHERE status = "
          "'fallido'"}) {
        try {
            Sql::run(db, QString::fromLatin1(sql));
        } catch (const DatabaseError& error) {
            schemaLogger().warning(
                QStringLiteral(
                    "No se pudo crear un índice de los cierres o de los créditos pendientes: ") +
                    error.message(),
                ErrorInfo::from(error));
        }
    }
}

void DatabaseSchema::create(QSqlDatabase& db) {
    Sql::run(db, QString::fromLatin1(createCredits));
    Sql::run(db, QString::fromLatin1(createWins));
    Sql::run(db, QString::fromLatin1(createSyncLog));
    Sql::run(db, QString::fromLatin1(createKeepAlives));
    Sql::run(db, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(logsColumns));
    Sql::run(db, QStringLiteral("CREATE INDEX idx_logs_timestamp ON logs(timestamp)"));
    Sql::run(db, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(paidNoticesColumns));
    createCloseTables(db);
    Sql::run(db, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(creditOrdersColumns));
    addTestRowsAndImportDecisions(db);
}

// Rows stored before are real. Safe to run twice (a file that went back a version).
void DatabaseSchema::addTestRowsAndImportDecisions(QSqlDatabase& db) {
    // Why a credit failed or is in doubt, as the cashier was told.
    if (!db.record(QStringLiteral("credits")).contains(QStringLiteral("failReason")))
        Sql::run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN failReason TEXT"));
    for (const char* table : {"credits", "wins"}) {
        const QString name = QLatin1String(table);
        if (!db.record(name).contains(QStringLiteral("isTest")))
            Sql::run(db,
                     QStringLiteral("ALTER TABLE %1 ADD COLUMN isTest INTEGER NOT NULL DEFAULT 0")
                         .arg(name));
    }
    // What an administrator decided about a backend row whose id a local row
    // holds, so the next import does not ask again.
    Sql::run(db,
             QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS import_decisions (kind TEXT NOT NULL, cloudId INTEGER "
                 "NOT NULL, machineId TEXT NOT NULL, createdAt TEXT NOT NULL, decision TEXT NOT "
                 "NULL, localId INTEGER, decidedAt TEXT NOT NULL, PRIMARY KEY (kind, cloudId, "
                 "machineId, createdAt))"));
}

void DatabaseSchema::upgrade(QSqlDatabase& db, int oldVersion) {
    if (oldVersion < 2)
        Sql::run(
            db, QStringLiteral("CREATE TABLE IF NOT EXISTS keepalives (machineId TEXT PRIMARY KEY, "
                               "lastSeen TEXT NOT NULL)"));
    if (oldVersion < 3)
        Sql::run(db, QStringLiteral("ALTER TABLE keepalives ADD COLUMN ip TEXT"));
    if (oldVersion < 4) {
        for (const char* table : {"credits", "wins"}) {
            if (Sql::tryRun(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN syncStatus TEXT")
                                    .arg(QLatin1String(table))))
                Sql::tryRun(db,
                            QStringLiteral("UPDATE %1 SET syncStatus = ? WHERE syncStatus IS NULL")
                                .arg(QLatin1String(table)),
                            {QStringLiteral("PENDING")});
        }
    }
    if (oldVersion < 5) {
        Sql::run(db,
                 QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QString::fromLatin1(logsColumns));
        Sql::run(
            db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_logs_timestamp ON logs(timestamp)"));
    }
    if (oldVersion < 6)
        Sql::tryRun(db, QStringLiteral("ALTER TABLE keepalives ADD COLUMN firmversion TEXT"));
    if (oldVersion < 7) {
        // Rows stored before have no machine amount (NULL): they had the same
        // in both. The column may exist already in a file that went back a version.
        if (!db.record(QStringLiteral("credits")).contains(QStringLiteral("machineAmount")))
            Sql::run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN machineAmount REAL"));
        Sql::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ") +
                         QString::fromLatin1(paidNoticesColumns));
    }
    // When a credit's request went out to its board; rows stored before read
    // as never sent.
    if (oldVersion < 8 && !db.record(QStringLiteral("credits")).contains(QStringLiteral("sentAt")))
        Sql::run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN sentAt TEXT"));
    // When a credit was delivered and a prize paid, for the shift closes;
    // rows stored before have none and count in the first close.
    if (oldVersion < 9) {
        if (!db.record(QStringLiteral("credits")).contains(QStringLiteral("deliveredAt")))
            Sql::run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN deliveredAt TEXT"));
        if (!db.record(QStringLiteral("wins")).contains(QStringLiteral("paidAt")))
            Sql::run(db, QStringLiteral("ALTER TABLE wins ADD COLUMN paidAt TEXT"));
        createCloseTables(db);
    }
    // Split orders; rows stored before belong to none.
    if (oldVersion < 10) {
        const QSqlRecord credits = db.record(QStringLiteral("credits"));
        for (const char* column : {"orderId INTEGER", "orderStep INTEGER", "voidReason TEXT"}) {
            const QString definition = QLatin1String(column);
            if (!credits.contains(definition.section(QLatin1Char(' '), 0, 0)))
                Sql::run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN ") + definition);
        }
        Sql::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ") +
                         QString::fromLatin1(creditOrdersColumns));
    }
    if (oldVersion < centsVersion) {
        amountsToCents(db, QStringLiteral("credits"));
        amountsToCents(db, QStringLiteral("wins"));
    }
    if (oldVersion < testRowsVersion)
        addTestRowsAndImportDecisions(db);
}
