#include "core/platform/off_thread.h"

#include "support/async_test.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QCoro::Task<void> markWhenDone(QCoro::Task<int> work, int* value, bool* done) {
    *value = co_await std::move(work);
    *done = true;
}

} // namespace

// A screen sets its busy state, then awaits a read; a read that ended before
// the await must still not deliver its result inside the screen's call.
TEST(OffThread, AResultReadyBeforeTheAwaitArrivesFromTheEventLoop) {
    auto awaitReady = [](QFuture<int> future) -> QCoro::Task<int> {
        co_return co_await OffThread::ResumedByEvent(std::move(future));
    };
    int value = 0;
    bool done = false;
    auto waiter = markWhenDone(awaitReady(QtFuture::makeReadyFuture(7)), &value, &done);
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_EQ(value, 7);
}

TEST(OffThread, TheWorksFailureReachesTheCaller) {
    QThreadPool pool;
    auto work = OffThread::runOn(pool, []() -> int { throw std::runtime_error("disco lleno"); });
    EXPECT_THROW(awaitTask(std::move(work)), std::runtime_error);
}
