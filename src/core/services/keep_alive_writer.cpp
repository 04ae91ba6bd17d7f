#include "core/services/keep_alive_writer.h"

#include "core/services/database_service.h"

#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Batch {
    std::vector<KeepAliveRow> rows;
    std::vector<std::coroutine_handle<>> waiters;
    bool done = false;
    std::exception_ptr failure;
};

std::shared_ptr<Batch> openBatch;

void commit(const std::shared_ptr<Batch>& batch) {
    try {
        DatabaseService::upsertKeepAlives(batch->rows);
    } catch (...) {
        batch->failure = std::current_exception();
    }
    batch->done = true;
    for (std::coroutine_handle<> waiter : std::exchange(batch->waiters, {}))
        waiter.resume();
}

// Resumes its coroutine once the batch is committed.
struct Committed {
    std::shared_ptr<Batch> batch;
    bool await_ready() const noexcept { return batch->done; }
    void await_suspend(std::coroutine_handle<> waiter) { batch->waiters.push_back(waiter); }
    void await_resume() const {
        if (batch->failure)
            std::rethrow_exception(batch->failure);
    }
};

} // namespace

QCoro::Task<void> KeepAliveWriter::write(const KeepAliveRow& row) {
    if (!openBatch) {
        openBatch = std::make_shared<Batch>();
        // Runs after the reports already waiting on other sockets were read.
        QTimer::singleShot(0, [] { commit(std::exchange(openBatch, nullptr)); });
    }
    std::shared_ptr<Batch> batch = openBatch;
    batch->rows.push_back(row);
    // Named: GCC 12 mishandles the lifetime of temporaries in a co_await.
    Committed committed{std::move(batch)};
    co_await committed;
}
