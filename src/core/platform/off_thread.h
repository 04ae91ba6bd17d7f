#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <coroutine>
#include <exception>
#include <memory>

namespace OffThread {

// Awaits a future and always resumes from the caller's event loop, even when
// the work ended before the await: a caller's state changes then never land
// inside the call that started the work, whatever the work's speed.
template <typename T> class ResumedByEvent {
public:
    explicit ResumedByEvent(QFuture<T> future)
        : m_future(std::move(future)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller) {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, caller] {
            watcher->deleteLater();
            caller.resume();
        });
        watcher->setFuture(m_future);
    }

    // Rethrows the work's exception.
    T await_resume() { return m_future.result(); }

private:
    QFuture<T> m_future;
};

// Runs work on a pool's thread and resumes the caller on its own thread with
// the result, moved rather than copied (a year of tickets is large). An
// exception of the work reaches the caller.
template <typename Work> auto runOn(QThreadPool& pool, Work work) -> QCoro::Task<decltype(work())> {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<std::shared_ptr<Result>>>();
    QFuture<std::shared_ptr<Result>> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(std::make_shared<Result>(work()));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    std::shared_ptr<Result> result = co_await ResumedByEvent(future);
    co_return std::move(*result);
}

// Runs pure work (no database, no QObject of the caller) on the shared thread
// pool, so that large encodings and documents do not stall the event loop.
template <typename Work> auto run(Work work) -> QCoro::Task<decltype(work())> {
    auto task = runOn(*QThreadPool::globalInstance(), std::move(work));
    co_return co_await std::move(task);
}

} // namespace OffThread
