/*
 * Exercises TicketsBloc, TicketsStatsBloc and PrintBloc over a temporary database, recording each
 * delivered state through Recorded. Tests cover listing after a busy state, a long list split into
 * a first page and then the whole list, and the equality rules that decide which states are
 * delivered again. Others cover refusing repeated prize payments, rereading other blocs' lists
 * when a prize is paid or reported, a payment and its queued notice surviving a kill, notices
 * uploaded to the simulated cloud, database errors, statistics and report file names. Rows are
 * placed at hours of one fixed day.
 */
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/services/database_service.h"
#include "core/services/tickets_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/services/transaction_updates.h"
#include "report/bloc/print/print_bloc.h"
#include "support/async_test.h"
#include "support/crash_image.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QDate blocsDay(2025, 3, 5);

// Hours on the same day keep the ordering of rows by time under each test's control.
QDateTime blocsAt(int hour) {
    return QDateTime(blocsDay, QTime(hour, 0));
}

// Adds a 100-unit credit with status entregado at the given hour.
qint64 blocsAddCredit(const QString& machineId, int hour) {
    return DatabaseService::insertCredit(Credit{std::nullopt, machineId, Money::fromUnits(100),
                                                Credit::entregado, blocsAt(hour), false});
}

// Adds an unpaid 50-unit win. The fourth field is the paid flag, as the prize inserted with true
// below shows.
qint64 blocsAddWin(const QString& machineId, int hour) {
    return DatabaseService::insertWin(
        Win{std::nullopt, machineId, Money::fromUnits(50), false, blocsAt(hour), false});
}

// Every state a bloc delivers, in order.
template <typename B> class Recorded {
public:
    Recorded() {
        // Same recording as in the credit tests: the bloc is the connection's context, and each
        // change stores a copy of the state.
        QObject::connect(&bloc, &BlocBase::stateChanged, &bloc,
                         [this] { states.push_back(bloc.state()); });
    }
    bool waitForStates(std::size_t count) {
        return waitUntil([&] { return states.size() >= count; });
    }

    B bloc;
    // The state type is taken from B::state() with references and const removed, so one recorder
    // serves every bloc.
    std::vector<typename std::decay_t<decltype(std::declval<B>().state())>> states;
};

// Any state other than GotTickets gives an empty list.
std::vector<qint64> blocsIdsOf(const TicketsState& state) {
    std::vector<qint64> ids;
    if (const auto* got = std::get_if<GotTickets>(&state))
        for (const Ticket& ticket : got->tickets())
            ids.push_back(ticket.id);
    return ids;
}

} // namespace

TEST(TicketsBloc, GetTicketsListsTheSelectionAfterTheBusyState) {
    TempAppDirs dirs;
    const qint64 credit = blocsAddCredit("7", 10);
    blocsAddCredit("8", 11);
    const qint64 prize = blocsAddWin("7", 12);

    Recorded<TicketsBloc> recorded;
    EXPECT_TRUE(std::holds_alternative<TicketsInitial>(recorded.bloc.state()));
    recorded.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, QString("7")});
    ASSERT_TRUE(recorded.waitForStates(2));
    EXPECT_TRUE(std::holds_alternative<GettingTickets>(recorded.states[0]));
    // The filter on machine 7 leaves out machine 8's credit, and the newest row comes first: the
    // prize at 12 before the credit at 10.
    EXPECT_EQ(blocsIdsOf(recorded.states[1]), std::vector<qint64>({prize, credit}));

    // Two loads side by side: the later one is the one delivered; the
    // earlier list, read meanwhile, never shows. The second busy state
    // equals the current state and is not delivered again.
    recorded.states.clear();
    const QDateTime longAgo(QDate(2020, 1, 1), QTime());
    recorded.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, QString("7")});
    // The second load is a report of a long-past day, so its result is empty.
    recorded.bloc.add(GetTickets{
        .requestedAt = blocsAt(9), .isReport = true, .startDate = longAgo, .endDate = longAgo});
    ASSERT_TRUE(recorded.waitForStates(2));
    awaitTask(TicketsService::readTickets({})); // reads in turn: both are done
    // processEvents delivers any state still queued, so a late machine-7 list would show up in
    // states before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorded.states.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<GettingTickets>(recorded.states[0]));
    EXPECT_TRUE(std::get<GotTickets>(recorded.states[1]).tickets().empty());
}

