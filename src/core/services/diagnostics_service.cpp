/*
 * Routes failures and health signals into the "DiagnosticsService" logger by hooking three places:
 * the toolkit's message handler, the async runtime's unhandled-error handler and std::terminate,
 * each chained to whatever was installed before. Shared state lives in this anonymous namespace:
 * the previous handlers, kept so they can be called on and restored, a once-only flag for
 * terminate, two timers held by QPointer and the time of the last stall tick. Every record goes
 * through writeRecord, which swallows exceptions, so a logging failure never escapes a handler or
 * a timer slot. The log store is only written on the application's thread and only when the logger
 * is not already delivering or flushing, so a record never feeds back into itself.
 */
#include "core/services/diagnostics_service.h"

#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/logger.h"
#include "core/platform/stack_trace.h"
#include "core/platform/text_format.h"
#include "core/services/audit_trail.h"
#include "core/services/log_service.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace {

// Guards installation: a second install would make previousHandler our own handler, and chaining
// to it would recurse.
bool handlersInstalled = false;
QtMessageHandler previousHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;
// Set by the first onTerminate; a terminate raised while that one reports goes straight to the
// previous handler and abort.
std::atomic<bool> terminating{false};
// QPointer turns null once the timer is deleted, with the application or in resetForTests, so
// startHealthMonitors can start a new one.
QPointer<QTimer> heartbeatTimer;
QPointer<QTimer> stallTimer;
// Empty until the monitors start, and again after resetForTests.
std::optional<QDateTime> lastTick;

Logger& diagnosticsLogger() {
    return Logger::get(QStringLiteral("DiagnosticsService"));
}

// Swallows everything: it runs inside message, error and terminate handlers, where a throw would
// reach the toolkit or end the process.
void writeRecord(const LogLevel& level, const QString& message, const ErrorInfo& error) {
    try {
        diagnosticsLogger().log(level, message, error);
    } catch (...) {
    }
}

QString messageTypeName(QtMsgType type) {
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("QtWarningMsg");
    case QtCriticalMsg:
        return QStringLiteral("QtCriticalMsg");
    case QtFatalMsg:
        return QStringLiteral("QtFatalMsg");
    default:
        return QStringLiteral("QtMsg");
    }
}

void routeQtMessage(QtMsgType type, const QString& message) {
    QCoreApplication* app = QCoreApplication::instance();
    // A message raised while records are being handled or stored would feed
    // itself back into the logger: it goes to the console only.
    if (!app || Logger::isDelivering() || LogService::isFlushing())
        return;
    // Warnings become WARNING; critical and fatal messages become SEVERE.
    const LogLevel& level = type == QtWarningMsg ? LogLevel::WARNING : LogLevel::SEVERE;
    const ErrorInfo error{message, messageTypeName(type), captureStackTrace()};
    // A fatal message from another thread is not queued: the process ends when this handler
    // returns, before a queued call could run.
    if (QThread::currentThread() != app->thread()) {
        // The logger belongs to the event-loop thread.
        if (type != QtFatalMsg)
            QMetaObject::invokeMethod(
                app, [level, message, error] { writeRecord(level, message, error); },
                Qt::QueuedConnection);
        return;
    }
    writeRecord(level, message, error);
    if (type == QtFatalMsg)
        LogService::flushAndWait(); // the process ends when this handler returns
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Debug and info messages are not logged; they only reach the console below.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        routeQtMessage(type, message);
    // Then the toolkit's own console output, as without the hook.
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        // Without a previous handler, the message is formatted with the toolkit's message pattern
        // and printed to stderr.
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", line.constData());
    }
}

void onUnhandledError(std::exception_ptr failure) {
    try {
        ErrorInfo error = ErrorInfo::from(failure);
        // Failures that are not ours carry no stack: the one at report time
        // at least shows which task runner it escaped from.
        if (!error.stackTrace || error.stackTrace->isEmpty())
            error.stackTrace = captureStackTrace();
        writeRecord(LogLevel::SEVERE, QStringLiteral("Error no manejado en runtime"), error);
    } catch (...) {
    }
}

