/*
 * Covers the start-up sequence. Guarded steps log their outcome and let the sequence go on. The
 * main window is checked for its title, minimum size, Spanish locale, home screen and registered
 * controllers. A throwing locale loader ends in the fallback screen. Start-up also applies the
 * stored credit configuration and registers only the stats and print blocs, and it starts the
 * local address sync. Every test except the first runs in fresh directories from TempAppDirs and
 * reads the log through LogCapture.
 */
#include "app/fallback_error_screen.h"
#include "app/my_app.h"
#include "app/startup.h"
#include "core/bloc/credit/credit_bloc.h"
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/controllers/credit_controller.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/controllers/win_controller.h"
#include "core/models/credit_option.h"
#include "core/platform/app_error.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/utils/settings_handler.h"
#include "report/bloc/print/print_bloc.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/root_screen.h"
#include "ui/widgets/clock_block_overlay.h"

#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

TEST(Startup, GuardedStepsPrintTheirOutcomeAndTheSequenceGoesOn) {
    LogCapture capture;
    QStringList ran;
    // One coroutine runs three steps in order, so a failing step can only show up as a logged
    // error before the next step runs.
    auto sequence = [&]() -> QCoro::Task<void> {
        co_await Startup::guarded("Primero listo",
                                  "Error en primero: ", [&]() -> QCoro::Task<void> {
                                      ran << "first";
                                      throw AppError("fallo de prueba");
                                      // The unreachable co_return is what makes this lambda a
                                      // coroutine, even though it throws first.
                                      co_return;
                                  });
        // guardedStart is not awaited, yet "second" lands between "first" and "third", so its body
        // runs and fails within the call itself.
        Startup::guardedStart("Segundo listo", "Error en segundo: ", [&] {
            ran << "second";
            throw std::runtime_error("otro fallo");
        });
        co_await Startup::guarded("Tercero listo",
                                  "Error en tercero: ", [&]() -> QCoro::Task<void> {
                                      ran << "third";
                                      co_return;
                                  });
    };
    awaitTask(sequence());
    EXPECT_EQ(ran, QStringList({"first", "second", "third"}));
    // A failed step prints its error prefix plus the exception text and not its success text. A
    // standard exception is reported the same way as an AppError.
    EXPECT_EQ(capture.consoleLines(),
              QStringList({"Error en primero: fallo de prueba", "Error en segundo: otro fallo",
                           "Tercero listo"}));
}

TEST(Startup, ShowsTitledWindowWithMinimumSize) {
    TempAppDirs dirs;
    LogCapture capture;
    // Access switched on in the last run.
    SettingsStore::setBool(HiddenAccessController::storedFlagKey, true);
    // After run the stored flag is gone and access is off, so start-up clears a flag left over
    // from the last run instead of honouring it.
    awaitTask(Startup::run());
    auto* window = qobject_cast<MyApp*>(Startup::window());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Veltrana POS 1.0.44");
    // 1024 × 768 as long as the screen has room for it.
    EXPECT_EQ(window->minimumSize(),
              QSize(1024, 768).boundedTo(window->screen()->availableGeometry().size()));
    // Start-up sets the default QLocale to Spanish.
    EXPECT_EQ(QLocale().language(), QLocale::Spanish);
    // The shell on the home screen, with access off.
    auto* screens = ServiceRegistry::find<ScreensController>();
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::home);
    ASSERT_NE(ServiceRegistry::find<HiddenAccessController>(), nullptr);
    EXPECT_FALSE(ServiceRegistry::find<HiddenAccessController>()->isHiddenAccessEnabled());
    // contains is false here, so the key was removed, not set to false.
    EXPECT_FALSE(SettingsStore::contains(HiddenAccessController::storedFlagKey));
    EXPECT_NE(ServiceRegistry::find<MachineController>(), nullptr);
    EXPECT_NE(ServiceRegistry::find<CreditController>(), nullptr);
    EXPECT_NE(ServiceRegistry::find<WinController>(), nullptr);
    EXPECT_NE(window->findChild<RootScreen*>(), nullptr);
    EXPECT_NE(window->findChild<HomeScreen*>(), nullptr);
    EXPECT_NE(window->findChild<ClockBlockOverlay*>(), nullptr);
}

TEST(Startup, LocaleFailureShowsFallbackScreen) {
    TempAppDirs dirs;
    LogCapture capture;
    // A loader that throws makes start-up fail before the main window exists, so Startup::window()
    // ends up holding the fallback screen.
    Startup::setLocaleLoader([] { throw AppError("sin datos de idioma"); });
    awaitTask(Startup::run());
    auto* fallback = qobject_cast<FallbackErrorScreen*>(Startup::window());
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_EQ(fallback->findChild<QLabel*>("fallbackTitle")->text(),
              "Error al inicializar la aplicación");
    EXPECT_EQ(fallback->findChild<QLabel*>("fallbackDetail")->text(), "Error: sin datos de idioma");
    // The same error text also reaches the console, with a prefix of its own.
    EXPECT_TRUE(capture.consoleLines().contains("Error crítico en main: sin datos de idioma"));
}

// Credits and ticket lists are each screen's own: none is shared.
TEST(Startup, LoadsTheCreditTableAndCreatesTheRunsStateMachines) {
    TempAppDirs dirs;
    LogCapture capture;
    // The credit configuration is stored before run, so the check below shows that start-up reads
    // the stored choice.
    SettingsHandler::setCreditConfigType("custom1");
    awaitTask(Startup::run());
    EXPECT_EQ(currentCreditConfig(), CreditConfigType::custom1);
    EXPECT_TRUE(capture.consoleLines().contains("Configuración de créditos inicializada"));
    // These two blocs are absent from the registry, while the stats and print blocs are registered
    // in their initial states.
    EXPECT_EQ(ServiceRegistry::find<CreditBloc>(), nullptr);
    EXPECT_EQ(ServiceRegistry::find<TicketsBloc>(), nullptr);
    ASSERT_NE(ServiceRegistry::find<TicketsStatsBloc>(), nullptr);
    EXPECT_TRUE(ServiceRegistry::find<TicketsStatsBloc>()->stateAs<TicketsStatsInitial>());
    ASSERT_NE(ServiceRegistry::find<PrintBloc>(), nullptr);
    EXPECT_TRUE(ServiceRegistry::find<PrintBloc>()->stateAs<PrintInitial>());
}

TEST(Startup, StartsTheLocalAddressSync) {
    TempAppDirs dirs;
    LogCapture capture;
    awaitTask(Startup::run());
    EXPECT_TRUE(capture.consoleLines().contains("LocalIpSyncService: Iniciado correctamente"));
    // The interval message is checked through hasMessage, not the console lines, unlike the
    // started message.
    EXPECT_TRUE(capture.hasMessage(
        "LocalIpSyncService: Iniciando sincronización periódica cada 5 minutos"));
}
