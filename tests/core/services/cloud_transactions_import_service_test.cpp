/*
 * Tests the import of an agency's transaction history from the cloud. CREDITO items become credits
 * and DEBITO items become wins, under their localId when it is free. Items already present are
 * skipped, and items whose id a different local row holds are returned as conflicts to be taken or
 * kept out. The fixture sets agency 1001; runImport scripts a 200 answer with the given JSON and
 * runs the import, and row and count read the database directly.
 */
#include "core/services/cloud_transactions_import_service.h"
#include "core/services/database_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Names only, so conflict lists compare as plain strings in assertions.
QStringList conflictNames(const CloudImportResult& result) {
    QStringList names;
    for (const CloudImportConflict& conflict : result.conflicts)
        names << conflict.name();
    return names;
}

} // namespace

// Gives readable gtest output when two results differ; an absent message prints as "none".
void PrintTo(const CloudImportResult& result, std::ostream* out) {
    *out << "{inserted " << result.inserted << ", skipped " << result.skipped << ", success "
         << result.success << ", message " << result.message.value_or("none").toStdString()
         << ", conflicts " << conflictNames(result).join(", ").toStdString() << "}";
}

namespace {

using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

// A fixed local morning with 250 ms, used as the creation time of local rows.
const QDateTime importMorning(QDate(2024, 5, 1), QTime(9, 30, 0, 250));

// The table name is spliced into the SQL text and the id is bound; the first matching row comes
// back as Json, or nullopt when there is none.
std::optional<Json> row(const char* table, qint64 id) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(QLatin1String(table)), {id});
    const auto rows = DatabaseService::rows(query);
    return rows.empty() ? std::nullopt : std::optional(rows.front());
}

int count(const char* table) {
    QSqlQuery query =
        DatabaseService::exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    // Returns -1 when the query yields no row, so a failed count cannot look like an empty table.
    return query.next() ? query.value(0).toInt() : -1;
}

class CloudImport : public ::testing::Test {
protected:
    // Set before every test so the import asks for /api/transactions/banca/1001.
    CloudImport() { SettingsHandler::setAgenciaId("1001"); }

    CloudImportResult runImport(const Json& history) {
        cloud->setAnswer(Endpoint::BancaTransactions, 200,
                         QByteArray::fromStdString(history.dump()));
        return awaitTask(CloudTransactionsImportService::importFromCloudAfterAgencySetup());
    }

    TempAppDirs dirs;
    SimulatedCloud cloud;
    LogCapture log;
};

} // namespace

