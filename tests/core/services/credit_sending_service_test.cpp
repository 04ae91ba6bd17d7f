/*
 * Tests sending one credit to a simulated board and retrying it through CreditSendingService. One
 * test checks that the row is marked as sent before its request leaves. A parameterized suite maps
 * each kind of board answer to the stored status, the message and the split of the money into
 * confirmed, unconfirmed and pending. Other tests cover the link token, a database error after an
 * acknowledgement, retries, statistics, parsing of error codes and the result's text form. The
 * last tests cover the pending-credit endpoint and an acknowledgement while a request is out.
 */
#include "core/platform/deployment.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_sending_service.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/held_writer.h"
#include "support/log_capture.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The message for any answer after which the board may have added the credit; such credits are not
// resent.
constexpr const char* inDoubt =
    "Enviado a la máquina pero sin confirmación. No se reenvía automáticamente para evitar "
    "duplicar.";

// One board answer. It holds the reply to give, the expected stored status and message, and the
// expected result flags.
struct AnswerCase {
    const char* name;
    std::function<BoardReply()> reply;
    // Refused: the board is not listening.
    bool refused;
    const char* status;
    // Exact, or the start of the message when it ends with the error's own text.
    const char* message;
    bool messageIsPrefix;
    bool success;
    // Set where the request reached the board but no definite answer came back, leaving the credit
    // in doubt.
    bool sentUnconfirmed;
};

const AnswerCase answerCases[] = {
    {"AckText", [] { return BoardReply::ackText(); }, false, "entregado",
     "Crédito enviado y confirmado exitosamente", false, true, false},
    {"AckWithError90", [] { return BoardReply::error(90); }, false, "fallido",
     "Error: La máquina no registró los créditos", false, false, false},
    {"ErrorCodeAsPaddedText",
     [] {
         // The error code as text with spaces around it still reads as code 10 (wrong machine id),
         // so the credit fails.
         return BoardReply::json(Json{{"error", " 10 "}});
     },
     false, "fallido", "Error: Machine ID incorrecto", false, false, false},
    {"AckFalse", [] { return BoardReply::nack(); }, false, "sin_confirmar", inDoubt, false, false,
     true},
    {"NoAnswerInTime", [] { return BoardReply::noAnswer(); }, false, "sin_confirmar", inDoubt,
     false, false, true},
    {"DroppedAfterReading", [] { return BoardReply::dropAfterReading(); }, false, "sin_confirmar",
     inDoubt, false, false, true},
    {"Refused", [] { return BoardReply::ack(); }, true, "fallido", "Error de comunicación: ", true,
     false, false},
    // The board had the request: whatever it answered, it may have credited.
    {"Status500", [] { return BoardReply::httpStatus(500); }, false, "sin_confirmar", inDoubt,
     false, false, true},
    {"NotJson", [] { return BoardReply::notJson(); }, false, "sin_confirmar", inDoubt, false, false,
     true},
    {"UnknownErrorCode", [] { return BoardReply::error(20); }, false, "sin_confirmar", inDoubt,
     false, false, true},
};

// Makes googletest print a case by its name rather than its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class CreditAnswer : public BoardFixture, public ::testing::WithParamInterface<AnswerCase> {};
class CreditSending : public BoardFixture {};

} // namespace

// A credit's request leaves for its board only once the credit is stored as
// out to it, on disk: a crash before that sends nothing, one after leaves a
// credit in doubt, never one sent without its mark.
TEST_F(CreditSending, TheRequestLeavesOnlyOnceTheSentMarkIsCommitted) {
    QStringList seenByTheBoard;
    // On each request it reads the one credit row as the board receives it. Each request records
    // the status, plus " enviado" when sentAt is set, or "sin fila" when there is no row.
    QObject::connect(&m_board, &BoardSimulator::requestReceived, [&](const BoardRequest&) {
        QSqlQuery stored =
            DatabaseService::exec(QStringLiteral("SELECT status, sentAt IS NOT NULL FROM credits"));
        seenByTheBoard << (stored.next() ? stored.value(0).toString() +
                                               (stored.value(1).toBool() ? " enviado" : "")
                                         : QStringLiteral("sin fila"));
    });
    // While the writer is held, no request reaches the board within 300 ms: the send waits for its
    // own write of the sent mark.
    HeldWriter held;
    auto send =
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 250, Money::fromUnits(50));
    EXPECT_FALSE(
        waitUntil([&] { return m_board.receivedCount(BoardSimulator::creditPath) > 0; }, 300));
    held.release();
    const CreditSendingResult result = awaitTask(std::move(send));
    EXPECT_TRUE(result.success);
    // The board saw the row already marked as sent while still "pendiente", never one without the
    // mark.
    EXPECT_EQ(seenByTheBoard, QStringList{"pendiente enviado"});
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"entregado"});
}

