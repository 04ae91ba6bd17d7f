#include "app/startup.h"
#include "core/services/clock_guard_service.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QWidget>
#include <gtest/gtest.h>

// A silent backend must not hold the window back, and the transaction sync
// must not start before the first clock check has decided.
TEST(StartupCloud, WindowShowsAtOnceAndTheSyncWaitsForTheFirstClockCheck) {
    TempAppDirs dirs;
    LogCapture log;
    SimulatedCloud cloud;
    cloud->setFault(CloudSimulator::Endpoint::AuditTime, CloudSimulator::Fault::Delay);
    DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(100),
                                         Credit::entregado, QDateTime::currentDateTime(), false});

    awaitTask(Startup::run());
    ASSERT_NE(Startup::window(), nullptr);
    EXPECT_TRUE(Startup::window()->isVisible());
    ASSERT_NE(ClockGuardService::to(), nullptr);
    EXPECT_TRUE(ClockGuardService::to()->isChecking());
    EXPECT_TRUE(
        log.consoleLines().contains("MachineKeepAliveCloudService: Iniciado correctamente"));
    EXPECT_FALSE(log.consoleLines().contains("TransactionSyncService: Iniciado correctamente"));

    ASSERT_TRUE(waitUntil([&] {
        return log.consoleLines().contains("TransactionSyncService: Iniciado correctamente");
    }));
    const QStringList lines = log.consoleLines();
    EXPECT_LT(lines.indexOf("ClockGuardService: Iniciado correctamente"),
              lines.indexOf("TransactionSyncService: Iniciado correctamente"));
    // The check found no backend, so operation is blocked and nothing is uploaded.
    EXPECT_TRUE(ClockGuardService::to()->isBlocked());
    EXPECT_TRUE(cloud->requests(CloudSimulator::Endpoint::SyncTransactions).empty());
}
