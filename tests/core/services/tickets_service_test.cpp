/*
 * Exercises TicketsService, which turns stored credit and prize rows into one ticket list, newest
 * first, and sums them into statistics. Each test starts from fresh application folders through
 * TempAppDirs and fills the database through DatabaseService or raw SQL. It then checks the list,
 * the totals and the log lines that LogCapture records. Machine names come from the saved machine
 * list, matched to the address each board last reported, and the tests check when a name is looked
 * up again. The later tests check that the asynchronous read, page and totals calls agree with the
 * list read on the event loop, and that a failing table fails the whole read.
 */
#include "core/platform/settings_store.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/machine_updates.h"
#include "core/services/tickets_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// The day most tests work on; rows are placed just before it, on it and just after it to probe the
// edges of a range.
const QDate day(2025, 3, 5);

// Builds a local date-time whose unset parts are zero, so at(day, 0) is the first instant of the
// day.
QDateTime at(const QDate& date, int hour, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(date, QTime(hour, minute, second, ms));
}

// Inserts a credit and returns its new id. By default it is 100 units with the entregado status,
// which both the list and the sold total take. The amount is in units and fromStoredReal turns it
// into Money, so 99.75 becomes 9975 cents, as a later test expects.
qint64 addCredit(const QString& machineId, const QDateTime& createdAt, double amount = 100,
                 const QString& status = Credit::entregado) {
    return DatabaseService::insertCredit(
        Credit{std::nullopt, machineId, Money::fromStoredReal(amount), status, createdAt, false});
}

// Inserts a prize, unpaid and 50 units by default, and returns its id. Credits and wins number
// their ids separately, so a credit and a prize can share an id.
qint64 addWin(const QString& machineId, const QDateTime& createdAt, double amount = 50,
              bool paid = false) {
    return DatabaseService::insertWin(
        Win{std::nullopt, machineId, Money::fromStoredReal(amount), paid, createdAt, false});
}

// Reduces a ticket list to its ids in order, so a single check covers both which rows were picked
// and how they were sorted.
std::vector<qint64> idsOf(const std::vector<Ticket>& tickets) {
    std::vector<qint64> ids;
    for (const Ticket& ticket : tickets)
        ids.push_back(ticket.id);
    return ids;
}

} // namespace

TEST(TicketsService, SameDayRangeEndsAtTheLastWholeSecond) {
    TempAppDirs dirs;
    LogCapture log;
    addCredit("7", at(day.addDays(-1), 23, 59, 59, 999));    // 1: day before
    const qint64 first = addCredit("7", at(day, 0));         // 2
    const qint64 last = addCredit("7", at(day, 23, 59, 59)); // 3
    addCredit("7", at(day, 23, 59, 59, 500));                // 4: stored after 23:59:59.000
    addCredit("7", at(day.addDays(1), 0));                   // 5
    const qint64 prize = addWin("7", at(day, 12));           // 1
    addWin("7", at(day, 23, 59, 59, 500));                   // 2

    // The start is after the end, yet both fall on the same day. The logged filter shows each
    // bound widened to its day, from midnight to 23:59:59.000. Credits 2 and 3 and prize 1 are
    // inside. Credit 4 and prize 2, half a second later, fall outside, as do the rows of the
    // neighbouring days.
    const auto tickets = TicketsService::getTickets(at(day, 15), at(day, 9), std::nullopt);
    // Both tables are merged newest first: credit 3 at the day's last whole second, then the prize
    // at noon, then credit 2 at midnight.
    EXPECT_EQ(idsOf(tickets), std::vector<qint64>({last, prize, first})) << "newest first";
    EXPECT_EQ(tickets[1].category, Ticket::premio);
    // The SQL text and its bound arguments are logged verbatim, so any change to the filter's
    // wording or argument order breaks this check.
    EXPECT_TRUE(log.hasMessage(
        "Filtro de créditos: isTest = 0 AND createdAt >= ? AND createdAt <= ? AND status IN (?, ?, "
        "?) "
        "con args: [2025-03-05T00:00:00.000, 2025-03-05T23:59:59.000, entregado, sin_confirmar, "
        "fallido]"));
    EXPECT_TRUE(
        log.hasMessage("Filtro de ganancias: isTest = 0 AND createdAt >= ? AND createdAt <= ? con "
                       "args: [2025-03-05T00:00:00.000, 2025-03-05T23:59:59.000]"));
    EXPECT_TRUE(log.hasMessage("Tickets obtenidos: 3"));
}

