/*
 * Exercises MachineKeepAliveCloudService uploading stored keepalive rows to a simulated cloud
 * endpoint. Each test gets temporary app directories, a mock clock, captured log records and a
 * SimulatedCloud. uploads() returns the JSON bodies sent to the keepalive endpoint, and warnings()
 * keeps only WARNING log messages. The tests cover when nothing is sent, how fields are trimmed
 * and how blanks become JSON null. They also check the request headers, that failed uploads are
 * only logged, and that repeated calls to start() still give a single start message and one
 * upload.
 */
#include "core/services/database_service.h"
#include "core/services/machine_keepalive_cloud_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

const QDateTime keepAliveMorning(QDate(2024, 5, 1), QTime(9, 0));

class KeepAliveUpload : public ::testing::Test {
protected:
    TempAppDirs dirs;
    MockClock clock;
    LogCapture log;
    SimulatedCloud cloud;

    std::vector<Json> uploads() const { return cloud.bodies(Endpoint::MachineKeepAlives); }
    QStringList warnings() const {
        QStringList messages;
        for (const LogRecord& record : log.records()) {
            if (record.level == LogLevel::WARNING)
                messages << record.message;
        }
        return messages;
    }
};

} // namespace

TEST_F(KeepAliveUpload, NothingIsSentWithoutAgencyOrRecords) {
    // A row exists but no agency id is set, then the agency id is only spaces. Neither call sends,
    // so an agency id of blanks counts as missing.
    DatabaseService::upsertKeepAlive("7", keepAliveMorning, "1.0", "10.0.0.5");
    awaitTask(MachineKeepAliveCloudService::sendNow());
    SettingsHandler::setAgenciaId("   ");
    awaitTask(MachineKeepAliveCloudService::sendNow());
    EXPECT_TRUE(cloud->requests().empty());

    SettingsHandler::setAgenciaId("1001");
    DatabaseService::exec("DELETE FROM keepalives");
    // With a valid agency, the only row has a machine id of spaces. Nothing is sent and no warning
    // is logged.
    DatabaseService::upsertKeepAlive("  ", keepAliveMorning, "1.0", "10.0.0.5");
    awaitTask(MachineKeepAliveCloudService::sendNow());
    EXPECT_TRUE(cloud->requests().empty());
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(KeepAliveUpload, SendsEveryRecordTrimmedWithNullsForBlanks) {
    SettingsHandler::setAgenciaId(" 1001 ");
    SettingsHandler::setMachines({Machine{1, " Ruleta ", "10.0.0.5"}});
    DatabaseService::upsertKeepAlive("7", keepAliveMorning, "", " 10.0.0.5 ");
    // Ids, versions and ips are stored with surrounding spaces to show the upload trims them. The
    // configured machine has id 1, yet row 7 receives the alias "Ruleta", so the alias is matched
    // by trimmed ip.
    DatabaseService::upsertKeepAlive(" 8 ", keepAliveMorning.addSecs(60), " 2.0 ", "10.0.0.99");
    DatabaseService::upsertKeepAlive("9", keepAliveMorning.addSecs(-60), std::nullopt,
                                     std::nullopt);

    const struct {
        std::optional<QString> consorcioId;
        Json sent;
    } cases[] = {{std::nullopt, nullptr}, {"", nullptr}, {" C-01 ", "C-01"}};
    for (const auto& c : cases) {
        if (c.consorcioId)
            SettingsHandler::setConsorcioId(*c.consorcioId);
        awaitTask(MachineKeepAliveCloudService::sendNow());
        ASSERT_FALSE(uploads().empty());
        // Rows are expected newest first: 8 at 9:01, then 7 at 9:00, then 9 at 8:59. An empty
        // version and missing values become null.
        EXPECT_EQ(uploads().back(), (Json{{"bancaId", "1001"},
                                          {"consorcioId", c.sent},
                                          {"machines", Json::array({Json{{"machineId", "8"},
                                                                         {"firmversion", "2.0"},
                                                                         {"alias", nullptr},
                                                                         {"ip", "10.0.0.99"}},
                                                                    Json{{"machineId", "7"},
                                                                         {"firmversion", nullptr},
                                                                         {"alias", "Ruleta"},
                                                                         {"ip", "10.0.0.5"}},
                                                                    Json{{"machineId", "9"},
                                                                         {"firmversion", nullptr},
                                                                         {"alias", nullptr},
                                                                         {"ip", nullptr}}})}}))
            << uploads().back().dump(2);
    }
    const auto request = cloud->requests(Endpoint::MachineKeepAlives).back();
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + SimulatedCloud::token.toUtf8());
    // The loop sends three times, and each send logs one OK line counting the 3 machines.
    EXPECT_EQ(log.count("MachineKeepAliveCloudService: OK (200) 3 máquina(s)"), 3);
}

TEST_F(KeepAliveUpload, FailuresAreLoggedAndIgnored) {
    SettingsHandler::setAgenciaId("1001");
    DatabaseService::upsertKeepAlive("7", keepAliveMorning, "1.0", "10.0.0.5");
    cloud->setAnswer(Endpoint::MachineKeepAlives, 500, R"({"message":"caído"})");
    awaitTask(MachineKeepAliveCloudService::sendNow());
    cloud->setFault(Endpoint::MachineKeepAlives, Fault::Refuse);
    awaitTask(MachineKeepAliveCloudService::sendNow());
    // Each failure logs exactly one warning. The HTTP 500 warning quotes the body, and the refused
    // connection is logged as ignored. Both sendNow calls complete without error.
    ASSERT_EQ(warnings().size(), 2);
    EXPECT_EQ(warnings()[0], R"(MachineKeepAliveCloudService: HTTP 500 {"message":"caído"})");
    EXPECT_TRUE(warnings()[1].startsWith("MachineKeepAliveCloudService: Error (ignorado): "));

    // The next upload goes out as usual.
    cloud->clearScripts();
    awaitTask(MachineKeepAliveCloudService::sendNow());
    // After the scripted failures are cleared, the next upload succeeds.
    EXPECT_TRUE(log.hasMessage("MachineKeepAliveCloudService: OK (200) 1 máquina(s)"));
}

TEST_F(KeepAliveUpload, StartSendsOnceAndSchedulesOnce) {
    SettingsHandler::setAgenciaId("1001");
    DatabaseService::upsertKeepAlive("7", keepAliveMorning, "1.0", "10.0.0.5");
    MachineKeepAliveCloudService::start();
    // The second start() logs no second start message, and only one upload follows.
    MachineKeepAliveCloudService::start();
    EXPECT_EQ(log.count("MachineKeepAliveCloudService: Iniciando envío cada 5 min"), 1);
    ASSERT_TRUE(
        waitUntil([&] { return log.hasMessageStartingWith("MachineKeepAliveCloudService: OK"); }));
    EXPECT_EQ(uploads().size(), 1u);
}