// History uploaded from this agency comes back under the same ids after the
// local rows are gone, and the sync does not send it again.
TEST_F(CloudImport, HistoryComesBackUnderItsIdsAndIsNotUploadedAgain) {
    // Two credits, one fallido, plus one paid win are uploaded and then deleted locally. Only two
    // items come back, so the fallido credit is not among them.
    DatabaseService::insertCredit(
        Credit{std::nullopt, "7", Money::fromUnits(100), Credit::fallido, importMorning, false});
    const qint64 credit = DatabaseService::insertCredit(Credit{
        std::nullopt, "7", Money::fromCents(25050), Credit::entregado, importMorning, false});
    const qint64 prize = DatabaseService::insertWin(
        Win{std::nullopt, "8", Money::fromUnits(500), true, importMorning.addSecs(60), false});
    awaitTask(TransactionSyncService::syncNow());
    DatabaseService::deleteAllCredits();
    DatabaseService::deleteAllWins();

    const CloudImportResult result =
        awaitTask(CloudTransactionsImportService::importFromCloudAfterAgencySetup());

    // Read as: 2 inserted, 0 skipped, success, no message, no conflicts.
    EXPECT_EQ(result, (CloudImportResult{2, 0, true, std::nullopt, {}}));
    const auto request = cloud->requests(Endpoint::BancaTransactions).at(0);
    EXPECT_EQ(request.path, "/api/transactions/banca/1001");
    EXPECT_EQ(request.header("accept"), "text/plain");
    EXPECT_TRUE(log.hasMessage("Consultando transacciones en: " + cloud->baseUrl() +
                               "/api/transactions/banca/1001"));
    EXPECT_TRUE(log.hasMessage("Se encontraron 2 transacciones para procesar"));
    EXPECT_TRUE(log.hasMessage("Importación completada: 2 insertadas, 0 omitidas"));

    // Uploaded as UTC, so they come back in UTC with Z.
    const QString utc = importMorning.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z";
    EXPECT_EQ(row("credits", credit), (Json{{"id", credit},
                                            {"machineId", "7"},
                                            {"status", "entregado"},
                                            {"createdAt", toStd(utc)},
                                            {"isSynced", 1},
                                            {"syncStatus", "SENT"},
                                            // Imported: what the board was asked for is not known.
                                            {"machineAmount", nullptr},
                                            {"sentAt", nullptr},
                                            // Counted by the first close that sees it.
                                            {"deliveredAt", nullptr},
                                            {"orderId", nullptr},
                                            {"orderStep", nullptr},
                                            {"voidReason", nullptr},
                                            {"amountCents", 25050},
                                            {"failReason", nullptr},
                                            {"isTest", 0}}));
    ASSERT_TRUE(row("wins", prize));
    EXPECT_EQ((*row("wins", prize))["paid"], 1);
    EXPECT_EQ((*row("wins", prize))["syncStatus"], "SENT");

    // After the import the sync still has made only its first request, so nothing imported is sent
    // again.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(cloud->requests(Endpoint::SyncTransactions).size(), 1u);
    // A second import finds them all present.
    const CloudImportResult again =
        awaitTask(CloudTransactionsImportService::importFromCloudAfterAgencySetup());
    EXPECT_EQ(again, (CloudImportResult{0, 2, true, std::nullopt, {}}));
}

