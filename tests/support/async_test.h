#pragma once

#include <QCoro/QCoroTask>
#include <QTest>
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
    if (!QTest::qWaitFor([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

// QTest::qWaitFor with the longer limit the suite's slower paths need; it
// also frees what was given to deleteLater, as the real loop does.
template <typename Predicate> bool waitUntil(Predicate condition, int timeoutMs = 15000) {
    return QTest::qWaitFor(std::move(condition), timeoutMs);
}
