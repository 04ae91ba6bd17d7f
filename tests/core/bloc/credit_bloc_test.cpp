/*
 * Drives CreditBloc against a simulated board from BoardFixture and checks every state it
 * delivers, in order, through a recorder tied to stateChanged. Cases cover send outcomes by board
 * reply and amount, two boards handled side by side, an equal error that is not delivered twice,
 * retries and credit lists, and settling a credit in doubt. The fixture also reports the amounts
 * the board received and the stored credit statuses, which are compared alongside the states.
 */
#include "core/bloc/credit/credit_bloc.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"

#include <gtest/gtest.h>

namespace {

// Every state the bloc delivers, in order.
class CreditWorkflow : public BoardFixture {
protected:
    CreditWorkflow() {
        // Passing m_bloc as the context object ties the connection to the bloc's lifetime. Each
        // change pushes a copy of the state at that moment.
        QObject::connect(&m_bloc, &BlocBase::stateChanged, &m_bloc,
                         [this] { m_states.push_back(m_bloc.state()); });
    }

    // The count is cumulative since the last clear, and the result is whatever waitUntil returns,
    // so a timeout gives false.
    bool waitForStates(std::size_t count) {
        return waitUntil([&] { return m_states.size() >= count; });
    }

    // The machine value and the real amount travel separately, and the real amount is built
    // through Money::fromStoredReal.
    SendCredits sendTo(const BoardSimulator& board, double machineValue, double realValue) const {
        return SendCredits{board.machineId(), machineValue, Money::fromStoredReal(realValue),
                           board.ip(), std::nullopt};
    }

    CreditBloc m_bloc;
    std::vector<CreditState> m_states;
};

// The bloc reports this when the board got the credit but gave no confirmation.
constexpr const char* blocInDoubt =
    "Enviado a la máquina pero sin confirmación. No se reenvía automáticamente para evitar "
    "duplicar.";

} // namespace

