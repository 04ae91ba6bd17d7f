#pragma once

#include "core/platform/app_error.h"
#include "core/platform/json.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <vector>

class DatabaseError : public AppError {
public:
    DatabaseError(const QString& message, QString nativeCode = {})
        : AppError(message)
        , m_nativeCode(std::move(nativeCode)) {}
    const QString& nativeCode() const { return m_nativeCode; }

private:
    QString m_nativeCode;
};

// Owns the program's one SQLite connection: where the file lives, how it is
// opened, the schema of a new file and the migrations of older ones.
// SQLite on a local file answers in well under a millisecond, so statements
// run synchronously on the event-loop thread.
class DatabaseService {
public:
    static constexpr int schemaVersion = 6;

    // The shared connection; opens (and creates or migrates) on first use.
    static QSqlDatabase database();
    static bool isOpen();
    static void close();

    // Prepares, binds in order and executes one statement.
    static QSqlQuery exec(const QString& sql, const QVariantList& bindings = {});
    // Rows as ordered maps from column name to value.
    static std::vector<Json> rows(QSqlQuery& query);

    // Keep-alive rows, newest lastSeen first.
    static std::vector<Json> getAllKeepAlives();

    static QString _getDatabasePath();

private:
    static QSqlDatabase _initDatabase();
    static void _onCreate(QSqlDatabase& db);
    static void _onUpgrade(QSqlDatabase& db, int oldVersion);
};
