#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

namespace Async {

using ErrorHandler = std::function<void(std::exception_ptr)>;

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