// The board is asked for the machine value; the money (real) value is stored.
TEST_P(CreditAnswer, SetsStatusAndMessageAndIsSentOnce) {
    const AnswerCase& c = GetParam();
    // Each case sets the board's reply; a stopped board refuses the connection instead.
    m_board.setReply(BoardSimulator::creditPath, c.reply());
    if (c.refused)
        m_board.stop();

    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 250, Money::fromUnits(50)));

    EXPECT_EQ(storedStatuses(), std::vector<QString>{c.status});
    // The money amount, 50, is what is stored; the board is asked for 250 units.
    EXPECT_EQ(storedAmounts(), std::vector<double>{50.0});
    EXPECT_EQ(result.creditId, 1);
    if (c.messageIsPrefix)
        EXPECT_TRUE(result.message.startsWith(c.message)) << result.message.toStdString();
    else
        EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.success, c.success);
    // ackReceived follows success in every case.
    EXPECT_EQ(result.ackReceived, c.success);
    EXPECT_EQ(result.sentUnconfirmed, c.sentUnconfirmed);
    // The 50 lands in exactly one bucket. Confirmed on success; unconfirmed when it may have
    // arrived; otherwise pending, as for a refused connection.
    EXPECT_EQ(result.confirmed, c.success ? Money::fromUnits(50) : Money());
    EXPECT_EQ(result.unconfirmed, c.sentUnconfirmed ? Money::fromUnits(50) : Money());
    EXPECT_EQ(result.pending, !c.success && !c.sentUnconfirmed ? Money::fromUnits(50) : Money());

    // Nothing is sent a second time, whatever the answer.
    if (c.refused) {
        // Nothing is sent a second time, whatever the answer.
        EXPECT_TRUE(m_board.received().empty());
    } else {
        ASSERT_EQ(m_board.received().size(), 1u);
        const BoardRequest& request = m_board.received().front();
        EXPECT_TRUE(request.authorized);
        // The body carries the board amount as a floating-point value.
        EXPECT_EQ(request.rawBody, R"({"machineId":"7","amount":250.0})");
    }
}

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Board, CreditAnswer, ::testing::ValuesIn(answerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreditSending, TimeOutIsToldApartByTheErrorNotItsText) {
    m_board.setReply(BoardSimulator::creditPath, BoardReply::noAnswer());
    // Called directly with id 4, which is only echoed back in the result.
    const CreditSendingResult answer =
        awaitTask(CreditSendingService::_sendCreditToMachine(4, "7", m_board.ip(), 50));
    // A time-out is recognised by the error itself; its text names the time-out and says the
    // credit may have arrived.
    EXPECT_EQ(answer.message, "Timeout: puede haber llegado a la tarjeta sin confirmación");
    EXPECT_TRUE(answer.sentUnconfirmed);
    EXPECT_EQ(answer.creditId, 4);
}

TEST_F(CreditSending, WithoutTheLinkTokenNothingIsSent) {
    // Clears every deployment value, the link token included.
    Deployment::setValuesForTests({});
    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 50, Money::fromUnits(50)));
    EXPECT_TRUE(m_board.received().empty());
    // With no token nothing is sent, so the credit is stored as a sure failure.
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"fallido"});
    EXPECT_TRUE(result.message.startsWith("Error de comunicación: Falta el valor de despliegue"));
}

// Only the board's own codes say it did not add a credit it received.
TEST_F(CreditSending, BoardThatRejectsTheTokenLeavesTheCreditInDoubt) {
    // The board gets a token other than its own, so the request arrives unauthorized.
    Deployment::setValuesForTests({{Deployment::machineLinkToken, "otro-token"}});
    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 50, Money::fromUnits(50)));
    ASSERT_EQ(m_board.received().size(), 1u);
    EXPECT_FALSE(m_board.received().front().authorized);
    // Without one of the board's own codes, the refusal is treated as "may have arrived".
    EXPECT_EQ(result.message, inDoubt);
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"sin_confirmar"});
}

