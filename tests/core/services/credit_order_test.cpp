/*
 * Tests credit orders: one customer payment split into steps that CreditSendingService sends to a
 * simulated board. Each step is recorded through CreditOrders and CreditLedger. The tests cover
 * refused steps, a crash mid-order, voiding the rest, steps settled later, failed single credits
 * and concurrent senders to one board. Throughout, the delivered money is checked against what was
 * paid. The fixture registers machine 7 with the simulator's address before each test, since a
 * retry or a later send finds the board by that stored address.
 */
#include "core/services/credit_ledger.h"
#include "core/services/credit_orders.h"
#include "core/services/credit_sending_service.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <numeric>

namespace {

// One customer payment: whatever the board answers and whatever is pressed
// afterwards, it never puts more on the board than was paid.
class CreditOrderTest : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The keep-alive stores the board's address for machine 7; without it a retry has no
        // address and sends nothing.
        DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());
    }

    // Money the board acknowledged, by the stored rows.
    static double deliveredMoney() {
        double sum = 0;
        const auto statuses = storedStatuses();
        const auto amounts = storedAmounts();
        for (std::size_t i = 0; i < statuses.size(); ++i)
            sum += statuses[i] == Credit::entregado ? amounts[i] : 0;
        return sum;
    }

    // Sums the board amounts of every credit request the board received, refused ones and repeats
    // included.
    double sentMachineUnits() const {
        const auto sent = sentAmounts();
        return std::accumulate(sent.begin(), sent.end(), 0.0);
    }
};

} // namespace

// $1000 on the custom table (5000 machine units in five steps); the board
// refuses the third step once with code 10 and takes its repeat.
TEST_F(CreditOrderTest, ARefusedStepIsReplacedAndItsAttemptIsNeverRetried) {
    // Three queued replies answer the first three requests in order. The third step is refused
    // with code 10, and later requests get the board's default reply.
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::ack());
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::ack());
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::error(10));

    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 5000, Money::fromUnits(1000)));

    EXPECT_EQ(result.message, "Solicitado 1000. Confirmados 1000. Sin confirmar 0. Pendientes 0.");
    // The refused third step is kept as "reemplazado" and its repeat follows it, giving six rows
    // for five steps.
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"entregado", "entregado", "reemplazado",
                                                      "entregado", "entregado", "entregado"}));
    EXPECT_TRUE(CreditSendingService::getFailedCredits().empty());
    EXPECT_TRUE(CreditSendingService::unfinishedOrders().empty());

    // Pressing "Reintentar" on the replaced attempt anyway sends nothing.
    const CreditSendingResult retry =
        awaitTask(CreditSendingService::retryFailedCredit(3, m_board.ip()));
    EXPECT_FALSE(retry.success);
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 6);
    // Six requests of 1000 units each, yet only $1000 delivered: the refused attempt put nothing
    // on the board.
    EXPECT_EQ(sentMachineUnits(), 6000.0); // five steps and the one repeat
    EXPECT_EQ(deliveredMoney(), 1000.0);
    EXPECT_EQ(CreditSendingService::getCreditSendingStats()["failedCredits"], 0);
}