// Credits in doubt are listed too, so the cashier sees them; never those
// not yet settled by a send.
TEST(TicketsService, SettledOrInDoubtCreditsAndEveryPrizeBecomeTickets) {
    TempAppDirs dirs;
    int minute = 0;
    for (const QString& status : {Credit::pendiente, Credit::entregado, Credit::sinConfirmar,
                                  Credit::fallido, QStringLiteral("otro")})
        addCredit("7", at(day, 10, minute++), 100, status);
    addWin("7", at(day, 11), 50, true);
    addWin("8", at(day, 12), 60, false);

    // Called with no arguments, the list has no date or machine limit.
    const auto tickets = TicketsService::getTickets();
    ASSERT_EQ(tickets.size(), 5u);
    // Prizes 2 and 1, at noon and eleven, come first. Then come credits 4 (fallido), 3
    // (sinConfirmar) and 2 (entregado). Credit 1 (pendiente) and credit 5, whose status is
    // unknown, are not listed.
    EXPECT_EQ(idsOf(tickets), std::vector<qint64>({2, 1, 4, 3, 2}));
    EXPECT_EQ(tickets[2].status, Credit::fallido);
    EXPECT_EQ(tickets[3].status, Credit::sinConfirmar);
    EXPECT_EQ(tickets[4].status, Credit::entregado);
    // Sold: the delivered one alone; the one in doubt waits to be settled.
    EXPECT_EQ(TicketsService::getTicketStatistics()["totalSoldCents"], 10000);
    // tickets[0] is the unpaid prize of machine 8 at noon; tickets[1] is the paid prize at eleven.
    EXPECT_EQ(tickets[0].isPaid, false);
    EXPECT_EQ(tickets[1].isPaid, true);
}

TEST(TicketsService, TicketFieldsFollowTheStoredRow) {
    TempAppDirs dirs;
    // Each case gives the machine id as stored, the amount in units, and the machine number and
    // cents the ticket is expected to carry.
    struct Case {
        const char* machineId;
        double amount;
        qint64 machineNumber;
        qint64 cents;
    };
    // An all-digit id becomes the machine number, while "abc", an empty id and "7x" give 0. No
    // machines are saved, so the name is "Máquina " followed by the stored id. A negative amount
    // keeps its sign: -5.9 units become -590 cents.
    const Case cases[] = {
        {"12", 99.75, 12, 9975},
        {"abc", 100.0, 0, 10000},
        {"", 0.5, 0, 50},
        {"7x", -5.9, 0, -590},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machineId);
        // Both tables are emptied on each pass, so every case sees exactly one credit and one
        // prize.
        DatabaseService::exec("DELETE FROM credits");
        DatabaseService::exec("DELETE FROM wins");
        const qint64 creditId = addCredit(c.machineId, at(day, 10), c.amount);
        const qint64 winId = addWin(c.machineId, at(day, 9), c.amount);

        // The credit at ten sorts before the prize at nine, so tickets[0] is the credit.
        const auto tickets = TicketsService::getTickets();
        ASSERT_EQ(tickets.size(), 2u);
        // The whole ticket is compared, so every field left at its default here is expected at its
        // default in the result too.
        Ticket credit;
        credit.machine = Machine{c.machineNumber, QStringLiteral("Máquina ") + c.machineId, {}};
        credit.createdAt = at(day, 10);
        credit.id = creditId;
        credit.soldAmount = Money::fromCents(c.cents);
        credit.status = Credit::entregado;
        credit.isCredit = true;
        credit.category = "Crédito";
        EXPECT_EQ(tickets[0], credit);

        // The prize keeps the credit's machine but moves the money into prizeAmount and clears the
        // sold amount and status. It is expected unpaid because addWin stored it unpaid.
        Ticket prize = credit;
        prize.createdAt = at(day, 9);
        prize.id = winId;
        prize.soldAmount = {};
        prize.prizeAmount = Money::fromCents(c.cents);
        prize.status.reset();
        prize.isCredit = false;
        prize.category = "Premio";
        prize.isPaid = false;
        EXPECT_EQ(tickets[1], prize);
    }
}

