/*
 * Tests the machine card and its connection status indicator. The fixture registers the screens
 * and machine controllers in ServiceRegistry so a tap on the card can be observed through
 * selectedMachine and currentScreen. setChecks takes two functions: an attempt that returns a
 * Task<bool> for an address, and a predicate that gets a machine id and an optional address. Tests
 * replace these to control results and timing, and use Async::setTimeScale to shorten the waits.
 */
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "simulators/loopback_address.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/widgets/connection_status_indicator.h"

#include <QCoro/QCoroSignal>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A connection attempt that ends with the given result when the gate fires.
QCoro::Task<bool> attemptUntil(QTimer* gate, bool result) {
    // The attempt stays pending until the test fires the gate, so the card can be observed
    // mid-check.
    co_await qCoro(gate, &QTimer::timeout);
    co_return result;
}

// Completes at once with the given result.
QCoro::Task<bool> answer(bool result) {
    co_return result;
}

class MachineCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceRegistry::registerInstance(screens);
        ServiceRegistry::registerInstance(machines);
        // No connection attempts to the made-up addresses.
        ConnectionStatusIndicator::setChecks({[](QString) { return answer(false); }, nullptr});
    }

    // The status label lives inside the indicator, which the card holds as a child.
    QString statusText(const QWidget* holder) const {
        return holder->findChild<QLabel*>("connectionStatusText")->text();
    }

    TempAppDirs dirs;
    LogCapture capture;
    std::shared_ptr<ScreensController> screens = std::make_shared<ScreensController>();
    std::shared_ptr<MachineController> machines = std::make_shared<MachineController>();
};

} // namespace

TEST_F(MachineCardTest, TapsDuringTheFirstConnectionCheckDoNothing) {
    // The timer is not started here, so the first attempt cannot end until it is.
    QTimer gate;
    gate.setSingleShot(true);
    ConnectionStatusIndicator::setChecks(
        {[&gate](QString) { return attemptUntil(&gate, false); }, nullptr});
    const Machine machine{4, "Caballos", "127.0.0.4"};
    MachineCard card(machine);
    card.show();

    EXPECT_TRUE(card.isChecking());
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card.graphicsEffect());
    ASSERT_NE(fade, nullptr);
    // A card that is checking is faded to 0.6 opacity; once the check ends the effect is removed.
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.6);
    // The mark shows connected until the attempt ends.
    EXPECT_EQ(statusText(&card), "Conectada");
    QTest::mouseClick(&card, Qt::LeftButton);
    // The tap is ignored: no machine is selected and the screen stays home.
    EXPECT_FALSE(machines->selectedMachine());
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::home);

    // A machine that did not answer can be opened once the check has ended.
    gate.start(0);
    ASSERT_TRUE(waitUntil([&] { return !card.isChecking(); }));
    EXPECT_EQ(card.graphicsEffect(), nullptr);
    EXPECT_EQ(statusText(&card), "Desconectada");
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(machines->selectedMachine(), machine);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::machine);
}

TEST_F(MachineCardTest, FirmwareVersionComesFromTheRowOfItsAddressOrElseOfItsNumber) {
    const QDateTime now = QDateTime::currentDateTime();
    DatabaseService::upsertKeepAlive("7", now, "v2.1.0", "10.0.0.5");
    DatabaseService::upsertKeepAlive("3", now.addSecs(-10), "v1.0.3", std::nullopt);
    DatabaseService::upsertKeepAlive("8", now.addSecs(-20), std::nullopt, "10.0.0.8");

    const struct {
        Machine machine;
        QString shown;
    } cases[] = {
        {{9, "Otra placa", " 10.0.0.5 "}, "v2.1.0"},
        {{3, "Sin dirección", std::nullopt}, "v1.0.3"},
        {{3, "Dirección sin reporte", "10.0.0.99"}, "v1.0.3"},
        {{8, "Sin versión", "10.0.0.8"}, "v?"},
        {{4, "Desconocida", std::nullopt}, "v?"},
    };
    // The rows are read once and passed to every card.
    const std::vector<Json> rows = DatabaseService::getAllKeepAlives();
    for (const auto& c : cases) {
        MachineCard card(c.machine);
        // Before any rows are given, each card shows "v?".
        EXPECT_EQ(card.findChild<QLabel*>("machineFirmware")->text(), "v?") << "until rows come";
        card.showKeepAlives(rows);
        EXPECT_EQ(card.findChild<QLabel*>("machineFirmware")->text(), c.shown)
            << c.machine.name.toStdString();
    }
}

