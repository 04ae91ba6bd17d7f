/*
 * Tests the simulated cloud through the program's own CloudApi and services. It covers bearer
 * checks and unknown routes, and the transaction history built from uploads, paid notices and
 * deletions. It also covers agency lookup and installation. Each test first makes TempAppDirs and
 * a SimulatedCloud, so the database, settings and cloud address are the test's own. call sends one
 * endpoint with an optional body and path segment and waits for the response. agency builds a
 * seeded agency whose agenciaCode is the code prefixed with "A-", for example 1001 becomes A-1001.
 */
#include "core/platform/deployment.h"
#include "core/platform/http_client.h"
#include "core/platform/text_format.h"
#include "core/services/cloud_api.h"
#include "core/services/database_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace {
using Endpoint = CloudSimulator::Endpoint;

// The body and segment default to empty, so GET-style endpoints need only the endpoint and, where
// used, the agency code as segment.
HttpResponse call(CloudEndpoint endpoint, std::optional<Json> body = {}, QString segment = {}) {
    return awaitTask(CloudApi::send(std::move(endpoint), std::move(body), std::move(segment)));
}
CloudSimulator::Agency agency(const QString& code, const QString& name,
                              std::optional<QString> address, bool active) {
    CloudSimulator::Agency agency;
    agency.code = code;
    agency.agenciaName = name;
    agency.agenciaAddress = std::move(address);
    agency.consorcioName = "Consorcio Norte";
    agency.consorcioCode = "C-01";
    // Every seeded agency shares the same consorcio name and code; only code, name, address and
    // active flag vary.
    agency.agenciaCode = "A-" + code;
    agency.isActive = active;
    return agency;
}
} // namespace

TEST(CloudSimulator, ChecksTheBearerAndKnowsItsRoutes) {
    TempAppDirs dirs;
    SimulatedCloud cloud;
    // Only the token is wrong, so the sync request reaches the simulator and is refused with 401.
    // It is still recorded as unauthorized.
    Deployment::setValuesForTests(
        {{Deployment::cloudBaseUrl, cloud->baseUrl()}, {Deployment::cloudApiToken, "wrong"}});
    const HttpResponse refused = call(CloudEndpoints::syncTransactions,
                                      Json{{"bancaId", "1"}, {"transactions", Json::array()}});
    EXPECT_EQ(refused.status, 401);
    EXPECT_FALSE(cloud->requests().back().authorized);

    // A bare HttpClient request to a path the simulator has no route for: 404.
    HttpRequest unknown;
    unknown.url = QUrl(cloud->baseUrl() + "/api/nada");
    EXPECT_EQ(awaitTask(HttpClient::send(unknown)).status, 404);
}

TEST(CloudSimulator, HistoryFollowsUploadsPaidNoticesAndDeletions) {
    TempAppDirs dirs;
    SimulatedCloud cloud;
    // The agency id under which the uploads are stored and the history is later read with segment
    // 1001.
    SettingsHandler::setAgenciaId("1001");
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 0));
    const qint64 creditId = DatabaseService::insertCredit(
        Credit{std::nullopt, "7", Money::fromUnits(100), Credit::entregado, at, false});
    const qint64 winId =
        DatabaseService::insertWin(Win{std::nullopt, "7", Money::fromUnits(50), false, at, false});
    // The first sync uploads both the credit and the win.
    awaitTask(TransactionSyncService::syncNow());
    // A row sent again replaces the copy held.
    DatabaseService::markCreditsAsSyncError({creditId});
    // The credit is sent again after being marked as a sync error. The history still holds two
    // entries, not three, because the resend replaces the earlier copy.
    awaitTask(TransactionSyncService::syncNow());
    // The paid notice turns isPaid true on the win's entry.
    awaitTask(TransactionSyncService::notifyTransactionPaid(winId, "7"));

    const Json history = CloudApi::decode(call(CloudEndpoints::bancaTransactions, {}, "1001").body);
    // dump() prints the whole history if the count differs.
    ASSERT_EQ(history.size(), 2u) << history.dump();
    EXPECT_EQ(history[0]["type"], "CREDITO");
    EXPECT_EQ(history[0]["localId"], creditId);
    // The credit comes first, as type CREDITO, then the win as type DEBITO. The amount 50 is a
    // JSON double. createdAt is the local time at written with TextFormat::isoUtc.
    EXPECT_EQ(history[1], (Json{{"type", "DEBITO"},
                                {"localId", winId},
                                {"machineId", "7"},
                                {"amount", 50.0},
                                {"isPaid", true},
                                {"createdAt", toStd(TextFormat::isoUtc(at))}}));
    // History is kept per agency: another code reads an empty list.
    EXPECT_TRUE(CloudApi::decode(call(CloudEndpoints::bancaTransactions, {}, "2002").body).empty());

    awaitTask(
        TransactionSyncService::deleteSyncedTransactions(DatabaseService::getSyncedCredits(), {}));
    EXPECT_EQ(cloud->transactions("1001").size(), 1u);
}

TEST(CloudSimulator, ResolvesAndInstallsSeededAgencies) {
    TempAppDirs dirs;
    SimulatedCloud cloud;
    // One active agency without an address and one inactive agency with an address.
    cloud->addAgency(agency("1001", "Banca Central", std::nullopt, true));
    cloud->addAgency(agency("2002", "Banca Cerrada", "Calle 1", false));

    const HttpResponse resolved = call(CloudEndpoints::resolveAgencia, {}, "1001");
    EXPECT_EQ(resolved.status, 200);
    // Before install, isInstalled is false and message is null. The missing address leaves
    // agenciaAddress out of the object rather than null.
    EXPECT_EQ(CloudApi::decodeObject(resolved.body), (Json{{"isInstalled", false},
                                                           {"isActive", true},
                                                           {"agenciaName", "Banca Central"},
                                                           {"consorcioName", "Consorcio Norte"},
                                                           {"consorcioCode", "C-01"},
                                                           {"agenciaCode", "A-1001"},
                                                           {"message", nullptr}}));
    const Json inactive =
        CloudApi::decodeObject(call(CloudEndpoints::resolveAgencia, {}, "2002").body);
    EXPECT_EQ(inactive["isActive"], false);
    EXPECT_EQ(inactive["agenciaAddress"], "Calle 1");
    // An unseeded code is answered 404.
    EXPECT_EQ(call(CloudEndpoints::resolveAgencia, {}, "999").status, 404);

    // Installing answers the agency's agenciaCode and marks it installed in the simulator.
    const HttpResponse installed = call(CloudEndpoints::installAgencia, Json::object(), "1001");
    EXPECT_EQ(installed.status, 200);
    EXPECT_EQ(CloudApi::decodeObject(installed.body), (Json{{"code", "A-1001"}}));
    EXPECT_TRUE(cloud->agency("1001")->isInstalled);
    const HttpResponse again = call(CloudEndpoints::installAgencia, Json::object(), "1001");
    // A second install of the same code is refused with 409 and a message.
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(CloudApi::decodeObject(again.body).contains("message"));
    // An inactive agency cannot be installed either: 409.
    EXPECT_EQ(call(CloudEndpoints::installAgencia, Json::object(), "2002").status, 409);
}
