/*
 * Checks how DiagnosticsService turns toolkit messages, unhandled async errors, timer ticks and
 * user actions into log records, and how those records are stored. Each test collects records with
 * a LogCapture and reads the stored copy through LogService where storage matters. Global handlers
 * are installed per test, and installing them again must not stack them. Time-based checks drive a
 * MockClock and call the stall tick by hand or let its timer fire. The death test forks, so the
 * database is flushed and closed before the child runs and is read back by the parent afterwards.
 */
#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/services/app_service.h"
#include "core/services/database_service.h"
#include "core/services/diagnostics_service.h"
#include "core/services/log_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Keeps only the records of one logger, in capture order, so counts and indexes refer to that
// logger alone and not to every line the test produced.
std::vector<LogRecord> recordsOf(const LogCapture& log, const QString& loggerName) {
    std::vector<LogRecord> out;
    for (const LogRecord& r : log.records()) {
        if (r.loggerName == loggerName)
            out.push_back(r);
    }
    return out;
}

// The 1 ms sleep makes the exception leave the coroutine after its first suspension, so it fails
// as a running task handed to fireAndForget rather than inside the call that starts it.
QCoro::Task<void> failLater(std::exception_ptr failure) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    std::rethrow_exception(failure);
}

} // namespace

// If the second install wrapped the first, each message would reach the log twice; exactly three
// inputs must give exactly three records.
TEST(Diagnostics, SecondInstallChangesNothing) {
    LogCapture log;
    DiagnosticsService::installGlobalErrorHandlers();
    DiagnosticsService::installGlobalErrorHandlers();

    qWarning("aviso del toolkit");
    qCritical("error del toolkit");
    Async::reportUnhandled(std::make_exception_ptr(std::runtime_error("suelto")));

    const auto records = recordsOf(log, "DiagnosticsService");
    // The records follow emission order: the warning, then the critical, then the unhandled
    // exception.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, LogLevel::WARNING);
    EXPECT_EQ(records[0].message, "aviso del toolkit");
    EXPECT_EQ(records[0].error->typeName, "QtWarningMsg");
    EXPECT_EQ(records[1].level, LogLevel::SEVERE);
    EXPECT_EQ(records[1].message, "error del toolkit");
    // A critical message carries a stack trace; the warning's trace is not checked.
    ASSERT_TRUE(records[1].stackTrace.has_value());
    EXPECT_EQ(records[2].message, "Error no manejado en runtime");
    EXPECT_EQ(records[2].error->text, "suelto");
}

// The listener emits a toolkit warning for each record it sees, so a handler that logged those
// warnings would recurse without end; only the first warning may become a record.
TEST(Diagnostics, ToolkitMessagesRaisedWhileLoggingDoNotLoop) {
    LogCapture log;
    DiagnosticsService::installGlobalErrorHandlers();
    // A listener that makes the toolkit complain about every record.
    const int noisy = Logger::addListener([](const LogRecord&) { qWarning("ruido del oyente"); });
    qWarning("primer aviso");
    // The listener is removed before the asserts so that a failed assert cannot leave it installed
    // for later tests.
    Logger::removeListener(noisy);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "primer aviso");
}

// The worker has finished before the wait starts, so the record can only appear once the event
// loop runs inside waitUntil.
TEST(Diagnostics, ToolkitMessageFromAnotherThreadIsLoggedOnTheEventLoop) {
    LogCapture log;
    DiagnosticsService::installGlobalErrorHandlers();
    QThread* worker = QThread::create([] { qWarning("desde otro hilo"); });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    ASSERT_TRUE(waitUntil([&] { return log.hasMessage("desde otro hilo"); }));
}

