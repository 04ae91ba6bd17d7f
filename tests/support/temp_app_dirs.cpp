#include "support/temp_app_dirs.h"

#include "core/platform/app_paths.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/tickets_service.h"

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
}

TempAppDirs::~TempAppDirs() {
    DatabaseService::close();
    // Reports still waiting belong to this case's database, not the next one's.
    KeepAliveWriter::resetForTests();
    // The next case of the same process starts as a process of its own would.
    SettingsStore::resetForTests();
    ServiceRegistry::clear();
    TicketsService::resetForTests();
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