// A credit the board acknowledged must not read as "not sent" when its row
// cannot be updated: a caller would send it again.
TEST_F(CreditSending, DatabaseFailureAfterAnAcknowledgementLeavesTheCreditInDoubt) {
    LogCapture capture;
    // Renaming the table as the board receives the request makes every later write to credits
    // fail.
    QObject::connect(&m_board, &BoardSimulator::requestReceived, &m_board, [] {
        DatabaseService::exec(QStringLiteral("ALTER TABLE credits RENAME TO credits_moved"));
    });
    // $2000 in two steps of $1000: the first reaches the board, its row cannot be updated, and the
    // second is never sent.
    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendSplitCredits("7", m_board.ip(), 2000, Money::fromUnits(2000)));
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 1);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.sentUnconfirmed);
    EXPECT_EQ(result.creditId, 1);
    // The first $1000 is unconfirmed, since the board may have added it; the unsent $1000 is still
    // pending.
    EXPECT_EQ(result.unconfirmed, Money::fromUnits(1000));
    EXPECT_EQ(result.pending, Money::fromUnits(1000));
    EXPECT_TRUE(result.message.startsWith(
        "Solicitado 2000. Confirmados 0. Sin confirmar 1000. Pendientes 1000. Error al enviar "
        "créditos: "));
    EXPECT_TRUE(capture.hasMessageStartingWith("Error al enviar créditos: "));
}

// A retry asks the board for the machine amount of the first request; a sure
// failure is "fallido" again, anything that may have arrived is in doubt.
TEST_F(CreditSending, RetryOutcomes) {
    struct Case {
        const char* name;
        BoardReply reply;
        const char* status;
        const char* message;
        bool sentUnconfirmed;
        // None: a row stored before machine amounts were kept, or imported.
        std::optional<double> machineAmount = 250.0;
    };
    const Case cases[] = {
        {"ack", BoardReply::ack(), "entregado", "Crédito enviado exitosamente", false},
        {"ack, row without machine amount", BoardReply::ack(), "entregado",
         "Crédito enviado exitosamente", false, std::nullopt},
        {"refused by board", BoardReply::error(90), "fallido",
         "Error: La máquina no registró los créditos", false},
        {"time-out", BoardReply::noAnswer(), "sin_confirmar",
         "Timeout: puede haber llegado a la tarjeta sin confirmación", true},
        {"dropped after reading", BoardReply::dropAfterReading(), "sin_confirmar",
         "Conexión cerrada sin respuesta: puede haber llegado a la tarjeta sin confirmación", true},
        // A board's text alone would read as "not sent": each says it may have arrived.
        {"ack false", BoardReply::nack(), "sin_confirmar",
         "Enviado a la máquina pero sin confirmación. No se reenvía automáticamente para evitar "
         "duplicar. Enviado pero sin confirmación ACK",
         true},
        {"500", BoardReply::httpStatus(500), "sin_confirmar",
         "Enviado a la máquina pero sin confirmación. No se reenvía automáticamente para evitar "
         "duplicar. Error en comunicación con máquina",
         true},
        {"unknown error code", BoardReply::error(77), "sin_confirmar",
         "Enviado a la máquina pero sin confirmación. No se reenvía automáticamente para evitar "
         "duplicar. Error: Código de error desconocido (77)",
         true},
    };
    // The retry looks up the board by this stored address.
    DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, so the single stored row belongs to that case.
        DatabaseService::exec(QStringLiteral("DELETE FROM credits"));
        // A failed row with the case's board amount; with none, the retry falls back to the money
        // amount of 50.
        const qint64 id = DatabaseService::insertCredit(
            Credit{std::nullopt, "7", Money::fromUnits(50), Credit::fallido,
                   QDateTime::currentDateTime(), false},
            c.machineAmount);
        const int before = m_board.receivedCount(BoardSimulator::creditPath);
        m_board.setReply(BoardSimulator::creditPath, c.reply);

        // The panel's chosen destination is not where the retry goes.
        const CreditSendingResult result =
            awaitTask(CreditSendingService::retryFailedCredit(id, QStringLiteral("127.0.0.2")));

        EXPECT_EQ(storedStatuses(), std::vector<QString>{c.status});
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.creditId, id);
        EXPECT_EQ(result.sentUnconfirmed, c.sentUnconfirmed);
        EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), before + 1);
        // The retry asks for the first request's 250 units, or 50 when the row has no board
        // amount.
        EXPECT_EQ(sentAmounts().back(), c.machineAmount.value_or(50.0));
        EXPECT_EQ(m_board.received().back().rawBody, c.machineAmount
                                                         ? R"({"machineId":"7","amount":250.0})"
                                                         : R"({"machineId":"7","amount":50.0})");
    }
}

