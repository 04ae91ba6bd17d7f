/*
 * Holds the program's asynchronous helpers: a global time scale applied to delays, a replaceable
 * handler for failures nobody awaits, and fireAndForget. fireAndForget wraps a task so that any
 * exception reaches reportUnhandled. Without a handler, reportUnhandled writes to standard error.
 */
#include "core/platform/async.h"

#include <QCoro/QCoroTimer>
#include <cstdio>

namespace Async {

namespace {
// Read by scaled, and so by delay. The value 1.0 leaves durations unchanged.
double timeScale = 1.0;

ErrorHandler& handler() {
    static ErrorHandler instance;
    return instance;
}

QCoro::Task<void> guarded(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // Catching everything here stops an exception from ending unseen with the dropped task.
        reportUnhandled(std::current_exception());
    }
}
} // namespace

void setTimeScale(double factor) {
    timeScale = factor;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds duration) {
    // Truncates toward zero: 30000 ms at a scale of 0.01 gives 300 ms, and 1 ms at 0.5 gives 0 ms.
    return std::chrono::milliseconds(static_cast<long long>(duration.count() * timeScale));
}

QCoro::Task<void> delay(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(scaled(duration));
}

void setUnhandledErrorHandler(ErrorHandler newHandler) {
    handler() = std::move(newHandler);
}

void reportUnhandled(std::exception_ptr error) {
    if (handler()) {
        handler()(error);
        return;
    }
    // With no handler set, the error goes to standard error, with its what() text when it is a
    // std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled error\n");
    }
}

void fireAndForget(QCoro::Task<void> task) {
    // The wrapper task finishes on its own; dropping it does not cancel it.
    guarded(std::move(task));
}

} // namespace Async
