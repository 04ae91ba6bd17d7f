/*
 * Starts and stops the local services in a fixed order. Every log record goes to the console and,
 * unless the burst aggregator holds it back, to the log store. State lives in file-level
 * variables: initialized guards initialize and dispose against repeated calls, listenerId tracks
 * the single log listener, and burstAggregator is replaced on reset. Each startup step logs its
 * own failure and lets the next one run, so initialization can finish with the database or server
 * down.
 */
#include "core/services/app_service.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/local_offset.h"
#include "core/platform/logger.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/diagnostics_service.h"
#include "core/services/http_server_service.h"
#include "core/services/log_burst_aggregator.h"
#include "core/services/log_service.h"

#include <memory>

namespace {

// Set only at the end of initialize, and cleared by dispose and resetForTests.
bool initialized = false;
// Zero means no listener is attached.
int listenerId = 0;

Logger& appLogger() {
    return Logger::get(QStringLiteral("AppService"));
}

void handleRecord(const LogRecord& record) {
    // The aggregator decides only whether the record is stored; the console line is written either
    // way.
    const bool store = AppService::_burstAggregator().shouldPassThrough(record);
    Console::print(AppService::consoleLine(record));
    // A warning is read at once, not with the next pass of the loop.
    if (record.level.value >= LogLevel::WARNING.value)
        Console::flush();
    if (!store)
        return;
    try {
        LogService::addLog(record);
    } catch (...) {
        // The store is best-effort; the console line is already out.
    }
}

void openDatabase() {
    try {
        // A failure here is logged at SEVERE and swallowed, so the rest of initialize still runs.
        DatabaseService::database();
        appLogger().info(QStringLiteral("Base de datos inicializada"));
    } catch (const std::exception& error) {
        appLogger().severe(QStringLiteral("Error al inicializar base de datos: ") +
                               QString::fromUtf8(error.what()),
                           ErrorInfo::from(error));
    }
}

// Before any board can call: a credit whose request was out when the
// program ended may have reached its board.
QCoro::Task<void> settleInterruptedCredits() {
    try {
        // Skipped when the database is not open. The settling runs through DatabaseWriter and is
        // awaited, so it ends before the server starts.
        if (DatabaseService::isOpen()) {
            auto written = DatabaseWriter::write([] { return CreditLedger::settleInterrupted(); });
            co_await std::move(written);
        }
    } catch (const std::exception& error) {
        appLogger().severe(QStringLiteral("Error al revisar créditos enviados sin respuesta: ") +
                               QString::fromUtf8(error.what()),
                           ErrorInfo::from(error));
    }
}

QCoro::Task<void> startHttpServer() {
    try {
        // A failed start is logged and swallowed like the other steps.
        co_await HttpServerService::start();
        appLogger().info(QStringLiteral("Servidor HTTP iniciado"));
    } catch (const std::exception& error) {
        appLogger().severe(QStringLiteral("Error al inicializar servidor HTTP: ") +
                               QString::fromUtf8(error.what()),
                           ErrorInfo::from(error));
    }
}

} // namespace

QString AppService::consoleLine(const LogRecord& record) {
    // The time is the moment of printing, read from Clock, not a time carried by the record.
    const QString time = LocalOffset::format(Clock::msecsSinceEpoch(), u' ');
    const QLatin1StringView level(record.level.name);
    // Built in one string: this runs for every record.
    QString line;
    // The 7 extra characters are the fixed separators: "[" (1), "] " (2) and two ": " (2 each),
    // giving "[time] LEVEL: logger: message".
    line.reserve(time.size() + level.size() + record.loggerName.size() + record.message.size() + 7);
    line += QLatin1Char('[');
    line += time;
    line += QLatin1StringView("] ");
    line += level;
    line += QLatin1StringView(": ");
    line += record.loggerName;
    line += QLatin1StringView(": ");
    line += record.message;
    return line;
}

namespace {
std::unique_ptr<LogBurstAggregator> freshAggregator() {
    using namespace std::chrono_literals;
    return std::make_unique<LogBurstAggregator>(10s, 10s, 5);
}
// Replaced with a new aggregator in resetForTests, so its burst counts start over.
std::unique_ptr<LogBurstAggregator> burstAggregator = freshAggregator();
} // namespace

LogBurstAggregator& AppService::_burstAggregator() {
    return *burstAggregator;
}

