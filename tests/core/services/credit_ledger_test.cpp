/*
 * Tests the credit ledger's state table and the code that stores and reads it. One test runs
 * CreditLedger::next over every event from every state, and from no row, and checks each result
 * against rules written as predicates. The fixture tests then create, send and move credits and
 * read back the stored status text. They also drive the pending-credit and credit-ack HTTP
 * handlers, start-up through AppService::initialize, hand settlement and an older database schema.
 * Both Out and Waiting read as "pendiente", so tests that must tell them apart check the State
 * itself.
 */
#include "core/platform/deployment.h"
#include "core/services/app_service.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using State = CreditLedger::State;
using Event = CreditLedger::Event;

// The same token is put into Deployment and into each request's bearer header, so the handlers
// accept these requests.
const QString ledgerToken = QStringLiteral("ledger-token");

class Ledger : public ::testing::Test {
protected:
    // Runs before each fixture test, so every test starts with only the link token set in
    // Deployment.
    void SetUp() override {
        Deployment::setValuesForTests({{Deployment::machineLinkToken, ledgerToken}});
    }

    // Dereferences the result of find unchecked, so it is only called with ids of rows the test
    // itself made.
    static QString statusOf(qint64 id) {
        return CreditLedger::statusText(CreditLedger::find(id)->state);
    }

    // The method can be overridden. A HEAD request lists the credits like a GET but leaves them
    // waiting, while a GET moves each listed credit to in doubt. A non-200 answer is reported
    // without stopping the test, and the body is still parsed.
    static Json pendingCredit(const QString& machineId, QByteArray method = "GET") {
        ServerRequest request;
        request.method = std::move(method);
        request.path = QStringLiteral("/api/v1/pending-credit");
        request.query = QStringLiteral("machineId=") + machineId;
        request.headers.append({"authorization", "Bearer " + ledgerToken.toUtf8()});
        const ServerResponse response =
            awaitTask(HttpServerService::_handleGetPendingCredit(request));
        EXPECT_EQ(response.status, 200);
        return Json::parse(response.body.toStdString());
    }

    // A null ack leaves the "ack" key out of the body entirely, which the acknowledgement cases
    // use for an absent answer. For a credit out, that fails it.
    static ServerResponse ack(qint64 creditId, const char* machineId, Json ack) {
        ServerRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/api/v1/credit-ack");
        request.headers.append({"authorization", "Bearer " + ledgerToken.toUtf8()});
        Json body{{"creditId", creditId}, {"machineId", machineId}};
        if (!ack.is_null())
            body["ack"] = std::move(ack);
        request.body = QByteArray::fromStdString(body.dump());
        return awaitTask(HttpServerService::_handleCreditAck(request));
    }

    // Held per test, so each test gets its own application directories.
    TempAppDirs m_dirs;
};

} // namespace

