/*
 * Runs the credits table's insert, select and delete statements through DatabaseService. Each
 * insert and delete is followed by TransactionUpdates::notifyCreditsChanged.
 */
#include "core/services/credits_table.h"

#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/sql.h"
#include "core/services/transaction_updates.h"

qint64 CreditsTable::insertCredit(const Credit& credit) {
    // Without a machine amount the column is stored as NULL.
    return insertCredit(credit, std::nullopt);
}

qint64 CreditsTable::insertCredit(const Credit& credit, std::optional<double> machineAmount) {
    // Every new row starts with syncStatus set to DatabaseService::syncPending, whatever the
    // credit holds; a missing machine amount is bound as a typed null double.
    const QSqlQuery query = DatabaseService::exec(
        QStringLiteral("INSERT INTO credits (machineId, amountCents, status, createdAt, "
                       "isSynced, syncStatus, machineAmount) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {credit.machineId, credit.amount.cents(), credit.status,
         TextFormat::isoLocal(credit.createdAt), credit.isSynced ? 1 : 0,
         DatabaseService::syncPending,
         machineAmount ? QVariant(*machineAmount) : QVariant(QMetaType::fromType<double>())});
    TransactionUpdates::notifyCreditsChanged();
    // The new row's id, read after the change has been announced.
    return query.lastInsertId().toLongLong();
}

std::vector<Credit> CreditsTable::getPendingCredits(const QString& machineId) {
    // isSynced comes back as an integer and is turned into a bool before each row becomes a
    // Credit.
    std::vector<Credit> credits;
    for (Json& row :
         Sql::selectRows(QStringLiteral("SELECT * FROM credits WHERE machineId = ? AND status = ?"),
                         {machineId, Credit::pendiente}))
        credits.push_back(Credit::fromJson(Sql::withFlagsAsBools(std::move(row), {"isSynced"})));
    return credits;
}

int CreditsTable::deleteAllCredits() {
    // On an empty table this returns 0, and the change is still announced.
    const int deleted =
        DatabaseService::exec(QStringLiteral("DELETE FROM credits")).numRowsAffected();
    TransactionUpdates::notifyCreditsChanged();
    return deleted;
}