// A long list shows its newest page first, then the same page with the
// totals of all of it, then the whole list.
TEST(TicketsBloc, ALongListComesAsItsNewestPageThenWhole) {
    TempAppDirs dirs;
    // Twenty rows more than one page force the split into a first page and the whole list.
    const int count = TicketsBloc::firstPageSize + 20;
    QSqlDatabase db = DatabaseService::database();
    // One transaction groups the many inserts into a single commit.
    db.transaction();
    // Rows are one second apart, so the newest row also has the highest id.
    for (int i = 0; i < count; ++i)
        DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(10),
                                             Credit::entregado,
                                             QDateTime(blocsDay, QTime(0, 0)).addSecs(i), false});
    db.commit();

    Recorded<TicketsBloc> recorded;
    recorded.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, QString("7")});
    // Four states are expected: busy, the first page without totals, the same page with totals,
    // and the whole list.
    ASSERT_TRUE(recorded.waitForStates(4));
    const auto& firstRows = std::get<GotTickets>(recorded.states[1]);
    const auto& page = std::get<GotTickets>(recorded.states[2]);
    const auto& whole = std::get<GotTickets>(recorded.states[3]);
    EXPECT_FALSE(firstRows.hasTotals()) << "the page's own sums are not the selection's";
    // Both states point at the same vector, so adding totals reuses the page and does not copy it.
    EXPECT_EQ(&firstRows.tickets(), &page.tickets());
    EXPECT_FALSE(page.isComplete());
    ASSERT_EQ(page.tickets().size(), std::size_t(TicketsBloc::firstPageSize));
    // Ids start at 1 in a fresh database, so the newest row has id count.
    EXPECT_EQ(page.tickets().front().id, count) << "newest first";
    // The totals cover every row of the selection, not only the page: 10 units times count.
    EXPECT_EQ(page.totals()->totalSold, Money::fromUnits(10 * count));
    EXPECT_TRUE(whole.isComplete());
    ASSERT_EQ(whole.tickets().size(), std::size_t(count));
    EXPECT_TRUE(std::equal(page.tickets().begin(), page.tickets().end(), whole.tickets().begin()));
    EXPECT_EQ(whole.totals(), page.totals());
}

TEST(TicketsBloc, ListsCompareByIdentityExceptEmptyOnes) {
    std::vector<Ticket> one(1);
    const GotTickets loaded(one);
    // A copy shares the list and compares equal, while a GotTickets built again from the same
    // vector does not.
    const GotTickets copy = loaded;
    EXPECT_EQ(loaded, copy);
    EXPECT_NE(loaded, GotTickets(one)) << "a new query is a new list, even with the same rows";
    // Empty lists compare equal however they were made.
    EXPECT_EQ(GotTickets({}), GotTickets({}));
    // Adding totals makes a distinct state, so it is delivered even though the rows are the same.
    EXPECT_NE(loaded, loaded.withTotals({})) << "the page again, now with its totals";

    // GetTickets equality ignores start, end and machine but not isReport.
    EXPECT_EQ((GetTickets{blocsAt(1), true, blocsAt(2), std::nullopt, std::nullopt}),
              (GetTickets{blocsAt(1), true, blocsAt(3), blocsAt(4), QString("")}));
    EXPECT_NE((GetTickets{blocsAt(1), true}), (GetTickets{blocsAt(1), false}));
    // MarkPrizeAsPaid events with the same win id compare equal even when their machine and time
    // differ.
    EXPECT_EQ((MarkPrizeAsPaid{4, QString("7")}), (MarkPrizeAsPaid{4, std::nullopt, blocsAt(1)}));
}