// The table checked by its rules, each over every event in every state (and
// from nothing, for events that make a row), so an event or state added later
// is tried against all of them.
TEST(CreditLedgerTable, EveryEventInEveryStateKeepsTheRules) {
    using S = std::optional<State>;
    // An event appended to the enum has a name (the switch is exhaustive), so
    // it must be listed too.
    EXPECT_TRUE(CreditLedger::eventName(Event(CreditLedger::allEvents.size())).isEmpty());

    // Always false for no state, so a rule using it treats "from nothing" as outside every list.
    const auto is = [](S state, std::initializer_list<State> among) {
        return state && std::find(among.begin(), among.end(), *state) != among.end();
    };
    const auto oneOf = [](Event event, std::initializer_list<Event> among) {
        return std::find(among.begin(), among.end(), event) != among.end();
    };
    // The text is printed when its predicate fails, naming the broken rule next to the event and
    // state traced at the time.
    struct Rule {
        const char* text;
        std::function<bool(S from, Event event, S to)> holds;
    };
    const Rule rules[] = {
        {"a row is made only by Create (waiting), Send (out) or Import (delivered)",
         [&](S from, Event event, S to) {
             // From an existing row, Create, Send and Import must change nothing; any other event
             // may pass here and is judged by the later rules.
             if (from)
                 return !oneOf(event, {Event::Create, Event::Send, Event::Import}) || !to;
             // From no row, exactly these three events make one, each in its own state, and every
             // other event must give no state.
             return to == (event == Event::Create   ? S(State::Waiting)
                           : event == Event::Send   ? S(State::Out)
                           : event == Event::Import ? S(State::Delivered)
                                                    : std::nullopt);
         }},
        {"only Send and Retry enter Out, and Retry only a failed credit",
         [&](S from, Event event, S to) {
             // Retry is judged wholly here: from Failed it gives Out, and from any other state, or
             // no row, it gives nothing.
             if (event == Event::Retry)
                 return to == (from == State::Failed ? S(State::Out) : std::nullopt);
             // A missing result compares unequal to Out, so events that change nothing always pass
             // this rule.
             return to != State::Out || event == Event::Send;
         }},
        {"Delivered ends every path but Import, which starts there",
         [&](S from, Event event, S to) {
             if (from == State::Delivered)
                 return !to;
             // Entering Delivered from no row is allowed only for Import.
             return to != State::Delivered || from || event == Event::Import;
         }},
        {"the board's true delivers whatever it may have had",
         [&](S from, Event event, S to) {
             // Any existing row not yet delivered, including one failed, replaced or voided,
             // becomes Delivered on the board's true.
             return event != Event::AckDelivered ||
                    to == (from && from != State::Delivered ? S(State::Delivered) : std::nullopt);
         }},
        {"the board's false fails only a credit still open",
         [&](S from, Event event, S to) {
             // Only Waiting, Out and InDoubt count as open. A false on Failed, Delivered, Replaced
             // or Voided changes nothing.
             return event != Event::AckRefused ||
                    to == (is(from, {State::Waiting, State::Out, State::InDoubt}) ? S(State::Failed)
                                                                                  : std::nullopt);
         }},
        {"the request's own answer, and a restart, touch only a credit out",
         [&](S from, Event event, S to) {
             if (!oneOf(event, {Event::AnswerDelivered, Event::AnswerInDoubt, Event::AnswerFailed,
                                Event::Restart}))
                 return true;
             if (from != State::Out)
                 return !to;
             // AnswerInDoubt and Restart both land in InDoubt; only the two definite answers pick
             // Delivered or Failed.
             return to == (event == Event::AnswerDelivered ? S(State::Delivered)
                           : event == Event::AnswerFailed  ? S(State::Failed)
                                                           : S(State::InDoubt));
         }},
        {"a fetched credit is the board's: in doubt, never listed again",
         [&](S from, Event event, S to) {
             // A poll takes only a waiting credit, and moves it to InDoubt so a second poll does
             // not list it again.
             return event != Event::Poll ||
                    to == (from == State::Waiting ? S(State::InDoubt) : std::nullopt);
         }},
        {"only a credit in doubt is settled by hand",
         [&](S from, Event event, S to) {
             if (!oneOf(event, {Event::SettleDelivered, Event::SettleFailed}))
                 return true;
             if (from != State::InDoubt)
                 return !to;
             // Here the source is InDoubt, so the result is compared with a plain State rather
             // than an optional.
             return to == (event == Event::SettleDelivered ? State::Delivered : State::Failed);
         }},
        {"a failed credit ends once: replaced or voided, and only the board's true moves it then",
         [&](S from, Event event, S to) {
             if (event == Event::Replace)
                 return to == (from == State::Failed ? S(State::Replaced) : std::nullopt);
             if (event == Event::Void)
                 return to == (from == State::Failed ? S(State::Voided) : std::nullopt);
             // Replaced and Voided stay put under every event but AckDelivered, which the
             // board's-true rule sends to Delivered.
             if (is(from, {State::Replaced, State::Voided}))
                 return event == Event::AckDelivered || !to;
             return true;
         }},
    };

    // The sources are no row followed by every state, so each event is also tried on a row that
    // does not exist yet.
    std::vector<S> froms{std::nullopt};
    froms.insert(froms.end(), CreditLedger::allStates.begin(), CreditLedger::allStates.end());
    std::set<State> reached;
    for (const Event event : CreditLedger::allEvents) {
        for (const S& from : froms) {
            const S to = CreditLedger::next(from, event);
            // Out and Waiting share the status text "pendiente", so " (sent)" tells the two apart
            // in a failure trace.
            SCOPED_TRACE(CreditLedger::eventName(event).toStdString() + " from " +
                         (from ? CreditLedger::statusText(*from).toStdString() +
                                     (*from == State::Out ? " (sent)" : "")
                               : std::string("nothing")));
            // Every rule is checked for every pair, not only the rule about that event, since each
            // rule also limits what other events may do.
            for (const Rule& rule : rules)
                EXPECT_TRUE(rule.holds(from, event, to)) << rule.text;
            if (to)
                reached.insert(*to);
        }
    }
    // Counts the distinct states any event reached. A state that no event enters, such as one
    // newly added to allStates, fails here.
    EXPECT_EQ(reached.size(), CreditLedger::allStates.size()) << "every state can be entered";
}

