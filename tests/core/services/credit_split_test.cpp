/*
 * Checks how CreditSendingService::sendSplitCredits splits a machine amount into steps of known
 * machine amounts, stores one row per step with a proportional real amount, and reports a Spanish
 * summary of requested, confirmed, unconfirmed and pending amounts. The fixture's simulated board
 * is scripted per path, with queued one-shot replies taken before the standing reply. Each test
 * then reads back the sent amounts, stored amounts and stored statuses. Together they pin down
 * which failures are repeated once (no effect at all), which stop the sequence as in doubt, and
 * how the summary is built.
 */
#include "core/services/credit_sending_service.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// All cases share one simulated board and one credits table from BoardFixture.
class SplitCredits : public BoardFixture {};

// One run of the split, expected to be acknowledged at every step.
struct AcknowledgedCase {
    // Amount the machine is asked to credit; it is split greedily into known machine steps, e.g.
    // 1800 into 1000, 500, 250 and 50.
    double machine;
    // Real amount stored for the whole request, spread over the steps in the machine ratio, e.g.
    // 360/1800 gives 200, 100, 50 and 10.
    double real;
    // Step amounts this run adds to what the board received.
    std::vector<double> sent;
    // Real amounts this run adds as stored rows.
    std::vector<double> stored;
    // Full summary expected in the result.
    const char* message;
};

} // namespace

TEST_F(SplitCredits, EveryStepAcknowledged) {
    const AcknowledgedCase cases[] = {
        {1000, 1000, {1000}, {1000}, "Crédito enviado y confirmado exitosamente"},
        {2000,
         2000,
         {1000, 1000},
         {1000, 1000},
         "Solicitado 2000. Confirmados 2000. Sin confirmar 0. Pendientes 0."},
        {5000,
         1000,
         {1000, 1000, 1000, 1000, 1000},
         {200, 200, 200, 200, 200},
         "Solicitado 1000. Confirmados 1000. Sin confirmar 0. Pendientes 0."},
        {1800,
         360,
         {1000, 500, 250, 50},
         {200, 100, 50, 10},
         "Solicitado 360. Confirmados 360. Sin confirmar 0. Pendientes 0."},
        // The rest of 30 matches no machine amount: logged, not sent.
        {1030,
         1030,
         {1000},
         {1000},
         "Solicitado 1030. Confirmados 1000. Sin confirmar 0. Pendientes 0."},
        // Machine 1001 (halves away from zero): one step of 1000 and a rest of 1.
        {1000.5,
         1000.5,
         {1000},
         {1000},
         "Solicitado 1001. Confirmados 1000. Sin confirmar 0. Pendientes 0."},
    };
    // Captures logs for the whole loop, so the two log checks after it cover every case.
    LogCapture capture;
    // Board and table keep what earlier cases added, so each case compares only the tail past
    // these counts.
    std::size_t rowsBefore = 0;
    std::size_t sentBefore = 0;
    for (const AcknowledgedCase& c : cases) {
        SCOPED_TRACE(c.machine);
        const CreditSendingResult result = awaitTask(CreditSendingService::sendSplitCredits(
            "7", m_board.ip(), c.machine, Money::fromStoredReal(c.real)));
        const auto sent = sentAmounts();
        const auto stored = storedAmounts();
        EXPECT_EQ(std::vector<double>(sent.begin() + long(sentBefore), sent.end()), c.sent);
        EXPECT_EQ(std::vector<double>(stored.begin() + long(rowsBefore), stored.end()), c.stored);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(result.success);
        EXPECT_TRUE(result.ackReceived);
        // Row ids count up from one in the fixture's table, so the last row's id equals the number
        // of rows.
        EXPECT_EQ(result.creditId, qint64(stored.size())); // the last row
        rowsBefore = stored.size();
        sentBefore = sent.size();
    }
    EXPECT_EQ(
        capture.count("Quedó un resto de 30 que no coincide con un monto de máquina conocido"), 1);
    EXPECT_TRUE(capture.hasMessage("Crédito partido: solicitado 360, máquina 1800 en 4 tramos "
                                   "[1000, 500, 250, 50]"));
}

TEST_F(SplitCredits, StepLeftInDoubtStopsTheSequenceAndIsNotRepeated) {
    // The queued ack answers the first step only, and every later step gets no answer.
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::ack());
    m_board.setReply(BoardSimulator::creditPath, BoardReply::noAnswer());

    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 2000, Money::fromUnits(2000)));

    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.ackReceived);
    EXPECT_TRUE(result.sentUnconfirmed);
    EXPECT_EQ(result.creditId, 2);
    EXPECT_EQ(result.message,
              "Solicitado 2000. Confirmados 1000. Sin confirmar 1000. Pendientes 0. Enviado a la "
              "máquina pero sin confirmación. No se reenvía automáticamente para evitar "
              "duplicar.");
    EXPECT_EQ(result.confirmed, Money::fromUnits(1000));
    EXPECT_EQ(result.unconfirmed, Money::fromUnits(1000));
    EXPECT_EQ(result.pending, Money::fromUnits(0));
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"entregado", "sin_confirmar"}));
    // Two requests for two steps: the step with no answer was not sent again.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 2);
}