// A prize is paid once. A second payment, or one of a prize that is gone,
// says why, changes nothing, queues no notice, and shows the list as stored.
TEST(TicketsBloc, ASecondPaymentIsRefusedWithTheTimeOfTheFirst) {
    TempAppDirs dirs;
    MockClock clock;
    SimulatedCloud cloud;
    LogCapture log;
    const qint64 paidHere = blocsAddWin("7", 12);
    // Paid in a version that kept no time.
    const qint64 paidLongAgo = DatabaseService::insertWin(
        Win{std::nullopt, "7", Money::fromUnits(50), true, blocsAt(13), false});
    // Uploaded: the backend takes the notice at once.
    awaitTask(TransactionSyncService::syncNow());
    Recorded<TicketsBloc> recorded;
    recorded.bloc.add(MarkPrizeAsPaid{paidHere, QString("7")});
    ASSERT_TRUE(recorded.waitForStates(1));
    // Paying queues a notice and sends it at once, so the queue empties and exactly one body
    // reaches the cloud.
    ASSERT_TRUE(waitUntil([&] { return DatabaseService::getQueuedPaidNotices().empty(); }));
    ASSERT_EQ(cloud.bodies(CloudSimulator::Endpoint::UpdatePaid).size(), 1u);

    const auto storedWins = [] {
        QSqlQuery query = DatabaseService::exec("SELECT * FROM wins ORDER BY id");
        return DatabaseService::rows(query);
    };
    const struct {
        const char* name;
        qint64 winId;
        QString refusal;
    } cases[] = {
        {"paid here", paidHere, "Este premio ya fue pagado el 01/05/2024 14:03:27"},
        {"paid before times were kept", paidLongAgo, "Este premio ya fue pagado"},
        {"gone", paidLongAgo + 1, "Premio no encontrado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mock clock moves a minute before each attempt, so the refusal must quote the stored
        // payment time, not the current time.
        clock.advanceMs(60000);
        // The rows are read before the attempt to prove the refused payment changes nothing.
        const std::vector<Json> before = storedWins();
        recorded.states.clear();
        recorded.bloc.add(MarkPrizeAsPaid{c.winId, QString("7")});
        ASSERT_TRUE(recorded.waitForStates(2));
        // The refusal comes first, followed by machine 7's list as stored: the prize at 13 before
        // the one at 12.
        EXPECT_EQ(recorded.states[0], TicketsState(TicketsError{c.refusal}));
        EXPECT_EQ(blocsIdsOf(recorded.states[1]), std::vector<qint64>({paidLongAgo, paidHere}));
        EXPECT_EQ(storedWins(), before);
    }
    EXPECT_TRUE(log.hasMessage(
        QStringLiteral("Pago rechazado del premio %1: Este premio ya fue pagado el 01/05/2024 "
                       "14:03:27")
            .arg(paidHere)));
    EXPECT_TRUE(
        log.hasMessage(QStringLiteral("No se encontró el premio con ID: %1").arg(paidLongAgo + 1)));

    // Nothing queued, so a pass has no notice left to send.
    EXPECT_TRUE(DatabaseService::getQueuedPaidNotices().empty());
    // A new pass finds nothing queued, so the cloud still has only the first notice.
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(cloud.bodies(CloudSimulator::Endpoint::UpdatePaid).size(), 1u);
}

// A prize paid from one list shows as paid in every other list that holds
// it, with no busy state in between; a list without it is not read again.
TEST(TicketsBloc, APrizePaidElsewhereReadsTheListsThatHoldItAgain) {
    TempAppDirs dirs;
    SimulatedCloud cloud;
    const qint64 prize = blocsAddWin("7", 12);
    blocsAddWin("8", 13);
    Recorded<TicketsBloc> paying;
    Recorded<TicketsBloc> machine;
    Recorded<TicketsBloc> report;
    Recorded<TicketsBloc> otherMachine;
    machine.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, QString("7")});
    report.bloc.add(GetTickets{.requestedAt = blocsAt(9),
                               .isReport = true,
                               .startDate = blocsAt(0),
                               .endDate = blocsAt(0)});
    otherMachine.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, QString("8")});
    // Each list waits for its busy state and result, then the record is cleared so only a reread
    // is counted.
    for (auto* shown : {&machine, &report, &otherMachine}) {
        ASSERT_TRUE(shown->waitForStates(2));
        shown->states.clear();
    }

    // The paying bloc shows no list of its own; it only issues the payment.
    paying.bloc.add(MarkPrizeAsPaid{prize, QString("7")});
    ASSERT_TRUE(machine.waitForStates(1));
    ASSERT_TRUE(report.waitForStates(1));
    for (const auto* shown : {&machine, &report}) {
        // A reread caused by another bloc's payment arrives without GettingTickets.
        ASSERT_EQ(shown->states.size(), 1u) << "no busy state";
        const auto& tickets = std::get<GotTickets>(shown->states[0]).tickets();
        const auto listed = std::find_if(tickets.begin(), tickets.end(),
                                         [&](const Ticket& ticket) { return ticket.id == prize; });
        ASSERT_NE(listed, tickets.end());
        EXPECT_EQ(listed->isPaid, true);
    }
    ASSERT_TRUE(paying.waitForStates(1));
    // Awaiting one more read in turn means every reread started by the payment has finished.
    awaitTask(TicketsService::readTickets({})); // reads in turn: any other is done
    QCoreApplication::processEvents();
    EXPECT_EQ(paying.states.size(), 1u) << "its own list is read once";
    // Machine 8's list cannot hold the prize, so it is not read again.
    EXPECT_TRUE(otherMachine.states.empty());
}