TEST_F(Ledger, MovesAreStoredAndGuarded) {
    // Sending stores the money (100 units) and the board's amount (500) side by side; the board
    // amount is kept as machineAmount.
    const qint64 id = CreditLedger::send("7", Money::fromUnits(100), 500);
    EXPECT_EQ(CreditLedger::find(id)->state, State::Out);
    EXPECT_EQ(statusOf(id), "pendiente");
    EXPECT_EQ(CreditLedger::find(id)->machineAmount, 500.0);

    // apply returns true only when the table moves the credit: Out on AnswerFailed goes to Failed.
    EXPECT_TRUE(CreditLedger::apply(id, Event::AnswerFailed));
    EXPECT_EQ(statusOf(id), "fallido");
    // Not an open credit any more: a late answer changes nothing.
    EXPECT_FALSE(CreditLedger::apply(id, Event::AnswerInDoubt));
    // Retry is the one way back out of Failed, and it leads to Out again.
    EXPECT_TRUE(CreditLedger::apply(id, Event::Retry));
    EXPECT_EQ(CreditLedger::find(id)->state, State::Out);
    // A second Retry finds the credit Out rather than Failed, so the table refuses it.
    EXPECT_FALSE(CreditLedger::apply(id, Event::Retry));
    EXPECT_TRUE(CreditLedger::apply(id, Event::AnswerInDoubt));
    EXPECT_EQ(statusOf(id), "sin_confirmar");
    // An id with no row is not moved and gives false.
    EXPECT_FALSE(CreditLedger::apply(42, Event::AckDelivered));
}

// A board fetches what waits for it once, with the amount it is to add.
TEST_F(Ledger, PendingCreditHandsOverNeverSentCreditsOnceWithMachineAmounts) {
    // A ledger credit with a board amount of 500 for 100 in money.
    const qint64 custom1 = CreditLedger::create("7", Money::fromUnits(100), 500);
    // A row written straight to the database with no board amount. It is listed with its money
    // amount, 50, instead.
    const qint64 old = DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50),
                                                            Credit::pendiente,
                                                            QDateTime::currentDateTime(), false});
    // Out to the board: never listed.
    CreditLedger::send("7", Money::fromUnits(200), 1000); // out to the board: never listed
    // Another machine.
    CreditLedger::create("8", Money::fromUnits(10), 50);  // another machine
    // HEAD sees both waiting credits of machine 7 but leaves the first still waiting.
    const Json peeked = pendingCredit("7", "HEAD");
    EXPECT_EQ(peeked["pendingCredits"].size(), 2u);
    EXPECT_EQ(statusOf(custom1), "pendiente");

    const Json listed = pendingCredit("7");
    // Rows come in id order: the ledger credit first, then the plain row.
    ASSERT_EQ(listed["pendingCredits"].size(), 2u);
    EXPECT_EQ(listed["pendingCredits"][0]["id"], custom1);
    EXPECT_EQ(listed["pendingCredits"][0]["amount"], 500.0);
    EXPECT_EQ(listed["pendingCredits"][0]["status"], "pendiente");
    EXPECT_EQ(listed["pendingCredits"][1]["id"], old);
    EXPECT_EQ(listed["pendingCredits"][1]["amount"], 50.0);
    // The total adds the listed amounts: 500 board units plus the old row's 50 gives 550.
    EXPECT_EQ(listed["totalAmount"], 550.0);
    // Shape unchanged.
    EXPECT_EQ(listed["pendingCredits"][0].size(), 6u); // shape unchanged

    // The GET moved the credit to in doubt, so the next GET finds nothing.
    EXPECT_EQ(statusOf(custom1), "sin_confirmar");
    EXPECT_EQ(pendingCredit("7")["pendingCredits"], Json::array());
    // The board's acknowledgement settles what it fetched.
    EXPECT_EQ(ack(custom1, "7", true).status, 200);
    EXPECT_EQ(statusOf(custom1), "entregado");
}

