/*
 * Builds a populated agency for screen tests. The constructor creates the controllers and tickets
 * bloc the test can reach, and seed registers them with new blocs and controllers in the service
 * registry. Seed also points the deployment at the cloud simulator, fixes the local interfaces and
 * stores machines, a keep-alive, credits, prizes and two log records. The destructor waits for any
 * tickets query still running, then empties the registry.
 */
#include "support/sample_agency.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/controllers/credit_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/controllers/win_controller.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "core/services/log_service.h"
#include "core/utils/local_ip_resolver.h"
#include "core/utils/settings_handler.h"
#include "report/bloc/print/print_bloc.h"
#include "support/async_test.h"

SampleAgency::SampleAgency()
    : screens(std::make_shared<ScreensController>())
    , machines(std::make_shared<MachineController>())
    , tickets(std::make_shared<TicketsBloc>()) {}

SampleAgency::~SampleAgency() {
    // A screen may have left a query running.
    waitUntil([&] { return !std::holds_alternative<GettingTickets>(tickets->state()); });
    ServiceRegistry::clear();
}

void SampleAgency::seed(const Machine& board, const QString& linkToken, const QDateTime& now) {
    ServiceRegistry::registerInstance(screens);
    ServiceRegistry::registerInstance(machines);
    ServiceRegistry::registerInstance(std::make_shared<CreditBloc>());
    ServiceRegistry::registerInstance(tickets);
    ServiceRegistry::registerInstance(std::make_shared<TicketsStatsBloc>());
    ServiceRegistry::registerInstance(std::make_shared<PrintBloc>());
    ServiceRegistry::registerInstance(std::make_shared<CreditController>());
    ServiceRegistry::registerInstance(std::make_shared<WinController>());
    // The cloud values the simulator's constructor set are passed again alongside the link token.
    Deployment::setValuesForTests({{Deployment::machineLinkToken, linkToken},
                                   {Deployment::cloudBaseUrl, cloud->baseUrl()},
                                   {Deployment::cloudApiToken, SimulatedCloud::token}});
    LocalIpResolver::setInterfaceSource([] {
        return std::vector<LocalIpResolver::Interface>{
            {QStringLiteral("Ethernet"), {QHostAddress(QStringLiteral("192.168.1.50"))}}};
    });

    // A board without an address gives an empty IP to both the supervision setting and the
    // keep-alive.
    const QString boardIp = board.ipAddr.value_or(QString());
    // The second machine, 4, is the one without an address.
    SettingsHandler::setMachines({board, {4, QStringLiteral("Sin IP"), std::nullopt}});
    SettingsHandler::setSupModeActiveMachineIp(boardIp);
    // The keep-alive, credits and prizes are stored for machine "7", whatever the given board's
    // own id is.
    DatabaseService::upsertKeepAlive(QStringLiteral("7"), now, QStringLiteral("2.1"), boardIp);
    // Credits of 100 delivered a minute before now and 50 failed half a minute before.
    DatabaseService::insertCredit(Credit{std::nullopt, QStringLiteral("7"), Money::fromUnits(100),
                                         Credit::entregado, now.addSecs(-60), false});
    DatabaseService::insertCredit(Credit{std::nullopt, QStringLiteral("7"), Money::fromUnits(50),
                                         Credit::fallido, now.addSecs(-30), false});
    // The prize of 500, dated now, is the unpaid one.
    DatabaseService::insertWin(
        Win{std::nullopt, QStringLiteral("7"), Money::fromUnits(500), false, now, false});
    // The prize of 200, with the flag set and dated 90 s earlier, is the paid one.
    DatabaseService::insertWin(Win{std::nullopt, QStringLiteral("7"), Money::fromUnits(200), true,
                                   now.addSecs(-90), false});

    // One record is reused: the second keeps the logger name and time but becomes INFO with no
    // error.
    LogRecord record;
    record.level = LogLevel::SEVERE;
    record.loggerName = QStringLiteral("CreditSendingService");
    record.message = QStringLiteral("Error al enviar créditos: tiempo agotado");
    record.time = now;
    record.error = ErrorInfo{QStringLiteral("tiempo agotado"), QStringLiteral("Timeout"),
                             QStringLiteral("#0 send\n#1 main")};
    LogService::addLog(record);
    record.level = LogLevel::INFO;
    record.message = QStringLiteral("Servidor iniciado");
    record.error.reset();
    LogService::addLog(record);
    // Waits until both records are written, so screens that read the logs find them.
    LogService::flushAndWait();
}
