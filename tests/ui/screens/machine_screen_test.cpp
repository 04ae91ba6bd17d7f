/*
 * Exercises MachineScreen, which sends credits to one machine's board and lists its tickets,
 * against a simulated board from BoardFixture. SetUp registers shared controller and bloc
 * instances in ServiceRegistry and switches the screens controller to the machine type. Each test
 * then selects a machine and constructs the screen, which reads that selection as it is built.
 * Whether the board can be reached depends on a stored keep-alive from the machine's address.
 * Board replies are set per path before each press, and the fixture's sentAmounts and
 * storedStatuses report what reached the board and what was stored.
 */
#include "core/bloc/credit/credit_bloc.h"
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "ui/screens/machine_screen.h"
#include "ui/screens/root_screen.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MachineScreenTest : public BoardFixture {
protected:
    // Registering the test's own instances lets the assertions read the same controller and blocs
    // the screen uses; TearDown empties the registry so that no instance carries into the next
    // test.
    void SetUp() override {
        BoardFixture::SetUp();
        ServiceRegistry::registerInstance(screens);
        ServiceRegistry::registerInstance(machines);
        ServiceRegistry::registerInstance(credits);
        ServiceRegistry::registerInstance(tickets);
        screens->changeScreen(ScreenTypes::machine);
    }
    void TearDown() override { ServiceRegistry::clear(); }

    // Machine 3 on the simulated board's address.
    Machine boardMachine() const { return {3, "Ruleta", m_board.ip()}; }
    void boardReportsFromItsAddress() {
        // Stores a keep-alive from the board's address with machine id 7, which is how the screen
        // finds the board's id for a machine at that address. Tests without this call never reach
        // the board.
        DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());
    }

    // The selection is set before construction because the screen's title and send target come
    // from it.
    std::unique_ptr<MachineScreen> open(std::optional<Machine> machine) {
        machines->setSelectedMachine(std::move(machine));
        auto screen = std::make_unique<MachineScreen>();
        screen->resize(1300, 700);
        screen->show();
        return screen;
    }

    static QPushButton* amountButton(const QWidget& screen, const QString& label) {
        for (QPushButton* button : screen.findChildren<QPushButton*>("amountButton"))
            if (button->text() == label)
                return button;
        return nullptr;
    }
    static QPushButton* sendButton(const QWidget& screen) {
        return screen.findChild<QPushButton*>("sendCreditButton");
    }
    // The message shown last (older ones are on their way out).
    static QPointer<MessageBar> message(const QWidget& screen) {
        QPointer<MessageBar> shown;
        // Keeps the last visible bar in findChildren order; the pointer stays null when no bar is
        // visible.
        for (MessageBar* bar : screen.findChildren<MessageBar*>())
            if (bar->isVisible())
                shown = bar;
        return shown;
    }
    // Polls until the last visible bar shows exactly this text in this colour.
    static bool showsMessage(const QWidget& screen, const QString& text, const QColor& colour) {
        return waitUntil([&] {
            const QPointer<MessageBar> bar = message(screen);
            return bar && bar->text() == text && bar->colour() == colour;
        });
    }
    // The notice inside the ticket table tells whether tickets were never loaded or were loaded
    // and came back empty.
    static QString tableNotice(const MachineScreen& screen) {
        return screen.ticketTable()->findChild<QLabel*>("ticketTableNotice")->text();
    }

    std::shared_ptr<ScreensController> screens = std::make_shared<ScreensController>();
    std::shared_ptr<MachineController> machines = std::make_shared<MachineController>();
    std::shared_ptr<CreditBloc> credits = std::make_shared<CreditBloc>();
    std::shared_ptr<TicketsBloc> tickets = std::make_shared<TicketsBloc>();
};

} // namespace

