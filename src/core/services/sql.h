#pragma once

#include "core/platform/json.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <vector>

class DatabaseError;
class QSqlError;

// The steps every statement of the database takes: prepared, bound in
// order, executed; a failure becomes a DatabaseError naming the statement.
namespace Sql {

DatabaseError errorOf(const QSqlError& error, const QString& context);
// One bound statement; a forward-only query cannot go back but does not
// keep every row it has passed in memory.
QSqlQuery executed(const QSqlDatabase& db, const QString& sql, const QVariantList& bindings,
                   bool forwardOnly);
void run(QSqlDatabase& db, const QString& sql, const QVariantList& bindings = {});
// A step whose failure the caller tolerates (a column that already exists).
bool tryRun(QSqlDatabase& db, const QString& sql, const QVariantList& bindings = {});
// The rows of a statement on the shared connection.
std::vector<Json> selectRows(const QString& sql, const QVariantList& bindings = {});
QVariant textOrNull(const std::optional<QString>& text);
// Stored flags read as true exactly when they hold 1; 0, NULL or anything
// else reads as false.
Json withFlagsAsBools(Json row, std::initializer_list<const char*> columns);

} // namespace Sql