// Every stored state and every ack: the board is answered with the status
// the credit has after it, also when the ack changed nothing.
TEST_F(Ledger, AcknowledgementsFollowTheTableAndAnswerTheStoredStatus) {
    // One acknowledgement case: the state the credit starts in (none for no row) and the machine
    // that acknowledges. It also holds the ack value sent, the status text expected back and
    // whether the ack changed the row.
    struct Case {
        const char* name;
        std::optional<State> start;
        const char* machine;
        Json ack;
        const char* stored;
        bool changed;
    };
    // "another machine" starts a credit of machine 7 in doubt and acknowledges it as machine 8, so
    // the credit stays "sin_confirmar".
    const Case cases[] = {
        {"true while waiting", State::Waiting, "7", true, "entregado", true},
        {"false while waiting", State::Waiting, "7", false, "fallido", true},
        {"true while out", State::Out, "7", true, "entregado", true},
        {"false while out", State::Out, "7", false, "fallido", true},
        {"absent while out", State::Out, "7", nullptr, "fallido", true},
        {"true on delivered", State::Delivered, "7", true, "entregado", false},
        {"false on delivered", State::Delivered, "7", false, "entregado", false},
        {"true in doubt", State::InDoubt, "7", true, "entregado", true},
        {"false in doubt", State::InDoubt, "7", false, "fallido", true},
        {"true on failed", State::Failed, "7", true, "entregado", true},
        {"false on failed", State::Failed, "7", false, "fallido", false},
        {"another machine", State::InDoubt, "8", true, "sin_confirmar", false},
        // No row: the status the ack asked for.
        {"no such credit, true", std::nullopt, "7", true, "entregado", false},
        {"no such credit, false", std::nullopt, "7", false, "fallido", false},
    };
    // Captures the log across all cases; at least one case must log an unchanged acknowledgement.
    LogCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no start state no row is made, and 9999 is acknowledged as an id the ledger does
        // not have.
        qint64 id = 9999;
        // Waiting credits come from create; every other start comes from send (Out), then is moved
        // by the request's own answer below.
        if (c.start == State::Waiting)
            id = CreditLedger::create("7", Money::fromUnits(100));
        else if (c.start)
            id = CreditLedger::send("7", Money::fromUnits(100), 100);
        if (c.start == State::Failed)
            CreditLedger::apply(id, Event::AnswerFailed);
        else if (c.start == State::InDoubt)
            CreditLedger::apply(id, Event::AnswerInDoubt);
        else if (c.start == State::Delivered)
            CreditLedger::apply(id, Event::AnswerDelivered);
        const ServerResponse response = ack(id, c.machine, c.ack);
        EXPECT_EQ(response.status, 200);
        const Json body = Json::parse(response.body.toStdString());
        EXPECT_EQ(body["success"], "true");
        EXPECT_EQ(body["creditId"], id);
        EXPECT_EQ(body["status"], c.stored);
        // The success message appears only when the ack changed the row; an unchanged ack still
        // answers 200 with the current status.
        EXPECT_EQ(body["message"] == "ACK procesado exitosamente", c.changed);
        // Only cases with a real row can be read back from the ledger.
        if (c.start) {
            EXPECT_EQ(statusOf(id), c.stored);
        }
    }
    // An acknowledgement that left a row as it was is logged with this prefix.
    EXPECT_TRUE(capture.hasMessageStartingWith("ACK de crédito sin cambios: creditId="));
}