// A prize a board reports reads again, once for a burst and without a busy
// state, the lists that may hold it: its machine's and a range up to its day;
// not another machine's, not a range that ended before.
TEST(TicketsBloc, APrizeReportedReadsTheListsThatMayHoldItAgain) {
    TempAppDirs dirs;
    // The clock stands at 10 on the fixed day, so the wins reported below belong to that day.
    MockClock clock(blocsAt(10));
    blocsAddWin("7", 9);
    Recorded<TicketsBloc> machine;
    Recorded<TicketsBloc> today;
    Recorded<TicketsBloc> yesterday;
    Recorded<TicketsBloc> otherMachine;
    machine.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, QString("7")});
    today.bloc.add(GetTickets{.requestedAt = blocsAt(9),
                              .isReport = true,
                              .startDate = blocsAt(0),
                              .endDate = blocsAt(0)});
    // This range ends the day before, so a prize on the fixed day cannot appear in it.
    yesterday.bloc.add(GetTickets{.requestedAt = blocsAt(9),
                                  .isReport = true,
                                  .startDate = blocsAt(0).addDays(-1),
                                  .endDate = blocsAt(0).addDays(-1)});
    otherMachine.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, QString("8")});
    for (auto* shown : {&machine, &today, &yesterday, &otherMachine}) {
        ASSERT_TRUE(shown->waitForStates(2));
        shown->states.clear();
    }

    std::vector<qint64> prizes;
    // Five reports in a row form one burst, and each stored win is reported right after it is
    // inserted.
    for (int i = 0; i < 5; ++i) {
        prizes.push_back(blocsAddWin("7", 10));
        TransactionUpdates::notifyWinArrived(
            IncomingWin{prizes.back(), "7", Money::fromUnits(50), clock.now()});
    }
    ASSERT_TRUE(machine.waitForStates(1));
    ASSERT_TRUE(today.waitForStates(1));
    awaitTask(TicketsService::readTickets({})); // reads in turn: any other is done
    QCoreApplication::processEvents();
    for (const auto* shown : {&machine, &today}) {
        ASSERT_EQ(shown->states.size(), 1u) << "one read, no busy state";
        // Six ids: the win at 9 plus the five reported ones, so the single reread came after the
        // whole burst.
        EXPECT_EQ(blocsIdsOf(shown->states[0]).size(), 6u);
    }
    EXPECT_TRUE(yesterday.states.empty());
    EXPECT_TRUE(otherMachine.states.empty());
}

