/*
 * Checks the detail screen for one machine against a ledger that SetUp fills with three credits
 * and a keep-alive, all timed by a mock clock. SetUp sets the clock before each credit and before
 * the keep-alive so that each one gets its own time, then moves the clock to the moment the
 * technician looks. open() builds the screen for machine 3 and waits until its report has loaded.
 * The tests then read labels through figure() and rows through the credit table's model, and act()
 * runs a row's action from the keyboard and confirms the modal question.
 */
#include "core/models/keep_alive_row.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/machine_view_screen.h"
#include "ui/screens/widgets/machine_credits_model.h"
#include "ui/theme/theme.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Event = CreditLedger::Event;

// Machine 3's morning: a credit delivered at eight, one refused at nine
// (the board was not reachable), one in doubt at five past nine; its board
// last heard of two minutes before the technician looks.
class MachineView : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsHandler::setMachines({Machine{3, "Ruleta", QStringLiteral("127.0.0.3")},
                                      Machine{4, "Caja", QStringLiteral("127.0.0.4")}});
        credit(QTime(8, 0), 100, Event::AnswerDelivered, {});
        failed = credit(QTime(9, 0), 50, Event::AnswerFailed,
                        "Error de comunicación: Conexión rechazada");
        inDoubt = credit(QTime(9, 5), 40, Event::AnswerInDoubt,
                         "Enviado a la máquina pero sin confirmación.");
        // The keep-alive is stamped 09:08:00 and the clock then moves to 09:10:05, so 125 seconds
        // have passed; the screen shows that as "hace 2 min" and marks the board as quiet.
        clock.set(QDateTime(QDate(2026, 12, 17), QTime(9, 8)));
        KeepAliveWriter::record(KeepAliveRow{QStringLiteral("M-0003"), clock.now(),
                                             QStringLiteral("1.4.2"), QStringLiteral("127.0.0.3")});
        // The keep-alive is flushed here, before the clock moves, so the row is stored with the
        // 09:08 time.
        KeepAliveWriter::flush();
        clock.set(QDateTime(QDate(2026, 12, 17), QTime(9, 10, 5)));
    }

    // Each credit takes the clock's time at the moment it is sent, which is why the clock is set
    // first. The ledger id is returned so tests can build the expected row text from it.
    qint64 credit(QTime at, int amount, Event answer, const QString& reason) {
        clock.set(QDateTime(QDate(2026, 12, 17), at));
        const qint64 id =
            CreditLedger::send(QStringLiteral("M-0003"), Money::fromUnits(amount), amount);
        CreditLedger::apply(id, answer, reason);
        return id;
    }

    // The wait on report() covers the screen's load, which runs in the background; reading figures
    // before it ends would find them empty.
    MachineViewScreen* open() {
        screen = std::make_unique<MachineViewScreen>(3);
        screen->resize(1366, 768);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->report().has_value(); }));
        return screen.get();
    }
    QAbstractItemModel* credits() {
        return screen->findChild<QTableView*>("machineViewCredits")->model();
    }
    QString cell(int row, int column) { return credits()->index(row, column).data().toString(); }
    // The row's longer text, with its date and reason, is held in AccessibleTextRole of column 0
    // rather than in the displayed text.
    QString detail(int row) {
        return credits()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    }
    // Presses an action of the list from the keyboard and answers its question.
    void act(int row, int column, const QString& reason = {}) {
        auto* table = screen->findChild<QTableView*>("machineViewCredits");
        table->setFocus();
        // The current index is set before Return so that the key press acts on that cell's action.
        table->setCurrentIndex(credits()->index(row, column));
        QTest::keyClick(table, Qt::Key_Return);
        QWidget* dialog = nullptr;
        // The dialog pointer is assigned inside the predicate, so it holds the modal once the wait
        // succeeds; ASSERT_TRUE in a void helper returns early on timeout.
        ASSERT_TRUE(waitUntil([&] { return (dialog = QApplication::activeModalWidget()); }));
        // A reason is typed only when one is given, and it goes into the first line edit of the
        // dialog.
        if (!reason.isEmpty())
            QTest::keyClicks(dialog->findChild<QLineEdit*>(), reason);
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirmDialogYes"), Qt::LeftButton);
    }

    TempAppDirs dirs;
    MockClock clock;
    LogCapture log;
    // These hold the ledger ids from SetUp, so the expected row texts and log messages can include
    // them.
    qint64 failed = 0;
    qint64 inDoubt = 0;
    std::unique_ptr<MachineViewScreen> screen;
};

} // namespace

