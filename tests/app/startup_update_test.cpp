/*
 * Checks that an update feed that answers late does not hold back the main window. The simulated
 * cloud serves a version file with a delay, Deployment points the feed URL at it, and the update
 * environment records in started whether its launcher callback ran. Right after start-up the
 * window is visible and the check has begun but not timed out. Later the timeout is logged and the
 * launcher was never called.
 */
#include "app/startup.h"
#include "core/platform/async.h"
#include "core/platform/deployment.h"
#include "core/services/update_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QWidget>
#include <gtest/gtest.h>

// A silent update feed must not hold the window back.
TEST(StartupUpdate, WindowShowsWhileTheUpdateCheckWaits) {
    TempAppDirs dirs;
    LogCapture log;
    SimulatedCloud cloud;
    // Long enough that start-up surely ends before the feed's time limit.
    Async::setTimeScale(0.2);
    const QString feedPath = "/veltranapos/custom_updater/version.json";
    cloud->setFile(feedPath, R"({"latestVersion":"9.9","installerUrl":"https://x/y.exe"})");
    cloud->setFault(CloudSimulator::Endpoint::UpdateFile, CloudSimulator::Fault::Delay);
    Deployment::setValuesForTests({{Deployment::updateFeedUrl, cloud->url(feedPath)}});
    bool started = false;
    // The second member sets started on any call and returns true, so started stays false only if
    // no launch is attempted.
    UpdateService::setEnvironmentForTests(
        {CodeSignatureVerifier::platform(),
         [&started](const QString&, const QStringList&) { return started = true; }, [](int) {},
         true});

    awaitTask(Startup::run());
    ASSERT_NE(Startup::window(), nullptr);
    EXPECT_TRUE(Startup::window()->isVisible());
    EXPECT_TRUE(log.consoleLines().contains("UpdateService: Verificando actualizaciones..."));
    const QString timedOut = "UpdateService: Error al verificar/instalar actualización: Timeout "
                             "al obtener información de actualización";
    // No timeout yet means start-up returned while the feed request was still waiting.
    EXPECT_FALSE(log.consoleLines().contains(timedOut));

    EXPECT_TRUE(waitUntil([&] { return log.consoleLines().contains(timedOut); }));
    // The check ended in a timeout, so nothing was launched.
    EXPECT_FALSE(started);
}
