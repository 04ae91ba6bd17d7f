#include "core/models/credit.h"
#include "core/models/win.h"
#include "core/platform/clock.h"
#include "core/services/cash_close_service.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using Event = CreditLedger::Event;

class CashCloseTest : public ::testing::Test {
protected:
    // A credit sent to a board and answered as given (none: still out).
    static qint64 sent(const char* machine, double amount, std::optional<Event> answer) {
        const qint64 id = CreditLedger::send(machine, Money::fromStoredReal(amount), amount);
        if (answer) {
            EXPECT_TRUE(CreditLedger::apply(id, *answer));
        }
        return id;
    }
    static qint64 prize(const char* machine, double amount, bool paid) {
        const qint64 id = DatabaseService::insertWin(
            Win{{}, machine, Money::fromStoredReal(amount), false, Clock::now()});
        if (paid)
            DatabaseService::markWinAsPaid(id);
        return id;
    }
    // Rows as an older program version or an import stored them: delivered
    // or paid without a time.
    static void legacyRows() {
        DatabaseService::insertCredit(
            Credit{{}, "2", Money::fromUnits(5), Credit::entregado, Clock::now()});
        DatabaseService::insertWin(Win{{}, "1", Money::fromUnits(15), true, Clock::now()});
    }

    CashCloseFigures figures() { return awaitTask(CashCloseService::readFigures()); }
    CashClose closeNow() {
        clock.advanceMs(60'000);
        return awaitTask(CashCloseService::close(figures()));
    }
    std::vector<CashClose> history() { return awaitTask(CashCloseService::readHistory()); }

    static CashCloseLine line(const CashCloseFigures& f, const char* machine) {
        for (const CashCloseLine& line : f.lines)
            if (line.machineId == QLatin1String(machine))
                return line;
        return CashCloseLine{machine};
    }
    // A change made from outside the program, past its guards.
    static void tamper(const QString& sql) {
        for (const char* trigger : {"closes_no_update", "closes_no_delete", "close_lines_no_update",
                                    "close_lines_no_delete"})
            DatabaseService::exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
        DatabaseService::exec(sql);
    }

    TempAppDirs dirs;
    MockClock clock;
};

} // namespace