TEST_F(CloudImport, EachItemIsInsertedOrSkippedOnItsOwn) {
    const qint64 local = DatabaseService::insertCredit(
        Credit{std::nullopt, "7", Money::fromUnits(100), Credit::entregado, importMorning, false});
    const qint64 other = DatabaseService::insertWin(
        Win{std::nullopt, "9", Money::fromUnits(20), false, importMorning, false});
    // Each item starts as a 100-unit unpaid CREDITO with localId 50 on machine 7, and the given
    // fields override it.
    auto item = [](Json fields) {
        Json base{{"type", "CREDITO"}, {"localId", 50},   {"machineId", "7"},
                  {"amount", 100},     {"isPaid", false}, {"createdAt", "2024-05-01T09:30:00"}};
        for (auto& [key, value] : fields.items())
            base[key] = value;
        return base;
    };
    Json withoutLocalId = item(Json::object());
    withoutLocalId.erase("localId");
    const Json history = Json::array({
        // Inserted.
        item({{"localId", 100}, {"createdAt", "2024-05-01T12:00:00.123456-04:00"}}),
        item({{"type", "DEBITO"}, {"localId", 101}, {"isPaid", nullptr}}),
        item({{"type", "DEBITO"},
              {"localId", 102},
              {"isPaid", true},
              {"createdAt", "2024-05-01T09:30:00.000250"}}),
        item({{"localId", 0}}),
        item({{"localId", -3}}),
        item({{"localId", nullptr}}),
        withoutLocalId,
        // Skipped.
        item({{"localId", local}}),
        item({{"type", "DEBITO"}, {"localId", other}, {"amount", 75}}),
        item({{"type", nullptr}, {"localId", 200}}),
        item({{"type", "AJUSTE"}, {"localId", 201}}),
        item({{"localId", 202}, {"amount", nullptr}}),
        item({{"localId", 203}, {"amount", "100"}}),
        item({{"localId", 204.0}}),
        item({{"localId", 205}, {"createdAt", "ayer"}}),
        Json("no es un objeto"),
    });

    // 16 items in all: 7 inserted, 8 skipped, and 1 conflict counted apart from both.
    const CloudImportResult result = runImport(history);

    EXPECT_EQ(result.inserted, 7);
    EXPECT_EQ(result.skipped, 8);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(conflictNames(result), QStringList{QStringLiteral("premio %1").arg(other)});
    // Microseconds are kept, in UTC and in local time.
    EXPECT_EQ((*row("credits", 100))["createdAt"], "2024-05-01T16:00:00.123456Z");
    // A null isPaid is stored as unpaid.
    EXPECT_EQ((*row("wins", 101))["paid"], 0);
    EXPECT_EQ((*row("wins", 102))["paid"], 1);
    EXPECT_EQ((*row("wins", 102))["createdAt"], "2024-05-01T09:30:00.000250");
    // Four credits under ids the database chose after the highest one.
    EXPECT_EQ(count("credits"), 1 + 1 + 4);
    // Ids 101 to 104 follow id 100, which the first item of the same list inserted; the ids 0, -3,
    // null and missing all got new ones.
    for (qint64 id = 101; id <= 104; ++id)
        EXPECT_TRUE(row("credits", id)) << id;
    // The local win keeps its 20 units; the cloud's 75 was not written over it.
    EXPECT_EQ((*row("wins", other))["amountCents"], 2000);
    // Ids 200 to 205 were all refused, so none appears in either table.
    for (const char* table : {"credits", "wins"}) {
        for (qint64 id = 200; id <= 205; ++id)
            EXPECT_FALSE(row(table, id)) << table << " " << id;
    }

    EXPECT_TRUE(log.hasMessage(
        QStringLiteral("Transacción duplicada, se omite: localId=%1, machineId=7, amount=100.00, "
                       "type=CREDITO")
            .arg(local)));
    EXPECT_TRUE(log.hasMessage(
        QStringLiteral("Win con ID %1 ya existe en la tabla wins, se omite").arg(other)));
    EXPECT_TRUE(log.hasMessage("Tipo de transacción desconocido: null, se omite"));
    EXPECT_TRUE(log.hasMessage("Tipo de transacción desconocido: AJUSTE, se omite"));
    EXPECT_TRUE(log.hasMessageStartingWith("Transacción inválida (faltan campos requeridos): {"));
    EXPECT_EQ(log.count("Importación completada: 7 insertadas, 8 omitidas, 1 en conflicto"), 1);
    int itemFailures = 0;
    for (const auto& record : log.records())
        itemFailures += record.message.startsWith("Error al procesar transacción: ") ? 1 : 0;
    // Four skipped items fail on their own with an item error; the others are logged as duplicate,
    // unknown type or missing fields.
    EXPECT_EQ(itemFailures, 4);
}

// A credit of 300 whose id another local credit holds is not lost silently:
// it is named in the result and both rows go to the log.
TEST_F(CloudImport, AnIdHeldByADifferentLocalRowIsAConflictNotADuplicate) {
    // Eleven local credits of 50 on machine 7 fill ids 1 to 11. The cloud's id 11 differs in
    // machine and amount, so it is a conflict, while id 10 matches the local row and is a plain
    // duplicate.
    for (int i = 0; i < 11; ++i)
        DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50),
                                             Credit::entregado, importMorning, false});
    const Json history = Json::array({
        {{"type", "CREDITO"},
         {"localId", 11},
         {"machineId", "9"},
         {"amount", 300},
         {"createdAt", "2024-05-01T10:00:00.000"}},
        {{"type", "CREDITO"},
         {"localId", 10},
         {"machineId", "7"},
         {"amount", 50},
         {"createdAt", "2024-05-01T09:30:00.250"}},
    });

    const CloudImportResult result = runImport(history);

    EXPECT_EQ(result.inserted, 0);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(conflictNames(result), QStringList{"crédito 11"});
    ASSERT_EQ(result.conflicts.size(), 1u);
    // The description gives name, machine, amount with two decimals and the cloud's creation time.
    EXPECT_EQ(result.conflicts[0].description(),
              "crédito 11 de la máquina 9 por $300.00 (2024-05-01T10:00:00.000)");
    EXPECT_EQ((*row("credits", 11))["amountCents"], 5000) << "the local row stays";
    EXPECT_TRUE(log.hasMessage(
        "Conflicto de ID en credits: nube={machineId: 9, amount: 300.00, status: entregado, "
        "createdAt: 2024-05-01T10:00:00.000}, local={id: 11, machineId: 7, amountCents: 5000, "
        "status: entregado, createdAt: 2024-05-01T09:30:00.250}"));
}