// AppService::initialize gives LogService a database, so the SEVERE records are stored and can be
// read back. One failure is the program's own AppError and the other is a plain std::logic_error.
TEST(Diagnostics, UnhandledErrorInATaskIsStoredAndTheProgramGoesOn) {
    TempAppDirs dirs;
    LogCapture log;
    awaitTask(AppService::initialize());
    const AppError ours("la tarea falló");
    Async::fireAndForget(failLater(std::make_exception_ptr(ours)));
    Async::fireAndForget(failLater(std::make_exception_ptr(std::logic_error("ajeno"))));

    // Both tasks fail only after their 1 ms sleep, so the test waits for both unhandled-error
    // records before it reads the store.
    ASSERT_TRUE(waitUntil([&] { return log.count("Error no manejado en runtime") == 2; }));
    const auto stored = LogService::getLogsByLevel({"SEVERE"});
    ASSERT_EQ(stored.size(), 2u);
    for (const LogEntry& entry : stored) {
        EXPECT_EQ(entry.loggerName, "DiagnosticsService");
        EXPECT_EQ(entry.message, "Error no manejado en runtime");
        ASSERT_TRUE(entry.stackTrace.has_value());
        EXPECT_FALSE(entry.stackTrace->isEmpty());
    }
    const auto oursStored = std::find_if(stored.begin(), stored.end(), [](const LogEntry& e) {
        return e.error == "la tarea falló";
    });
    ASSERT_NE(oursStored, stored.end());
    // The stored trace of the AppError is the one the error carries, not a trace taken where the
    // handler caught it.
    EXPECT_EQ(oursStored->stackTrace, ours.stackTrace());
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                            [](const LogEntry& e) { return e.error == "ajeno"; }));

    // Still running: the loop serves timers and records are still handled.
    bool fired = false;
    // A timer that still fires shows that the event loop survived both failures.
    QTimer::singleShot(1, [&] { fired = true; });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    Logger::get("Probe").info("sigue vivo");
    // The console line ends in "logger: message".
    EXPECT_TRUE(log.consoleLines().back().endsWith("Probe: sigue vivo"));
}

// Two starts must leave one heartbeat timer and one stall timer, found by object name among the
// application object's children; the heartbeat runs every 30000 ms.
TEST(Diagnostics, HealthMonitorsStartOnce) {
    LogCapture log;
    DiagnosticsService::startHealthMonitors();
    DiagnosticsService::startHealthMonitors();
    const auto heartbeats =
        QCoreApplication::instance()->findChildren<QTimer*>("DiagnosticsService.heartbeat");
    ASSERT_EQ(heartbeats.size(), 1);
    EXPECT_EQ(heartbeats[0]->interval(), 30000);
    EXPECT_TRUE(heartbeats[0]->isActive());
    EXPECT_EQ(
        QCoreApplication::instance()->findChildren<QTimer*>("DiagnosticsService.stallTick").size(),
        1);

    // Emitting timeout by hand gives one heartbeat without waiting 30 s, and it must add exactly
    // one INFO record.
    QMetaObject::invokeMethod(heartbeats[0], "timeout");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].loggerName, "DiagnosticsService");
    EXPECT_EQ(log.records()[0].level, LogLevel::INFO);
    EXPECT_EQ(log.records()[0].message, "heartbeat");
}

// Each row advances the mock clock by its interval and then runs the tick by hand, so the gap the
// tick measures is that row's interval. 2499 ms stays silent, 2500 ms is the first to warn, and
// the warning carries the measured gap.
TEST(Diagnostics, StallWarningFromTwoAndAHalfSeconds) {
    MockClock clock;
    LogCapture log;
    DiagnosticsService::startHealthMonitors();
    struct Case {
        qint64 intervalMs;
        const char* warning;
    };
    const Case cases[] = {
        {1200, nullptr},
        {1000, nullptr},
        {2499, nullptr},
        {2500, "Event loop atrasado 2500ms (posible freeze/jank)"},
        {3000, "Event loop atrasado 3000ms (posible freeze/jank)"},
    };
    for (const Case& c : cases) {
        const auto before = log.records().size();
        clock.advanceMs(c.intervalMs);
        DiagnosticsService::_onStallTick();
        if (!c.warning) {
            EXPECT_EQ(log.records().size(), before) << c.intervalMs;
            continue;
        }
        ASSERT_EQ(log.records().size(), before + 1) << c.intervalMs;
        EXPECT_EQ(log.records().back().level, LogLevel::WARNING);
        EXPECT_EQ(log.records().back().message, c.warning);
    }
}