TEST_F(CreditWorkflow, SendStatesFollowTheBoardsAnswer) {
    struct Case {
        const char* name;
        BoardReply reply;
        double machineValue;
        CreditState last;
        std::vector<double> sent;
    };
    // The cases run in order on one database, so the credit ids grow with each stored send. Stored
    // credits 1 to 3 come first, which is why the two last sends are ids 4 and 5.
    const Case cases[] = {
        {"ack",
         BoardReply::ack(),
         500,
         CreditsSent{1, "Crédito enviado y confirmado exitosamente", true},
         {500}},
        {"error 90",
         BoardReply::error(90),
         250,
         CreditsError{"Error: La máquina no registró los créditos"},
         {250}},
        {"ack false", BoardReply::nack(), 100, CreditsError{blocInDoubt, true}, {100}},
        // 1000 is a plain send; 1000.5 rounds to 1001 and takes the split path.
        {"1000",
         BoardReply::ack(),
         1000,
         CreditsSent{4, "Crédito enviado y confirmado exitosamente", true},
         {1000}},
        {"1000.5",
         BoardReply::ack(),
         1000.5,
         CreditsSent{5, "Solicitado 1001. Confirmados 1000. Sin confirmar 0. Pendientes 0.", true},
         {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_states.clear();
        // sentAmounts covers the whole test, so only the amounts added after this point belong to
        // the case.
        const std::size_t sentBefore = sentAmounts().size();
        m_board.setReply(BoardSimulator::creditPath, c.reply);
        m_bloc.add(sendTo(m_board, c.machineValue, c.machineValue));
        // Each send delivers exactly two states: SendingCredits first, then the outcome.
        ASSERT_TRUE(waitForStates(2));
        EXPECT_EQ(m_states, (std::vector<CreditState>{SendingCredits{}, c.last}));
        const auto sent = sentAmounts();
        EXPECT_EQ(std::vector<double>(sent.begin() + long(sentBefore), sent.end()), c.sent);
    }
}

// Handlers run side by side: a quick answer on one board is delivered while
// another board's send is still waiting, and the second SendingCredits,
// equal to the current state, is not delivered again.
TEST_F(CreditWorkflow, EventsAreHandledConcurrentlyNotQueued) {
    BoardSimulator quick({QStringLiteral("8"), token});
    ASSERT_TRUE(quick.start());
    // The main board never answers, so its send is still waiting while the quick board's send
    // completes.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::noAnswer());

    m_bloc.add(sendTo(m_board, 50, 50));
    m_bloc.add(sendTo(quick, 100, 100));
    // Three states, not four: the second SendingCredits equals the current state and is dropped.
    ASSERT_TRUE(waitForStates(3));

    EXPECT_EQ(m_states, (std::vector<CreditState>{
                            SendingCredits{},
                            CreditsSent{2, "Crédito enviado y confirmado exitosamente", true},
                            CreditsError{blocInDoubt, true}}));
    // The time-out is never followed by a second request.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 1);
    // The credit sent first is stored first. Its time-out leaves it sin_confirmar, while the quick
    // board's credit is entregado.
    EXPECT_EQ(storedStatuses(), (std::vector<QString>{"sin_confirmar", "entregado"}));
}

TEST_F(CreditWorkflow, EqualErrorFromASecondRetryIsNotDeliveredAgain) {
    // No credit with these ids exists, so each retry ends in the same not-found error.
    m_bloc.add(RetryFailedCredit{41, m_board.ip()});
    ASSERT_TRUE(waitForStates(1));
    m_bloc.add(RetryFailedCredit{42, m_board.ip()});
    // The stats event supplies a second, different state, proving the bloc is still delivering and
    // that the repeated error was dropped, not delayed.
    m_bloc.add(GetCreditSendingStats{});
    ASSERT_TRUE(waitForStates(2));

    ASSERT_EQ(m_states.size(), 2u);
    EXPECT_EQ(m_states[0], CreditState(CreditsError{"Crédito no encontrado"}));
    EXPECT_TRUE(std::holds_alternative<CreditSendingStatsLoaded>(m_states[1]));
}

TEST_F(CreditWorkflow, RetryAndListsReachTheirStates) {
    const qint64 id =
        DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50),
                                             Credit::fallido, QDateTime::currentDateTime(), false});
    // The keep-alive links machine 7 to the board's address before the retry.
    DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());

    m_bloc.add(GetFailedCredits{});
    ASSERT_TRUE(waitForStates(1));
    const auto* failed = m_bloc.stateAs<FailedCreditsLoaded>();
    ASSERT_NE(failed, nullptr);
    ASSERT_EQ(failed->credits.size(), 1u);
    EXPECT_EQ(failed->credits[0].id, id);

    // No SendingCredits for a retry.
    m_bloc.add(RetryFailedCredit{id, m_board.ip()});
    ASSERT_TRUE(waitForStates(2));
    // A retry reports success without the confirmation wording used for a fresh send.
    EXPECT_EQ(m_states[1], CreditState(CreditsSent{id, "Crédito enviado exitosamente", true}));

    m_bloc.add(GetPendingCredits{});
    ASSERT_TRUE(waitForStates(3));
    // No credit is pending, so the list comes back empty.
    EXPECT_EQ(m_states[2], CreditState(PendingCreditsLoaded{}));
}

TEST_F(CreditWorkflow, CreditsInDoubtAreListedAndSettledOnce) {
    const qint64 id = DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50),
                                                           Credit::sinConfirmar,
                                                           QDateTime::currentDateTime(), false});

    m_bloc.add(GetUnconfirmedCredits{});
    ASSERT_TRUE(waitForStates(1));
    const auto* listed = m_bloc.stateAs<UnconfirmedCreditsLoaded>();
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->credits.size(), 1u);

    m_bloc.add(SettleUnconfirmedCredit{id, false});
    ASSERT_TRUE(waitForStates(2));
    // The id is 1 in a fresh database, hence the number in the message.
    EXPECT_EQ(m_states[1], CreditState(CreditSettled{id, false, "Crédito 1 marcado como fallido"}));
    m_bloc.add(SettleUnconfirmedCredit{id, true});
    ASSERT_TRUE(waitForStates(3));
    // The credit is no longer in doubt, so a second settle is refused and the stored status stays
    // fallido.
    EXPECT_EQ(m_states[2], CreditState(CreditsError{"El crédito 1 ya no está sin confirmar"}));
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"fallido"});
}

TEST(CreditStates, AbsentCreditIdComparesAsZero) {
    // A missing credit id compares equal to 0, but a real id of 1 does not.
    EXPECT_EQ(CreditsSent({std::nullopt, "m", false}), CreditsSent({0, "m", false}));
    EXPECT_NE(CreditsSent({1, "m", false}), CreditsSent({0, "m", false}));
}
