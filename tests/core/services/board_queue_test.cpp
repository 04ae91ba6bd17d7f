#include "core/services/board_queue.h"

#include "core/platform/service_registry.h"
#include "core/services/credit_sending_service.h"

#include "support/async_test.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// One turn per board: a second caller for the same board waits (and hears
// so) until the first turn ends; another board goes on at once.
TEST(BoardQueue, OneTurnPerBoardAndWaitersGoOnWhenItEnds) {
    BoardQueue queue;
    auto first = std::make_unique<BoardQueue::Turn>(awaitTask(queue.take("10.0.0.5")));
    EXPECT_TRUE(queue.isBusy(" 10.0.0.5 "));
    EXPECT_FALSE(queue.isBusy("10.0.0.6"));
    awaitTask(queue.take("10.0.0.6"));

    std::vector<bool> notices;
    bool second = false;
    auto waiting = [](BoardQueue* queue, std::vector<bool>* notices,
                      bool* done) -> QCoro::Task<void> {
        const BoardQueue::Turn turn =
            co_await queue->take("10.0.0.5", [notices](bool wait) { notices->push_back(wait); });
        *done = true;
    }(&queue, &notices, &second);
    EXPECT_FALSE(second);
    EXPECT_EQ(notices, std::vector<bool>{true});

    first.reset();
    awaitTask(std::move(waiting));
    EXPECT_TRUE(second);
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    EXPECT_FALSE(queue.isBusy("10.0.0.5"));
}

// The boards' turns belong to a run: a new run's queue starts free, and a
// turn still held from the last run ends without touching either queue.
TEST(BoardQueue, ATurnFromTheLastRunNeitherBlocksNorReleasesTheNewRun) {
    std::optional<BoardQueue::Turn> old(
        awaitTask(CreditSendingService::_boardQueue().take("10.0.0.5")));
    ServiceRegistry::clear();

    BoardQueue& queue = CreditSendingService::_boardQueue();
    EXPECT_FALSE(queue.isBusy("10.0.0.5"));
    const BoardQueue::Turn current = awaitTask(queue.take("10.0.0.5"));
    old.reset();
    EXPECT_TRUE(queue.isBusy("10.0.0.5"));
    ServiceRegistry::clear();
}
