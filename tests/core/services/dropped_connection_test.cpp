/*
 * Checks that a request the peer reads and then drops without answering is sent exactly once, for
 * commands to a simulated board and for calls to a simulated cloud. The fixture points the
 * deployment values at the simulated cloud and scales time, so time-outs pass quickly. The board
 * cases record what each send stored and returned; the backend cases make the cloud refuse one
 * endpoint and count what it received.
 */
#include "core/platform/async.h"
#include "core/platform/deployment.h"
#include "core/services/agency_setup_service.h"
#include "core/services/credit_sending_service.h"
#include "core/services/database_service.h"
#include "core/services/transaction_sync_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/simulated_cloud.h"

#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

// A peer that reads a request and closes the connection without answering
// must receive it once: the program never sends it again on its own, and a
// credit that may have arrived is left in doubt, never failed.

namespace {

using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

// Expected start of the result message for a single credit left in doubt.
constexpr const char* droppedInDoubt =
    "Enviado a la máquina pero sin confirmación. No se reenvía automáticamente para evitar "
    "duplicar.";

class DroppedConnection : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The machine link token, cloud address and cloud token are set for each test, so every
        // service call goes to the simulated peers.
        Deployment::setValuesForTests({{Deployment::machineLinkToken, token},
                                       {Deployment::cloudBaseUrl, cloud->baseUrl()},
                                       {Deployment::cloudApiToken, SimulatedCloud::token}});
        Async::setTimeScale(timeScale);
    }

    SimulatedCloud cloud;
};

} // namespace

// For each command the board reads the request and drops the connection. The test then checks the
// send count, the credit rows left behind and the result the caller receives.
TEST_F(DroppedConnection, BoardCommandsAreSentOnce) {
    const struct {
        const char* name;
        QString path;
        std::function<QCoro::Task<CreditSendingResult>(QString ip)> send;
        std::vector<QString> statuses;
        const char* message;
    } cases[] = {
        {"credit",
         BoardSimulator::creditPath,
         [](QString ip) {
             return CreditSendingService::sendCreditsToMachine("7", ip, 250, Money::fromUnits(50));
         },
         {"sin_confirmar"},
         droppedInDoubt},
        // The step may have arrived: neither repeated nor followed by the next one.
        {"split step",
         BoardSimulator::creditPath,
         [](QString ip) {
             // The expected message traces the split: 2000 asked for, the first step of 1000
             // dropped, so 0 confirmed, 1000 in doubt and the other 1000 never sent.
             return CreditSendingService::sendSplitCredits("7", ip, 2000, Money::fromUnits(2000));
         },
         {"sin_confirmar"},
         "Solicitado 2000. Confirmados 0. Sin confirmar 1000. Pendientes 1000."},
        {"configuration command",
         BoardSimulator::configPath,
         [](QString ip) { return CreditSendingService::sendDiagSwitchOff("7", ip); },
         {},
         "Error de comunicación: la máquina no respondió"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The credits table is emptied so that storedStatuses sees only the rows this case wrote.
        DatabaseService::exec(QStringLiteral("DELETE FROM credits"));
        // The board keeps its counts across cases, so the check is relative to the count before
        // this send.
        const int before = m_board.receivedCount(c.path);
        m_board.setReply(c.path, BoardReply::dropAfterReading());

        const CreditSendingResult result = awaitTask(c.send(m_board.ip()));

        // Exactly one more request: no automatic resend after the drop.
        EXPECT_EQ(m_board.receivedCount(c.path), before + 1);
        EXPECT_EQ(storedStatuses(), c.statuses);
        EXPECT_TRUE(result.message.startsWith(c.message)) << result.message.toStdString();
        EXPECT_FALSE(result.success);
        // The result is flagged unconfirmed exactly when a credit row was left in doubt; the
        // configuration command stores no row.
        EXPECT_EQ(result.sentUnconfirmed, !c.statuses.empty());
    }
}

// Each case refuses a different endpoint, so the per-endpoint request counts need no reset between
// cases.
TEST_F(DroppedConnection, BackendCallsAreSentOnce) {
    const struct {
        const char* name;
        Endpoint endpoint;
        std::function<void()> call;
    } cases[] = {
        {"upload", Endpoint::SyncTransactions,
         [] {
             DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(100),
                                                  Credit::entregado, QDateTime::currentDateTime(),
                                                  false});
             awaitTask(TransactionSyncService::syncNow());
             QSqlQuery query =
                 DatabaseService::exec(QStringLiteral("SELECT syncStatus FROM credits"));
             ASSERT_TRUE(query.next());
             // A refused upload leaves the credit marked with the ERROR sync status rather than
             // retried.
             EXPECT_EQ(query.value(0).toString(), "ERROR");
         }},
        {"install", Endpoint::InstallAgencia,
         [] {
             EXPECT_EQ(awaitTask(AgencySetupService::installAgencia("1001"))["success"], false);
         }},
        {"paid notice", Endpoint::UpdatePaid,
         [] {
             awaitTask(TransactionSyncService::notifyTransactionPaid(1, "7"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud->setFault(c.endpoint, Fault::Refuse);
        c.call();
        // One request per endpoint: the service does not retry a refused call.
        EXPECT_EQ(cloud->requests(c.endpoint).size(), 1u);
    }
}