TEST_F(CreditSending, RetryWithoutTheMachinesAddressSendsNothing) {
    // Machine 7 has no keep-alive here, so there is no address to retry to.
    const qint64 id =
        DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50),
                                             Credit::fallido, QDateTime::currentDateTime(), false});
    const CreditSendingResult result =
        awaitTask(CreditSendingService::retryFailedCredit(id, m_board.ip()));
    EXPECT_EQ(result.message, "No se conoce la dirección de la máquina 7: el crédito no se "
                              "reintenta");
    EXPECT_TRUE(m_board.received().empty());
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"fallido"});
}

TEST_F(CreditSending, SendKeepsTheMachineAmountForARetry) {
    DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());
    m_board.setReply(BoardSimulator::creditPath, BoardReply::error(90));
    const CreditSendingResult first = awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 1000, Money::fromUnits(200)));
    ASSERT_EQ(storedStatuses(), std::vector<QString>{"fallido"});

    m_board.setReply(BoardSimulator::creditPath, BoardReply::ack());
    awaitTask(CreditSendingService::retryFailedCredit(*first.creditId, m_board.ip()));
    // The retry asks for the same 1000 units, and the stored money stays 200.
    EXPECT_EQ(sentAmounts(), (std::vector<double>{1000, 1000}));
    EXPECT_EQ(storedAmounts(), std::vector<double>{200});
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"entregado"});
}

TEST_F(CreditSending, RetryOfAnUnknownCreditSendsAndWritesNothing) {
    // An unknown id gives no credit id, sends nothing and writes no row.
    const CreditSendingResult result =
        awaitTask(CreditSendingService::retryFailedCredit(99, m_board.ip()));
    EXPECT_EQ(result.message, "Crédito no encontrado");
    EXPECT_FALSE(result.creditId.has_value());
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(m_board.received().empty());
    EXPECT_TRUE(storedStatuses().empty());
}

TEST_F(CreditSending, StatisticsAndLists) {
    EXPECT_EQ(CreditSendingService::getCreditSendingStats().dump(),
              R"({"totalCredits":0,"pendingCredits":0,"deliveredCredits":0,"failedCredits":0,)"
              R"("successRate":0.0,"failureRate":0.0})");

    const QDateTime start(QDate(2024, 5, 1), QTime(10, 0));
    // Amounts 10 to 60, one minute apart, in this order of statuses.
    const QString statuses[] = {Credit::entregado, Credit::fallido,      Credit::entregado,
                                Credit::pendiente, Credit::sinConfirmar, Credit::fallido};
    for (int i = 0; i < 6; ++i)
        DatabaseService::insertCredit(Credit{std::nullopt, "7",
                                             Money::fromStoredReal(10.0 * (i + 1)), statuses[i],
                                             start.addSecs(i * 60), false});

    // "sin_confirmar" counts nowhere.
    EXPECT_EQ(CreditSendingService::getCreditSendingStats().dump(),
              R"({"totalCredits":5,"pendingCredits":1,"deliveredCredits":2,"failedCredits":2,)"
              R"("successRate":40.0,"failureRate":40.0})");

    const auto failed = CreditSendingService::getFailedCredits();
    ASSERT_EQ(failed.size(), 2u);
    // Newest first.
    EXPECT_EQ(failed[0].id, 6); // newest first
    EXPECT_EQ(failed[1].id, 2);
    EXPECT_EQ(failed[1].amount, Money::fromUnits(20));
    EXPECT_EQ(CreditSendingService::getPendingCredits().size(), 1u);
    EXPECT_EQ(CreditSendingService::_getCreditById(3)->status, Credit::entregado);
    EXPECT_FALSE(CreditSendingService::_getCreditById(42).has_value());
}

TEST(CreditSendingService, DatabaseErrorsGiveEmptyResults) {
    // A plain test without the board fixture; its directories hold the database whose table is
    // then dropped.
    TempAppDirs dirs;
    LogCapture capture;
    DatabaseService::exec(QStringLiteral("DROP TABLE credits"));
    EXPECT_TRUE(CreditSendingService::getFailedCredits().empty());
    // Each lookup fails on the missing table, gives an empty result and logs a prefixed error.
    EXPECT_TRUE(CreditSendingService::getCreditSendingStats().empty());
    EXPECT_FALSE(CreditSendingService::_getCreditById(1).has_value());
    EXPECT_TRUE(capture.hasMessageStartingWith("Error al obtener créditos fallidos: "));
    EXPECT_TRUE(capture.hasMessageStartingWith("Error al obtener estadísticas de envío: "));
}

