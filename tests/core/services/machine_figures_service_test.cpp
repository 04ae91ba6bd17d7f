/*
 * Checks how MachineFiguresService totals one machine's day from the credit ledger and the wins
 * table: sold today, paid today, and prizes still owed. It also checks how MachineFigures phrases
 * those totals and how MachineFiguresWatch reads them again as rows change. The fixture gives each
 * test temporary app directories and a mock clock. Its helpers write real rows: delivered() sends
 * a credit through CreditLedger and marks it delivered, and prize() inserts an unpaid win stamped
 * with the current mock time. Tests move the clock between inserts to place rows on chosen days.
 */
#include "core/models/credit.h"
#include "core/models/machine_figures.h"
#include "core/models/win.h"
#include "core/platform/clock.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/machine_figures_service.h"
#include "core/services/machine_figures_watch.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Event = CreditLedger::Event;

class MachineFiguresTest : public ::testing::Test {
protected:
    // Returns the ledger id. The EXPECT fails the test if the ledger refuses the delivered event.
    static qint64 delivered(const char* machine, qint64 units) {
        const qint64 id = CreditLedger::send(machine, Money::fromUnits(units), double(units));
        EXPECT_TRUE(CreditLedger::apply(id, Event::AnswerDelivered));
        return id;
    }
    static qint64 prize(const char* machine, qint64 units) {
        return DatabaseService::insertWin(
            Win{{}, machine, Money::fromUnits(units), false, Clock::now()});
    }
    // Queries the single machine on the mock clock's current date. read("9") below relies on the
    // service returning an entry even for a machine with no rows.
    MachineFigures read(const char* machine) {
        return awaitTask(MachineFiguresService::readFigures({machine}, Clock::now().date()))
            .at(machine);
    }

    TempAppDirs dirs;
    // Starts at 9:00 on the day the tests treat as today, so Clock::now().date() in read() selects
    // that day.
    MockClock clock{QDateTime(QDate(2025, 3, 5), QTime(9, 0))};
};

} // namespace

TEST(MachineFigures, SayWhatIsOwedInWords) {
    const struct {
        int count;
        qint64 cents;
        const char* text;
    } cases[] = {
        {0, 0, "Sin premios por pagar"},
        {1, 25000, "1 premio por pagar, $250.00"},
        {3, 125000, "3 premios por pagar, $1,250.00"},
    };
    // Sold 1200 and paid 250 stay fixed while only the owed count and cents vary, so spokenText is
    // checked as a fixed prefix plus unpaidText. For example, 125000 cents prints as $1,250.00
    // with a thousands comma.
    for (const auto& c : cases) {
        const MachineFigures figures{Money::fromUnits(1200), Money::fromUnits(250), c.count,
                                     Money::fromCents(c.cents)};
        EXPECT_EQ(figures.unpaidText(), c.text);
        EXPECT_EQ(figures.spokenText(),
                  QStringLiteral("Vendido hoy $1,200.00, pagado hoy $250.00, ") + c.text);
    }
}

// Only what moved today counts as sold and paid; every prize still owed
// counts, whatever its day; other machines' rows count for them alone.
TEST_F(MachineFiguresTest, TodayIsWhatMovedTodayAndOwedIsEveryUnpaidPrize) {
    // Yesterday: a credit delivered, a prize paid, a prize left unpaid.
    clock.set(QDateTime(QDate(2025, 3, 4), QTime(23, 59, 59)));
    delivered("7", 500);
    DatabaseService::markWinAsPaid(prize("7", 40));
    prize("7", 60);
    // Inserted yesterday but marked paid after the clock moves to today, so its 30 counts as paid
    // today.
    const qint64 paidToday = prize("7", 30);
    // Today: sold, failed, in doubt, imported without a delivery time, paid,
    // owed; and another machine's rows.
    clock.set(QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
    delivered("7", 100);
    const qint64 failed = CreditLedger::send("7", Money::fromUnits(70), 70);
    CreditLedger::apply(failed, Event::AnswerFailed);
    CreditLedger::send("7", Money::fromUnits(80), 80);
    DatabaseService::insertCredit(
        Credit{{}, "7", Money::fromUnits(5), Credit::entregado, Clock::now()});
    DatabaseService::markWinAsPaid(paidToday);
    prize("7", 250);
    delivered("8", 900);
    prize("8", 1000);

    // Sold is the delivered 100 plus the imported 5, giving 105. The failed 70 and the unanswered
    // 80 add nothing. Owed is yesterday's unpaid 60 plus today's 250: two prizes totalling 310.
    const MachineFigures seven = read("7");
    EXPECT_EQ(seven.soldToday, Money::fromUnits(105));
    EXPECT_EQ(seven.paidToday, Money::fromUnits(30));
    EXPECT_EQ(seven.unpaidCount, 2);
    EXPECT_EQ(seven.unpaidTotal, Money::fromUnits(310));
    // Machine 8 sold 900, paid nothing and owes one prize of 1000. Machine 9 has no rows and reads
    // as default figures.
    EXPECT_EQ(read("8"), (MachineFigures{Money::fromUnits(900), {}, 1, Money::fromUnits(1000)}));
    EXPECT_EQ(read("9"), MachineFigures{});
}

// The watch reads once, then again after each change, a burst in one read;
// it tells only when the figures differ.
TEST_F(MachineFiguresTest, TheWatchFollowsCreditsPrizesAndPaymentsInFewReads) {
    MachineFiguresWatch watch;
    QSignalSpy changed(&watch, &MachineFiguresWatch::figuresChanged);
    watch.setMachineIds({"7"});
    // The first read after setMachineIds emits once, even though the figures are all zero.
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(watch.figuresOf("7"), MachineFigures{});

    delivered("7", 100);
    ASSERT_TRUE(waitUntil([&] { return watch.figuresOf("7").soldToday == Money::fromUnits(100); }));
    const int afterCredit = changed.count();

    std::vector<qint64> prizes;
    for (int i = 0; i < 20; ++i)
        prizes.push_back(prize("7", 10));
    ASSERT_TRUE(waitUntil([&] { return watch.figuresOf("7").unpaidCount == 20; }));
    // At most two emissions for twenty inserts shows that the watch folds a burst of changes into
    // one or two reads.
    EXPECT_LE(changed.count() - afterCredit, 2) << "twenty prizes at once, one or two reads";

    DatabaseService::markWinAsPaid(prizes.front());
    ASSERT_TRUE(waitUntil([&] { return watch.figuresOf("7").unpaidCount == 19; }));
    // Paying one prize of 10 today gives paid 10 and leaves 19 × 10 = 190 owed.
    EXPECT_EQ(watch.figuresOf("7").paidToday, Money::fromUnits(10));
    EXPECT_EQ(watch.figuresOf("7").unpaidTotal, Money::fromUnits(190));
    // A machine the watch does not follow reads as default figures.
    EXPECT_EQ(watch.figuresOf("unknown"), MachineFigures{});
}
