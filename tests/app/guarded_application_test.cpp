/*
 * Checks the global error handlers that DiagnosticsService installs. An exception thrown from an
 * event handler or a timer slot is logged as severe with a named stack trace, and the event loop
 * keeps running. An exception leaving a noexcept function ends the process, after the failure and
 * its stack have been written out. The first test reads the log through LogCapture; the second
 * runs as a death test.
 */
#include "core/platform/app_error.h"
#include "core/platform/stack_trace.h"
#include "core/services/diagnostics_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Throws only for user events; every other event goes to QObject as usual.
class FailingReceiver : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw AppError(QStringLiteral("fallo en un evento"));
        return QObject::event(event);
    }
};

[[noreturn]] void raise() {
    throw std::runtime_error("fallo sin salida");
}

// An exception that leaves a noexcept function makes the runtime call std::terminate, and the
// death test relies on that.
void failInsideNoexcept() noexcept {
    raise();
}

} // namespace

// The test binaries run under the program's application object.
TEST(GuardedApplication, FailuresEscapingEventsAreLoggedAndTheLoopGoesOn) {
    LogCapture log;
    DiagnosticsService::installGlobalErrorHandlers();
    // Named as the running program names them, once ready.
    StackTrace::prepareNaming().waitForFinished();
    FailingReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QTimer::singleShot(0, &receiver, [] { throw std::logic_error("fallo en un temporizador"); });

    // Two failures are expected: the posted event and the zero-time timer. Both reach the loop
    // before the wait ends.
    ASSERT_TRUE(waitUntil([&] { return log.count("Error no manejado en runtime") == 2; }));
    std::vector<LogRecord> uncaught;
    for (const LogRecord& record : log.records()) {
        if (record.message == "Error no manejado en runtime")
            uncaught.push_back(record);
    }
    ASSERT_EQ(uncaught.size(), 2u);
    for (const LogRecord& record : uncaught) {
        EXPECT_EQ(record.level, LogLevel::SEVERE);
        ASSERT_TRUE(record.error.has_value());
        ASSERT_TRUE(record.error->stackTrace.has_value());
    }
    // The event is posted before the timer is set, and the test expects its record first.
    const auto& ours = *uncaught[0].error;
    EXPECT_EQ(ours.text, "fallo en un evento");
    // Names, not bare addresses: the frame that raised it is there by name.
    EXPECT_TRUE(ours.stackTrace->contains("FailingReceiver::event"))
        << ours.stackTrace->toStdString();
    EXPECT_EQ(uncaught[1].error->text, "fallo en un temporizador");
    EXPECT_EQ(uncaught[1].error->typeName, "std::logic_error");

    // A timer that still fires after both failures shows that the loop goes on.
    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }));
}

TEST(GuardedApplicationDeathTest, TerminateLogsTheFailureWithItsStackBeforeTheEnd) {
    // The block runs in a child process. The pattern needs the message and then a first frame that
    // names failInsideNoexcept.
    EXPECT_DEATH(
        {
            DiagnosticsService::installGlobalErrorHandlers();
            failInsideNoexcept();
        },
        "Terminación inesperada del programa: fallo sin salida\n#0 .*failInsideNoexcept");
}
