#include "app/startup.h"

#include "app/fallback_error_screen.h"
#include "app/input_hold.h"
#include "app/my_app.h"
#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/controllers/credit_controller.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/controllers/win_controller.h"
#include "core/models/credit_option.h"
#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/console.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/platform/stack_trace.h"
#include "core/services/app_service.h"
#include "core/services/backup_service.h"
#include "core/services/clock_guard_service.h"
#include "core/services/diagnostics_service.h"
#include "core/services/local_ip_sync_service.h"
#include "core/services/machine_keepalive_cloud_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/services/update_service.h"
#include "core/utils/prefs_guard.h"
#include "report/bloc/print/print_bloc.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

QPointer<QWidget> shownWindow;
std::function<void()> localeLoader;

// The sync must not upload before the first clock check has decided whether
// the PC clock can be trusted, but the window must not wait for the backend.
QCoro::Task<void> startClockGuardThenSync() {
    co_await Startup::guarded(QStringLiteral("ClockGuardService: Iniciado correctamente"),
                              QStringLiteral("Error al iniciar ClockGuardService: "),
                              []() -> QCoro::Task<void> {
                                  auto* guard = ClockGuardService::to();
                                  if (!guard)
                                      throw AppError(QStringLiteral("no está registrado"));
                                  co_await guard->start();
                              });
    Startup::guardedStart(QStringLiteral("TransactionSyncService: Iniciado correctamente"),
                          QStringLiteral("Error al iniciar TransactionSyncService: "),
                          [] { TransactionSyncService::start(); });
}

// The findings go to the log; the operator gets what to do.
QString damagedDatabaseText() {
    QString text = QStringLiteral("La verificación de la base de datos encontró daños (el detalle "
                                  "está en el registro).\n\n"
                                  "El programa sigue funcionando, pero un técnico debe revisar "
                                  "la base de datos.\n\n");
    if (const auto latest = BackupService::latestBackup())
        text += QStringLiteral("Último respaldo verificado: %1 (%2).")
                    .arg(latest->path,
                         QLocale().toString(latest->time, QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    else
        text += QStringLiteral("No hay ningún respaldo verificado.");
    text += QStringLiteral("\n\nNo se reemplazó ningún archivo: restaurar un respaldo perdería "
                           "lo guardado después de él.");
    return text;
}

// Off the event loop, after the window is up: a large file must not delay it.
QCoro::Task<void> checkDatabase(QPointer<MyApp> window) {
    const IntegrityReport report = co_await BackupService::checkDatabaseAtStart();
    if (report.ok || !window)
        co_return;
    window->showDatabaseDamaged(damagedDatabaseText());
}

QString stackOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.stackTrace();
    } catch (...) {
        return captureStackTrace();
    }
}

} // namespace

QCoro::Task<void> Startup::guarded(QString successMessage, QString errorPrefix, AsyncStep step) {
    try {
        co_await step();
        if (!successMessage.isEmpty())
            Console::print(successMessage);
    } catch (...) {
        Console::print(errorPrefix + ErrorInfo::textOf(std::current_exception()));
    }
}

void Startup::guardedStart(const QString& successMessage, const QString& errorPrefix,
                           const std::function<void()>& start) {
    try {
        start();
        if (!successMessage.isEmpty())
            Console::print(successMessage);
    } catch (...) {
        Console::print(errorPrefix + ErrorInfo::textOf(std::current_exception()));
    }
}

QWidget* Startup::window() {
    return shownWindow.data();
}

void Startup::setLocaleLoader(std::function<void()> loader) {
    localeLoader = std::move(loader);
}

void Startup::resetForTests() {
    localeLoader = nullptr;
    delete shownWindow.data();
}