// The program died with step 3 of 5 out to the board: at the next start
// that step is in doubt, the two never sent are shown, and nothing goes out
// until the cashier asks.
TEST_F(CreditOrderTest, ACrashMidSplitLeavesTheRestShownAndSentOnlyOnRequest) {
    // Five equal steps of 1000 board units and $200 each, for $1000 and 5000 units in all.
    const std::vector<CreditOrder::Step> steps(5, CreditOrder::Step{1000, 200});
    const qint64 order = CreditOrders::create("7", 1000, 5000, steps);
    // Steps 0 and 1 are answered delivered; step 2 is left out to the board, as if the program
    // stopped while waiting.
    for (int index = 0; index < 3; ++index) {
        const qint64 id = CreditLedger::sendStep("7", Money::fromUnits(200), 1000, {order, index});
        if (index < 2)
            CreditLedger::apply(id, CreditLedger::Event::AnswerDelivered);
    }
    // Settling the interrupted requests moves exactly one credit, the step left out, to in doubt.
    EXPECT_EQ(CreditLedger::settleInterrupted(), 1);

    const auto open = CreditSendingService::unfinishedOrders("7");
    ASSERT_EQ(open.size(), 1u);
    // $400 remains from the two steps never sent. The in-doubt $200 is not counted in it: the
    // board may already have added it.
    EXPECT_EQ(open[0].remainderText(), "Faltan $400.00 de $1,000.00");
    EXPECT_EQ(open[0].inDoubt, 200);
    EXPECT_EQ(open[0].confirmed, 400);
    // Nothing is sent on its own after the crash.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 0);

    // Only the cashier's request sends the rest: the two unsent steps, 1000 units each.
    const CreditSendingResult rest = awaitTask(CreditSendingService::sendOrderRest(order));
    EXPECT_TRUE(rest.success);
    EXPECT_EQ(rest.message, "Solicitado 400. Confirmados 400. Sin confirmar 0. Pendientes 0.");
    EXPECT_EQ(sentAmounts(), (std::vector<double>{1000, 1000}));
    EXPECT_TRUE(CreditSendingService::unfinishedOrders().empty());

    // A second press finds nothing left.
    const CreditSendingResult again = awaitTask(CreditSendingService::sendOrderRest(order));
    // A second press finds nothing left.
    EXPECT_EQ(again.message, "No queda nada por enviar de esta orden");
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 2);
}

TEST_F(CreditOrderTest, AVoidedRestIsNeverSentAndAFailedAttemptOfItEndsVoided) {
    // The first request is acknowledged; every later one is refused with code 90.
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::ack());
    m_board.setReply(BoardSimulator::creditPath, BoardReply::error(90));
    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 3000, Money::fromUnits(3000)));
    // Of $3000, the first $1000 was delivered and $2000 is still to send.
    EXPECT_EQ(result.pending, Money::fromUnits(2000));
    const auto open = CreditSendingService::unfinishedOrders("7");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].remainderText(), "Faltan $2,000.00 de $3,000.00");

    LogCapture capture;
    EXPECT_TRUE(
        awaitTask(CreditSendingService::voidOrderRest(open[0].order.id, "cliente se retiró")));
    // The rest can be voided once; a second void is refused.
    EXPECT_FALSE(awaitTask(CreditSendingService::voidOrderRest(open[0].order.id, "otra vez")));
    EXPECT_TRUE(
        capture.hasMessageContaining("] Resto de la orden de crédito 1 de la máquina 7 (2"));
    EXPECT_TRUE(capture.hasMessageContaining(
        "anulado: cliente se retiró: $2,000.00 de $3,000.00 sin enviar -> anulado, a las "));
    // The failed attempt within the rest ends "anulado" alongside the replaced one and the first
    // delivered step.
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"entregado", "reemplazado", "anulado"}));
    EXPECT_TRUE(CreditSendingService::unfinishedOrders().empty());

    m_board.setReply(BoardSimulator::creditPath, BoardReply::ack());
    // With the board now accepting, neither sending the rest nor retrying row 3 puts anything out.
    // The count stays at the three earlier requests and $1000 delivered.
    awaitTask(CreditSendingService::sendOrderRest(open[0].order.id));
    awaitTask(CreditSendingService::retryFailedCredit(3, m_board.ip()));
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 3);
    EXPECT_EQ(deliveredMoney(), 1000.0);
}

