#include "core/services/keep_alive_writer.h"

#include "core/services/database_service.h"

#include <QTimer>
#include <chrono>
#include <coroutine>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Batch {
    // The latest report of each board: an earlier one of the same pass would
    // only be replaced.
    std::map<QString, KeepAliveRow> rows;
    std::vector<std::coroutine_handle<>> waiters;
    bool done = false;
    std::exception_ptr failure;
};

std::shared_ptr<Batch> openBatch;
// Long enough for the reports already on their way to join the commit, short
// next to a board's own time limit. (Measured: 0 ms commits too often under
// load, 2 ms starts to cost throughput.)
constexpr std::chrono::milliseconds gatherTime{1};

void commit(const std::shared_ptr<Batch>& batch) {
    try {
        std::vector<KeepAliveRow> rows;
        rows.reserve(batch->rows.size());
        for (auto& [machineId, row] : batch->rows)
            rows.push_back(std::move(row));
        DatabaseService::upsertKeepAlives(rows);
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

QCoro::Task<void> KeepAliveWriter::write(KeepAliveRow row) {
    if (!openBatch) {
        openBatch = std::make_shared<Batch>();
        QTimer::singleShot(gatherTime, [] { commit(std::exchange(openBatch, nullptr)); });
    }
    std::shared_ptr<Batch> batch = openBatch;
    QString machineId = row.machineId;
    batch->rows.insert_or_assign(std::move(machineId), std::move(row));
    // Named: GCC 12 mishandles the lifetime of temporaries in a co_await.
    Committed committed{std::move(batch)};
    co_await committed;
}
