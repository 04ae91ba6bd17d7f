#include "support/temp_app_dirs.h"

#include "app/startup.h"
#include "core/bloc/bloc_base.h"
#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/services/app_service.h"
#include "core/services/database_service.h"
#include "core/services/diagnostics_service.h"
#include "core/services/http_server_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/local_ip_sync_service.h"
#include "core/services/machine_keepalive_cloud_service.h"
#include "core/services/machine_updates.h"
#include "core/services/tickets_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/services/transaction_updates.h"
#include "support/async_test.h"

#include <QDir>
#include <QStandardPaths>

TempAppDirs::TempAppDirs()
    : m_oldHome(qgetenv("HOME")) {
    // Test mode puts every location under $HOME/.qttest.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("TMPDIR", m_dir.path().toUtf8());
    Deployment::setValuesForTests({});
    // Settings read by an earlier case of the same process came from its folder.
    SettingsStore::resetForTests();
    // Tests run in parallel: never the real port.
    HttpServerService::setPortForTests(0);
    HttpServerService::resetForTests();
}

TempAppDirs::~TempAppDirs() {
    // The next case of the same process starts as a process of its own would.
    // Handlers still running would resume in the next case, on its database.
    waitUntil([] { return BlocBase::runningHandlers() == 0; }, 5000);
    Startup::resetForTests();
    AppService::resetForTests();
    DiagnosticsService::resetForTests();
    LocalIpSyncService::resetForTests();
    MachineKeepAliveCloudService::resetForTests();
    TransactionSyncService::resetForTests();
    DatabaseService::close();
    // Reports still waiting belong to this case's database, not the next one's.
    KeepAliveWriter::resetForTests();
    MachineUpdates::resetForTests();
    TransactionUpdates::resetForTests();
    SettingsStore::resetForTests();
    ServiceRegistry::clear();
    TicketsService::resetForTests();
    Async::setTimeScale(1.0);
    qputenv("HOME", m_oldHome);
}

QString TempAppDirs::dataDir() const {
    return AppPaths::dataDir();
}

QString TempAppDirs::configDir() const {
    return AppPaths::configDir();
}

QString TempAppDirs::databasePath() const {
    return AppPaths::join(AppPaths::join(dataDir(), QStringLiteral("db")),
                          QStringLiteral("veltranapos.db"));
}
