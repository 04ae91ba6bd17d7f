#include "core/services/database_service.h"

#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "core/services/database_reader.h"
#include "core/services/database_schema.h"
#include "core/services/database_writer.h"
#include "core/services/sql.h"

#include <QDir>
#include <QSqlError>
#include <QSqlRecord>

namespace {

const QString connectionName = QStringLiteral("veltranapos");
bool connectionHeld = false;

} // namespace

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
        throw fail(Sql::errorOf(db.lastError(), QStringLiteral("No se pudo abrir ") + path));
    try {
        // WAL with synchronous=FULL: once a commit returns, the row survives a
        // power cut. A prize answered 200 or a credit marked delivered is money.
        // Only relaxed writes lower it, for the length of their commit.
        Sql::run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        Sql::run(db, QStringLiteral("PRAGMA synchronous=FULL"));
        // The write-ahead log is folded into the file every megabyte and cut
        // back to that size: a burst of writes does not leave a large log.
        Sql::run(db, QStringLiteral("PRAGMA wal_autocheckpoint=256"));
        Sql::run(db, QStringLiteral("PRAGMA journal_size_limit=1048576"));
    } catch (const DatabaseError& error) {
        throw fail(error);
    }
    return db;
}

QSqlDatabase DatabaseService::_initDatabase() {
    const QString path = _getDatabasePath();
    QSqlDatabase db = _openConnection(connectionName, path);
    try {
        DatabaseSchema::migrate(db);
    } catch (const DatabaseError&) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

// Written out, not bound: only a condition the planner can read lets it use
// the partial index that holds just these rows, so that a sync pass with
// nothing left to send does not walk the whole history.
QString DatabaseService::unsyncedCondition() {
    return QStringLiteral("(syncStatus = '%1' OR syncStatus = '%2' OR syncStatus IS NULL)")
        .arg(syncPending, syncError);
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
    const bool relaxed = Sql::tryRun(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    auto restore = [&db, relaxed] {
        if (relaxed && !Sql::tryRun(db, QStringLiteral("PRAGMA synchronous=FULL")))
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
    Sql::run(db, QStringLiteral("SAVEPOINT ") + name);
    try {
        work();
        Sql::run(db, QStringLiteral("RELEASE ") + name);
    } catch (...) {
        // The first failure is the one worth reporting.
        Sql::tryRun(db, QStringLiteral("ROLLBACK TO ") + name);
        Sql::tryRun(db, QStringLiteral("RELEASE ") + name);
        throw;
    }
}

QSqlQuery DatabaseService::exec(const QString& sql, const QVariantList& bindings) {
    return Sql::executed(database(), sql, bindings, false);
}

QSqlQuery DatabaseService::select(const QString& sql, const QVariantList& bindings) {
    return Sql::executed(database(), sql, bindings, true);
}

QSqlQuery DatabaseService::select(const QSqlDatabase& db, const QString& sql,
                                  const QVariantList& bindings) {
    return Sql::executed(db, sql, bindings, true);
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
