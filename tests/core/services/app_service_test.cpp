/*
 * Checks how AppService starts up and shuts down in fresh TempAppDirs. initialize and dispose warn
 * rather than repeat or undo their work, and a database that cannot be opened shows in
 * getServiceStatus without stopping the start. Repeated restarts still give one console line and
 * one stored entry per log record. Records logged before AppService installs its listener are
 * neither printed nor stored. getSystemInfoAsync reads keep-alive rows newest first and leaves
 * missing text columns as empty optionals.
 */
#include "core/services/app_service.h"
#include "core/services/database_service.h"
#include "core/services/log_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(AppService, InitializeTwiceWarnsAndChangesNothing) {
    TempAppDirs dirs;
    LogCapture log;
    awaitTask(AppService::initialize());
    ASSERT_TRUE(AppService::isInitialized());
    const auto before = log.records().size();
    awaitTask(AppService::initialize());
    // Exactly one new record, the warning, so the second call logged nothing else.
    ASSERT_EQ(log.records().size(), before + 1);
    EXPECT_EQ(log.records().back().message, "AppService ya está inicializado");
    EXPECT_EQ(log.records().back().level, LogLevel::WARNING);
}

TEST(AppService, DisposeBeforeInitializeOnlyWarns) {
    TempAppDirs dirs;
    LogCapture log;
    awaitTask(AppService::dispose());
    // The warning is the only record, and no database was opened.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "AppService no está inicializado");
    EXPECT_FALSE(DatabaseService::isOpen());
}

TEST(AppService, StatusReportsUnopenableDatabase) {
    TempAppDirs dirs;
    LogCapture log;
    // A plain file takes the place of the database's directory, so opening the database fails.
    QFile blocker(QFileInfo(dirs.databasePath()).path());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Start-up still completes; the database failure is only logged and reported.
    awaitTask(AppService::initialize());
    EXPECT_TRUE(AppService::isInitialized());
    const QVariantMap status = AppService::getServiceStatus();
    EXPECT_FALSE(status.value("database").toBool());
    // The sync service reports as up even though the database did not open.
    EXPECT_TRUE(status.value("syncService").toBool());
    EXPECT_TRUE(log.hasMessageStartingWith("Error al inicializar base de datos: "));
}

TEST(AppService, RestartKeepsOneConsoleLinePerRecord) {
    TempAppDirs dirs;
    LogCapture log;
    awaitTask(AppService::initialize());
    // If each restart added another listener, the record below would print and be stored three
    // times.
    awaitTask(AppService::restart());
    awaitTask(AppService::restart());
    const int before = log.consoleLines().size();
    Logger::get("Probe").info("una sola vez");
    ASSERT_EQ(log.consoleLines().size(), before + 1);
    // A console line ends with the level, the logger name and the message, after a closing
    // bracket.
    EXPECT_TRUE(log.consoleLines().back().endsWith("] INFO: Probe: una sola vez"));
    int stored = 0;
    for (const LogEntry& entry : LogService::getRecentLogs())
        stored += entry.message == "una sola vez" ? 1 : 0;
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(DatabaseService::isOpen());
}

TEST(AppService, RecordsBeforeTheListenerAreNeitherPrintedNorStored) {
    TempAppDirs dirs;
    LogCapture log;
    Logger::get("Probe").info("antes del oyente");
    awaitTask(AppService::initialize());
    Logger::get("Probe").info("después del oyente");

    EXPECT_TRUE(log.consoleLines().filter("antes del oyente").isEmpty());
    // AppService's own starting message also comes before its listener, while its success message
    // further down comes after it and is stored.
    EXPECT_TRUE(log.consoleLines().filter("Inicializando AppService...").isEmpty());
    EXPECT_EQ(log.consoleLines().filter("después del oyente").size(), 1);
    QStringList stored;
    for (const LogEntry& entry : LogService::getRecentLogs())
        stored << entry.message;
    EXPECT_FALSE(stored.contains("antes del oyente"));
    EXPECT_FALSE(stored.contains("Inicializando AppService..."));
    EXPECT_TRUE(stored.contains("después del oyente"));
    EXPECT_TRUE(stored.contains("AppService inicializado exitosamente"));
}

TEST(AppService, SystemInfoOnEmptyDatabase) {
    TempAppDirs dirs;
    // A database with no rows gives empty lists, yet the info is still marked initialized and
    // given a valid timestamp.
    awaitTask(AppService::initialize());
    const SystemInfo info = awaitTask(AppService::getSystemInfoAsync());
    EXPECT_TRUE(info.initialized);
    EXPECT_TRUE(info.timestamp.isValid());
    EXPECT_TRUE(info.keepAlives.empty());
    EXPECT_TRUE(info.incomingWins.empty());
}

// The table's text columns become the row the screens read; an unknown
// address or version stays unknown, not empty text.
TEST(AppService, SystemInfoReadsTheKeepAlivesNewestFirst) {
    TempAppDirs dirs;
    awaitTask(AppService::initialize());
    const QDateTime older(QDate(2025, 3, 5), QTime(9, 0, 5, 120));
    DatabaseService::upsertKeepAlive("7", older, "v2.1", "10.0.0.7");
    // Machine 9 is seen sixty seconds after machine 7, so it comes first; without an IP or
    // version, its optionals stay empty and are not empty text.
    DatabaseService::upsertKeepAlive("9", older.addSecs(60), std::nullopt, std::nullopt);
    const SystemInfo info = awaitTask(AppService::getSystemInfoAsync());
    ASSERT_EQ(info.keepAlives.size(), 2u);
    EXPECT_EQ(info.keepAlives[0].machineId, "9");
    EXPECT_FALSE(info.keepAlives[0].ip);
    EXPECT_FALSE(info.keepAlives[0].firmversion);
    EXPECT_EQ(info.keepAlives[1].machineId, "7");
    EXPECT_EQ(info.keepAlives[1].lastSeen, older);
    EXPECT_EQ(info.keepAlives[1].ip, "10.0.0.7");
    EXPECT_EQ(info.keepAlives[1].firmversion, "v2.1");
}
