/*
 * Exercises CreditController::assignCredit and WinController::registerWin, which store a test
 * credit or test prize for TEST_MACHINE_001 in a database under temporary app directories. The
 * mock clock fixes createdAt. The tests check the stored rows and their log lines, and that a
 * database failure is logged at SEVERE and passed on as DatabaseError. They also check that test
 * rows stay out of sync uploads, ticket lists, totals, statistics and cash-close figures, and that
 * the test cleanup deletes them and nothing else.
 */
#include "core/controllers/credit_controller.h"
#include "core/controllers/win_controller.h"
#include "core/services/cash_close_service.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "core/services/test_data_cleanup_service.h"
#include "core/services/tickets_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QSqlQuery>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The level of the first record with this message, or none.
std::optional<LogLevel> levelOf(const LogCapture& log, const QString& message) {
    // Returns at the first match, so a message logged more than once reports the level of its
    // first record; std::nullopt means it was never logged.
    for (const LogRecord& record : log.records()) {
        if (record.message == message)
            return record.level;
    }
    return std::nullopt;
}

} // namespace

TEST(TestActionControllers, EachTestCreditIsAnotherPendingCreditForTheTestMachine) {
    TempAppDirs dirs;
    LogCapture log;
    MockClock clock;
    CreditController controller;
    // Consecutive ids show that each call inserts a new row instead of reusing one.
    const qint64 first = awaitTask(controller.assignCredit());
    const qint64 second = awaitTask(controller.assignCredit());
    EXPECT_EQ(second, first + 1);

    // What a board asking for the test machine's pending credits receives.
    const std::vector<Credit> pending = DatabaseService::getPendingCredits("TEST_MACHINE_001");
    // Both test credits stay pending and unsynced, at 100 units, with createdAt equal to the
    // mocked now because the clock never moves.
    ASSERT_EQ(pending.size(), 2u);
    for (const Credit& credit : pending) {
        EXPECT_EQ(credit.amount, Money::fromUnits(100));
        EXPECT_EQ(credit.status, "pendiente");
        EXPECT_EQ(credit.createdAt, clock.now());
        EXPECT_FALSE(credit.isSynced);
    }
    // The logged amount is written with two decimals, and the line appears once per call.
    EXPECT_EQ(log.count("Asignando crédito: machineId=TEST_MACHINE_001, amount=100.00"), 2);
    EXPECT_EQ(levelOf(log, "Crédito asignado exitosamente con ID: " + QString::number(second)),
              LogLevel::INFO);
}

TEST(TestActionControllers, TestPrizeIsStoredButNotAmongThePrizesReceived) {
    TempAppDirs dirs;
    LogCapture log;
    MockClock clock;
    WinController controller;
    const qint64 id = awaitTask(controller.registerWin());

    const std::optional<Win> stored = DatabaseService::getWinById(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->machineId, "TEST_MACHINE_001");
    EXPECT_EQ(stored->amount, Money::fromUnits(50));
    EXPECT_FALSE(stored->paid);
    EXPECT_FALSE(stored->isSynced);
    EXPECT_EQ(stored->createdAt, clock.now());
    // The prize row exists in the database, yet the list of received prizes stays empty.
    EXPECT_TRUE(HttpServerService::getRecentIncomingWins().empty());
    EXPECT_TRUE(log.hasMessage("Registrando ganancia: machineId=TEST_MACHINE_001, amount=50.00"));
    EXPECT_TRUE(log.hasMessage("Ganancia registrada exitosamente con ID: " + QString::number(id)));
}