TEST(TicketsService, MachineFilterWithoutDatesListsEveryTicketOfThatMachine) {
    TempAppDirs dirs;
    // A credit years before the test day is still listed, because without dates there is no lower
    // bound.
    const qint64 oldCredit = addCredit("7", at(QDate(2020, 1, 1), 10));
    addCredit("8", at(day, 10));
    const qint64 prize = addWin("7", at(day, 11));
    addWin("17", at(day, 11));

    // Machine "7" is matched as a whole value, so the prize of machine "17" stays out.
    EXPECT_EQ(idsOf(TicketsService::getTickets(std::nullopt, std::nullopt, "7")),
              std::vector<qint64>({prize, oldCredit}));
}

TEST(TicketsService, RowsWithUnreadableTimesStayInEveryListLastAndCount) {
    TempAppDirs dirs;
    LogCapture log;
    // Writes a row with raw SQL so that createdAt can hold text the service cannot parse. Amounts
    // go in as cents; credits get the entregado status and prizes paid = 0.
    const auto addRaw = [](const char* table, const char* createdAt, double amount) {
        const QString columns = QString::fromLatin1(table) == "credits"
                                    ? "machineId, amountCents, status, createdAt"
                                    : "machineId, amountCents, paid, createdAt";
        const QVariant third =
            QString::fromLatin1(table) == "credits" ? QVariant("entregado") : QVariant(0);
        DatabaseService::exec(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?)")
                .arg(QLatin1String(table), columns),
            {"7", Money::fromStoredReal(amount).cents(), third, QString::fromLatin1(createdAt)});
    };
    addCredit("7", at(day, 10), 100);                   // 1
    addRaw("credits", "ayer", 40);                      // 2: no day at all
    addRaw("credits", "2025-03-05T15:00:00Z", 10);      // 3: UTC, still an instant
    addRaw("credits", "2025-03-05T12:61:00.000", 7);    // 4: that day by its text
    addRaw("credits", "2025-04-01T99:00:00.000", 1000); // 5: another day by its text
    addRaw("wins", "05/03/2025", 30);                   // 1

    // Readable credits 3 and 1 come first by instant. The unreadable credits follow as 2, 5, 4,
    // because "ayer" sorts above texts that start with a digit. The unreadable prize comes after
    // all the credits.
    const std::vector<Ticket> all = TicketsService::getTickets();
    // Unreadable last, in the query's order (newest text first).
    EXPECT_EQ(idsOf(all), std::vector<qint64>({3, 1, 2, 5, 4, 1}));
    // The day's report: the readable tickets of the day, then every unreadable
    // one that may belong to it, each once.
    const std::vector<Ticket> report = TicketsService::getTickets(at(day, 0), at(day, 0));
    ASSERT_EQ(idsOf(report), std::vector<qint64>({3, 1, 2, 4, 1}));
    // From index 2 on, each row is unreadable: createdAt is invalid and the raw text is kept in
    // unreadableCreatedAt.
    for (size_t i = 2; i < report.size(); ++i) {
        EXPECT_FALSE(report[i].createdAt.isValid());
        ASSERT_TRUE(report[i].unreadableCreatedAt.has_value());
    }
    EXPECT_EQ(report[2].unreadableCreatedAt, "ayer");
    EXPECT_EQ(report[4].unreadableCreatedAt, "05/03/2025");
    // The unreadable prize still carries its amount of 30 units.
    EXPECT_EQ(report[4].prizeAmount, Money::fromUnits(30));
    EXPECT_FALSE(report[0].unreadableCreatedAt.has_value());
    // Statistics have no date range and cover every entregado credit, readable or not: 100 + 40 +
    // 10 + 7 + 1000 units, counted in cents.
    EXPECT_EQ(TicketsService::getTicketStatistics()["totalSoldCents"],
              (100 + 40 + 10 + 7 + 1000) * 100);

    // Reported once per row, however often the lists reload.
    EXPECT_EQ(log.count("Fecha no válida en credits id=2: \"ayer\"; el ticket se lista al final"),
              1);
    EXPECT_EQ(log.count("Fecha no válida en wins id=1: \"05/03/2025\"; el ticket se lista al "
                        "final"),
              1);
    // Each of these warnings is logged at the SEVERE level.
    for (const LogRecord& record : log.records()) {
        if (record.message.startsWith("Fecha no válida en ")) {
            EXPECT_EQ(record.level, LogLevel::SEVERE);
        }
    }
}

