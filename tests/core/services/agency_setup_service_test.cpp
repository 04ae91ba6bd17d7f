/*
 * Exercises AgencySetupService against SimulatedCloud, which records each request per endpoint and
 * can be scripted to answer with set statuses, bodies or faults. Both resolveAgencia and
 * installAgencia return a JSON object holding success plus either data or message, so every
 * failure, from an unknown code to a refused connection, reaches the caller as text and not as an
 * exception. The fixture gives each test fresh directories and one agency, code 1001, that is not
 * yet installed.
 */
#include "core/services/agency_setup_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

class AgencySetup : public ::testing::Test {
protected:
    AgencySetup() {
        // The agency has no message, so a resolve of 1001 succeeds with its data.
        cloud->addAgency({.code = "1001",
                          .agenciaName = "Banca Central",
                          .agenciaAddress = "Calle 1",
                          .consorcioName = "Consorcio Norte",
                          .consorcioCode = "C-07",
                          .agenciaCode = "A-1001",
                          .message = std::nullopt});
    }

    TempAppDirs dirs;
    SimulatedCloud cloud;
};

} // namespace

TEST_F(AgencySetup, ResolveAnswersTheAgencyData) {
    const Json result = awaitTask(AgencySetupService::resolveAgencia("1001"));
    ASSERT_EQ(result["success"], true) << result.dump();
    EXPECT_EQ(result["data"]["agenciaName"], "Banca Central");
    EXPECT_EQ(result["data"]["agenciaCode"], "A-1001");
    EXPECT_EQ(result["data"]["consorcioCode"], "C-07");
    EXPECT_EQ(result["data"]["isInstalled"], false);
    // The first request recorded on the resolve endpoint shows the method, path and headers the
    // service sent.
    const auto request = cloud->requests(Endpoint::ResolveAgencia).at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/agencias/resolve/1001");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + SimulatedCloud::token.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST_F(AgencySetup, ResolveFailuresBecomeMessages) {
    const struct {
        CloudScript script;
        const char* code;
        QString message;
        // Connection errors carry text from the system after a fixed prefix, so for these cases
        // only the start is compared.
        bool prefixOnly = false;
    } cases[] = {
        {{"unknown code"}, "999", "Agencia no encontrada"},
        {{"error without message", Fault::None, 404, "{}"}, "1001", "Error al resolver agencia"},
        {{"message not text", Fault::None, 500, R"({"message":null})"},
         "1001",
         "Error al resolver agencia"},
        {{"server error", Fault::ServerError}, "1001", "Error simulado del servidor"},
        {{"not JSON", Fault::NotJson}, "1001", "Error de conexión: ", true},
        {{"array", Fault::None, 200, "[]"}, "1001", "Error de conexión: ", true},
        {{"refused", Fault::Refuse}, "1001", "Error de conexión: ", true},
        {{"time-out", Fault::Delay}, "1001", "Error de conexión: Tiempo de espera agotado", true},
    };
    // Each case scripts the resolve endpoint, then calls it. A body without a text message, as in
    // the 404 and null cases, gives the generic resolve error; a body that is not JSON, an array,
    // a refused connection and a delay all read as connection errors.
    for (const auto& c : cases) {
        cloud.script(Endpoint::ResolveAgencia, c.script);
        const char* name = c.script.name;
        const Json result = awaitTask(AgencySetupService::resolveAgencia(c.code));
        EXPECT_EQ(result["success"], false) << name;
        EXPECT_FALSE(result.contains("data")) << name;
        // A missing message reads as empty text, which fails every comparison below.
        const QString message = fromStd(result.value("message", ""));
        if (c.prefixOnly)
            EXPECT_TRUE(message.startsWith(c.message)) << name << ": " << message.toStdString();
        else
            EXPECT_EQ(message, c.message) << name;
    }
}

TEST_F(AgencySetup, InstallMarksTheAgencyAndPrintsTheRawAnswer) {
    LogCapture log;
    const Json result = awaitTask(AgencySetupService::installAgencia("1001"));
    // On success the data member is the backend's JSON body.
    EXPECT_EQ(result, (Json{{"success", true}, {"data", {{"code", "A-1001"}}}}));
    EXPECT_TRUE(cloud->agency("1001")->isInstalled);
    const auto request = cloud->requests(Endpoint::InstallAgencia).at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/agencias/install/1001");
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The raw body and the status are printed as two console lines, in that order.
    EXPECT_EQ(log.consoleLines(), QStringList({R"(AgencySetupService: Raw body: {"code":"A-1001"})",
                                               "AgencySetupService: Status: 200"}));

    // Installed once; the backend's refusal text reaches the caller.
    const Json again = awaitTask(AgencySetupService::installAgencia("1001"));
    // The cloud now holds agency 1001 as installed and refuses a second install; its refusal text
    // is passed on as the message.
    EXPECT_EQ(again, (Json{{"success", false}, {"message", "La agencia ya está instalada"}}));

    // A 409 answer with an empty object has no message, so the service falls back to its own text.
    cloud->setAnswer(Endpoint::InstallAgencia, 409, "{}");
    const Json unexplained = awaitTask(AgencySetupService::installAgencia("1001"));
    EXPECT_EQ(unexplained["message"], "Error al instalar agencia");
}