// A step settled as "not arrived" after the order finished puts its money
// back among what is still to send.
TEST_F(CreditOrderTest, AStepFoundNotDeliveredLaterReopensItsOrder) {
    // The first step is acknowledged and the second gets the board's false, leaving it in doubt.
    // An order whose only open step is in doubt is not listed as unfinished.
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::ack());
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::nack());
    awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 2000, Money::fromUnits(2000)));
    EXPECT_TRUE(CreditSendingService::unfinishedOrders().empty());

    // Settling step 2 as not arrived fails it, and its $1000 comes back as the order's remainder.
    EXPECT_TRUE(CreditLedger::settle(2, false));
    const auto open = CreditSendingService::unfinishedOrders("7");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].remainderText(), "Faltan $1,000.00 de $2,000.00");
}

TEST_F(CreditOrderTest, AFailedCreditEndsByItsRetryOrItsVoidOnly) {
    // Every request is refused with code 90, so both single credits fail: ids 1 and 2.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::error(90));
    awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 100, Money::fromUnits(100)));
    awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 50, Money::fromUnits(50)));
    // The latest failed credit is the newest one, id 2.
    ASSERT_EQ(CreditSendingService::latestFailedCredit("7")->id, 2);

    // Voiding id 2 succeeds once; afterwards id 1 is the latest failed credit and a retry of id 2
    // is refused.
    EXPECT_TRUE(awaitTask(CreditSendingService::voidFailedCredit(2, "monto equivocado")));
    EXPECT_FALSE(awaitTask(CreditSendingService::voidFailedCredit(2, "dos veces")));
    EXPECT_EQ(CreditSendingService::latestFailedCredit("7")->id, 1);
    const CreditSendingResult refused =
        awaitTask(CreditSendingService::retryFailedCredit(2, m_board.ip()));
    EXPECT_FALSE(refused.success);

    m_board.setReply(BoardSimulator::creditPath, BoardReply::ack());
    // The retry of id 1 succeeds, leaving machine 7 with no failed credit; a delivered credit
    // cannot be voided.
    EXPECT_TRUE(awaitTask(CreditSendingService::retryFailedCredit(1, m_board.ip())).success);
    EXPECT_FALSE(CreditSendingService::latestFailedCredit("7").has_value());
    EXPECT_FALSE(awaitTask(CreditSendingService::voidFailedCredit(1, "ya entregado")));
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"entregado", "anulado"}));
    // Three requests: the two first sends and the one successful retry.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 3);
}

// Two senders (a machine screen and the services panel) at one slow board:
// the second request leaves only after the first is answered, and says it waits.
TEST_F(CreditOrderTest, RequestsToOneBoardNeverOverlap) {
    // Each credit is answered after 300 ms, so the requests would overlap if the board queue let
    // them.
    m_board.setReply(BoardSimulator::creditPath,
                     BoardReply::delayed(std::chrono::milliseconds(300), BoardReply::ack()));
    // Counts requests received but not yet answered. The highest count reached must stay 1.
    int inFlight = 0;
    int most = 0;
    QObject::connect(&m_board, &BoardSimulator::requestReceived,
                     [&] { most = std::max(most, ++inFlight); });
    QObject::connect(&m_board, &BoardSimulator::requestAnswered, [&] { --inFlight; });
    std::vector<bool> notices;

    // The three tasks are started before any is awaited, so they contend for the same board.
    auto first =
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 100, Money::fromUnits(100));
    auto second =
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 1500, Money::fromUnits(1500),
                                               [&](bool waiting) { notices.push_back(waiting); });
    // A diagnostic switch-off also goes through the board queue, but adds no credit amount.
    auto third = CreditSendingService::sendDiagSwitchOff("7", m_board.ip());

    EXPECT_TRUE(awaitTask(std::move(first)).success);
    EXPECT_TRUE(awaitTask(std::move(second)).success);
    EXPECT_TRUE(awaitTask(std::move(third)).success);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    // One single credit of 100, then the split of 1500 as 1000 and 500, in the order the tasks
    // were started.
    EXPECT_EQ(sentAmounts(), (std::vector<double>{100, 1000, 500}));
    EXPECT_FALSE(CreditSendingService::_boardQueue().isBusy(m_board.ip()));
}