void Startup::loadLocaleData() {
    if (localeLoader) {
        localeLoader();
        return;
    }
    const QLocale spanish(QStringLiteral("es_DO"));
    if (spanish.language() != QLocale::Spanish)
        throw AppError(QStringLiteral("No hay datos de idioma para español"));
    QLocale::setDefault(QLocale(QStringLiteral("es")));
    // Qt's own dialogs (file dialog, date picker) in Spanish.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral(":/translations/qtbase_es.qm")) ||
        translator->load(QStringLiteral("qtbase_es"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

QCoro::Task<void> Startup::run() {
    // Before anything reads the settings store, so it loads the repaired file.
    const std::optional<QString> repairMessage = PrefsGuard::ensureHealthy();
    DiagnosticsService::installGlobalErrorHandlers();
    Async::fireAndForget(guarded(QString(), QStringLiteral("Error al verificar actualizaciones: "),
                                 [] { return UpdateService::checkForUpdates(); }));
    try {
        co_await runCritical(repairMessage);
    } catch (...) {
        const auto error = std::current_exception();
        Console::print(QStringLiteral("Error crítico en main: ") + ErrorInfo::textOf(error));
        Console::print(QStringLiteral("Stack trace: ") + stackOf(error));
        showFallback(ErrorInfo::textOf(error));
    }
}

QCoro::Task<void> Startup::runCritical(std::optional<QString> repairMessage) {
    loadLocaleData();
    co_await guarded(QStringLiteral("Configuración de créditos inicializada"),
                     QStringLiteral("Error al inicializar configuración de créditos: "),
                     [] { return initializeCreditConfig(); });
    // The controllers every screen shares, one instance each for the run.
    ServiceRegistry::registerInstance(std::make_shared<ScreensController>());
    ServiceRegistry::registerInstance(std::make_shared<MachineController>());
    ServiceRegistry::registerInstance(std::make_shared<CreditController>());
    ServiceRegistry::registerInstance(std::make_shared<WinController>());
    auto hiddenAccess = std::make_shared<HiddenAccessController>();
    ServiceRegistry::registerInstance(hiddenAccess);
    hiddenAccess->init();
    ServiceRegistry::registerInstance(std::make_shared<ClockGuardService>());
    // Held across the waits below: the window may be gone when they end.
    QPointer<MyApp> root;
    // Access is off after every start, whatever was stored: before any
    // screen exists.
    hiddenAccess->resetHiddenAccess();
    // The state machines kept for the whole run: the figures loaded once, and
    // the printer's, so a report opened again shows a print still running.
    // Credits and ticket lists belong to each screen (and each machine).
    ServiceRegistry::registerInstance(std::make_shared<TicketsStatsBloc>());
    ServiceRegistry::registerInstance(std::make_shared<PrintBloc>());
    // What the first frame needs comes first: log routing, then the window.
    // The database, the board server and the periodic services follow once
    // the frame is out; every screen reads the database off the event loop.
    Startup::guardedStart(QString(), QStringLiteral("Error al inicializar servicios: "),
                          [] { AppService::initializeLogging(); });
    {
        // No click may send a credit before the credits a previous run left
        // out are settled (it would be taken for one of them).
        const InputHold hold;
        root = showWindow(repairMessage);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await guarded(QString(), QStringLiteral("Error al inicializar servicios: "),
                         [] { return AppService::initialize(); });
    }
    // Clock guard and the periodic services join here.
    Async::fireAndForget(startClockGuardThenSync());
    Startup::guardedStart(QStringLiteral("LocalIpSyncService: Iniciado correctamente"),
                          QStringLiteral("Error al iniciar LocalIpSyncService: "),
                          [] { LocalIpSyncService::start(); });
    Startup::guardedStart(QStringLiteral("MachineKeepAliveCloudService: Iniciado correctamente"),
                          QStringLiteral("Error al iniciar MachineKeepAliveCloudService: "),
                          [] { MachineKeepAliveCloudService::start(); });
    Async::fireAndForget(checkDatabase(root));
    Startup::guardedStart(QString(), QStringLiteral("Error al iniciar BackupService: "),
                          [] { BackupService::start(); });
}

MyApp* Startup::showWindow(const std::optional<QString>& repairMessage) {
    auto* root = new MyApp();
    shownWindow = root;
    try {
        root->prepareWindow();
        // Painted now, not after the services below have started.
        root->repaint();
    } catch (...) {
        Console::print(QStringLiteral("Error al inicializar la ventana: ") +
                       ErrorInfo::textOf(std::current_exception()));
    }
    if (repairMessage)
        root->showRepairMessageWhenReady(*repairMessage);
    return root;
}

void Startup::showFallback(const QString& error) {
    delete shownWindow.data();
    auto* fallback = new FallbackErrorScreen(error);
    shownWindow = fallback;
    fallback->setAttribute(Qt::WA_DeleteOnClose);
    fallback->setWindowTitle(MyApp::title());
    fallback->setMinimumSize(MyApp::minimumWindowSize());
    fallback->show();
}
