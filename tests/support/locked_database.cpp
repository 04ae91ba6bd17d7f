/*
 * Opens its own connection named "locker", begins an exclusive transaction and deletes the
 * keepalives rows without committing. It holds the lock until the destructor rolls back.
 */
#include "support/locked_database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

LockedDatabase::LockedDatabase(const QString& databasePath)
    : m_name(QStringLiteral("locker")) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(databasePath);
    EXPECT_TRUE(db.open());
    QSqlQuery lock(db);
    EXPECT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_TRUE(lock.exec(QStringLiteral("DELETE FROM keepalives")));
}

LockedDatabase::~LockedDatabase() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}
