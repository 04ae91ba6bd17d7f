/*
 * Shared steps for statements. executed prepares, binds positionally and executes, and turns any
 * failure into a DatabaseError that names the SQL. run and tryRun wrap it for statements whose
 * rows are not read. selectRows goes through DatabaseService's shared connection instead.
 * textOrNull and withFlagsAsBools convert values between Qt, SQL and Json.
 */
#include "core/services/sql.h"

#include "core/services/database_service.h"

#include <QSqlError>

namespace Sql {

DatabaseError errorOf(const QSqlError& error, const QString& context) {
    // The driver's own message is preferred, with Qt's text as the fallback. A native code is
    // appended and also stored in the error, e.g. "no such table: x (código 1)".
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (!error.nativeErrorCode().isEmpty())
        text += QStringLiteral(" (código %1)").arg(error.nativeErrorCode());
    return DatabaseError(context + QStringLiteral(": ") + text, error.nativeErrorCode());
}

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

void run(QSqlDatabase& db, const QString& sql, const QVariantList& bindings) {
    // Not forward-only, and the returned query is dropped at once.
    executed(db, sql, bindings, false);
}

bool tryRun(QSqlDatabase& db, const QString& sql, const QVariantList& bindings) {
    try {
        run(db, sql, bindings);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

std::vector<Json> selectRows(const QString& sql, const QVariantList& bindings) {
    QSqlQuery query = DatabaseService::exec(sql, bindings);
    return DatabaseService::rows(query);
}

QVariant textOrNull(const std::optional<QString>& text) {
    // A typed null QString variant binds as SQL NULL, while a present empty string binds as empty
    // text.
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

Json withFlagsAsBools(Json row, std::initializer_list<const char*> columns) {
    for (const char* column : columns) {
        Json& value = row[column];
        // row[column] adds an absent column as null, which then becomes false; a stored 1 or 1.0
        // becomes true.
        value = value.is_number() && value.get<double>() == 1.0;
    }
    return row;
}

} // namespace Sql
