/*
 * Deletes transactions in two ways. deleteAllTestData pauses the sync service and asks the backend
 * to delete the credits and wins it holds. Only after that succeeds does it delete every local
 * credit and win inside one savepoint on the writer; each outcome is audited and returned as a
 * Json summary. deleteTestRows removes only rows flagged as test, notifies listeners of each table
 * that changed and records the counts, rethrowing a failure after auditing it.
 */
#include "core/services/test_data_cleanup_service.h"

#include "core/services/audit_trail.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/transaction_sync_service.h"
#include "core/services/transaction_updates.h"

namespace {

const QString deletionName = QStringLiteral("Borrado total de transacciones");
const QString testRowsName = QStringLiteral("Borrado de las filas de prueba");

// Every outcome of deleteAllTestData passes through here, so each attempt is audited: a success
// with before and after counts, a failure with its message flattened to one line.
Json result(bool success, int credits, int wins, bool remoteDeleted, const QString& message) {
    if (success)
        AuditTrail::record(deletionName,
                           QStringLiteral("%1 créditos y %2 premios").arg(credits).arg(wins),
                           QStringLiteral("0 créditos y 0 premios"));
    else
        AuditTrail::refused(deletionName,
                            QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return Json{{"success", success},
                {"localDeleted", Json{{"credits", credits}, {"wins", wins}}},
                {"remoteDeleted", remoteDeleted},
                {"message", toStd(message)}};
}

// first is taken by value and extended, so the merged list costs no extra copy of the first part.
std::vector<Json> concat(std::vector<Json> first, const std::vector<Json>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Both tables or neither, so a local failure really leaves nothing deleted here.
std::pair<int, int> deleteLocally() {
    std::pair<int, int> deleted;
    // deleted is filled inside the callback and returned only after withSavepoint returns.
    DatabaseService::withSavepoint(QStringLiteral("delete_test_data"), [&deleted] {
        deleted.first = DatabaseService::deleteAllCredits();
        deleted.second = DatabaseService::deleteAllWins();
    });
    return deleted;
}

} // namespace

QCoro::Task<Json> TestDataCleanupService::deleteAllTestData() {
    // A pass running now, or starting during the backend's answer, could put
    // rows on the backend that are then deleted only here.
    if (!TransactionSyncService::tryPause())
        co_return result(false, 0, 0, false,
                         QStringLiteral("Hay una sincronización en curso. Intente de nuevo en "
                                        "unos segundos.\nNo se borró nada."));
    // Its destructor resumes sync on every path after a successful pause, including the early
    // co_return and the catch block.
    struct ResumeAtEnd {
        ~ResumeAtEnd() { TransactionSyncService::resume(); }
    } resumeAtEnd;
    try {
        // PENDING rows never reached the backend, so they are not sent.
        const std::vector<Json> credits =
            concat(DatabaseService::getSyncedCredits(), DatabaseService::getErrorSyncCredits());
        const std::vector<Json> wins =
            concat(DatabaseService::getSyncedWins(), DatabaseService::getErrorSyncWins());
        // With nothing sent or in error the backend holds nothing to delete, so the local deletion
        // runs without a network call.
        if (!credits.empty() || !wins.empty()) {
            const bool remoteDeleted =
                co_await TransactionSyncService::deleteSyncedTransactions(credits, wins);
            // A failed remote delete stops before any local change, so this PC keeps every row the
            // backend still has.
            if (!remoteDeleted)
                co_return result(
                    false, 0, 0, false,
                    QStringLiteral("No se pudo borrar en el servidor.\nNO se borró nada en esta "
                                   "PC para evitar descuadres.\nVerifique la conexión a "
                                   "internet e intente de nuevo."));
        }
        auto written = DatabaseWriter::write(&deleteLocally);
        // The counts are the ones deleteLocally returns from the writer.
        const auto [creditCount, winCount] = co_await std::move(written);
        co_return result(true, creditCount, winCount, true,
                         QStringLiteral("Se borraron %1 créditos y %2 premios de esta PC y del "
                                        "servidor.")
                             .arg(creditCount)
                             .arg(winCount));
    } catch (const std::exception& error) {
        // Any exception from the reads, the backend call or the local write ends here, and is
        // audited as a refusal through result.
        co_return result(false, 0, 0, false,
                         QStringLiteral("Error al borrar datos de prueba: ") +
                             QString::fromUtf8(error.what()) +
                             QStringLiteral("\nNo se borró nada."));
    }
}

QCoro::Task<std::pair<int, int>> TestDataCleanupService::deleteTestRows() {
    std::pair<int, int> deleted;
    try {
        // Both deletes run in one writer task but, unlike deleteLocally, not inside a savepoint.
        auto written = DatabaseWriter::write([] {
            const int credits =
                DatabaseService::exec(QStringLiteral("DELETE FROM credits WHERE isTest = 1"))
                    .numRowsAffected();
            const int wins =
                DatabaseService::exec(QStringLiteral("DELETE FROM wins WHERE isTest = 1"))
                    .numRowsAffected();
            return std::pair{credits, wins};
        });
        deleted = co_await std::move(written);
    } catch (const std::exception& error) {
        AuditTrail::refused(testRowsName, QString::fromUtf8(error.what()));
        // The failure is audited and then reaches the caller unchanged; no notification and no
        // success record follow.
        throw;
    }
    // Only a table that lost rows is announced; a run that deletes nothing notifies no one but is
    // still audited.
    if (deleted.first > 0)
        TransactionUpdates::notifyCreditsChanged();
    if (deleted.second > 0)
        TransactionUpdates::notifyWinsChanged();
    AuditTrail::record(
        testRowsName,
        QStringLiteral("%1 créditos y %2 premios de prueba").arg(deleted.first).arg(deleted.second),
        QStringLiteral("ninguno"));
    co_return deleted;
}