TEST_F(MachineCardTest, IndicatorShowsTheAttemptForAMinuteThenTheKeepAlives) {
    // Shrinks the timing so the test does not have to run for a real minute.
    Async::setTimeScale(0.001);
    std::vector<std::pair<QString, std::optional<QString>>> asked;
    bool keepAliveRecent = false;
    // Every attempt succeeds, while the predicate records each id and address it is asked about
    // and returns keepAliveRecent.
    ConnectionStatusIndicator::setChecks(
        {[](QString) { return answer(true); },
         [&](const QString& machineId, const std::optional<QString>& ip) {
             asked.emplace_back(machineId, ip);
             return keepAliveRecent;
         }});

    QList<bool> checking;
    // The callback gets true when the attempt starts and false when it ends; the immediate answer
    // makes both arrive during construction.
    ConnectionStatusIndicator answering("12", "127.0.0.12", 25,
                                        [&](bool value) { checking << value; });
    ConnectionStatusIndicator silent("5", std::nullopt, 25, nullptr);
    EXPECT_EQ(checking, QList<bool>({true, false}));
    EXPECT_TRUE(answering.isConnected());
    // Keep-alive checks stay off while the attempt's result is still in force.
    EXPECT_FALSE(answering.keepAliveChecksOn());
    // Without an address there is nothing to attempt.
    EXPECT_FALSE(silent.isConnected());
    EXPECT_TRUE(asked.empty());

    // After the scaled minute, the predicate's false answer makes the indicator disconnected and
    // keep-alive checks take over.
    ASSERT_TRUE(waitUntil([&] { return !answering.isConnected(); }));
    EXPECT_TRUE(answering.keepAliveChecksOn());
    EXPECT_EQ(statusText(&answering), "Desconectada");
    keepAliveRecent = true;
    ASSERT_TRUE(waitUntil([&] { return answering.isConnected() && silent.isConnected(); }));
    EXPECT_EQ(statusText(&silent), "Conectada");
    // The predicate is asked about "12" with its address and about "5" with no address.
    EXPECT_NE(std::find(asked.begin(), asked.end(),
                        std::make_pair(QString("12"), std::optional<QString>("127.0.0.12"))),
              asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(),
                        std::make_pair(QString("5"), std::optional<QString>())),
              asked.end());
}

TEST_F(MachineCardTest, ABoardThatAnswersButSendsNoKeepAlivesIsConnectedOnlyForItsFirstMinute) {
    // Uses the real attempt and keep-alive checks.
    ConnectionStatusIndicator::setChecks(ConnectionStatusIndicator::defaultChecks());
    QTcpServer board;
    // A listening TCP server on a random loopback address answers the card's attempt on port 8080.
    ASSERT_TRUE(board.listen(LoopbackAddress::random(), 8080));
    Async::setTimeScale(0.002);
    MachineCard card({2, "Tragamonedas", board.serverAddress().toString()});
    ASSERT_TRUE(waitUntil([&] { return !card.isChecking(); }));
    EXPECT_EQ(statusText(&card), "Conectada");
    // With no keep-alive rows recorded for machine 2, the status drops to disconnected once the
    // first minute has passed.
    EXPECT_TRUE(waitUntil([&] { return statusText(&card) == "Desconectada"; }));
}
