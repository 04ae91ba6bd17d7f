/*
 * Corrupts one table on disk. It opens the database through a separate "damage" connection to look
 * up the table's root page and the page size, and flushes the write-ahead log into the main file.
 * It then closes that connection and overwrites the first eight bytes of the page with 0xFF.
 */
#include "support/damaged_database.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <stdexcept>

void damageTablePage(const QString& databasePath, const QString& table) {
    qint64 rootPage = 0;
    qint64 pageSize = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "damage");
        db.setDatabaseName(databasePath);
        if (!db.open())
            throw std::runtime_error("cannot open the database to damage");
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"));
        query.addBindValue(table);
        if (query.exec() && query.next())
            rootPage = query.value(0).toLongLong();
        if (query.exec(QStringLiteral("PRAGMA page_size")) && query.next())
            pageSize = query.value(0).toLongLong();
        // Everything into the main file, so the bytes below are the table's.
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("damage");
    // A root page of 0 means no row had that name; page 1 holds the schema, so only 2 and up can
    // be the table's own page.
    if (rootPage < 2 || pageSize <= 0)
        throw std::runtime_error("table not found");
    QFile file(databasePath);
    // Pages are numbered from 1. Root page 3 with 4096-byte pages starts at byte (3 - 1) * 4096 =
    // 8192.
    if (!file.open(QIODevice::ReadWrite) || !file.seek((rootPage - 1) * pageSize) ||
        file.write(QByteArray(8, '\xff')) != 8)
        throw std::runtime_error("cannot write the database file");
}