TEST_F(MachineScreenTest, WithoutAMachineOrAnAddressNothingIsSent) {
    // Three ways to have no target: nothing selected, the MachineController unregistered, and a
    // machine whose address is only blanks. Each must still title the screen and refuse to send.
    const struct {
        const char* what;
        bool controller;
        std::optional<Machine> selected;
        QString title;
    } cases[] = {
        {"none selected", true, std::nullopt, "Máquina 0 - Desconocida"},
        {"controller missing", false, std::nullopt, "Máquina 0 - Error al cargar"},
        {"no address", true, Machine{4, "Sin IP", QString("  ")}, "Máquina 4 - Sin IP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Unregistered before the screen is built, so the screen finds no controller; the
        // controller is registered again at the end of each case.
        if (!c.controller)
            ServiceRegistry::unregister<MachineController>();
        auto screen = open(c.selected);
        EXPECT_EQ(screen->accessibleName(), c.title);
        // Without a usable machine, no ticket load is attempted.
        EXPECT_EQ(tableNotice(*screen), "Sin transacciones cargadas");
        QTest::mouseClick(amountButton(*screen, "$100.00"), Qt::LeftButton);
        QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
        EXPECT_TRUE(showsMessage(*screen, "IP de máquina no configurada", Theme::error()));
        // Clearing errors needs the same address and fails with the same message.
        QTest::mouseClick(screen->findChild<QPushButton*>("clearErrorsButton"), Qt::LeftButton);
        EXPECT_TRUE(showsMessage(*screen, "IP de máquina no configurada", Theme::error()));
        ServiceRegistry::registerInstance(machines);
    }
    // Across all three cases nothing reached the board, and the credit bloc never left its initial
    // state.
    EXPECT_TRUE(m_board.received().empty());
    EXPECT_TRUE(std::holds_alternative<CreditsInitial>(credits->state()));
}

TEST_F(MachineScreenTest, ABoardThatNeverSentAKeepAliveGetsNothing) {
    // No keep-alive was stored, so the board machine id stays empty even though the address
    // matches the board.
    auto screen = open(boardMachine());
    EXPECT_FALSE(screen->boardMachineId());
    EXPECT_EQ(tableNotice(*screen), "Sin transacciones cargadas");
    QTest::mouseClick(amountButton(*screen, "$100.00"), Qt::LeftButton);
    QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
    EXPECT_TRUE(showsMessage(*screen,
                             "No se encontró información de keepalive para esta máquina. "
                             "Asegúrese de que la máquina esté enviando keepalives.",
                             Theme::error()));
    // Clearing errors is refused for the missing machine id, with its own message.
    QTest::mouseClick(screen->findChild<QPushButton*>("clearErrorsButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage(*screen, "MachineId no disponible para esta máquina", Theme::error()));
    EXPECT_TRUE(m_board.received().empty());
    // The tickets bloc was never asked either.
    EXPECT_TRUE(std::holds_alternative<TicketsInitial>(tickets->state()));
}

TEST_F(MachineScreenTest, AConfirmedSendLocksTheButtonsOnceThenClearsTheSelection) {
    boardReportsFromItsAddress();
    // The 300 ms delay keeps the send in flight long enough to check that the buttons stay locked.
    m_board.setReply(BoardSimulator::creditPath,
                     BoardReply::delayed(std::chrono::milliseconds(300), BoardReply::ack()));
    auto screen = open(boardMachine());
    EXPECT_EQ(screen->boardMachineId(), "7");
    // With an id known, tickets are loaded and the table reports none; the send button stays
    // hidden until an amount is chosen.
    ASSERT_TRUE(waitUntil([&] { return tableNotice(*screen) == "Sin transacciones"; }));
    EXPECT_FALSE(sendButton(*screen)->isVisible());

    QTest::mouseClick(amountButton(*screen, "$100.00"), Qt::LeftButton);
    ASSERT_TRUE(sendButton(*screen)->isVisible());
    EXPECT_EQ(sendButton(*screen)->text(), "Enviar Créditos $100.00");
    EXPECT_EQ(sendButton(*screen)->accessibleName(), "Enviar Créditos $100.00");
    EXPECT_EQ(screen->selectedOption(), (CreditOption{100, 100, 100}));
    // Chosen is a state screen readers hear, not a colour alone.
    for (QPushButton* button : screen->findChildren<QPushButton*>("amountButton")) {
        const bool chosen = button->text() == "$100.00";
        EXPECT_EQ(button->isChecked(), chosen) << button->text().toStdString();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        EXPECT_TRUE(face->state().checkable);
        EXPECT_EQ(bool(face->state().checked), chosen) << button->text().toStdString();
    }
    // Pressed again, it stays the one chosen.
    QTest::mouseClick(amountButton(*screen, "$100.00"), Qt::LeftButton);
    EXPECT_TRUE(amountButton(*screen, "$100.00")->isChecked());

    // A double click sends once; nothing responds until the board answers.
    QTest::mouseDClick(sendButton(*screen), Qt::LeftButton);
    QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
    EXPECT_FALSE(sendButton(*screen)->isEnabled());
    for (QPushButton* button : screen->findChildren<QPushButton*>("amountButton"))
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // Pressing another amount while the screen is locked leaves the selection unchanged.
    QTest::mouseClick(amountButton(*screen, "$500.00"), Qt::LeftButton);
    EXPECT_EQ(screen->selectedOption(), (CreditOption{100, 100, 100}));

    EXPECT_TRUE(
        showsMessage(*screen, "Crédito enviado y confirmado exitosamente", Theme::success()));
    EXPECT_EQ(sentAmounts(), std::vector<double>({100}));
    // A confirmed send clears the selection, hides the send button, and unlocks and unchecks the
    // amounts.
    EXPECT_FALSE(screen->selectedOption());
    EXPECT_FALSE(sendButton(*screen)->isVisible());
    EXPECT_TRUE(amountButton(*screen, "$100.00")->isEnabled());
    EXPECT_FALSE(amountButton(*screen, "$100.00")->isChecked());

    // The history reloads by itself and shows the delivered credit.
    const TicketTableModel* rows = screen->ticketTable()->model();
    // The delivered credit appears as one row with status Éxito and the sold amount.
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }));
    EXPECT_EQ(rows->index(0, rows->sectionOf(TicketTableModel::Column::status)).data(), "Éxito");
    EXPECT_EQ(rows->index(0, rows->sectionOf(TicketTableModel::Column::sold)).data(), "$100.00");
}

