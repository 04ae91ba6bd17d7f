#include "core/services/database_service.h"

#include "core/models/money.h"
#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/constant_time.h"
#include "core/platform/deployment.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_reader.h"
#include "core/services/database_writer.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/transaction_updates.h"

#include <QDir>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString connectionName = QStringLiteral("veltranapos");
bool connectionHeld = false;

Logger& databaseLogger() {
    return Logger::get(QStringLiteral("DatabaseService"));
}

DatabaseError errorOf(const QSqlError& error, const QString& context) {
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (!error.nativeErrorCode().isEmpty())
        text += QStringLiteral(" (código %1)").arg(error.nativeErrorCode());
    return DatabaseError(context + QStringLiteral(": ") + text, error.nativeErrorCode());
}

// One bound statement; a forward-only query cannot go back but does not
// keep every row it has passed in memory.
QSqlQuery executed(const QSqlDatabase& db, const QString& sql, const QVariantList& bindings,
                   bool forwardOnly) {
    QSqlQuery query(db);
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql))
        throw errorOf(query.lastError(), sql);
    for (const QVariant& value : bindings)
        query.addBindValue(value);
    if (!query.exec())
        throw errorOf(query.lastError(), sql);
    return query;
}

void run(QSqlDatabase& db, const QString& sql, const QVariantList& bindings = {}) {
    executed(db, sql, bindings, false);
}

