#pragma once

#include <QCoreApplication>
#include <QThreadPool>
#include <cstddef>
#include <memory>

namespace FreedOffThread {

// Shares a container whose last release frees it on the shared thread pool
// when it holds largeFrom items or more: a year of tickets takes a long moment to free, and
// whichever screen lets go of it last would hold the window that long. The value must be safe to
// destroy on another thread (Qt's shared data is).
template <typename Value> std::shared_ptr<const Value> share(Value value, std::size_t largeFrom) {
    if (value.size() < largeFrom)
        return std::make_shared<const Value>(std::move(value));
    return std::shared_ptr<const Value>(new Value(std::move(value)), [](const Value* held) {
        // Once the application is gone (static objects let go at exit), the
        // pool may be gone or going too: freed here, then.
        QThreadPool* pool = QCoreApplication::instance() && !QCoreApplication::closingDown()
                                ? QThreadPool::globalInstance()
                                : nullptr;
        if (pool)
            pool->start([held] { delete held; });
        else
            delete held;
    });
}

} // namespace FreedOffThread