// A send is its machine's: a screen of that machine opened again while it
// runs shows it and cannot start a second; another machine's screen is free.
TEST_F(MachineScreenTest, ASendRunningIsSeenOnlyByItsMachinesScreens) {
    // With no CreditBloc registered, a screen opened after the first is destroyed must still see
    // the first screen's send running.
    ServiceRegistry::unregister<CreditBloc>();
    boardReportsFromItsAddress();
    m_board.setReply(BoardSimulator::creditPath,
                     BoardReply::delayed(std::chrono::milliseconds(300), BoardReply::ack()));
    auto first = open(boardMachine());
    QTest::mouseClick(amountButton(*first, "$100.00"), Qt::LeftButton);
    QTest::mouseClick(sendButton(*first), Qt::LeftButton);
    // Destroys the first screen while its delayed send is still in flight.
    first.reset();

    auto again = open(boardMachine());
    auto other = open(Machine{5, "Tragamonedas", QString("127.0.0.250")});
    // The screen for the same machine is locked; the screen for another machine at a different
    // address is free.
    EXPECT_FALSE(amountButton(*again, "$100.00")->isEnabled());
    EXPECT_TRUE(amountButton(*other, "$100.00")->isEnabled());
    QTest::mouseClick(amountButton(*again, "$500.00"), Qt::LeftButton);
    // These presses on the locked screen send nothing: only the first 100 reaches the board, and
    // the other screen shows no message.
    QTest::mouseClick(sendButton(*again), Qt::LeftButton);

    EXPECT_TRUE(
        showsMessage(*again, "Crédito enviado y confirmado exitosamente", Theme::success()));
    EXPECT_EQ(sentAmounts(), std::vector<double>({100}));
    EXPECT_FALSE(message(*other));
}

// A failed credit ends by its own retry or by a void, never beside a second
// credit: the screen offers its retry, and a new press asks to void it first.
TEST_F(MachineScreenTest, AFailedSendIsRetriedOrVoidedNeverDoubled) {
    boardReportsFromItsAddress();
    // An error reply from the board leaves the credit not registered; the selection stays armed so
    // the same amount can be retried.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::error(90));
    auto screen = open(boardMachine());
    QTest::mouseClick(amountButton(*screen, "$250.00"), Qt::LeftButton);
    QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
    EXPECT_TRUE(
        showsMessage(*screen, "Error: La máquina no registró los créditos", Theme::error()));
    EXPECT_EQ(screen->selectedOption(), (CreditOption{250, 250, 250}));
    auto* retry = screen->findChild<QPushButton*>("failedCreditSend");
    ASSERT_TRUE(QTest::qWaitFor([&] { return retry->isVisible(); }));
    EXPECT_EQ(retry->text(), "Reintentar $250.00");

    // A second press of the armed amount asks; "Cancelar" sends nothing.
    QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = QApplication::activeModalWidget()); }));
    EXPECT_EQ(dialog->windowTitle(), "Crédito fallido pendiente");
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirmDialogNo"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
    // Only the first 250 reached the board.
    EXPECT_EQ(sentAmounts(), std::vector<double>({250}));

    // The retry sends the same row again, and then nothing is left to offer.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::ack());
    // Retrying with an ack resends the same stored row, which becomes entregado; the board has now
    // seen 250 twice.
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return storedStatuses() == std::vector<QString>{"entregado"}; }));
    EXPECT_EQ(sentAmounts(), std::vector<double>({250, 250}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !retry->isVisible(); }));

    // Failed again, then a new amount: asked, the failed one voided, one new row.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::error(90));
    QTest::mouseClick(amountButton(*screen, "$100.00"), Qt::LeftButton);
    QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retry->isVisible(); }));
    // Acks from here on, so only the new 50 succeeds; confirming the dialog voids the failed 100
    // row before the new send.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::ack());
    QTest::mouseClick(amountButton(*screen, "$50.00"), Qt::LeftButton);
    QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = QApplication::activeModalWidget()); }));
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirmDialogYes"), Qt::LeftButton);
    EXPECT_TRUE(
        showsMessage(*screen, "Crédito enviado y confirmado exitosamente", Theme::success()));
    // Three rows: the retried 250, the voided 100 and the new 50; the board saw four sends.
    EXPECT_EQ(storedStatuses(), std::vector<QString>({"entregado", "anulado", "entregado"}));
    EXPECT_EQ(sentAmounts(), std::vector<double>({250, 250, 100, 50}));
    EXPECT_FALSE(retry->isVisible());
}