TEST_F(SplitCredits, FailedStepIsRepeatedOnceThenCountedPending) {
    // Every attempt gets code 10, which the service reports as a wrong machine id and treats as
    // having had no effect.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::error(10));

    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 2000, Money::fromUnits(2000)));

    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.sentUnconfirmed);
    // No step was delivered, so no row is reported as the credit.
    EXPECT_FALSE(result.creditId.has_value());
    EXPECT_EQ(result.message, "Solicitado 2000. Confirmados 0. Sin confirmar 0. Pendientes 2000. "
                              "Error: Machine ID incorrecto");
    EXPECT_EQ(result.pending, Money::fromUnits(2000));
    // The repeat replaced the first attempt: only the last one may be retried.
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"reemplazado", "fallido"}));
    // Only the first step and its one repeat reach the board; after the repeat fails, the 1000
    // that was never sent is counted as pending.
    EXPECT_EQ(sentAmounts(), (std::vector<double>{1000, 1000}));
}

TEST_F(SplitCredits, RepeatThatSucceedsGoesOn) {
    // Only the first attempt fails with code 50, and the repeat gets the standing reply.
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::error(50));

    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 1500, Money::fromUnits(1500)));

    EXPECT_EQ(result.message, "Solicitado 1500. Confirmados 1500. Sin confirmar 0. Pendientes 0.");
    // The failed attempt stays as a replaced row, then the repeat and the 500 step are each
    // delivered.
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"reemplazado", "entregado", "entregado"}));
    EXPECT_EQ(sentAmounts(), (std::vector<double>{1000, 1000, 500}));
}

// Only a step that surely had no effect is sent again: a board that
// answered otherwise may have credited it, so it is in doubt.
TEST_F(SplitCredits, StepTheBoardAnsweredIsNotRepeated) {
    const struct {
        const char* name;
        BoardReply reply;
    } cases[] = {
        {"500", BoardReply::httpStatus(500)},
        {"not JSON", BoardReply::notJson()},
        {"unknown code", BoardReply::error(77)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the table so the statuses belong to this case only; the board's count is not
        // reset, hence the count taken next.
        DatabaseService::exec(QStringLiteral("DELETE FROM credits"));
        const int before = m_board.receivedCount(BoardSimulator::creditPath);
        m_board.setReply(BoardSimulator::creditPath, c.reply);

        const CreditSendingResult result = awaitTask(CreditSendingService::sendSplitCredits(
            "7", m_board.ip(), 2000, Money::fromUnits(2000)));

        // Exactly one request: the answered step was not repeated and the second step was never
        // sent.
        EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), before + 1);
        EXPECT_EQ(storedStatuses(), std::vector<QString>{"sin_confirmar"});
        EXPECT_TRUE(result.sentUnconfirmed);
        EXPECT_EQ(result.message,
                  "Solicitado 2000. Confirmados 0. Sin confirmar 1000. Pendientes 1000. Enviado a "
                  "la máquina pero sin confirmación. No se reenvía automáticamente para evitar "
                  "duplicar.");
    }
}

TEST_F(SplitCredits, StepThatNeverReachedTheBoardIsRepeatedOnce) {
    // With the board stopped no request arrives, so the step is repeated once and then counted as
    // failed.
    m_board.stop();
    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 2000, Money::fromUnits(2000)));
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"reemplazado", "fallido"}));
    EXPECT_EQ(result.pending, Money::fromUnits(2000));
    EXPECT_FALSE(result.sentUnconfirmed);
}

TEST(SplitSummary, DetailOnlyWhenNotBlank) {
    // Arguments are taken as confirmed, pending, requested and unconfirmed, followed by the
    // detail, so 1, 2, 3, 4 print as requested 3, confirmed 1, unconfirmed 4 and pending 2; a
    // detail of only spaces is dropped.
    EXPECT_EQ(CreditSendingService::_buildSplitSummary(1, 2, 3, 4, "  "),
              "Solicitado 3. Confirmados 1. Sin confirmar 4. Pendientes 2.");
    EXPECT_EQ(CreditSendingService::_buildSplitSummary(1, 2, 3, 4, "x"),
              "Solicitado 3. Confirmados 1. Sin confirmar 4. Pendientes 2. x");
}
