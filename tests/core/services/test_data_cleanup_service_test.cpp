/*
 * Checks TestDataCleanupService::deleteAllTestData, which deletes local credits and wins after
 * asking the backend to delete the rows already uploaded. Rows marked SENT or ERROR go out in one
 * delete request, each with its local id, machine and type CREDITO or DEBITO. PENDING rows are
 * deleted locally without a request. Local rows go only after the backend confirms, a failure on
 * one table leaves both tables untouched, and keepalive rows stay. The cleanup and
 * TransactionSyncService::syncNow never run side by side. Results are compared against JSON built
 * by outcome().
 */
#include "core/services/database_service.h"
#include "core/services/test_data_cleanup_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

const QDateTime cleanupMorning(QDate(2024, 5, 1), QTime(9, 30));

// Inserts a delivered credit of 100 at a fixed time, then sets syncStatus directly so a test can
// place the row in any sync state.
qint64 cleanupAddCredit(const QString& syncStatus, const QString& machineId = "7") {
    const qint64 id = DatabaseService::insertCredit(Credit{
        std::nullopt, machineId, Money::fromUnits(100), Credit::entregado, cleanupMorning, false});
    DatabaseService::exec("UPDATE credits SET syncStatus = ? WHERE id = ?", {syncStatus, id});
    return id;
}

qint64 cleanupAddWin(const QString& syncStatus, const QString& machineId = "7") {
    const qint64 id = DatabaseService::insertWin(
        Win{std::nullopt, machineId, Money::fromUnits(50), false, cleanupMorning, false});
    DatabaseService::exec("UPDATE wins SET syncStatus = ? WHERE id = ?", {syncStatus, id});
    return id;
}

// Returns -1 if the count query yields no row, so a failed query shows as a mismatch rather than
// as zero.
int cleanupCount(const char* table) {
    QSqlQuery query =
        DatabaseService::exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    return query.next() ? query.value(0).toInt() : -1;
}

Json outcome(bool success, int credits, int wins, bool remote, const char* message) {
    return Json{{"success", success},
                {"localDeleted", {{"credits", credits}, {"wins", wins}}},
                {"remoteDeleted", remote},
                {"message", message}};
}

// Expected message whenever the backend does not confirm the delete. It says nothing was deleted
// on this PC.
const char* const refusal = "No se pudo borrar en el servidor.\nNO se borró nada en esta PC para "
                            "evitar descuadres.\nVerifique la conexión a internet e intente de "
                            "nuevo.";

class TestDataCleanup : public ::testing::Test {
protected:
    TempAppDirs dirs;
    SimulatedCloud cloud;
};

} // namespace

TEST_F(TestDataCleanup, UploadedRowsGoToTheBackendFirstThenEverythingLocal) {
    SettingsHandler::setAgenciaId("1001");
    SettingsHandler::setConsorcioId("C-07");
    const qint64 errorCredit = cleanupAddCredit("ERROR", "8");
    const qint64 sentCredit = cleanupAddCredit("SENT");
    cleanupAddCredit("PENDING");
    const qint64 sentWin = cleanupAddWin("SENT");
    cleanupAddWin("PENDING");
    DatabaseService::upsertKeepAlive("7", cleanupMorning, "1.0", "10.0.0.7");

    const Json result = awaitTask(TestDataCleanupService::deleteAllTestData());

    // The counts of 3 credits and 2 wins include the PENDING rows, so everything local is removed
    // once the backend confirms.
    EXPECT_EQ(result, outcome(true, 3, 2, true,
                              "Se borraron 3 créditos y 2 premios de esta PC y del servidor."));
    const auto bodies = cloud.bodies(Endpoint::DeleteTransactions);
    ASSERT_EQ(bodies.size(), 1u);
    // Only SENT and ERROR rows are listed. The ERROR credit was inserted first but comes after the
    // SENT one, and credits precede wins.
    EXPECT_EQ(bodies[0],
              (Json{{"bancaId", "1001"},
                    {"consorcioId", "C-07"},
                    {"transactions",
                     {{{"localId", sentCredit}, {"machineId", "7"}, {"type", "CREDITO"}},
                      {{"localId", errorCredit}, {"machineId", "8"}, {"type", "CREDITO"}},
                      {{"localId", sentWin}, {"machineId", "7"}, {"type", "DEBITO"}}}}}))
        << bodies[0].dump(2);
    EXPECT_EQ(cleanupCount("credits") + cleanupCount("wins"), 0);
    // The keepalive row survives, so only credits and wins are cleared.
    EXPECT_EQ(cleanupCount("keepalives"), 1);
}