[[noreturn]] void onTerminate() {
    // Once: a failure while reporting must not come back here.
    if (!terminating.exchange(true)) {
        try {
            const std::exception_ptr active = std::current_exception();
            ErrorInfo error = active ? ErrorInfo::from(active)
                                     : ErrorInfo{QStringLiteral("terminación sin error activo"),
                                                 QStringLiteral("std::terminate"), std::nullopt};
            // Where the program gave up; for an error that left a noexcept
            // function, close to where it was raised.
            if (!error.stackTrace || error.stackTrace->isEmpty())
                error.stackTrace = StackTrace::capture().text(StackTrace::Naming::always);
            const QString message = DiagnosticsService::terminateMessage;
            // The console first: the log store needs a healthy event loop.
            Console::flush();
            std::fprintf(stderr, "%s: %s\n%s\n", message.toUtf8().constData(),
                         error.text.toUtf8().constData(), error.stackTrace->toUtf8().constData());
            std::fflush(stderr);
            QCoreApplication* app = QCoreApplication::instance();
            // The same feedback guard as routeQtMessage: only the application's thread, and only
            // when no record is in flight.
            if (app && QThread::currentThread() == app->thread() && !Logger::isDelivering() &&
                !LogService::isFlushing()) {
                writeRecord(LogLevel::SEVERE, message, error);
                LogService::flushAndWait();
            }
        } catch (...) {
        }
    }
    // The previous handler is called on; abort keeps the function noreturn if that handler comes
    // back.
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

// Strings appear unquoted, floats through TextFormat::real, objects through mapText, arrays as
// "[a, b]", and integers, booleans and null as JSON text; for example {"tags":["a","b"]} gives a
// map whose tags entry is "[a, b]".
QString valueText(const Json& value) {
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_number_float())
        return TextFormat::real(value.get<double>());
    if (value.is_object()) {
        QList<QPair<QString, QString>> entries;
        for (const auto& [key, item] : value.items())
            entries.append({fromStd(key), valueText(item)});
        return TextFormat::mapText(entries);
    }
    if (value.is_array()) {
        QStringList items;
        for (const Json& item : value)
            items << valueText(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return fromStd(value.dump());
}

QTimer* startTimer(const char* name, int intervalMs, void (*onTimeout)()) {
    // Parented to the application, so it is deleted with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, onTimeout);
    timer->start();
    return timer;
}

} // namespace

void DiagnosticsService::installGlobalErrorHandlers() {
    if (handlersInstalled)
        return;
    handlersInstalled = true;
    previousHandler = qInstallMessageHandler(qtMessageHandler);
    Async::setUnhandledErrorHandler(onUnhandledError);
    previousTerminate = std::set_terminate(onTerminate);
}

void DiagnosticsService::resetForTests() {
    if (handlersInstalled) {
        qInstallMessageHandler(previousHandler);
        Async::setUnhandledErrorHandler(nullptr);
        std::set_terminate(previousTerminate);
        handlersInstalled = false;
    }
    // Deleting through a null QPointer deletes nothing, so this holds whether or not the monitors
    // ran.
    delete heartbeatTimer.data();
    delete stallTimer.data();
    lastTick.reset();
}

void DiagnosticsService::startHealthMonitors() {
    if (!heartbeatTimer)
        heartbeatTimer = startTimer("DiagnosticsService.heartbeat", heartbeatIntervalMs,
                                    &DiagnosticsService::_onHeartbeat);
    // Seeded here so the first stall tick already has a time to measure from.
    if (!lastTick)
        lastTick = Clock::now();
    if (!stallTimer)
        stallTimer = startTimer("DiagnosticsService.stallTick", stallTickMs,
                                &DiagnosticsService::_onStallTick);
}

void DiagnosticsService::_onHeartbeat() {
    try {
        diagnosticsLogger().info(QStringLiteral("heartbeat"));
    } catch (...) {
    }
}

// Measures the gap between two ticks that are due 1000 ms apart; ticks at 10:00:00.000 and
// 10:00:03.200 give 3200 ms, at or above the 2500 ms threshold, so "Event loop atrasado 3200ms" is
// logged. A tick with no earlier time only records its own.
void DiagnosticsService::_onStallTick() {
    const QDateTime now = Clock::now();
    const std::optional<QDateTime> previous = lastTick;
    lastTick = now;
    if (!previous)
        return;
    const qint64 intervalMs = previous->msecsTo(now);
    if (intervalMs < stallThresholdMs)
        return;
    try {
        diagnosticsLogger().warning(QStringLiteral("Event loop atrasado ") +
                                    QString::number(intervalMs) +
                                    QStringLiteral("ms (posible freeze/jank)"));
    } catch (...) {
    }
}

void DiagnosticsService::logUserAction(const QString& action, const Json& data) {
    try {
        QString message = action;
        // data.empty() is true for an empty object, array or null, which add nothing to the
        // message.
        if (!data.empty())
            message += QStringLiteral(" data=") + valueText(data);
        // Any failure while recording is dropped, so the caller's action never fails because of
        // the audit trail.
        AuditTrail::record(message);
    } catch (...) {
    }
}
