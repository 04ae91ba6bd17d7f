#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <functional>

namespace Async {

using ErrorHandler = std::function<void(std::exception_ptr)>;

// Tests shorten every time limit and delay of the program by this factor
// (1.0 in the program) so that a 30 s limit can be hit without waiting 30 s.
void setTimeScale(double factor);
std::chrono::milliseconds scaled(std::chrono::milliseconds duration);

// Waits on the event loop for the (scaled) duration.
QCoro::Task<void> delay(std::chrono::milliseconds duration);

// Where failures of tasks nobody awaits end up (the diagnostics hook).
void setUnhandledErrorHandler(ErrorHandler handler);
void reportUnhandled(std::exception_ptr error);

// Starts a task without waiting for it; an exception that escapes it is
// reported instead of vanishing with the task.
void fireAndForget(QCoro::Task<void> task);

template <typename T> void fireAndForget(QCoro::Task<T> task) {
    fireAndForget([](QCoro::Task<T> inner) -> QCoro::Task<void> {
        co_await std::move(inner);
    }(std::move(task)));
}

} // namespace Async