// Each case fails before any item is read: an object instead of an array, a body that is not JSON,
// an error status with its body, or a refused connection. The message is returned and also logged.
TEST_F(CloudImport, FailuresOutsideTheItemsInsertNothing) {
    const struct {
        CloudScript script;
        QString messagePrefix;
    } cases[] = {
        {{"object", Fault::None, 200, R"({"transactions":[]})"},
         "Error al parsear respuesta JSON: "},
        {{"not JSON", Fault::NotJson}, "Error al parsear respuesta JSON: "},
        {{"status", Fault::None, 503, "fuera de servicio"},
         "Error al obtener transacciones: 503 - fuera de servicio"},
        {{"refused", Fault::Refuse}, "Error inesperado al importar transacciones: "},
    };
    for (const auto& c : cases) {
        cloud.script(Endpoint::BancaTransactions, c.script);
        const char* name = c.script.name;
        const CloudImportResult result =
            awaitTask(CloudTransactionsImportService::importFromCloudAfterAgencySetup());
        EXPECT_FALSE(result.success) << name;
        EXPECT_EQ(result.inserted + result.skipped, 0) << name;
        ASSERT_TRUE(result.message) << name;
        EXPECT_TRUE(result.message->startsWith(c.messagePrefix)) << result.message->toStdString();
        EXPECT_TRUE(log.hasMessage(*result.message)) << name;
    }
    // None of the failures inserted anything.
    EXPECT_EQ(count("credits") + count("wins"), 0);

    cloud->clearScripts();
    // An empty list is a success with no message, only a log line.
    const CloudImportResult empty = runImport(Json::array());
    EXPECT_EQ(empty, (CloudImportResult{0, 0, true, std::nullopt, {}}));
    EXPECT_TRUE(log.hasMessage("No hay transacciones para importar"));
}

TEST_F(CloudImport, WithoutAnAgencyNothingIsAsked) {
    // An empty agency id fails with a message before any request is made.
    SettingsHandler::setAgenciaId("");
    const CloudImportResult result =
        awaitTask(CloudTransactionsImportService::importFromCloudAfterAgencySetup());
    EXPECT_EQ(result,
              (CloudImportResult{
                  0,
                  0,
                  false,
                  "No se encontró bancaId en la configuración. Configure la agencia primero.",
                  {}}));
    EXPECT_TRUE(cloud->requests().empty());
}

