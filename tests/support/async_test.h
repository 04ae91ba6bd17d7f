#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs the event loop until the task is done and returns its value or
// rethrows its failure (QCoro::waitFor hangs when a task throws). What the
// task writes to is shared with it: a task still running when the time runs
// out writes there later, never into this finished frame.
template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 15000) {
    struct Outcome {
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
        bool done = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->result.emplace(0);
            } else {
                out->result.emplace(co_await std::move(inner));
            }
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->done = true;
    };
    auto wrapper = runner(std::move(task), outcome);
    QElapsedTimer timer;
    timer.start();
    while (!outcome->done) {
        if (timer.elapsed() > timeoutMs)
            throw std::runtime_error("task did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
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