TEST(TicketsService, AFailingPartFailsTheWholeList) {
    TempAppDirs dirs;
    LogCapture log;
    // Never a report short of one part: prizes alone would read as no sales.
    addWin("7", at(day, 11));
    // Only the credits table is dropped, so the prizes could still be read, yet both calls must
    // throw.
    DatabaseService::exec("DROP TABLE credits");
    EXPECT_THROW(TicketsService::getTickets(), DatabaseError);
    EXPECT_THROW(TicketsService::getTicketStatistics(), DatabaseError);
    // Both the message for the failing part and the general message are logged.
    EXPECT_TRUE(log.hasMessageStartingWith("Error al obtener créditos para tickets: "));
    EXPECT_TRUE(log.hasMessageStartingWith("Error al obtener tickets: "));
}

TEST(TicketsService, StatisticsWithoutTicketsAreAllZeroWithAnIntegerRate) {
    TempAppDirs dirs;
    const Json stats = TicketsService::getTicketStatistics();
    // The dump fixes both the key order and the number form: with no tickets, paymentRate is the
    // integer 0 rather than 0.0.
    EXPECT_EQ(stats.dump(), R"({"totalTickets":0,"totalSoldCents":0,"totalPayedCents":0,)"
                            R"("pendingAmountCents":0,"paymentRate":0})");
    EXPECT_TRUE(stats["paymentRate"].is_number_integer());
}

// Sold is what reached a machine, paid what went out to players, pending
// what is still owed to them.
TEST(TicketsService, StatisticsCountOnlyMoneyThatMoved) {
    TempAppDirs dirs;
    LogCapture log;
    // Of the four credits, only the 300-unit entregado one counts as sold. The fallido and
    // sinConfirmar credits are listed but not sold, and the pendiente credit is not a ticket at
    // all. With the two prizes, that makes five tickets.
    addCredit("7", at(day, 10), 300);
    addCredit("7", at(day, 11), 100, Credit::fallido);
    addCredit("7", at(day, 12), 500, Credit::pendiente);
    addCredit("7", at(day, 12), 200, Credit::sinConfirmar);
    addWin("7", at(day, 13), 75, true);
    // The unpaid 60.9-unit prize gives the 6090 pending cents, and the paid 75-unit prize gives
    // the 7500 paid cents.
    addWin("8", at(day, 14), 60.9, false);

    const Json stats = TicketsService::getTicketStatistics();
    // Here paymentRate is written as the floating value 25.0, unlike the integer 0 given when
    // there are no tickets.
    EXPECT_EQ(stats.dump(), R"({"totalTickets":5,"totalSoldCents":30000,"totalPayedCents":7500,)"
                            R"("pendingAmountCents":6090,"paymentRate":25.0})");
    // The log shows the same figures in a compact form with unquoted keys.
    EXPECT_TRUE(log.hasMessage("Estadísticas de tickets: {totalTickets: 5, totalSoldCents: 30000, "
                               "totalPayedCents: 7500, pendingAmountCents: 6090, paymentRate: "
                               "25.0}"));
}