TEST(TestActionControllers, DatabaseFailureIsLoggedAndPassedOn) {
    TempAppDirs dirs;
    LogCapture log;
    // With both tables dropped, every insert fails.
    DatabaseService::exec(QStringLiteral("DROP TABLE credits"));
    DatabaseService::exec(QStringLiteral("DROP TABLE wins"));
    CreditController credits;
    WinController wins;
    EXPECT_THROW(awaitTask(credits.assignCredit()), DatabaseError);
    EXPECT_THROW(awaitTask(wins.registerWin()), DatabaseError);
    // Each failure message must start with its prefix and carry more text after it, and it must be
    // logged at SEVERE.
    for (const QString prefix : {"Error al asignar crédito: ", "Error al registrar ganancia: "}) {
        auto found = std::find_if(log.records().begin(), log.records().end(),
                                  [&](const LogRecord& r) { return r.message.startsWith(prefix); });
        ASSERT_NE(found, log.records().end()) << prefix.toStdString();
        EXPECT_EQ(found->level, LogLevel::SEVERE);
        EXPECT_GT(found->message.size(), prefix.size());
    }
}

// A test credit the board took and a test prize paid, beside a real credit:
// neither test row is uploaded, listed, totalled, counted in a statistic or
// in a shift close; the test cleanup removes them and only them.
TEST(TestActionControllers, TestRowsCountInNoFigureAndTheCleanupRemovesOnlyThem) {
    TempAppDirs dirs;
    MockClock clock;
    // The real credit for machine "7" is sent and then marked as answered through CreditLedger,
    // beside the two test rows.
    const qint64 real = CreditLedger::send("7", Money::fromUnits(300), 300);
    CreditLedger::apply(real, CreditLedger::Event::AnswerDelivered);
    const qint64 testCredit = awaitTask(CreditController().assignCredit());
    const qint64 testPrize = awaitTask(WinController().registerWin());
    // The test rows are marked delivered and paid directly in SQL, so only their test origin can
    // keep them out of the figures.
    DatabaseService::exec("UPDATE credits SET status = 'entregado', deliveredAt = createdAt "
                          "WHERE id = ?",
                          {testCredit});
    DatabaseService::exec("UPDATE wins SET paid = 1, paidAt = createdAt WHERE id = ?", {testPrize});
    clock.advanceMs(1000);

    const auto uploads = DatabaseService::getPendingSyncCredits();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["id"], real);
    EXPECT_TRUE(DatabaseService::getPendingSyncWins().empty());
    // The overloads taking a filter and a limit of 10 must leave out the test rows too.
    EXPECT_TRUE(DatabaseService::getPendingSyncWins({}, 10).empty());
    EXPECT_EQ(DatabaseService::getPendingSyncCredits({}, 10).size(), 1u);

    const std::vector<Ticket> tickets = awaitTask(TicketsService::readTickets({}));
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].id, real);
    const TicketTotals totals = awaitTask(TicketsService::readTotals({}));
    // totalSold is the real credit's 300 units; totalPaid is zero because the only paid prize is a
    // test row.
    EXPECT_EQ(totals.totalSold, Money::fromUnits(300));
    EXPECT_EQ(totals.totalPaid, Money());
    const Json stats = awaitTask(TicketsService::readTicketStatistics());
    EXPECT_EQ(stats["totalTickets"], 1) << stats.dump();

    const CashCloseFigures figures = awaitTask(CashCloseService::readFigures());
    // Cash-close figures are in cents: 300 units are 30000 cents, and the paid test prize adds
    // nothing.
    EXPECT_EQ(figures.soldCents(), 30000);
    EXPECT_EQ(figures.paidCents(), 0);
    EXPECT_EQ(figures.pendingCents(), 0);

    // The pair counts the deleted credits and prizes, one of each; afterwards the credits table
    // holds only the real credit.
    EXPECT_EQ(awaitTask(TestDataCleanupService::deleteTestRows()), std::make_pair(1, 1));
    EXPECT_TRUE(DatabaseService::getWinById(testPrize) == std::nullopt);
    QSqlQuery left = DatabaseService::exec("SELECT id FROM credits");
    ASSERT_TRUE(left.next());
    EXPECT_EQ(left.value(0).toLongLong(), real);
    EXPECT_FALSE(left.next());
}
