#include "core/services/app_service.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_sending_service.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/crash_image.h"

#include <gtest/gtest.h>

// A board that misbehaves in every way a real board or network can, at each
// place a credit request leaves: one request at most per credit row, no row
// left "pendiente" once the send is over, and no sent credit ever offered to
// the board through its pending list.

namespace {

struct BoardFault {
    const char* name;
    std::function<BoardReply()> reply;
    // The board is not listening: nothing reaches it.
    bool refused;
    // Surely not on the board: stored "fallido" (and a split step is sent
    // once more), else in doubt.
    bool sure;
};

// What the board is offered when it asks for its pending credits now.
int pendingCount(const QString& token) {
    ServerRequest request;
    request.path = QStringLiteral("/api/v1/pending-credit");
    request.query = QStringLiteral("machineId=7");
    request.headers.append({"authorization", "Bearer " + token.toUtf8()});
    const Json body = Json::parse(
        awaitTask(HttpServerService::_handleGetPendingCredit(request)).body.toStdString());
    return int(body["pendingCredits"].size());
}

const BoardFault faults[] = {
    {"Status500", [] { return BoardReply::httpStatus(500); }, false, false},
    {"NotJson", [] { return BoardReply::notJson(); }, false, false},
    {"UnknownCode20", [] { return BoardReply::error(20); }, false, false},
    {"HangsPastTheLimit", [] { return BoardReply::noAnswer(); }, false, false},
    {"DropsAfterReading", [] { return BoardReply::dropAfterReading(); }, false, false},
    {"Refused", [] { return BoardReply::ack(); }, true, true},
    {"Code10", [] { return BoardReply::error(10); }, false, true},
    {"Code50", [] { return BoardReply::error(50); }, false, true},
    {"Code90", [] { return BoardReply::error(90); }, false, true},
};

void PrintTo(const BoardFault& fault, std::ostream* os) {
    *os << fault.name;
}

class CreditFaults : public BoardFixture, public ::testing::WithParamInterface<BoardFault> {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // Whenever a credit request reaches the board, the board asks for its
        // pending credits: none of those being sent may be offered.
        QObject::connect(&m_board, &BoardSimulator::requestReceived, &m_board,
                         [this](const BoardRequest& request) {
                             if (request.path == BoardSimulator::creditPath)
                                 m_listedWhileOut += pendingCount(token);
                         });
    }

    // From the next request on; a refused fault stops the board after the
    // answers already queued.
    void injectAfter(int goodAnswers) {
        const BoardFault& fault = GetParam();
        for (int i = 0; i < goodAnswers; ++i)
            m_board.queueReply(BoardSimulator::creditPath, BoardReply::ack());
        m_board.setReply(BoardSimulator::creditPath, fault.reply());
        if (!fault.refused)
            return;
        if (goodAnswers == 0) {
            m_board.stop();
            return;
        }
        QObject::connect(
            &m_board, &BoardSimulator::requestAnswered, &m_board,
            [this, goodAnswers, answered = 0](const QString&, int, const QByteArray&) mutable {
                if (++answered == goodAnswers)
                    m_board.refuseNewConnections();
            });
    }

    int creditRequests() const { return m_board.receivedCount(BoardSimulator::creditPath); }
    QString faultStatus() const { return GetParam().sure ? "fallido" : "sin_confirmar"; }

    void expectSettled() {
        for (const QString& status : storedStatuses())
            EXPECT_NE(status, "pendiente");
        EXPECT_EQ(m_listedWhileOut, 0);
        EXPECT_EQ(pendingCount(token), 0);
    }

    int m_listedWhileOut = 0;
};

} // namespace

TEST_P(CreditFaults, FirstSend) {
    injectAfter(0);
    awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 250, Money::fromUnits(50)));
    EXPECT_EQ(storedStatuses(), std::vector<QString>{faultStatus()});
    EXPECT_EQ(creditRequests(), GetParam().refused ? 0 : 1);
    expectSettled();
}

// Step 2 of 3: step 1 stays delivered, step 3 is never sent, and only a step
// that surely did not arrive is sent once more, as a row of its own.
TEST_P(CreditFaults, MiddleStepOfASplit) {
    injectAfter(1);
    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 3000, Money::fromUnits(3000)));
    std::vector<QString> expected{"entregado", faultStatus()};
    // The repeat takes the place of the attempt that surely failed.
    if (GetParam().sure) {
        expected.back() = "reemplazado";
        expected.push_back("fallido");
    }
    EXPECT_EQ(storedStatuses(), expected);
    EXPECT_EQ(creditRequests(), GetParam().refused ? 1 : int(expected.size()));
    EXPECT_EQ(result.confirmed, Money::fromUnits(1000));
    EXPECT_EQ(result.unconfirmed, GetParam().sure ? Money() : Money::fromUnits(1000));
    expectSettled();
}

TEST_P(CreditFaults, Retry) {
    const qint64 id = CreditLedger::send("7", Money::fromUnits(100), 500);
    CreditLedger::apply(id, CreditLedger::Event::AnswerFailed);
    DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());
    injectAfter(0);
    awaitTask(CreditSendingService::retryFailedCredit(id, m_board.ip()));
    EXPECT_EQ(storedStatuses(), std::vector<QString>{faultStatus()});
    EXPECT_EQ(creditRequests(), GetParam().refused ? 0 : 1);
    expectSettled();
    // Only a sure failure may be retried again.
    const int before = creditRequests();
    m_board.setReply(BoardSimulator::creditPath, BoardReply::ack());
    awaitTask(CreditSendingService::retryFailedCredit(id, m_board.ip()));
    EXPECT_EQ(creditRequests(), GetParam().sure && !GetParam().refused ? before + 1 : before);
}

INSTANTIATE_TEST_SUITE_P(Board, CreditFaults, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class KilledDuringASend : public BoardFixture {
protected:
    void takeCrashImage() { m_image.take(m_dirs.databasePath()); }

    // Starts again from the image, as the program would after the kill.
    void restartFromImage() {
        m_image.restore(m_dirs.databasePath());
        awaitTask(AppService::initialize());
    }

    CrashImage m_image;
};

} // namespace

TEST_F(KilledDuringASend, EachStepOutIsInDoubtAfterRestartAndNeverOfferedAgain) {
    struct Case {
        const char* name;
        double machine;
        int killAtRequest;
        std::vector<QString> after;
    };
    const Case cases[] = {
        {"single send", 250, 1, {"sin_confirmar"}},
        {"split, second step", 2000, 2, {"entregado", "sin_confirmar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseService::exec(QStringLiteral("DELETE FROM credits"));
        for (int i = 1; i < c.killAtRequest; ++i)
            m_board.queueReply(BoardSimulator::creditPath, BoardReply::ack());
        m_board.setReply(BoardSimulator::creditPath, BoardReply::noAnswer());
        int seen = 0;
        const auto connection = QObject::connect(&m_board, &BoardSimulator::requestReceived,
                                                 &m_board, [&](const BoardRequest&) {
                                                     if (++seen == c.killAtRequest)
                                                         takeCrashImage();
                                                 });
        awaitTask(CreditSendingService::sendSplitCredits("7", m_board.ip(), c.machine,
                                                         Money::fromStoredReal(c.machine)));
        QObject::disconnect(connection);
        const int requests = m_board.receivedCount(BoardSimulator::creditPath);

        restartFromImage();

        EXPECT_EQ(storedStatuses(), c.after);
        EXPECT_EQ(pendingCount(token), 0);
        EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), requests);
        awaitTask(AppService::dispose());
    }
}
