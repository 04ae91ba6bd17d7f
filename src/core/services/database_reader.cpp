#include "core/services/database_reader.h"

#include "core/services/database_service.h"

#include <QSqlError>
#include <QThreadPool>

namespace {

const QString connectionName = QStringLiteral("veltranapos-read");

// Touched on the reading thread only.
QString openPath;
// Made by the first read, on the event-loop thread.
QThreadPool* pool = nullptr;

void closeConnection() {
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    openPath.clear();
}

} // namespace

QThreadPool& DatabaseReader::_pool() {
    // One thread that never expires: a connection belongs to the thread
    // that opened it. Never destroyed, so no read outlives its pool at exit.
    if (!pool) {
        pool = new QThreadPool();
        pool->setObjectName(QStringLiteral("DatabaseReader"));
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
    }
    return *pool;
}

QString DatabaseReader::_prepare() {
    DatabaseService::database();
    return DatabaseService::_getDatabasePath();
}

QSqlDatabase DatabaseReader::_connection(const QString& path) {
    if (openPath == path) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            return db;
    }
    closeConnection();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DatabaseError(
            QStringLiteral("No se pudo abrir ") + path + QStringLiteral(": ") +
                (error.databaseText().isEmpty() ? error.text() : error.databaseText()),
            error.nativeErrorCode());
    }
    openPath = path;
    return db;
}

void DatabaseReader::close() {
    if (!pool)
        return;
    pool->start([] { closeConnection(); });
    // Also ends the thread; the next read starts another.
    pool->waitForDone();
}