TEST(CreditSendingService, ErrorCodesAndTexts) {
    // Integral strings are trimmed and read, and numbers are cut toward zero: 10.9 gives 10 and
    // -3.7 gives -3. Everything else reads as 0: bools, null, empty or decimal text and arrays.
    const std::pair<Json, qint64> codes[] = {{10, 10},     {" 10 ", 10},      {"abc", 0}, {"", 0},
                                             {nullptr, 0}, {10.9, 10},        {-3.7, -3}, {true, 0},
                                             {"7.5", 0},   {Json::array(), 0}};
    for (const auto& [value, code] : codes)
        EXPECT_EQ(CreditSendingService::_parseErrorCode(value), code) << value.dump();

    EXPECT_EQ(CreditSendingService::_getErrorMessage(0), "Sin error");
    EXPECT_EQ(CreditSendingService::_getErrorMessage(50), "Error: Estructura JSON incorrecta");
    // A code with no text of its own is named by number.
    EXPECT_EQ(CreditSendingService::_getErrorMessage(77),
              "Error: Código de error desconocido (77)");
}

TEST(CreditSendingService, ResultTextForm) {
    CreditSendingResult result;
    result.message = "m";
    // 25050 cents prints as 250.50, with two decimals on every amount.
    result.unconfirmed = Money::fromCents(25050);
    EXPECT_EQ(
        result.toString(),
        "CreditSendingResult(success: false, creditId: null, message: m, ackReceived: "
        "false, sentUnconfirmed: false, confirmed: 0.00, unconfirmed: 250.50, pending: 0.00)");
}

// While its request is out, a credit is not handed to the board a second time
// through the pending list, and an acknowledgement that arrives before the
// request's own (lost) answer is what stays stored and what the cashier is told.
TEST_F(CreditSending, AckDuringTheSendIsKeptAndTheCreditIsNotListedMeanwhile) {
    // The credit request gets no answer, so the send is still waiting when the timer below fires.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::noAnswer());
    ServerRequest pendingQuery;
    pendingQuery.path = QStringLiteral("/api/v1/pending-credit");
    pendingQuery.query = QStringLiteral("machineId=7");
    pendingQuery.headers.append({"authorization", "Bearer " + token.toUtf8()});
    Json listedWhileOut;
    // After 100 ms, while the request is out, the board's pending list is fetched and an
    // acknowledgement of credit 1 arrives.
    QTimer::singleShot(100, [&] {
        listedWhileOut = Json::parse(
            awaitTask(HttpServerService::_handleGetPendingCredit(pendingQuery)).body.toStdString());
        CreditLedger::acknowledge(1, "7", true);
    });

    const CreditSendingResult result = awaitTask(
        CreditSendingService::sendCreditsToMachine("7", m_board.ip(), 250, Money::fromUnits(50)));

    // The acknowledgement outlives the request's lost answer: the result reports success and the
    // row stays "entregado".
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.ackReceived);
    EXPECT_EQ(result.message, "Crédito enviado y confirmado exitosamente");
    // The credit out was not listed, so the board could not have fetched it a second time.
    EXPECT_EQ(listedWhileOut["pendingCredits"], Json::array());
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"entregado"});
}

// A credit that may have reached its board is never sent again by a retry.
TEST_F(CreditSending, RetryRefusesACreditThatMayHaveArrived) {
    // Delivered, in doubt and still open: none is failed, so each retry is refused.
    for (const QString& status : {Credit::entregado, Credit::sinConfirmar, Credit::pendiente}) {
        SCOPED_TRACE(status.toStdString());
        DatabaseService::exec(QStringLiteral("DELETE FROM credits"));
        const qint64 id =
            DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(50), status,
                                                 QDateTime::currentDateTime(), false},
                                          250.0);
        const CreditSendingResult result =
            awaitTask(CreditSendingService::retryFailedCredit(id, m_board.ip()));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(storedStatuses(), std::vector<QString>{status});
    }
    // No request reached the board in any of the three cases.
    EXPECT_TRUE(m_board.received().empty());
}