// The payment and its notice are one commit: a kill right after it leaves
// both, the prize is never paid again, and the notice goes once.
TEST(TicketsBloc, APaymentAndItsNoticeSurviveAKillAndAreNeverRepeated) {
    TempAppDirs dirs;
    MockClock clock;
    SimulatedCloud cloud;
    // The backend refuses paid notices, so the notice stays queued across the kill.
    cloud->setFault(CloudSimulator::Endpoint::UpdatePaid, CloudSimulator::Fault::Refuse);
    const qint64 prize = blocsAddWin("7", 12);
    CrashImage image;
    {
        Recorded<TicketsBloc> recorded;
        recorded.bloc.add(MarkPrizeAsPaid{prize, QString("7")});
        ASSERT_TRUE(recorded.waitForStates(1));
        ASSERT_TRUE(waitUntil(
            [&] { return cloud->requests(CloudSimulator::Endpoint::UpdatePaid).size() == 1; }));
        // The database file is copied while the bloc still exists and after the first refused
        // upload, the state a kill at that moment would leave.
        image.take(dirs.databasePath());
    }
    // Restoring the copied file brings the database back to the moment of the kill, with both the
    // payment and its queued notice.
    image.restore(dirs.databasePath());

    EXPECT_TRUE(DatabaseService::getWinById(prize)->paid);
    const std::vector<Json> queued = DatabaseService::getQueuedPaidNotices();
    ASSERT_EQ(queued.size(), 1u);
    // The queued notice is tied to the prize by its win id.
    EXPECT_EQ(queued[0]["winId"], prize);
    Recorded<TicketsBloc> restarted;
    restarted.bloc.add(MarkPrizeAsPaid{prize, QString("7")});
    ASSERT_TRUE(restarted.waitForStates(1));
    EXPECT_EQ(restarted.states[0],
              TicketsState(TicketsError{"Este premio ya fue pagado el 01/05/2024 14:03:27"}));
    // The refused payment after the restart queued nothing new.
    EXPECT_EQ(DatabaseService::getQueuedPaidNotices(), queued);

    // Clearing the scripts removes the refusal, so uploads now succeed.
    cloud->clearScripts();
    awaitTask(TransactionSyncService::syncNow());
    // Two passes in a row still give only one accepted notice, so a sent notice leaves the queue
    // and is not sent again.
    awaitTask(TransactionSyncService::syncNow());
    const auto notices = cloud->requests(CloudSimulator::Endpoint::UpdatePaid);
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                            [](const auto& request) { return request.status == 200; }),
              1);
    EXPECT_TRUE(DatabaseService::getQueuedPaidNotices().empty());
}

TEST(TicketsBloc, PaidPrizeShowsAsPaidWhileTheBackendIsUnreachable) {
    TempAppDirs dirs;
    SimulatedCloud cloud;
    cloud->setFault(CloudSimulator::Endpoint::UpdatePaid, CloudSimulator::Fault::Refuse);
    blocsAddCredit("7", 10);
    const qint64 prize = blocsAddWin("7", 12);
    blocsAddWin("8", 13);

    Recorded<TicketsBloc> recorded;
    // Marking goes straight to the refreshed list and may deliver it while the notice is still
    // failing.
    recorded.bloc.add(MarkPrizeAsPaid{prize, QString("7"), std::nullopt, std::nullopt});
    ASSERT_TRUE(recorded.waitForStates(1));
    ASSERT_EQ(recorded.states.size(), 1u) << "no busy state while marking";
    const auto& tickets = std::get<GotTickets>(recorded.states[0]).tickets();
    // Machine 7's selection is the credit and the prize; machine 8's win stays out.
    ASSERT_EQ(tickets.size(), 2u) << "the same selection again";
    EXPECT_EQ(tickets[0].id, prize);
    EXPECT_EQ(tickets[0].isPaid, true);
    EXPECT_TRUE(DatabaseService::getWinById(prize)->paid);

    // The refused request is still recorded with its body, so the notice contents can be read.
    ASSERT_TRUE(
        waitUntil([&] { return !cloud.bodies(CloudSimulator::Endpoint::UpdatePaid).empty(); }));
    const Json notice = cloud.bodies(CloudSimulator::Endpoint::UpdatePaid).front();
    EXPECT_EQ(notice["localId"], prize);
    EXPECT_EQ(notice["machineId"], "7");
    EXPECT_EQ(notice["isPaid"], true);
}

