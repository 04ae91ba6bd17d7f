#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>

namespace OffThread {

// Runs pure work (no database, no QObject of the caller) on the shared thread
// pool and resumes the caller on its own thread with the result, so that large
// encodings do not stall the event loop. An exception of the work reaches the
// caller.
template <typename Work> auto run(Work work) -> QCoro::Task<decltype(work())> {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}

} // namespace OffThread
