/*
 * Checks that FreedOffThread::share frees a value on another thread only when its size() is at
 * least the threshold given, here 10. Probe records, through a shared pointer, the thread its
 * destructor ran on; the test keeps its own copy of that pointer.
 */
#include "core/platform/freed_off_thread.h"

#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// A container stand-in that tells which thread freed it.
struct Probe {
    std::size_t items = 0;
    std::shared_ptr<QThread*> freedOn = std::make_shared<QThread*>(nullptr);
    std::size_t size() const { return items; }
    Probe(std::size_t count)
        : items(count) {}
    Probe(Probe&&) = default;
    Probe& operator=(Probe&&) = default;
    ~Probe() {
        // A moved-from Probe has a null freedOn, so only the last owner records a thread.
        if (freedOn)
            *freedOn = QThread::currentThread();
    }
};

} // namespace

TEST(FreedOffThread, OnlyALargeValueIsFreedOffTheReleasingThread) {
    for (const std::size_t items : {std::size_t(9), std::size_t(10)}) {
        SCOPED_TRACE(items);
        Probe probe(items);
        const std::shared_ptr<QThread*> freedOn = probe.freedOn;
        auto shared = FreedOffThread::share(std::move(probe), 10);
        ASSERT_EQ(*freedOn, nullptr);
        shared.reset();
        // Waits until pool work has finished, so a release done off this thread has happened
        // before the check.
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_NE(*freedOn, nullptr);
        // With 9 items the value is freed on this thread; with 10 it is freed elsewhere.
        EXPECT_EQ(*freedOn == QThread::currentThread(), items < 10);
    }
}