TEST(TicketsBloc, FailingDatabaseEndsInAnErrorWithItsText) {
    TempAppDirs dirs;
    LogCapture log;
    // A file where the database directory should be.
    QFile blocker(QFileInfo(QFileInfo(dirs.databasePath()).path()).filePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Recorded<TicketsBloc> recorded;
    // The payment reaches the database before the list, so the first state is its error.
    recorded.bloc.add(MarkPrizeAsPaid{1});
    ASSERT_TRUE(recorded.waitForStates(1));
    const auto* error = std::get_if<TicketsError>(&recorded.states[0]);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.startsWith("Error al marcar premio como pagado: No se pudo crear"))
        << error->message.toStdString();
    EXPECT_TRUE(log.hasMessage(error->message));

    // A report that cannot be read is an error, never an empty report.
    recorded.bloc.add(GetTickets{blocsAt(9), false, std::nullopt, std::nullopt, std::nullopt});
    // Three states: the payment error, the busy state and then the load error.
    ASSERT_TRUE(recorded.waitForStates(3));
    const auto* loadError = std::get_if<TicketsError>(&recorded.states[2]);
    ASSERT_TRUE(loadError);
    EXPECT_TRUE(loadError->message.startsWith("Error al obtener tickets: "))
        << loadError->message.toStdString();
}

TEST(TicketsStatsBloc, StatisticsArriveAfterTheBusyState) {
    TempAppDirs dirs;
    LogCapture log;
    blocsAddCredit("7", 10);
    blocsAddWin("7", 11);
    Recorded<TicketsStatsBloc> recorded;
    recorded.bloc.add(GetTicketsStats{});
    ASSERT_TRUE(recorded.waitForStates(2));
    // The prize is not paid yet: pending, not paid out.
    const Json stats =
        Json::parse(R"({"totalTickets":2,"totalSoldCents":10000,"totalPayedCents":0,)"
                    R"("pendingAmountCents":5000,"paymentRate":0.0})");
    // In cents, the 100-unit credit gives 10000 sold, and the unpaid 50-unit prize gives 5000
    // pending with nothing paid.
    EXPECT_EQ(recorded.states,
              std::vector<TicketsStatsState>(
                  {GettingTicketsStats{}, GotTicketsStats{TicketStatistics::fromJson(stats)}}));
    EXPECT_TRUE(log.hasMessage("Estadísticas obtenidas: {totalTickets: 2, totalSoldCents: 10000, "
                               "totalPayedCents: 0, pendingAmountCents: 5000, paymentRate: 0.0}"));
}

TEST(PrintBloc, EmptyListStillGivesTheReportNamedAfterTheFirstDay) {
    Recorded<PrintBloc> recorded;
    // The ticket list is empty; the start has a time of day and the end falls on a later day.
    recorded.bloc.add(Print{{},
                            QDateTime(blocsDay, QTime(15, 30)),
                            QDateTime(QDate(2025, 3, 9), QTime()),
                            "Banca",
                            "Sucursal",
                            0});
    ASSERT_TRUE(recorded.waitForStates(2));
    EXPECT_TRUE(std::holds_alternative<Printing>(recorded.states[0]));
    const auto* ready = std::get_if<PrintReady>(&recorded.states[1]);
    ASSERT_TRUE(ready);
    // The name comes from the start's day only, with month and day written without leading zeros.
    EXPECT_EQ(ready->fileName, "Reporte_2025_3_5");
    EXPECT_TRUE(ready->pdfBytes.startsWith("%PDF-"));
    // fileNameFor uses only the date parts, the same way for a two-digit month and day.
    EXPECT_EQ(PrintBloc::fileNameFor(QDateTime(QDate(2024, 12, 31), QTime())),
              "Reporte_2024_12_31");
}