TEST(TicketsService, MachineNamesComeFromTheAddressOfItsKeepAlive) {
    TempAppDirs dirs;
    // The first machine's address is stored with spaces around it, the second machine has an empty
    // name, and the third has no address.
    SettingsHandler::setMachines({Machine{1, "Caja Uno", QString(" 10.0.0.5 ")},
                                  Machine{2, "", QString("10.0.0.6")},
                                  Machine{3, "Sin dirección", std::nullopt}});
    const QDateTime seen = at(day, 8);
    // Keep-alive rows tie board ids to the address each last reported. C reports an address that
    // no machine has, and D reports none.
    DatabaseService::upsertKeepAlive("A", seen, std::nullopt, QString("10.0.0.5"));
    DatabaseService::upsertKeepAlive("B", seen, std::nullopt, QString("10.0.0.6"));
    DatabaseService::upsertKeepAlive("C", seen, std::nullopt, QString("10.0.0.9"));
    DatabaseService::upsertKeepAlive("D", seen, std::nullopt, std::nullopt);
    // Same board address reported under a second id.
    DatabaseService::upsertKeepAlive("E", seen, std::nullopt, QString("10.0.0.5"));

    // A matches even though the configured address is padded. B keeps its empty configured name
    // instead of the default. C and D, whose addresses match no machine, and Z, which never
    // reported, get "Máquina " followed by the id. E reports A's address and so gets A's name.
    const std::pair<const char*, const char*> expected[] = {
        {"A", "Caja Uno"},  {"B", ""},          {"C", "Máquina C"},
        {"D", "Máquina D"}, {"Z", "Máquina Z"}, {"E", "Caja Uno"},
    };
    for (const auto& [id, name] : expected)
        EXPECT_EQ(TicketsService::_getMachineName(id), name) << id;

    // Reports that change nothing keep the names without a look-up.
    const quint64 revision = MachineUpdates::revision();
    KeepAliveWriter::record(KeepAliveRow{"A", seen.addSecs(5), std::nullopt, "10.0.0.5"});
    KeepAliveWriter::record(KeepAliveRow{"A", seen.addSecs(10), std::nullopt, "10.0.0.5"});
    // The second report is identical except for its time and must leave the revision where the
    // first report left it.
    EXPECT_EQ(MachineUpdates::revision(), revision + 1) << "only the first report of the run";
}

// A name looked up before the board's first report, or before the machines
// were saved again, is learned again afterwards.
TEST(TicketsService, MachineNamesFollowSavedMachinesAndNewReports) {
    TempAppDirs dirs;
    // Only machine 7 is saved, and A reports an address that no saved machine has.
    SettingsHandler::setMachines({Machine{7, "Caja Siete", QString("10.0.0.7")}});
    DatabaseService::upsertKeepAlive("A", at(day, 8), std::nullopt, QString("10.0.0.5"));
    // Z has no keep-alive yet and A's address matches nothing, so both get the default name; these
    // defaults must not stick.
    EXPECT_EQ(TicketsService::_getMachineName("Z"), "Máquina Z");
    EXPECT_EQ(TicketsService::_getMachineName("A"), "Máquina A");

    KeepAliveWriter::record(KeepAliveRow{"Z", at(day, 9), "v1.2", "10.0.0.7"});
    // Z's first report carries a configured address, so its name is looked up again and found.
    EXPECT_EQ(TicketsService::_getMachineName("Z"), "Caja Siete");

    // Saving the machines again, now with A's address, must refresh A's name.
    SettingsHandler::setMachines({Machine{7, "Caja Siete", QString("10.0.0.7")},
                                  Machine{8, "Caja Ocho", QString("10.0.0.5")}});
    EXPECT_EQ(TicketsService::_getMachineName("A"), "Caja Ocho");

    // The board moved to another configured address.
    KeepAliveWriter::record(KeepAliveRow{"Z", at(day, 10), "v1.2", "10.0.0.5"});
    // After Z reports another configured address, its name follows the machine at that address.
    EXPECT_EQ(TicketsService::_getMachineName("Z"), "Caja Ocho");
}