// "Why did machine 3 get no credit this morning?": its view says the board
// went quiet two minutes ago and names each credit's state and reason.
TEST_F(MachineView, ShowsTheMachinesFiguresCreditsAndTheActionsTheirStatesAllow) {
    open();
    // In Warning mode the tester reports model inconsistencies as warnings and does not abort the
    // test.
    QAbstractItemModelTester tester(credits(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(screen->findChild<QComboBox*>("machineViewChoice")->currentText(),
              "Máquina 3 Ruleta (127.0.0.3)");
    EXPECT_EQ(screen->figure("machineViewAddress"), "127.0.0.3");
    EXPECT_EQ(screen->figure("machineViewBoard"), "M-0003");
    EXPECT_EQ(screen->figure("machineViewFirmware"), "1.4.2");
    EXPECT_EQ(screen->figure("machineViewKeepAlive"),
              "hace 2 min (17/12/2026 09:08:00) — SIN SEÑAL");
    EXPECT_EQ(screen->figure("machineViewFailed"), "1");
    EXPECT_EQ(screen->figure("machineViewInDoubt"), "1");

    // Rows come newest first: 09:05 in doubt, 09:00 failed, 08:00 delivered.
    ASSERT_EQ(credits()->rowCount(), 3);
    EXPECT_EQ(cell(0, 0), QStringLiteral("Crédito #%1 · $40.00 · sin confirmar").arg(inDoubt));
    EXPECT_EQ(cell(1, 0), QStringLiteral("Crédito #%1 · $50.00 · fallido").arg(failed));
    EXPECT_EQ(cell(2, 0), "Crédito #1 · $100.00 · entregado");
    EXPECT_TRUE(detail(1).contains("17/12/2026 09:00:00 · Motivo: Error de comunicación: "
                                   "Conexión rechazada"))
        << detail(1).toStdString();
    // A credit in doubt offers "mark delivered" or "mark failed", and a failed one offers "retry"
    // or "void". A delivered credit shows no action, so its action cell is empty.
    EXPECT_EQ(QStringList({cell(0, 1), cell(0, 2), cell(1, 1), cell(1, 2), cell(2, 1)}),
              QStringList({"Marcar entregado", "Marcar fallido", "Reintentar", "Anular", ""}));

    // A board heard of 30 seconds ago is not quiet; one never heard of is.
    clock.set(QDateTime(QDate(2026, 12, 17), QTime(9, 8, 30)));
    // The clock now stands at 09:08:30, thirty seconds after the keep-alive, and the refresh
    // re-reads it.
    QTest::mouseClick(screen->findChild<QPushButton*>("machineViewRefresh"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return screen->figure("machineViewKeepAlive").startsWith("hace 30 s"); }));
    EXPECT_FALSE(screen->figure("machineViewKeepAlive").contains("SIN SEÑAL"));
    // Index 1 is machine 4, which has no keep-alive and no credits.
    screen->findChild<QComboBox*>("machineViewChoice")->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return screen->figure("machineViewAddress") == "127.0.0.4"; }));
    EXPECT_EQ(screen->figure("machineViewKeepAlive"), "nunca — SIN SEÑAL");
    EXPECT_EQ(screen->figure("machineViewBoard"), "desconocida (no envió keep-alive)");
    EXPECT_EQ(credits()->rowCount(), 0);
}

// The view's actions are the panel's own: a void with its reason and a
// settlement, each recorded, and the figures follow.
TEST_F(MachineView, VoidAndSettleFromTheViewAreRecordedAndTheFiguresFollow) {
    open();
    // Row 1 is the failed credit, and its second action voids it with the typed reason; the failed
    // count drops from 1 to 0.
    act(1, MachineCreditsModel::SecondAction, "cliente se fue");
    ASSERT_TRUE(waitUntil([&] { return screen->figure("machineViewFailed") == "0"; }));
    EXPECT_TRUE(cell(1, 0).endsWith("anulado"));
    EXPECT_TRUE(detail(1).contains("Motivo: cliente se fue"));

    // Row 0 is the credit in doubt, and its first action settles it as delivered without asking
    // for a reason.
    act(0, MachineCreditsModel::FirstAction);
    ASSERT_TRUE(waitUntil([&] { return screen->figure("machineViewInDoubt") == "0"; }));
    EXPECT_TRUE(cell(0, 0).endsWith("entregado"));
    // Counts UserAction records for credits: one for the void and one for the settlement, so
    // exactly 2.
    int trail = 0;
    for (const LogRecord& record : log.records())
        trail +=
            record.loggerName == "UserAction" && record.message.startsWith("[programa] Crédito")
                ? 1
                : 0;
    EXPECT_EQ(trail, 2);
    // The void's record names the failed credit's id, the board and the $50.00 amount.
    EXPECT_TRUE(log.hasMessageStartingWith(QStringLiteral("[programa] Crédito %1 de la máquina "
                                                          "M-0003 por $50.00 (")
                                               .arg(failed)));
}