// Both ways out of a conflict: taken under a new local id (uploaded already,
// so the sync leaves it) or kept out; each recorded, and the next import asks
// about neither again.
TEST_F(CloudImport, ConflictsAreTakenUnderANewIdOrKeptOutAndNotAskedAgain) {
    // Local credits 1 and 2 and local win 1 exist, so the cloud's credit 1 and win 1, which differ
    // from them, are both conflicts.
    for (int i = 0; i < 2; ++i)
        DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50),
                                             Credit::entregado, importMorning, false});
    DatabaseService::insertWin(
        Win{std::nullopt, "7", Money::fromUnits(20), false, importMorning, false});
    const Json history = Json::array({
        {{"type", "CREDITO"},
         {"localId", 1},
         {"machineId", "9"},
         {"amount", 300},
         {"createdAt", "2024-05-01T10:00:00.000"}},
        {{"type", "DEBITO"},
         {"localId", 1},
         {"machineId", "9"},
         {"amount", 80},
         {"isPaid", true},
         {"createdAt", "2024-05-01T11:00:00.000"}},
    });
    const CloudImportResult first = runImport(history);
    ASSERT_EQ(conflictNames(first), (QStringList{"crédito 1", "premio 1"}));

    const qint64 taken =
        awaitTask(CloudTransactionsImportService::takeConflict(first.conflicts[0]));
    awaitTask(CloudTransactionsImportService::keepOutConflict(first.conflicts[1]));

    // The taken credit gets the next free id, 3, and keeps the cloud's machine, amount and
    // creation time.
    EXPECT_EQ(taken, 3);
    const Json row3 = *row("credits", taken);
    EXPECT_EQ(row3["machineId"], "9");
    EXPECT_EQ(row3["amountCents"], 30000);
    EXPECT_EQ(row3["status"], "entregado");
    EXPECT_EQ(row3["createdAt"], "2024-05-01T10:00:00.000");
    EXPECT_EQ(row3["syncStatus"], "SENT");
    EXPECT_EQ(count("wins"), 1) << "the prize kept out stays out";
    // The taken credit is marked SENT, so it is not among the pending uploads.
    for (const Json& upload : DatabaseService::getPendingSyncCredits())
        EXPECT_NE(upload["id"], taken) << "taken as already uploaded";
    EXPECT_TRUE(log.hasMessageStartingWith(
        "[programa] Conflicto de importación: crédito 1 de la máquina 9 por $300.00 "
        "(2024-05-01T10:00:00.000): fuera de esta PC (el ID 1 es de {id: 1, machineId: 7"));
    EXPECT_TRUE(log.hasMessageStartingWith(
        "[programa] Conflicto de importación: premio 1 de la máquina 9 por $80.00"));

    // Both outcomes were recorded, so the same history yields no conflicts; the two items are
    // skipped and the credit count stays 3.
    const CloudImportResult again = runImport(history);
    EXPECT_TRUE(again.success);
    EXPECT_TRUE(again.conflicts.empty());
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(again.skipped, 2);
    EXPECT_EQ(count("credits"), 3);
}

// The import alone repeats one that failed, with nothing lost in between,
// and each attempt leaves a record.
TEST_F(CloudImport, AFailedImportIsRepeatedOnItsOwnAndRecorded) {
    // The history endpoint answers HTTP 500, and the rejected attempt is logged with that status.
    cloud.script(Endpoint::BancaTransactions, {"down", Fault::ServerError});
    const CloudImportResult failed = awaitTask(CloudTransactionsImportService::importFromCloud());
    EXPECT_FALSE(failed.success);
    EXPECT_TRUE(log.hasMessageStartingWith(
        "[programa] Importación de transacciones desde la nube RECHAZADO: Error al obtener "
        "transacciones: 500"));

    cloud->clearScripts();
    cloud->setAnswer(Endpoint::BancaTransactions, 200,
                     R"([{"type":"CREDITO","localId":5,"machineId":"7","amount":100,)"
                     R"("createdAt":"2024-05-01T10:00:00.000"}])");
    // A new call after the server recovers inserts the item under id 5, and its log line shows a
    // dash where no previous import result exists.
    const CloudImportResult retried = awaitTask(CloudTransactionsImportService::importFromCloud());
    EXPECT_TRUE(retried.success);
    EXPECT_EQ(retried.inserted, 1);
    EXPECT_TRUE(row("credits", 5));
    EXPECT_TRUE(log.hasMessageStartingWith(
        "[programa] Importación de transacciones desde la nube: — -> 1 nuevas, 0 ya existían"));
}