TEST(TicketsService, UnreadableMachineListGivesTheDefaultNameWithoutCachingIt) {
    TempAppDirs dirs;
    LogCapture log;
    DatabaseService::upsertKeepAlive("A", at(day, 8), std::nullopt, QString("10.0.0.5"));
    // Writes text that is not a machine list straight into the store, bypassing SettingsHandler.
    SettingsStore::setString("machines", "{no es una lista");
    // The failure gives the default name and an error line. The default is not cached, so once a
    // valid list is saved the real name comes back.
    EXPECT_EQ(TicketsService::_getMachineName("A"), "Máquina A");
    EXPECT_TRUE(log.hasMessageStartingWith("Error al obtener nombre de máquina para A: "));

    SettingsHandler::setMachines({Machine{1, "Caja Uno", QString("10.0.0.5")}});
    EXPECT_EQ(TicketsService::_getMachineName("A"), "Caja Uno");
}

TEST(TicketsService, TimesOnDaysWhenTheClockChangesKeepTheirInstantAndOrder) {
    TempAppDirs dirs;
    // Sets the process time zone to one with clock changes. It is unset at the end so the tests
    // that follow see the default zone.
    qputenv("TZ", "America/New_York");
    // Times around both clock changes of that zone, in rising order, so the newest-first list must
    // return them reversed.
    const QDateTime times[] = {
        at(QDate(2024, 3, 10), 1, 30),  // before the spring change
        at(QDate(2024, 3, 10), 3, 30),  // after it
        at(QDate(2024, 11, 2), 23, 0),  // summer time
        at(QDate(2024, 11, 3), 0, 30),  // the day of the autumn change, before it
        at(QDate(2024, 11, 3), 3, 0),   // after it
        at(QDate(2024, 11, 4), 10, 15), // standard time
    };
    for (const QDateTime& time : times)
        addCredit("7", time);

    const auto tickets = TicketsService::getTickets();
    ASSERT_EQ(tickets.size(), std::size(times));
    // Each ticket must keep the stored time's instant, wall-clock time and UTC offset, so times on
    // a change day neither shift nor reorder.
    for (size_t i = 0; i < tickets.size(); ++i) {
        const QDateTime& expected = times[std::size(times) - 1 - i];
        EXPECT_EQ(tickets[i].createdAt.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << i;
        EXPECT_EQ(tickets[i].createdAt.time(), expected.time()) << i;
        EXPECT_EQ(tickets[i].createdAt.offsetFromUtc(), expected.offsetFromUtc()) << i;
    }
    qunsetenv("TZ");
}

// An absurd amount left by an older version (too large, not finite, not a
// number) is listed and logged but counts 0: the totals stay money.
TEST(TicketsService, AbsurdStoredAmountsCountZeroAndAreLogged) {
    TempAppDirs dirs;
    LogCapture log;
    addCredit("7", at(day, 10), 300);
    addWin("7", at(day, 11), 40, true);
    addWin("7", at(day, 12), 60, false);
    const Json sane = TicketsService::getTicketStatistics();
    // Six stored values, each expected to be listed but to count zero and to be logged as an
    // invalid amount.
    const char* const absurd[] = {"1e308", "9e999", "-1e15", "'mucho'", "12.5", "100000000000"};
    for (const char* stored : absurd) {
        // Each starts as a normal 1-unit prize on machine 8 and is then overwritten with the value
        // spliced into the statement text. The quoted entry stays a string, and the others are SQL
        // numeric literals.
        const qint64 id = addWin("8", at(day, 13), 1);
        DatabaseService::exec(QStringLiteral("UPDATE wins SET amountCents = %1 WHERE id = ?")
                                  .arg(QLatin1String(stored)),
                              {id});
    }

    // One credit, two prizes and the six altered prizes make nine tickets.
    EXPECT_EQ(TicketsService::getTickets().size(), 9u);
    const Json stats = TicketsService::getTicketStatistics();
    // The six rows still count as tickets, while the three money totals stay as they were before.
    EXPECT_EQ(stats["totalTickets"], sane["totalTickets"].get<int>() + 6);
    for (const char* total : {"totalSoldCents", "totalPayedCents", "pendingAmountCents"})
        EXPECT_EQ(stats[total], sane[total]) << total << " " << stats.dump();
    int severe = 0;
    // Counts the SEVERE records about invalid amounts in wins; one is expected for each altered
    // row.
    for (const LogRecord& record : log.records())
        severe += record.level == LogLevel::SEVERE &&
                  record.message.startsWith("Monto no válido en wins id=");
    EXPECT_EQ(severe, 6);
}

// The reading thread's lists, pages and totals agree with the list read on
// the event loop, for odd rows too: times that are no date (in and out of a
// range's text), absurd amounts, a doubtful and a failed credit.
TEST(TicketsService, ReadsOffTheEventLoopAgreeWithTheListInPagesAndTotals) {
    TempAppDirs dirs;
    // Integer amounts are taken as units and stored as cents. Any other value, such as the text
    // "mucho", is stored as it is, to give an unusable amount.
    const auto addRaw = [](const char* table, const char* createdAt, const QVariant& amount) {
        const bool credits = QString::fromLatin1(table) == "credits";
        DatabaseService::exec(
            QStringLiteral("INSERT INTO %1 (machineId, amountCents, %2, createdAt) "
                           "VALUES (?, ?, ?, ?)")
                .arg(QLatin1String(table),
                     credits ? QStringLiteral("status") : QStringLiteral("paid")),
            {"7", amount.typeId() == QMetaType::Int ? QVariant(amount.toInt() * 100) : amount,
             credits ? QVariant("entregado") : QVariant(0), QString::fromLatin1(createdAt)});
    };
    // Six hours of rows. Credits alternate between machine 8 (even hours) and machine 7 (odd
    // hours). Prizes are all on machine 7 at half past, and are paid at hours 9 and 12.
    for (int hour = 8; hour < 14; ++hour) {
        addCredit(hour % 2 ? "7" : "8", at(day, hour), 100 + hour);
        addWin("7", at(day, hour, 30), 20 + hour, hour % 3 == 0);
    }
    addCredit("7", at(day, 15), 70, Credit::sinConfirmar);
    addCredit("7", at(day, 16), 90, Credit::fallido);
    // A credit on the day before, which falls inside only the last selection's range.
    addCredit("7", at(day.addDays(-1), 9), 500);
    addRaw("credits", "ayer", 40);
    addRaw("credits", "2025-03-0", 11);              // no date, yet inside the day's text
    addRaw("credits", "2025-03-05T12:61:00.000", 7); // the day's text, no time
    addRaw("wins", "05/03/2025", 30);
    addRaw("wins", "2025-03-05T10:00:00.000", "mucho");

    using Query = TicketsService::TicketQuery;
    // Five selections: everything, the test day, from the test day on with no end, machine 7
    // alone, and machine 7 over the day before and the test day. Each must hold more than three
    // tickets for the page check below.
    const Query selections[] = {
        {},
        {at(day, 0), at(day, 0), std::nullopt},
        {at(day, 0), std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, QString("7")},
        {at(day.addDays(-1), 0), at(day, 0), QString("7")},
    };
    int selection = 0;
    for (const Query& query : selections) {
        SCOPED_TRACE(selection++);
        // The synchronous list is the reference that every read off the event loop must equal.
        const std::vector<Ticket> list =
            TicketsService::getTickets(query.startDate, query.endDate, query.machineId);
        // Totals computed from the reference list must equal what readTotals computes on its own.
        const TicketTotals totals = TicketTotals::of(list);
        EXPECT_EQ(awaitTask(TicketsService::readTickets(query)), list);

        EXPECT_EQ(awaitTask(TicketsService::readTotals(query)), totals);

        // A page size larger than any list returns the whole list and marks it complete.
        const auto whole = awaitTask(TicketsService::readFirstPage(query, 1000));
        EXPECT_TRUE(whole.complete);
        EXPECT_EQ(whole.tickets, list);

        // A page of three returns the first three tickets in the same order and marks that more
        // remain.
        const auto page = awaitTask(TicketsService::readFirstPage(query, 3));
        EXPECT_FALSE(page.complete);
        EXPECT_EQ(page.tickets, std::vector<Ticket>(list.begin(), list.begin() + 3));
    }

    // The statistics read off the event loop must give the same JSON as the synchronous call.
    const Json stats = awaitTask(TicketsService::readTicketStatistics());
    EXPECT_EQ(stats, TicketsService::getTicketStatistics());
}

// A dated list finds its rows without a date through their own index, not by
// reading the whole table.
TEST(TicketsService, RowsWithoutADateAreFoundThroughTheirIndex) {
    TempAppDirs dirs;
    for (const char* table : {"credits", "wins"}) {
        // Asks SQLite for the plan of the query that picks rows whose createdAt does not match the
        // dated GLOB pattern.
        QSqlQuery plan = DatabaseService::exec(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM %1 WHERE createdAt NOT GLOB ")
                .arg(QLatin1String(table)) +
            DatabaseService::datedPattern);
        // Column 3 of an EXPLAIN QUERY PLAN row is SQLite's detail text, which names any index the
        // query uses.
        QStringList steps;
        while (plan.next())
            steps << plan.value(3).toString();
        // The joined steps must name idx_credits_undated or idx_wins_undated; on failure the plan
        // is printed.
        EXPECT_TRUE(steps.join(' ').contains(QStringLiteral("idx_%1_undated").arg(table)))
            << steps.join(" / ").toStdString();
    }
}

TEST(TicketsService, AFailedReadOffTheEventLoopReachesTheCallerAndTheLog) {
    TempAppDirs dirs;
    LogCapture log;
    addCredit("7", at(day, 10));
    // This time the wins table is dropped, so every read off the event loop must fail even though
    // the credits remain.
    DatabaseService::exec("DROP TABLE wins");
    // The DatabaseError thrown inside the task reaches the caller that awaits it.
    EXPECT_THROW(awaitTask(TicketsService::readTickets({})), DatabaseError);
    EXPECT_THROW(awaitTask(TicketsService::readFirstPage({}, 10)), DatabaseError);
    EXPECT_THROW(awaitTask(TicketsService::readTotals({})), DatabaseError);
    EXPECT_THROW(awaitTask(TicketsService::readTicketStatistics()), DatabaseError);
    EXPECT_TRUE(log.hasMessageStartingWith("Error al obtener ganancias para tickets: "));
    EXPECT_TRUE(log.hasMessageStartingWith("Error al obtener tickets: "));
    EXPECT_TRUE(log.hasMessageStartingWith("Error al obtener estadísticas de tickets: "));
}
