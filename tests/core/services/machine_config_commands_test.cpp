/*
 * Sends each configuration command of CreditSendingService to a simulated board and checks the
 * JSON body the board received and the result the service builds from the board's reply. The four
 * commands are wrapped as lambdas of one Command type, so one table can pair any command with any
 * reply. The table covers a plain ack, a text ack, a numbered error, an empty JSON object and HTTP
 * 500. A separate test covers a reply that never comes. In every case the result carries no credit
 * id and is never marked as sent unconfirmed.
 */
#include "core/services/credit_sending_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"

#include <gtest/gtest.h>

namespace {

class ConfigCommands : public BoardFixture {};

using Command = std::function<QCoro::Task<CreditSendingResult>(QString ip)>;

Command diagSwitchOff = [](QString ip) {
    return CreditSendingService::sendDiagSwitchOff("7", ip);
};
Command cardsUpdate = [](QString ip) {
    return CreditSendingService::sendCardsUpdate("7", ip);
};
Command supModeOn = [](QString ip) {
    return CreditSendingService::sendSupModeSwitch("7", ip, "on");
};
Command supModeOff = [](QString ip) {
    return CreditSendingService::sendSupModeSwitch("7", ip, "off");
};

} // namespace

TEST_F(ConfigCommands, BodiesAndAnswerTexts) {
    struct Case {
        const char* name;
        Command command;
        BoardReply reply;
        const char* body;
        const char* message;
        bool success;
    };
    const Case cases[] = {
        {"clear errors", diagSwitchOff, BoardReply::ack(),
         R"({"machineId":"7","diagswitch":"off"})", "Comando ejecutado correctamente", true},
        {"cards update", cardsUpdate, BoardReply::ackText(), R"({"machineId":"7","update":"true"})",
         "Comando ejecutado correctamente", true},
        {"mode on", supModeOn, BoardReply::ack(), R"({"machineId":"7","supmode":"on"})",
         "Modo configuración activado correctamente", true},
        {"mode off", supModeOff, BoardReply::ack(), R"({"machineId":"7","supmode":"off"})",
         "Modo configuración desactivado correctamente", true},
        {"error 50", cardsUpdate, BoardReply::error(50), R"({"machineId":"7","update":"true"})",
         "Error: Estructura JSON incorrecta", false},
        {"empty answer", diagSwitchOff, BoardReply::json(Json::object()),
         R"({"machineId":"7","diagswitch":"off"})", "Sin confirmación ACK", false},
        {"status 500", supModeOn, BoardReply::httpStatus(500), R"({"machineId":"7","supmode":"on"})",
         "Error en comunicación con máquina", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is set again before each case so one row's reply cannot carry into the next.
        // Only the last request the board received is compared.
        m_board.setReply(BoardSimulator::configPath, c.reply);
        const CreditSendingResult result = awaitTask(c.command(m_board.ip()));
        EXPECT_EQ(m_board.received().back().rawBody, c.body);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.success, c.success);
        // ackReceived is expected to equal success in every row, so a failed command is never
        // reported as acknowledged.
        EXPECT_EQ(result.ackReceived, c.success);
        EXPECT_FALSE(result.sentUnconfirmed);
        EXPECT_FALSE(result.creditId.has_value());
    }
}

// A time-out is an ordinary failure for a configuration command.
TEST_F(ConfigCommands, NoAnswerInTimeIsACommunicationError) {
    m_board.setReply(BoardSimulator::configPath, BoardReply::noAnswer());
    const CreditSendingResult result = awaitTask(supModeOff(m_board.ip()));
    EXPECT_TRUE(result.message.startsWith("Error de comunicación: sin respuesta de la máquina"))
        << result.message.toStdString();
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.sentUnconfirmed);
    // Exactly one request reaches the config path, so the command is not retried after the
    // time-out.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::configPath), 1);
}
