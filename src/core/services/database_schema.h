#pragma once

#include <QSqlDatabase>

// The tables of a new file, the migrations of older ones and the indexes
// added on every open. Versions are kept in the file's user_version.
class DatabaseSchema {
public:
    // Amounts kept as whole cents.
    static constexpr int centsVersion = 11;
    // Test rows (isTest), why a credit failed (failReason) and the import's
    // conflict decisions.
    static constexpr int testRowsVersion = 12;
    static constexpr int schemaVersion = testRowsVersion;

    // Creates or upgrades the file to schemaVersion in one exclusive
    // transaction, then adds the indexes; a newer file is left unchanged.
    // Throws DatabaseError.
    static void migrate(QSqlDatabase& db);

private:
    static void create(QSqlDatabase& db);
    static void upgrade(QSqlDatabase& db, int oldVersion);
    static void addTestRowsAndImportDecisions(QSqlDatabase& db);
    static void ensureIndexes(QSqlDatabase& db);
};