// Here the stall timer itself ticks after the mock clock jumps 3000 ms, which shows that the gap
// is measured from the previous tick. The capture starts after the manual tick, so only the
// timer's record counts.
TEST(Diagnostics, StallTimerMeasuresFromItsLastTick) {
    MockClock clock;
    DiagnosticsService::startHealthMonitors();
    // A tick now: the monitors may have started earlier in this process, on another clock.
    DiagnosticsService::_onStallTick();
    LogCapture log;
    // The loop was held for 3 s before the next tick.
    clock.advanceMs(3000);
    ASSERT_TRUE(waitUntil([&] { return !log.records().empty(); }, 5000));
    EXPECT_EQ(log.records()[0].message, "Event loop atrasado 3000ms (posible freeze/jank)");
    // Later timer ticks see no further clock advance, so exactly one warning is expected.
    ASSERT_EQ(log.records().size(), 1u);
}

// Each user action becomes an INFO record of the "UserAction" logger: a prefix, the action, and a
// data={...} part only when data is non-empty, with reals keeping a decimal (100.0), arrays in
// brackets and null as null. A time suffix follows, which is why only the start is compared.
TEST(Diagnostics, UserActionTexts) {
    LogCapture log;
    struct Case {
        const char* action;
        Json data;
        const char* message;
    };
    const Case cases[] = {
        {"settings_open_agency_setup", Json::object(), "settings_open_agency_setup"},
        {"settings_add_machine", Json{{"name", "Máquina 3"}, {"ip", "192.168.1.53"}},
         "settings_add_machine data={name: Máquina 3, ip: 192.168.1.53}"},
        {"settings_credit_table", Json{{"amount", 100.0}, {"steps", 3}, {"active", true}},
         "settings_credit_table data={amount: 100.0, steps: 3, active: true}"},
        {"settings_machines", Json{{"numbers", Json::array({1, 2})}, {"extra", nullptr}},
         "settings_machines data={numbers: [1, 2], extra: null}"},
    };
    for (const Case& c : cases) {
        DiagnosticsService::logUserAction(c.action, c.data);
        ASSERT_FALSE(log.records().empty());
        EXPECT_EQ(log.records().back().loggerName, "UserAction");
        EXPECT_EQ(log.records().back().level, LogLevel::INFO);
        // Who and when around what was done.
        EXPECT_TRUE(log.records().back().message.startsWith(QStringLiteral("[programa] ") +
                                                            QString::fromUtf8(c.message) +
                                                            QStringLiteral(", a las ")))
            << log.records().back().message.toStdString();
    }
    // With no data argument the record matches the empty-object case: no data part.
    DiagnosticsService::logUserAction("settings_close");
    EXPECT_TRUE(log.records().back().message.startsWith("[programa] settings_close, a las "));
}

// The fast style forks a child that runs qFatal. The log is flushed before the fork, so the only
// SEVERE entry read afterwards is the one the child stored before it ended.
TEST(DiagnosticsDeathTest, FatalToolkitMessageIsStoredBeforeTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempAppDirs dirs;
    awaitTask(AppService::initialize());
    LogService::flushAndWait();
    // The child opens its own connection; none is carried across the fork.
    DatabaseService::close();
    // The pattern is matched against the child's stderr, so the fatal text must also reach the
    // console.
    EXPECT_DEATH(qFatal("fallo fatal del toolkit"), "fallo fatal del toolkit");

    // The parent reads the same database file the child wrote, which shows that the entry was
    // committed before the process ended.
    const auto stored = LogService::getLogsByLevel({"SEVERE"});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].message, "fallo fatal del toolkit");
    EXPECT_EQ(stored[0].error, "fallo fatal del toolkit");
}