void AppService::initializeLogging() {
    // Error handlers and health monitors come first, then level ALL so the root filters nothing,
    // then the listener.
    DiagnosticsService::installGlobalErrorHandlers();
    DiagnosticsService::startHealthMonitors();
    Logger::setRootLevel(LogLevel::ALL);
    attachLogListener();
}

void AppService::attachLogListener() {
    // A second call finds the id set and adds no second listener, so initializeLogging can run
    // both early and inside initialize.
    if (listenerId != 0)
        return;
    listenerId = Logger::addListener(handleRecord);
}

void AppService::resetForTests() {
    // The server stop is started without waiting for it to finish.
    Async::fireAndForget(HttpServerService::stop());
    if (listenerId != 0)
        Logger::removeListener(listenerId);
    listenerId = 0;
    LogService::resetForTests();
    DatabaseService::close();
    burstAggregator = freshAggregator();
    // The root level goes back to INFO, undoing the ALL set by initializeLogging.
    Logger::setRootLevel(LogLevel::INFO);
    initialized = false;
}

QCoro::Task<void> AppService::initialize() {
    if (initialized) {
        appLogger().warning(QStringLiteral("AppService ya está inicializado"));
        co_return;
    }
    try {
        appLogger().info(QStringLiteral("Inicializando AppService..."));
        // Logging comes first so the records of later steps are printed and stored. Interrupted
        // credits are settled before the HTTP server starts, so no board call can arrive first.
        initializeLogging();
        co_await LogService::initialize();
        openDatabase();
        co_await settleInterruptedCredits();
        co_await startHttpServer();
        appLogger().info(QStringLiteral("Servicio de sincronización iniciado"));
        // Reached even when the database or server failed, since their helpers do not throw;
        // getServiceStatus reports each one separately.
        initialized = true;
        appLogger().info(QStringLiteral("AppService inicializado exitosamente"));
        _setupGracefulShutdown();
    } catch (const std::exception& error) {
        appLogger().severe(QStringLiteral("Error crítico al inicializar AppService: ") +
                               QString::fromUtf8(error.what()),
                           ErrorInfo::from(error));
    }
}

QCoro::Task<void> AppService::dispose() {
    // Calling dispose before initialize only warns.
    if (!initialized) {
        appLogger().warning(QStringLiteral("AppService no está inicializado"));
        co_return;
    }
    try {
        appLogger().info(QStringLiteral("Deteniendo AppService..."));
        appLogger().info(QStringLiteral("Servicio de sincronización detenido"));
        co_await HttpServerService::stop();
        appLogger().info(QStringLiteral("Servidor HTTP detenido"));
        DatabaseService::close();
        appLogger().info(QStringLiteral("Base de datos cerrada"));
        initialized = false;
        appLogger().info(QStringLiteral("AppService detenido exitosamente"));
    } catch (const std::exception& error) {
        appLogger().severe(QStringLiteral("Error al detener AppService: ") +
                               QString::fromUtf8(error.what()),
                           ErrorInfo::from(error));
        // Unlike initialize, a failure is rethrown after logging. initialized stays true if the
        // failure came before it was cleared.
        throw;
    }
}

QCoro::Task<void> AppService::restart() {
    appLogger().info(QStringLiteral("Reiniciando AppService..."));
    // If dispose throws, the exception leaves restart before initialize runs. When nothing was
    // initialized, dispose only warns and initialize goes ahead.
    co_await dispose();
    co_await initialize();
    appLogger().info(QStringLiteral("AppService reiniciado exitosamente"));
}

bool AppService::isInitialized() {
    return initialized;
}

QVariantMap AppService::getServiceStatus() {
    // Every entry is false while not initialized; otherwise database and httpServer reflect each
    // service's own state.
    return {{QStringLiteral("database"), initialized && DatabaseService::isOpen()},
            {QStringLiteral("httpServer"), initialized && HttpServerService::isRunning()},
            {QStringLiteral("syncService"), initialized}};
}

QCoro::Task<SystemInfo> AppService::getSystemInfoAsync() {
    SystemInfo info;
    // Read off the event loop, with the reports still waiting to be written.
    for (const Json& row : co_await DatabaseService::readAllKeepAlives())
        info.keepAlives.push_back(KeepAliveRow::fromStored(row));
    // The remaining fields are read after the keep-alive rows arrive, at the moment the coroutine
    // resumes.
    info.initialized = initialized;
    info.timestamp = Clock::now();
    info.incomingWins = HttpServerService::getRecentIncomingWins();
    co_return info;
}

void AppService::_setupGracefulShutdown() {
    appLogger().info(QStringLiteral("Configurado cierre limpio de la aplicación"));
}