// A step whose failure the migration tolerates (a column that already exists).
bool tryRun(QSqlDatabase& db, const QString& sql, const QVariantList& bindings = {}) {
    try {
        run(db, sql, bindings);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

int userVersion(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        throw errorOf(query.lastError(), QStringLiteral("PRAGMA user_version"));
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
    run(db, QStringLiteral(
                "CREATE TABLE IF NOT EXISTS closes (number INTEGER PRIMARY KEY AUTOINCREMENT, "
                "fromTime TEXT, toTime TEXT NOT NULL, closedAt TEXT NOT NULL, "
                "lastCreditId INTEGER NOT NULL, lastWinId INTEGER NOT NULL, "
                "inDoubtCount INTEGER NOT NULL, hash TEXT NOT NULL)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS close_lines (closeNumber INTEGER NOT NULL, "
                           "machineId TEXT NOT NULL, soldCents INTEGER NOT NULL, "
                           "paidCents INTEGER NOT NULL, pendingCents INTEGER NOT NULL, "
                           "inDoubtCents INTEGER NOT NULL, PRIMARY KEY (closeNumber, machineId))"));
    for (const char* table : {"closes", "close_lines"}) {
        for (const char* action : {"UPDATE", "DELETE"})
            run(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_%2 BEFORE %3 ON %1 BEGIN "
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
        run(db, QStringLiteral("DROP INDEX IF EXISTS ") + index);
    const QSqlRecord columns = db.record(table);
    if (!columns.contains(QStringLiteral("amountCents")))
        run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN amountCents INTEGER").arg(table));
    if (!columns.contains(QStringLiteral("amount")))
        return;
    run(db, QStringLiteral("UPDATE %1 SET amountCents = CAST(ROUND(amount * 100) AS INTEGER) "
                           "WHERE typeof(amount) IN ('integer', 'real') AND amount BETWEEN %2 "
                           "AND %3")
                .arg(table, Money::fromCents(-Money::maxCents).plain(),
                     Money::fromCents(Money::maxCents).plain()));
    // Files older than the log store keep no record of it.
    if (db.tables().contains(QStringLiteral("logs")))
        executed(
            db,
            QStringLiteral("INSERT INTO logs (loggerName, level, message, timestamp) "
                           "SELECT 'DatabaseService', 'SEVERE', 'Monto no válido en %1 id=' || "
                           "id || ': \"' || COALESCE(CAST(amount AS TEXT), 'null') || "
                           "'\"; queda sin monto', ? FROM %1 WHERE amountCents IS NULL")
                .arg(table),
            {TextFormat::isoLocal(Clock::now())}, false);
    run(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN amount").arg(table));
}

QVariant textOrNull(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

std::vector<Json> selectRows(const QString& sql, const QVariantList& bindings = {}) {
    QSqlQuery query = DatabaseService::exec(sql, bindings);
    return DatabaseService::rows(query);
}

// Stored flags read as true exactly when they hold 1; 0, NULL or anything
// else reads as false.
Json withFlagsAsBools(Json row, std::initializer_list<const char*> columns) {
    for (const char* column : columns) {
        Json& value = row[column];
        value = value.is_number() && value.get<double>() == 1.0;
    }
    return row;
}

// The table name is one of our own constants, never input.
void markSyncStatus(const char* table, const QString& status, const std::vector<qint64>& ids) {
    if (ids.empty())
        return;
    QVariantList bindings{status};
    for (const qint64 id : ids)
        bindings << id;
    const QStringList placeholders(static_cast<qsizetype>(ids.size()), QStringLiteral("?"));
    DatabaseService::exec(QStringLiteral("UPDATE %1 SET syncStatus = ? WHERE id IN (%2)")
                              .arg(QLatin1String(table), placeholders.join(QLatin1Char(','))),
                          bindings);
}

} // namespace

QString DatabaseError::peopleText() const {
    if (m_nativeCode.isEmpty())
        return message(); // our own sentence, no statement in it
    // SQLite's primary result codes (the extended ones keep them in the low byte).
    switch (m_nativeCode.toInt() & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("La base de datos está ocupada. Intente de nuevo en unos segundos.");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("La base de datos está dañada. Restaure un respaldo o llame al "
                              "soporte técnico; el detalle quedó en el registro.");
    case 13: // SQLITE_FULL
        return QStringLiteral("El disco está lleno: libere espacio y vuelva a intentarlo.");
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("No se pudo abrir la base de datos; el detalle quedó en el "
                              "registro.");
    default:
        return QStringLiteral("No se pudo leer o guardar en la base de datos; el detalle quedó "
                              "en el registro.");
    }
}

QString DatabaseService::_getDatabasePath() {
    const QString dir = AppPaths::join(AppPaths::dataDir(), QStringLiteral("db"));
    if (!QDir().mkpath(dir))
        throw DatabaseError(QStringLiteral("No se pudo crear el directorio ") + dir);
    return AppPaths::join(dir, QStringLiteral("veltranapos.db"));
}

QSqlDatabase DatabaseService::database() {
    // A job of the writer writes on the writer's own connection.
    if (DatabaseWriter::onWriterThread())
        return QSqlDatabase::database(DatabaseWriter::connectionName(), false);
    if (connectionHeld)
        return QSqlDatabase::database(connectionName, false);
    QSqlDatabase db = _initDatabase();
    connectionHeld = true;
    return db;
}

bool DatabaseService::isOpen() {
    return connectionHeld;
}

void DatabaseService::close() {
    DatabaseWriter::close();
    DatabaseReader::close();
    if (!connectionHeld)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    connectionHeld = false;
}

QSqlDatabase DatabaseService::_openConnection(const QString& name, const QString& path) {
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A database another program holds is waited for this long (scaled in tests).
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1")
                             .arg(Async::scaled(std::chrono::milliseconds(5000)).count()));
    auto fail = [&db, &name](const DatabaseError& error) -> DatabaseError {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return error;
    };
    if (!db.open())
        throw fail(errorOf(db.lastError(), QStringLiteral("No se pudo abrir ") + path));
    try {
        // WAL with synchronous=FULL: once a commit returns, the row survives a
        // power cut. A prize answered 200 or a credit marked delivered is money.
        // Only relaxed writes lower it, for the length of their commit.
        run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        run(db, QStringLiteral("PRAGMA synchronous=FULL"));
        // The write-ahead log is folded into the file every megabyte and cut
        // back to that size: a burst of writes does not leave a large log.
        run(db, QStringLiteral("PRAGMA wal_autocheckpoint=256"));
        run(db, QStringLiteral("PRAGMA journal_size_limit=1048576"));
    } catch (const DatabaseError& error) {
        throw fail(error);
    }
    return db;
}

QSqlDatabase DatabaseService::_initDatabase() {
    const QString path = _getDatabasePath();
    QSqlDatabase db = _openConnection(connectionName, path);
    auto fail = [&db](const DatabaseError& error) -> DatabaseError {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return error;
    };
    try {
        const int version = userVersion(db);
        if (version > schemaVersion) {
            databaseLogger().warning(
                QStringLiteral("La base de datos tiene la versión %1, más nueva que %2: "
                               "se abre sin cambios")
                    .arg(version)
                    .arg(schemaVersion));
        } else if (version != schemaVersion) {
            run(db, QStringLiteral("BEGIN EXCLUSIVE"));
            try {
                if (version == 0)
                    _onCreate(db);
                else
                    _onUpgrade(db, version);
                run(db, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
                if (!db.commit())
                    throw errorOf(db.lastError(), QStringLiteral("COMMIT"));
            } catch (...) {
                db.rollback();
                throw;
            }
        }
        if (version <= schemaVersion)
            _ensureIndexes(db);
    } catch (const DatabaseError& error) {
        throw fail(error);
    }
    return db;
}

namespace {

// Written out, not bound: only a condition the planner can read lets it use
// the partial index that holds just these rows, so that a sync pass with
// nothing left to send does not walk the whole history.
QString unsyncedCondition() {
    return QStringLiteral("(syncStatus = '%1' OR syncStatus = '%2' OR syncStatus IS NULL)")
        .arg(DatabaseService::syncPending, DatabaseService::syncError);
}

} // namespace

// Date ranges of the ticket lists filter and sort on createdAt; a machine's
// list on machineId and createdAt; every dated list also takes the rows whose
// time is not a date, found through a partial index that holds only them.
// Added on every open rather than by a schema version, so older program
// versions still open the file unchanged. A file that cannot take them still
// opens: the lists are slower, not wrong.
void DatabaseService::_ensureIndexes(QSqlDatabase& db) {
    for (const char* table : {"credits", "wins"}) {
        const QString name = QLatin1String(table);
        for (const QString& sql :
             {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_createdAt ON %1(createdAt)"),
              QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_machine ON %1(machineId, "
                             "createdAt)"),
              QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_undated ON %1(createdAt) WHERE "
                             "createdAt NOT GLOB ") +
                  datedPattern,
              QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_unsynced ON %1(createdAt) WHERE ") +
                  unsyncedCondition()}) {
            try {
                run(db, sql.arg(name));
            } catch (const DatabaseError& error) {
                databaseLogger().warning(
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
            run(db, QString::fromLatin1(sql));
        } catch (const DatabaseError& error) {
            databaseLogger().warning(
                QStringLiteral(
                    "No se pudo crear un índice de los cierres o de los créditos pendientes: ") +
                    error.message(),
                ErrorInfo::from(error));
        }
    }
}

void DatabaseService::_onCreate(QSqlDatabase& db) {
    run(db, QString::fromLatin1(createCredits));
    run(db, QString::fromLatin1(createWins));
    run(db, QString::fromLatin1(createSyncLog));
    run(db, QString::fromLatin1(createKeepAlives));
    run(db, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(logsColumns));
    run(db, QStringLiteral("CREATE INDEX idx_logs_timestamp ON logs(timestamp)"));
    run(db, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(paidNoticesColumns));
    createCloseTables(db);
    run(db, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(creditOrdersColumns));
    _addTestRowsAndImportDecisions(db);
}

// Rows stored before are real. Safe to run twice (a file that went back a version).
void DatabaseService::_addTestRowsAndImportDecisions(QSqlDatabase& db) {
    // Why a credit failed or is in doubt, as the cashier was told.
    if (!db.record(QStringLiteral("credits")).contains(QStringLiteral("failReason")))
        run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN failReason TEXT"));
    for (const char* table : {"credits", "wins"}) {
        const QString name = QLatin1String(table);
        if (!db.record(name).contains(QStringLiteral("isTest")))
            run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN isTest INTEGER NOT NULL DEFAULT 0")
                        .arg(name));
    }
    // What an administrator decided about a backend row whose id a local row
    // holds, so the next import does not ask again.
    run(db, QStringLiteral(
                "CREATE TABLE IF NOT EXISTS import_decisions (kind TEXT NOT NULL, cloudId INTEGER "
                "NOT NULL, machineId TEXT NOT NULL, createdAt TEXT NOT NULL, decision TEXT NOT "
                "NULL, localId INTEGER, decidedAt TEXT NOT NULL, PRIMARY KEY (kind, cloudId, "
                "machineId, createdAt))"));
}

void DatabaseService::_onUpgrade(QSqlDatabase& db, int oldVersion) {
    if (oldVersion < 2)
        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS keepalives (machineId TEXT PRIMARY KEY, "
                               "lastSeen TEXT NOT NULL)"));
    if (oldVersion < 3)
        run(db, QStringLiteral("ALTER TABLE keepalives ADD COLUMN ip TEXT"));
    if (oldVersion < 4) {
        for (const char* table : {"credits", "wins"}) {
            if (tryRun(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN syncStatus TEXT")
                               .arg(QLatin1String(table))))
                tryRun(db,
                       QStringLiteral("UPDATE %1 SET syncStatus = ? WHERE syncStatus IS NULL")
                           .arg(QLatin1String(table)),
                       {QStringLiteral("PENDING")});
        }
    }
    if (oldVersion < 5) {
        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QString::fromLatin1(logsColumns));
        run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_logs_timestamp ON logs(timestamp)"));
    }
    if (oldVersion < 6)
        tryRun(db, QStringLiteral("ALTER TABLE keepalives ADD COLUMN firmversion TEXT"));
    if (oldVersion < 7) {
        // Rows stored before have no machine amount (NULL): they had the same
        // in both. The column may exist already in a file that went back a version.
        if (!db.record(QStringLiteral("credits")).contains(QStringLiteral("machineAmount")))
            run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN machineAmount REAL"));
        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ") +
                    QString::fromLatin1(paidNoticesColumns));
    }
    // When a credit's request went out to its board; rows stored before read
    // as never sent.
    if (oldVersion < 8 && !db.record(QStringLiteral("credits")).contains(QStringLiteral("sentAt")))
        run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN sentAt TEXT"));
    // When a credit was delivered and a prize paid, for the shift closes;
    // rows stored before have none and count in the first close.
    if (oldVersion < 9) {
        if (!db.record(QStringLiteral("credits")).contains(QStringLiteral("deliveredAt")))
            run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN deliveredAt TEXT"));
        if (!db.record(QStringLiteral("wins")).contains(QStringLiteral("paidAt")))
            run(db, QStringLiteral("ALTER TABLE wins ADD COLUMN paidAt TEXT"));
        createCloseTables(db);
    }
    // Split orders; rows stored before belong to none.
    if (oldVersion < 10) {
        const QSqlRecord credits = db.record(QStringLiteral("credits"));
        for (const char* column : {"orderId INTEGER", "orderStep INTEGER", "voidReason TEXT"}) {
            const QString definition = QLatin1String(column);
            if (!credits.contains(definition.section(QLatin1Char(' '), 0, 0)))
                run(db, QStringLiteral("ALTER TABLE credits ADD COLUMN ") + definition);
        }
        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ") +
                    QString::fromLatin1(creditOrdersColumns));
    }
    if (oldVersion < centsVersion) {
        amountsToCents(db, QStringLiteral("credits"));
        amountsToCents(db, QStringLiteral("wins"));
    }
    if (oldVersion < testRowsVersion)
        _addTestRowsAndImportDecisions(db);
}

void DatabaseService::withRelaxedSync(const std::function<void()>& work) {
    // The writer's batch decides its commit's flush (Durability).
    if (DatabaseWriter::onWriterThread()) {
        work();
        return;
    }
    QSqlDatabase db = database();
    // SQLite refuses the change inside an open transaction: the work then
    // commits with that transaction, at its level.
    const bool relaxed = tryRun(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    auto restore = [&db, relaxed] {
        if (relaxed && !tryRun(db, QStringLiteral("PRAGMA synchronous=FULL")))
            close(); // the next open sets FULL again
    };
    try {
        work();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void DatabaseService::withSavepoint(const QString& name, const std::function<void()>& work) {
    QSqlDatabase db = database();
    // The name is one of our own constants, never input.
    run(db, QStringLiteral("SAVEPOINT ") + name);
    try {
        work();
        run(db, QStringLiteral("RELEASE ") + name);
    } catch (...) {
        // The first failure is the one worth reporting.
        tryRun(db, QStringLiteral("ROLLBACK TO ") + name);
        tryRun(db, QStringLiteral("RELEASE ") + name);
        throw;
    }
}

QSqlQuery DatabaseService::exec(const QString& sql, const QVariantList& bindings) {
    return executed(database(), sql, bindings, false);
}

QSqlQuery DatabaseService::select(const QString& sql, const QVariantList& bindings) {
    return executed(database(), sql, bindings, true);
}

QSqlQuery DatabaseService::select(const QSqlDatabase& db, const QString& sql,
                                  const QVariantList& bindings) {
    return executed(db, sql, bindings, true);
}

Json DatabaseService::rowOf(const QSqlQuery& query) {
    const QSqlRecord record = query.record();
    Json row = Json::object();
    for (int i = 0; i < record.count(); ++i) {
        const std::string name = record.fieldName(i).toStdString();
        const QVariant value = query.value(i);
        if (value.isNull())
            row[name] = nullptr;
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            row[name] = value.toLongLong();
        else if (value.typeId() == QMetaType::Double)
            row[name] = value.toDouble();
        else
            row[name] = value.toString().toStdString();
    }
    return row;
}

std::vector<Json> DatabaseService::rows(QSqlQuery& query) {
    std::vector<Json> result;
    while (query.next())
        result.push_back(rowOf(query));
    return result;
}

qint64 DatabaseService::insertCredit(const Credit& credit) {
    return insertCredit(credit, std::nullopt);
}

qint64 DatabaseService::insertCredit(const Credit& credit, std::optional<double> machineAmount) {
    const QSqlQuery query =
        exec(QStringLiteral("INSERT INTO credits (machineId, amountCents, status, createdAt, "
                            "isSynced, syncStatus, machineAmount) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {credit.machineId, credit.amount.cents(), credit.status,
              TextFormat::isoLocal(credit.createdAt), credit.isSynced ? 1 : 0, syncPending,
              machineAmount ? QVariant(*machineAmount) : QVariant(QMetaType::fromType<double>())});
    TransactionUpdates::notifyCreditsChanged();
    return query.lastInsertId().toLongLong();
}

std::vector<Credit> DatabaseService::getPendingCredits(const QString& machineId) {
    std::vector<Credit> credits;
    for (Json& row :
         selectRows(QStringLiteral("SELECT * FROM credits WHERE machineId = ? AND status = ?"),
                    {machineId, Credit::pendiente}))
        credits.push_back(Credit::fromJson(withFlagsAsBools(std::move(row), {"isSynced"})));
    return credits;
}

std::vector<Json> DatabaseService::getPendingSyncCredits() {
    return selectRows(
        QStringLiteral(
            "SELECT * FROM credits WHERE status = ? AND (syncStatus = ? OR "
            "syncStatus = ? OR syncStatus IS NULL) AND isTest = 0 ORDER BY createdAt ASC"),
        {Credit::entregado, syncPending, syncError});
}

std::vector<Json> DatabaseService::getPendingSyncWins() {
    return selectRows(
        QStringLiteral("SELECT * FROM wins WHERE (syncStatus = ? OR syncStatus = ? "
                       "OR syncStatus IS NULL) AND isTest = 0 ORDER BY createdAt ASC"),
        {syncPending, syncError});
}

namespace {

// The next page of a table's pending rows after the cursor, oldest first. In
// two parts, so that each is one seek on the createdAt index (whose entries
// end in the row id): the rest of the cursor's own time, then later times.
// A single "createdAt >= ? AND (createdAt > ? OR id > ?)" walks every row of
// the cursor's time again on each page, which is the whole backlog when it
// was stored in one go.
std::vector<Json> pendingSyncPage(const char* table, const QString& pending,
                                  const QVariantList& pendingBindings,
                                  const DatabaseService::SyncCursor& after, int limit) {
    const QString part = QStringLiteral("SELECT * FROM (SELECT * FROM %1 WHERE %2 AND %3 "
                                        "ORDER BY createdAt ASC, id ASC LIMIT ?)")
                             .arg(QLatin1String(table), pending);
    const QString sql = part.arg(QStringLiteral("createdAt = COALESCE(?, '') AND id > ?")) +
                        QStringLiteral(" UNION ALL ") +
                        part.arg(QStringLiteral("createdAt > COALESCE(?, '')")) +
                        QStringLiteral(" ORDER BY createdAt ASC, id ASC LIMIT ?");
    const QVariantList bindings = pendingBindings + QVariantList{after.createdAt, after.id, limit} +
                                  pendingBindings + QVariantList{after.createdAt, limit, limit};
    return selectRows(sql, bindings);
}

} // namespace

std::vector<Json> DatabaseService::getPendingSyncCredits(const SyncCursor& after, int limit) {
    return pendingSyncPage("credits",
                           QStringLiteral("status = ? AND isTest = 0 AND ") + unsyncedCondition(),
                           {Credit::entregado}, after, limit);
}

std::vector<Json> DatabaseService::getPendingSyncWins(const SyncCursor& after, int limit) {
    return pendingSyncPage("wins", QStringLiteral("isTest = 0 AND ") + unsyncedCondition(), {},
                           after, limit);
}

void DatabaseService::markPendingSyncAsError() {
    exec(QStringLiteral("UPDATE credits SET syncStatus = ? WHERE status = ? AND (syncStatus = ? "
                        "OR syncStatus IS NULL) AND isTest = 0"),
         {syncError, Credit::entregado, syncPending});
    exec(QStringLiteral("UPDATE wins SET syncStatus = ? WHERE (syncStatus = ? OR syncStatus IS "
                        "NULL) AND isTest = 0"),
         {syncError, syncPending});
}

void DatabaseService::markCreditsAsSynced(const std::vector<qint64>& ids) {
    markSyncStatus("credits", syncSent, ids);
}

void DatabaseService::markWinsAsSynced(const std::vector<qint64>& ids) {
    markSyncStatus("wins", syncSent, ids);
}

void DatabaseService::markCreditsAsSyncError(const std::vector<qint64>& ids) {
    markSyncStatus("credits", syncError, ids);
}

void DatabaseService::markWinsAsSyncError(const std::vector<qint64>& ids) {
    markSyncStatus("wins", syncError, ids);
}

std::vector<Json> DatabaseService::getSyncedCredits() {
    return selectRows(
        QStringLiteral("SELECT * FROM credits WHERE syncStatus = ? ORDER BY createdAt ASC"),
        {syncSent});
}

std::vector<Json> DatabaseService::getSyncedWins() {
    return selectRows(
        QStringLiteral("SELECT * FROM wins WHERE syncStatus = ? ORDER BY createdAt ASC"),
        {syncSent});
}

std::vector<Json> DatabaseService::getErrorSyncCredits() {
    return selectRows(QStringLiteral("SELECT * FROM credits WHERE syncStatus = ?"), {syncError});
}

std::vector<Json> DatabaseService::getErrorSyncWins() {
    return selectRows(QStringLiteral("SELECT * FROM wins WHERE syncStatus = ?"), {syncError});
}

qint64 DatabaseService::insertWin(const Win& win) {
    const QSqlQuery query =
        exec(QStringLiteral(
                 "INSERT INTO wins (machineId, amountCents, paid, createdAt, isSynced, syncStatus) "
                 "VALUES (?, ?, ?, ?, ?, ?)"),
             {win.machineId, win.amount.cents(), win.paid ? 1 : 0,
              TextFormat::isoLocal(win.createdAt), win.isSynced ? 1 : 0, syncPending});
    TransactionUpdates::notifyWinsChanged();
    return query.lastInsertId().toLongLong();
}

DatabaseService::WinPayment DatabaseService::markWinAsPaid(qint64 winId) {
    WinPayment payment;
    {
        QSqlQuery row =
            exec(QStringLiteral("SELECT machineId, paidAt FROM wins WHERE id = ?"), {winId});
        if (!row.next())
            return payment;
        payment.outcome = WinPayment::Outcome::AlreadyPaid;
        payment.machineId = row.value(0).toString();
        payment.paidAt = TextFormat::parseIso(row.value(1).toString());
    }
    // The cash leaves the drawer once: only a row still unpaid (anything but
    // 1 reads as unpaid) takes the payment, and the backend's notice is kept
    // with it, so neither is ever stored without the other.
    const QDateTime now = Clock::now();
    withSavepoint(QStringLiteral("pay_win"), [&] {
        const QSqlQuery update = exec(
            QStringLiteral("UPDATE wins SET paid = 1, paidAt = ? WHERE id = ? AND paid IS NOT 1"),
            {TextFormat::isoLocal(now), winId});
        if (update.numRowsAffected() != 1)
            return;
        queuePaidNotice(winId, payment.machineId);
        payment.outcome = WinPayment::Outcome::Paid;
        payment.paidAt = now;
    });
    if (payment.outcome == WinPayment::Outcome::Paid)
        TransactionUpdates::notifyWinPaid(winId);
    return payment;
}

std::optional<Win> DatabaseService::getWinById(qint64 winId) {
    std::vector<Json> found =
        selectRows(QStringLiteral("SELECT * FROM wins WHERE id = ? LIMIT 1"), {winId});
    if (found.empty())
        return std::nullopt;
    return Win::fromJson(withFlagsAsBools(std::move(found.front()), {"paid", "isSynced"}));
}

void DatabaseService::queuePaidNotice(qint64 winId, const QString& machineId) {
    exec(QStringLiteral("INSERT OR REPLACE INTO paid_notices (winId, machineId, queuedAt) VALUES "
                        "(?, ?, ?)"),
         {winId, machineId, TextFormat::isoLocal(Clock::now())});
}

std::vector<Json> DatabaseService::getQueuedPaidNotices() {
    return selectRows(QStringLiteral("SELECT * FROM paid_notices ORDER BY winId ASC"));
}

void DatabaseService::removePaidNotice(qint64 winId) {
    exec(QStringLiteral("DELETE FROM paid_notices WHERE winId = ?"), {winId});
}

void DatabaseService::upsertKeepAlive(const QString& machineId, const QDateTime& lastSeen,
                                      const std::optional<QString>& firmversion,
                                      const std::optional<QString>& ip) {
    upsertKeepAlives({KeepAliveRow{machineId, lastSeen, firmversion, ip}});
}

void DatabaseService::upsertKeepAlives(const std::vector<KeepAliveRow>& rows) {
    if (rows.empty())
        return;
    // A savepoint rather than BEGIN, so that a caller's open transaction
    // takes the rows into its own commit. Last-seen times may be lost to a
    // power cut: no flush to disk.
    withRelaxedSync([&rows] {
        withSavepoint(QStringLiteral("keepalive_batch"), [&rows] {
            for (const KeepAliveRow& row : rows)
                exec(QStringLiteral("INSERT OR REPLACE INTO keepalives (machineId, lastSeen, ip, "
                                    "firmversion) VALUES (?, ?, ?, ?)"),
                     {row.machineId, TextFormat::isoLocal(row.lastSeen), textOrNull(row.ip),
                      textOrNull(row.firmversion)});
        });
    });
}

std::vector<Json> DatabaseService::getAllKeepAlives() {
    return _keepAlivesOn(database(), KeepAliveWriter::waitingRows());
}

QCoro::Task<std::vector<Json>> DatabaseService::readAllKeepAlives() {
    auto read = [waiting = KeepAliveWriter::waitingRows()](QSqlDatabase& db) mutable {
        return _keepAlivesOn(db, std::move(waiting));
    };
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

std::vector<Json> DatabaseService::_keepAlivesOn(const QSqlDatabase& db,
                                                 std::vector<Json> waiting) {
    QSqlQuery query = select(db, QStringLiteral("SELECT * FROM keepalives ORDER BY lastSeen DESC"));
    std::vector<Json> stored = rows(query);
    if (waiting.empty())
        return stored;
    std::vector<Json> merged = std::move(waiting);
    for (Json& row : stored) {
        const bool replaced = std::any_of(merged.begin(), merged.end(), [&row](const Json& newer) {
            return newer.value("machineId", std::string()) == row.value("machineId", std::string());
        });
        if (!replaced)
            merged.push_back(std::move(row));
    }
    // ISO local times: text order is time order.
    std::stable_sort(merged.begin(), merged.end(), [](const Json& a, const Json& b) {
        return a.value("lastSeen", std::string()) > b.value("lastSeen", std::string());
    });
    return merged;
}

int DatabaseService::deleteAllWins() {
    const int deleted = exec(QStringLiteral("DELETE FROM wins")).numRowsAffected();
    TransactionUpdates::notifyWinsChanged();
    return deleted;
}

int DatabaseService::deleteAllCredits() {
    const int deleted = exec(QStringLiteral("DELETE FROM credits")).numRowsAffected();
    TransactionUpdates::notifyCreditsChanged();
    return deleted;
}

bool DatabaseService::validateToken(const std::optional<QString>& authorization) {
    return validateTokenHeader(authorization ? std::optional(authorization->toUtf8())
                                             : std::nullopt);
}

bool DatabaseService::validateTokenHeader(const std::optional<QByteArray>& authorization) {
    if (!authorization)
        return false;
    QString token;
    try {
        // Logs the missing value once; without it no machine is let in.
        token = Deployment::require(Deployment::machineLinkToken);
    } catch (const DeploymentError&) {
        return false;
    }
    // The scheme is no secret; only the token's bytes are compared in constant time.
    static constexpr QByteArrayView scheme("Bearer ");
    if (!authorization->startsWith(scheme))
        return false;
    return ConstantTime::equal(authorization->sliced(scheme.size()), token.toUtf8());
}
