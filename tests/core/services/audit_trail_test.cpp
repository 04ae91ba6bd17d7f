/*
 * Checks that administrative actions in several services each write one record through
 * AuditTrail's logger. Each record names the role, the action, the values before and after and the
 * time, or the reason a refused action failed. The fixture points Deployment at a fixed access
 * code and at SimulatedCloud, registers a HiddenAccessController with ServiceRegistry, sets agency
 * 1001 and consortium C-1, and captures every log record; trail() keeps those from
 * AuditTrail::loggerName. The first test runs its cases in order over shared state, so several
 * depend on earlier ones. The second checks that clearing all logs keeps the audit records.
 */
#include "core/controllers/hidden_access_context.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/models/credit_option.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/services/agency_setup_service.h"
#include "core/services/audit_trail.h"
#include "core/services/cash_close_service.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/diagnostics_service.h"
#include "core/services/log_service.h"
#include "core/services/test_data_cleanup_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

// Answers the access-code dialog with the code it is given.
class AnsweringContext : public HiddenAccessContext {
public:
    QString answer;
    // Calls back at once with the answer, so unlock finishes before it returns; the cancel
    // callback is never used.
    void showPasswordDialog(std::function<void(const QString&)> entered,
                            std::function<void()>) override {
        entered(answer);
    }
    void showMessage(const QString&, bool, int) override {}
};

class AuditTrailTest : public ::testing::Test {
protected:
    void SetUp() override {
        Deployment::setValuesForTests({{Deployment::adminAccessCode, QStringLiteral("482915")},
                                       {Deployment::cloudBaseUrl, cloud->baseUrl()},
                                       {Deployment::cloudApiToken, SimulatedCloud::token}});
        ServiceRegistry::registerInstance(access);
        SettingsHandler::setAgenciaId("1001");
        SettingsHandler::setConsorcioId("C-1");
    }

    // Three logo taps bring up the access dialog, and the answering context enters the code
    // straight away.
    void unlock(const QString& code) {
        AnsweringContext context;
        context.answer = code;
        for (int tap = 0; tap < 3; ++tap)
            access->onLogoTap(&context);
    }

    // The audit records written since the capture began.
    std::vector<LogRecord> trail() const {
        // Only the audit logger's records count, so records from the services themselves do not
        // change the totals.
        std::vector<LogRecord> found;
        for (const LogRecord& record : capture.records())
            if (record.loggerName == AuditTrail::loggerName)
                found.push_back(record);
        return found;
    }

    TempAppDirs dirs;
    SimulatedCloud cloud;
    std::shared_ptr<HiddenAccessController> access = std::make_shared<HiddenAccessController>();
    LogCapture capture;
};

} // namespace