// Start-up, before the server opens: a credit whose request was out when the
// program ended is in doubt, named in the log, and never offered to a board.
TEST_F(Ledger, RestartPutsCreditsLeftOutToTheBoardInDoubt) {
    const qint64 out = CreditLedger::send("7", Money::fromUnits(100), 500);
    const qint64 waiting = CreditLedger::create("7", Money::fromUnits(20), 100);
    // Closing the database lets AppService::initialize run its start-up work on the stored rows.
    DatabaseService::close();
    LogCapture capture;

    awaitTask(AppService::initialize());

    // Only the credit out is put in doubt; the waiting one was never sent and stays waiting.
    EXPECT_EQ(statusOf(out), "sin_confirmar");
    EXPECT_EQ(statusOf(waiting), "pendiente");
    // The warning names the credit by id, machine and money ($100.00), not by its board amount of
    // 500.
    bool warned = false;
    for (const LogRecord& record : capture.records())
        warned = warned || (record.level == LogLevel::WARNING &&
                            record.message.startsWith(QStringLiteral("Crédito %1 de la máquina 7 "
                                                                     "por $100.00")
                                                          .arg(out)));
    EXPECT_TRUE(warned);
    // The credit now in doubt is not offered; only the waiting one is listed.
    const Json listed = pendingCredit("7");
    ASSERT_EQ(listed["pendingCredits"].size(), 1u);
    EXPECT_EQ(listed["pendingCredits"][0]["id"], waiting);
}

TEST_F(Ledger, SettlementOnlyOfCreditsInDoubtAndLoggedWithBeforeAndAfter) {
    LogCapture capture;
    const qint64 inDoubt = CreditLedger::send("7", Money::fromUnits(100), 500);
    CreditLedger::apply(inDoubt, Event::AnswerInDoubt);
    const qint64 failed = CreditLedger::send("7", Money::fromUnits(50), 250);
    CreditLedger::apply(failed, Event::AnswerFailed);

    // A failed credit is not in doubt, so settling it is refused and it stays "fallido".
    EXPECT_FALSE(CreditLedger::settle(failed, true));
    EXPECT_TRUE(CreditLedger::settle(inDoubt, true));
    EXPECT_EQ(statusOf(inDoubt), "entregado");
    EXPECT_EQ(statusOf(failed), "fallido");
    // Settlement by hand is logged with the "[programa]" prefix, the credit id, the machine and
    // the money.
    EXPECT_TRUE(capture.hasMessageStartingWith(
        QStringLiteral("[programa] Crédito %1 de la máquina 7 por $100.00 (").arg(inDoubt)));
    // A second record, under the UserAction logger, shows the status before and after.
    bool logged = false;
    for (const LogRecord& record : capture.records())
        logged = logged || (record.loggerName == "UserAction" &&
                            record.message.contains("sin_confirmar -> entregado, a las "));
    EXPECT_TRUE(logged);
    // A settled delivery uploads as any other.
    const auto upload = DatabaseService::getPendingSyncCredits();
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(upload[0]["id"], inDoubt);
}

TEST_F(Ledger, OldDatabaseGainsTheSentMarkAndItsRowsReadAsNeverSent) {
    // Rebuilds a version-7 database: the sentAt column is dropped and the schema version set back.
    DatabaseService::exec(QStringLiteral("ALTER TABLE credits DROP COLUMN sentAt"));
    DatabaseService::exec(QStringLiteral("PRAGMA user_version = 7"));
    const qint64 id = DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50),
                                                           Credit::pendiente,
                                                           QDateTime::currentDateTime(), false});
    // After closing, the next ledger read finds the row Waiting and the version equals
    // schemaVersion. So the reopened database is upgraded, and a row with no sent mark reads as
    // never sent.
    DatabaseService::close();
    EXPECT_EQ(CreditLedger::find(id)->state, State::Waiting);
    QSqlQuery version = DatabaseService::exec(QStringLiteral("PRAGMA user_version"));
    ASSERT_TRUE(version.next());
    EXPECT_EQ(version.value(0).toInt(), DatabaseService::schemaVersion);
}
