#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <stdexcept>

// Runs the event loop until the task is done and returns its value or
// rethrows its failure (QCoro::waitFor hangs when a task throws).
template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 15000) {
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    bool done = false;
    auto runner = [](QCoro::Task<T> inner, auto* out, std::exception_ptr* error,
                     bool* finished) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->emplace(0);
            } else {
                out->emplace(co_await std::move(inner));
            }
        } catch (...) {
            *error = std::current_exception();
        }
        *finished = true;
    };
    auto wrapper = runner(std::move(task), &result, &failure, &done);
    QElapsedTimer timer;
    timer.start();
    while (!done) {
        if (timer.elapsed() > timeoutMs)
            throw std::runtime_error("task did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the event loop until the condition holds (or the time limit passes).
template <typename Predicate> bool waitUntil(Predicate condition, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // As the real loop does: objects given to deleteLater go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