// Each administrative action leaves one record naming who, what, before ->
// after and when; a refused one says why.
TEST_F(AuditTrailTest, EveryAdministrativeActionLeavesOneRecord) {
    struct Case {
        const char* kind;
        std::function<void()> act;
        LogLevel level;
        const char* says;
    };
    // Order matters. The wrong code is tried while still cashier and the right one afterwards. The
    // change of machine 3 is measured against the machine added just before it. The refusal of
    // agency 9999 follows a successful install. The two deletions count the two credits written by
    // the settlement and void cases. The screen action is recorded as administrator because access
    // was granted earlier.
    const Case cases[] = {
        {"access refused", [&] { unlock("000000"); }, LogLevel::WARNING,
         "[cajero] Acceso administrativo RECHAZADO: contraseña incorrecta, a las "},
        {"access granted", [&] { unlock("482915"); }, LogLevel::INFO,
         "[administrador] Acceso administrativo concedido: cajero -> administrador, a las "},
        {"setting", [] { SettingsHandler::setBankName("Banca Norte"); }, LogLevel::INFO,
         "Configuración: nombre de la banca: (sin valor) -> \"Banca Norte\""},
        {"machine added",
         [] {
             // Machine 3 keeps its number and name but changes its IP in the next case, so that
             // case reads as a change and not an addition.
             SettingsHandler::setMachines({Machine{3, "Ruleta", QStringLiteral("127.0.0.3")}});
         },
         LogLevel::INFO,
         "Máquinas configuradas: 0 máquinas -> 1 máquinas: añadida Máquina 3 - Ruleta "
         "(127.0.0.3)"},
        {"machine changed",
         [] {
             SettingsHandler::setMachines({Machine{3, "Ruleta", QStringLiteral("127.0.0.9")}});
         },
         LogLevel::INFO,
         "cambiada Máquina 3 - Ruleta (127.0.0.3) -> Máquina 3 - Ruleta (127.0.0.9)"},
        {"credit table", [] { awaitTask(setCreditConfig(CreditConfigType::custom1)); },
         LogLevel::INFO, "Configuración: tabla de créditos: "},
        {"agency installed",
         [&] {
             CloudSimulator::Agency agency;
             // The lookup code and the agency code are both 4242, and the consortium matches the
             // C-1 set in SetUp.
             agency.code = agency.agenciaCode = QStringLiteral("4242");
             agency.agenciaName = QStringLiteral("Banca del Puerto");
             agency.consorcioCode = QStringLiteral("C-1");
             cloud->addAgency(agency);
             awaitTask(AgencySetupService::installAgencia("4242"));
         },
         LogLevel::INFO, "Instalación de la agencia 4242: agencia 1001 -> agencia 4242 instalada"},
        {"agency refused",
         [&] {
             // The install endpoint now fails, so installing 9999 is refused and the refusal is
             // recorded.
             cloud.script(Endpoint::InstallAgencia, {"500", Fault::ServerError});
             awaitTask(AgencySetupService::installAgencia("9999"));
         },
         LogLevel::WARNING, "Instalación de la agencia 9999 RECHAZADO: "},
        {"settlement",
         [] {
             // A credit of 100 whose answer is in doubt becomes sin_confirmar, and settling it as
             // not delivered moves it to fallido.
             const qint64 id = CreditLedger::send("7", Money::fromUnits(100), 100);
             CreditLedger::apply(id, CreditLedger::Event::AnswerInDoubt);
             CreditLedger::settle(id, false);
         },
         LogLevel::INFO, "resuelto a mano: sin_confirmar -> fallido, a las "},
        {"void",
         [] {
             // A failed credit of 40 units is voided with a reason; the record shows the amount as
             // $40.00 and then the reason.
             const qint64 id = CreditLedger::send("7", Money::fromUnits(40), 40);
             CreditLedger::apply(id, CreditLedger::Event::AnswerFailed);
             CreditLedger::voidFailed(id, QStringLiteral("cliente se fue"));
         },
         LogLevel::INFO, "por $40.00 ("},
        {"deletion refused",
         [&] {
             // Both credits are marked as sent and the delete endpoint is made to fail, so the
             // deletion is refused.
             DatabaseService::exec("UPDATE credits SET syncStatus = 'SENT'");
             cloud.script(Endpoint::DeleteTransactions, {"500", Fault::ServerError});
             awaitTask(TestDataCleanupService::deleteAllTestData());
         },
         LogLevel::WARNING, "Borrado total de transacciones RECHAZADO: No se pudo borrar"},
        {"deletion done",
         [&] {
             // With the scripts cleared the deletion succeeds, taking the two credits from 2 to 0.
             cloud->clearScripts();
             awaitTask(TestDataCleanupService::deleteAllTestData());
         },
         LogLevel::INFO, "Borrado total de transacciones: 2 créditos y 0 premios -> 0 créditos"},
        {"shift close",
         [] { awaitTask(CashCloseService::close(awaitTask(CashCloseService::readFigures()))); },
         LogLevel::INFO, "Cierre N.º 1: sin cierres anteriores -> vendido $0.00, pagado $0.00"},
        {"screen action", [] { DiagnosticsService::logUserAction("settings_open_agency_setup"); },
         LogLevel::INFO, "[administrador] settings_open_agency_setup, a las "},
    };
    for (const Case& c : cases) {
        const size_t before = trail().size();
        c.act();
        const std::vector<LogRecord> written = trail();
        ASSERT_EQ(written.size(), before + 1) << c.kind;
        EXPECT_EQ(written.back().level, c.level) << c.kind;
        EXPECT_TRUE(written.back().message.contains(QString::fromUtf8(c.says)))
            << c.kind << ": " << written.back().message.toStdString();
        // Every message must carry its time, and the year written after ', a las ' starts with 20.
        EXPECT_TRUE(written.back().message.contains(", a las 20")) << c.kind;
    }
}

// Deleting every log keeps the trail: the records of earlier actions and the
// record of the deletion itself.
TEST_F(AuditTrailTest, DeletingTheLogsKeepsTheTrail) {
    // Sends every record into LogService's store, so the non-audit warning below is stored as
    // well.
    Logger::addListener([](const LogRecord& record) { LogService::addLog(record); });
    Logger::get("CreditSendingService").warning("Conexión rechazada");
    SettingsHandler::setBankName("Banca Norte");
    // Waits for the queued log writes to reach the store before the logs are cleared.
    LogService::flushAndWait();

    // At least the stored warning is deleted.
    const int deleted = awaitTask(LogService::clearAllLogs());
    LogService::flushAndWait();

    EXPECT_GE(deleted, 1);
    QStringList kept;
    for (const LogEntry& entry : LogService::getRecentLogs())
        kept << entry.loggerName + ": " + entry.message;
    // Only two entries survive: the record of the deletion itself, which is newest and so first,
    // and the earlier bank-name change.
    ASSERT_EQ(kept.size(), 2) << kept.join('\n').toStdString();
    EXPECT_TRUE(kept[0].contains("Borrado de todos los logs")) << kept[0].toStdString();
    EXPECT_TRUE(kept[1].contains("nombre de la banca")) << kept[1].toStdString();
}