// A credit that may have reached the board leaves nothing armed: a second
// press would be a second credit. It shows in the history, in words.
TEST_F(MachineScreenTest, ASendInDoubtClearsTheSelectionAndShowsInTheHistory) {
    boardReportsFromItsAddress();
    // An HTTP 500 leaves it unknown whether the board applied the credit, which is the case the
    // warning describes.
    m_board.setReply(BoardSimulator::creditPath, BoardReply::httpStatus(500));
    auto screen = open(boardMachine());
    QTest::mouseClick(amountButton(*screen, "$250.00"), Qt::LeftButton);
    QTest::mouseClick(sendButton(*screen), Qt::LeftButton);
    EXPECT_TRUE(showsMessage(*screen,
                             "Enviado a la máquina pero sin confirmación. No se reenvía "
                             "automáticamente para evitar duplicar.",
                             Theme::warning()));
    // Nothing stays armed, and the row is stored as sinConfirmar.
    EXPECT_FALSE(screen->selectedOption());
    EXPECT_FALSE(sendButton(*screen)->isVisible());
    EXPECT_EQ(storedStatuses(), std::vector<QString>({Credit::sinConfirmar}));

    const TicketTableModel* rows = screen->ticketTable()->model();
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }));
    const QModelIndex status = rows->index(0, rows->sectionOf(TicketTableModel::Column::status));
    EXPECT_EQ(status.data(), "Sin confirmar");
    // The accessible text matches the shown text, so screen readers hear the status in words.
    EXPECT_EQ(status.data(Qt::AccessibleTextRole), "Sin confirmar");
}

TEST_F(MachineScreenTest, ClearErrorsRefreshAndBack) {
    boardReportsFromItsAddress();
    auto screen = open(boardMachine());

    // With id 7 known, clearing errors posts one config request carrying the machine id and
    // diagswitch off.
    QTest::mouseClick(screen->findChild<QPushButton*>("clearErrorsButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage(*screen, "Comando ejecutado correctamente", Theme::success()));
    ASSERT_EQ(m_board.receivedCount(BoardSimulator::configPath), 1);
    EXPECT_EQ(m_board.received().back().body, (Json{{"machineId", "7"}, {"diagswitch", "off"}}));

    // Refresh builds a new table named after the refresh counter, tickets-0 and then tickets-1,
    // and deletes the old one later; the guarded pointer is used to await that deletion.
    const QPointer<TicketTable> first = screen->ticketTable();
    EXPECT_EQ(first->objectName(), "tickets-0");
    QTest::mouseClick(screen->findChild<QPushButton*>("refreshTicketsButton"), Qt::LeftButton);
    EXPECT_EQ(screen->refreshCounter(), 1);
    EXPECT_EQ(screen->ticketTable()->objectName(), "tickets-1");
    EXPECT_NE(screen->ticketTable(), first.data());
    EXPECT_TRUE(showsMessage(*screen, "Transacciones refrescadas", Theme::primary()));
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));

    // Back returns to the home screen and clears the selected machine.
    QTest::mouseClick(screen->findChild<QPushButton*>("backButton"), Qt::LeftButton);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::home);
    EXPECT_FALSE(machines->selectedMachine());
}

TEST_F(MachineScreenTest, TheShellShowsItForTheMachineScreenType) {
    // SetUp set the screens controller to the machine type, so a new RootScreen shows a
    // MachineScreen for the selected machine.
    machines->setSelectedMachine(boardMachine());
    RootScreen root;
    auto* shown = qobject_cast<MachineScreen*>(root.currentScreen());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->machine(), boardMachine());
    EXPECT_EQ(shown->objectName(), "machineScreen");
}