TEST_F(TestDataCleanup, OnlyPendingRowsAreDeletedWithoutARequest) {
    cleanupAddCredit("PENDING");
    cleanupAddWin("PENDING");
    // With nothing uploaded, no request is made, yet remoteDeleted is still reported as true.
    EXPECT_EQ(
        awaitTask(TestDataCleanupService::deleteAllTestData()),
        outcome(true, 1, 1, true, "Se borraron 1 créditos y 1 premios de esta PC y del servidor."));
    EXPECT_TRUE(cloud->requests().empty());
    EXPECT_EQ(cleanupCount("credits") + cleanupCount("wins"), 0);
}

TEST_F(TestDataCleanup, NoSyncPassRunsBesideIt) {
    cleanupAddCredit("SENT");
    cleanupAddCredit("PENDING");
    // The delay keeps a scripted request in flight long enough for the other operation to start
    // while it waits.
    cloud->setDelay(std::chrono::milliseconds(2000));

    // A pass already uploading: refused, nothing deleted.
    cloud.script(Endpoint::SyncTransactions, {"slow upload", Fault::Delay});
    // The task is kept and awaited later, so the sync pass is already under way when the cleanup
    // is called.
    QCoro::Task<void> pass = TransactionSyncService::syncNow();
    EXPECT_EQ(awaitTask(TestDataCleanupService::deleteAllTestData()),
              outcome(false, 0, 0, false,
                      "Hay una sincronización en curso. Intente de nuevo en unos segundos.\nNo "
                      "se borró nada."));
    EXPECT_EQ(cleanupCount("credits"), 2);
    awaitTask(std::move(pass));
    ASSERT_EQ(cloud.bodies(Endpoint::SyncTransactions).size(), 1u);

    // A pass due while the backend deletes is skipped, and runs again after.
    cleanupAddCredit("PENDING");
    cloud.script(Endpoint::DeleteTransactions, {"slow delete", Fault::Delay});
    QCoro::Task<Json> cleanup = TestDataCleanupService::deleteAllTestData();
    // A sync requested while the delete request is in flight sends no new body, so the count stays
    // at 1.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(cloud.bodies(Endpoint::SyncTransactions).size(), 1u);
    EXPECT_EQ(awaitTask(std::move(cleanup))["success"], true);
    EXPECT_EQ(cleanupCount("credits"), 0);
    cleanupAddCredit("PENDING");
    // Once the cleanup has finished, a new pass uploads again and produces the second body.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(cloud.bodies(Endpoint::SyncTransactions).size(), 2u);
}

TEST_F(TestDataCleanup, WithoutTheBackendsConfirmationNothingIsDeleted) {
    cleanupAddCredit("SENT");
    cleanupAddWin("PENDING");
    // Each fault — server error, success false, a non-JSON body, a refused connection or a delay —
    // must give the same refusal and keep both rows.
    const CloudScript cases[] = {
        {"500", Fault::ServerError},  {"success false", Fault::None, 200, R"({"success":false})"},
        {"not JSON", Fault::NotJson}, {"refused", Fault::Refuse},
        {"time-out", Fault::Delay},
    };
    for (const auto& c : cases) {
        cloud.script(Endpoint::DeleteTransactions, c);
        EXPECT_EQ(awaitTask(TestDataCleanupService::deleteAllTestData()),
                  outcome(false, 0, 0, false, refusal))
            << c.name;
        EXPECT_EQ(cleanupCount("credits") + cleanupCount("wins"), 2) << c.name;
    }
}

TEST_F(TestDataCleanup, ALocalFailureDeletesNeitherTable) {
    cleanupAddCredit("PENDING");
    cleanupAddWin("PENDING");
    // The trigger aborts any delete on wins. Credits must still hold their row afterwards, so a
    // failure on either table leaves both unchanged.
    DatabaseService::exec("CREATE TRIGGER keep_wins BEFORE DELETE ON wins "
                          "BEGIN SELECT RAISE(ABORT, 'borrado bloqueado'); END");
    const Json result = awaitTask(TestDataCleanupService::deleteAllTestData());
    EXPECT_EQ(result["success"], false);
    EXPECT_EQ(result["remoteDeleted"], false);
    const QString message = fromStd(result["message"]);
    EXPECT_TRUE(message.startsWith("Error al borrar datos de prueba: ")) << message.toStdString();
    EXPECT_TRUE(message.contains("borrado bloqueado")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("\nNo se borró nada.")) << message.toStdString();
    EXPECT_EQ(cleanupCount("credits"), 1);
    EXPECT_EQ(cleanupCount("wins"), 1);
}