// Every credit state and paid and unpaid prizes, across two closes: each
// delivery and payment counts once, in the shift it happened in; credits in
// doubt and owed prizes are listed but in no total.
TEST_F(CashCloseTest, FiguresCountEachDeliveryAndPaymentInItsOwnShift) {
    legacyRows();
    sent("1", 100, Event::AnswerDelivered);
    sent("1", 50.25, Event::AnswerDelivered);
    const qint64 inDoubt = sent("1", 30, Event::AnswerInDoubt);
    const qint64 failed = sent("1", 20, Event::AnswerFailed);
    const qint64 out = sent("1", 10, std::nullopt);
    sent("2", 200, Event::AnswerDelivered);
    prize("2", 70, true);
    const qint64 owed = prize("2", 40, false);

    const CashClose first = closeNow();
    const CashCloseFigures& f1 = first.figures;
    EXPECT_EQ(first.number, 1);
    EXPECT_FALSE(f1.from.has_value()) << "the first close starts at the first record";
    EXPECT_EQ(line(f1, "1"), (CashCloseLine{"1", 15025, 1500, 0, 3000}));
    EXPECT_EQ(line(f1, "2"), (CashCloseLine{"2", 20500, 7000, 4000, 0}));
    EXPECT_EQ(f1.soldCents(), 35525);
    EXPECT_EQ(f1.paidCents(), 8500);
    EXPECT_EQ(f1.netCents(), 27025);
    EXPECT_EQ(f1.inDoubtCount, 1);
    EXPECT_FALSE(f1.isEmpty());

    // The next shift: the credit that was out and the one in doubt arrive,
    // the owed prize is paid, a failed credit is written off.
    clock.advanceMs(60'000);
    EXPECT_TRUE(CreditLedger::apply(out, Event::AnswerDelivered));
    EXPECT_TRUE(CreditLedger::acknowledge(inDoubt, "1", true));
    DatabaseService::markWinAsPaid(owed);
    sent("2", 60, Event::AnswerDelivered);
    legacyRows(); // imported during the shift
    EXPECT_EQ(CreditLedger::find(failed)->state, CreditLedger::State::Failed);

    const CashClose second = closeNow();
    const CashCloseFigures& f2 = second.figures;
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(f2.from, f1.to);
    EXPECT_EQ(line(f2, "1"), (CashCloseLine{"1", 4000, 1500, 0, 0}));
    EXPECT_EQ(line(f2, "2"), (CashCloseLine{"2", 6500, 4000, 0, 0}));
    EXPECT_EQ(f2.inDoubtCount, 0);

    // Nothing moved since: the third close says so.
    const CashClose third = closeNow();
    EXPECT_TRUE(third.figures.isEmpty());
    EXPECT_EQ(third.figures.netCents(), 0);
    EXPECT_EQ(third.number, 3);
}

// Whatever arrives while the cashier reads the figures belongs to the next
// close: nothing is counted twice or lost.
TEST_F(CashCloseTest, MovesAfterTheFiguresWereReadGoToTheNextClose) {
    sent("1", 100, Event::AnswerDelivered);
    const qint64 out = sent("1", 40, std::nullopt);
    const qint64 owed = prize("1", 25, false);
    clock.advanceMs(1000);
    const CashCloseFigures read = figures();
    // The confirmation is open; the board answers, a prize is paid.
    CreditLedger::apply(out, Event::AnswerDelivered);
    DatabaseService::markWinAsPaid(owed);
    const CashClose first = awaitTask(CashCloseService::close(read));
    EXPECT_EQ(first.figures.soldCents(), 10000);
    EXPECT_EQ(first.figures.paidCents(), 0);
    EXPECT_EQ(first.figures.pendingCents(), 2500);

    const CashClose second = closeNow();
    EXPECT_EQ(second.figures.soldCents(), 4000);
    EXPECT_EQ(second.figures.paidCents(), 2500);
    EXPECT_EQ(second.figures.pendingCents(), 0);
}

TEST_F(CashCloseTest, FiguresReadBeforeAnotherCloseAreRefusedAndStoreNothing) {
    sent("1", 100, Event::AnswerDelivered);
    const CashCloseFigures late = figures();
    closeNow();
    EXPECT_THROW(awaitTask(CashCloseService::close(late)), CashCloseStaleError);
    EXPECT_EQ(history().size(), 1u);
    closeNow();
    EXPECT_EQ(history().back().figures.soldCents(), 0) << "the sale was counted once";
}

// Numbers go on across restarts and are never given again, even when the
// last close went missing from the file.
TEST_F(CashCloseTest, NumbersAreNeverReused) {
    closeNow();
    DatabaseService::close();
    EXPECT_EQ(closeNow().number, 2);
    tamper("DELETE FROM closes WHERE number = 2");
    DatabaseService::close();
    EXPECT_EQ(closeNow().number, 3);
    const std::vector<CashClose> closes = history();
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_TRUE(closes[0].intact);
    EXPECT_FALSE(closes[1].intact) << "a close is missing before it";
}

struct TamperCase {
    const char* name;
    const char* change;
    std::vector<bool> intact;
};

class CashCloseTamper : public CashCloseTest, public ::testing::WithParamInterface<TamperCase> {};

// Three closes, one change made from outside: the changed close is
// "Alterado", and so is the next one when the chain itself was touched.
TEST_P(CashCloseTamper, HistoryMarksChangedClosesAndTheirSuccessors) {
    for (int i = 0; i < 3; ++i) {
        sent("1", 100, Event::AnswerDelivered);
        closeNow();
    }
    if (*GetParam().change)
        tamper(GetParam().change);
    std::vector<bool> intact;
    for (const CashClose& close : history())
        intact.push_back(close.intact);
    EXPECT_EQ(intact, GetParam().intact);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CashCloseTamper,
    ::testing::Values(
        TamperCase{"nothing", "", {true, true, true}},
        TamperCase{"amount",
                   "UPDATE close_lines SET soldCents = soldCents - 100 WHERE closeNumber = 2",
                   {true, false, true}},
        TamperCase{
            "lineRemoved", "DELETE FROM close_lines WHERE closeNumber = 1", {false, true, true}},
        TamperCase{"rangeMoved",
                   "UPDATE closes SET toTime = '2024-05-01T00:00:00.000' WHERE number = 3",
                   {true, true, false}},
        TamperCase{"hashWrittenOver",
                   "UPDATE closes SET hash = lower(hex(randomblob(32))) WHERE number = 2",
                   {true, false, false}},
        TamperCase{"closeRemoved", "DELETE FROM closes WHERE number = 2", {true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// The program itself never changes or deletes a close, the delete-all
// action included.
TEST_F(CashCloseTest, ClosesOutliveTheDeletionOfAllTransactions) {
    sent("1", 100, Event::AnswerDelivered);
    closeNow();
    DatabaseService::deleteAllCredits();
    DatabaseService::deleteAllWins();
    EXPECT_THROW(DatabaseService::exec("UPDATE close_lines SET soldCents = 0"), DatabaseError);
    EXPECT_THROW(DatabaseService::exec("DELETE FROM closes"), DatabaseError);
    const std::vector<CashClose> closes = history();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].figures.soldCents(), 10000);
    EXPECT_TRUE(closes[0].intact);
    EXPECT_TRUE(closeNow().figures.isEmpty());
}
