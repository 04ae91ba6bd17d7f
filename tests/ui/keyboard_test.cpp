/*
 * Drives the cashier's paths with key events alone, against a real RootScreen, the board simulator
 * and the local database. KeyboardOnly registers its controllers and blocs in the ServiceRegistry
 * and stubs the connection check to always report connected. It stores two machines: the first at
 * the board's address, the second at an address no board answers. It also records a keep-alive
 * from board 7 at the board's address, and the tests then expect board 7's prizes under machine 1,
 * Ruleta. Each test sets the state it needs, calls showRoot, then sends keys to whatever has
 * focus. It waits through the event loop with waitUntil for screens, dialogs and focus to settle.
 */
#include "core/bloc/credit/credit_bloc.h"
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/service_registry.h"
#include "core/services/cash_close_service.h"
#include "core/services/database_service.h"
#include "core/utils/settings_handler.h"
#include "report/bloc/print/print_bloc.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/fake_print_share_service.h"
#include "support/prize_report.h"
#include "ui/screens/root_screen.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/screens/widgets/machine_table_model.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/focus_ring.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/result_dialog.h"
#include "ui/widgets/connection_status_indicator.h"
#include "ui/widgets/edit_machine_dialog.h"
#include "ui/widgets/prize_notice_band.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

// The cashier's paths driven with key events only.

namespace {

// Stub connection check: always connected at once, so the indicator never waits on the network.
QCoro::Task<bool> connected(QString) {
    co_return true;
}

class KeyboardOnly : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        ServiceRegistry::registerInstance(screens);
        ServiceRegistry::registerInstance(machines);
        ServiceRegistry::registerInstance(access);
        ServiceRegistry::registerInstance(credits);
        ServiceRegistry::registerInstance(tickets);
        ServiceRegistry::registerInstance(print);
        // The stub as first check and no second one.
        ConnectionStatusIndicator::setChecks({connected, nullptr});
        SettingsHandler::setMachines({{1, "Ruleta", m_board.ip()}, {2, "Dados", "127.0.0.99"}});
        // A keep-alive stamped now, so board 7 appears recently seen.
        DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());
    }
    void TearDown() override {
        // The window, and with it RootScreen, goes before the registry is cleared, in reverse of
        // set-up order.
        window.reset();
        ServiceRegistry::clear();
    }

    void showRoot() {
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        // root is a child of window, so resetting window deletes it; root itself is a non-owning
        // pointer.
        root = new RootScreen(window.get());
        root->resize(window->size());
        window->show();
        // Key events and focus need an active window; the wait makes sure the activation has
        // happened.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static QWidget* focus() { return QApplication::focusWidget(); }
    // To whatever has the focus, as a keyboard does.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // With no focus widget the key goes to the active window; with neither, the test stops.
        QWidget* target = focus() ? focus() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // Tab until the focus is on a widget that satisfies the test.
    template <typename Test> bool tabTo(Test test, int limit = 30) {
        // At most limit presses (30 by default), so a control missing from the Tab order makes
        // tabTo return false instead of looping.
        for (int i = 0; i < limit && !(focus() && test(focus())); ++i) {
            press(Qt::Key_Tab);
        }
        // The result is checked again, so a match on the last press counts.
        return focus() && test(focus());
    }
    static bool named(QWidget* widget, const char* name) { return widget->objectName() == name; }
    static QString text(QWidget* widget) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // Non-buttons give an empty string, so a text comparison fails while focus is elsewhere.
        return button ? button->text() : QString();
    }
    bool cardsReady() {
        // True once at least one card exists and no card is still checking its machine.
        return waitUntil([&] {
            const auto cards = root->findChildren<MachineCard*>();
            return !cards.empty() &&
                   std::none_of(cards.begin(), cards.end(),
                                [](MachineCard* card) { return card->isChecking(); });
        });
    }
    // The new screen is shown on the next turn of the loop and takes the focus.
    bool screenIs(ScreenTypes screen) {
        // The controller must already be on that screen. The wait then lasts until RootScreen
        // shows it and the focus is inside it.
        return screens->currentScreen() == screen && waitUntil([&] {
                   return root->currentScreen() && root->currentScreen()->isVisible() &&
                          root->currentScreen()->isAncestorOf(focus());
               });
    }
    static bool isPaid(qint64 winId) { return DatabaseService::getWinById(winId)->paid; }

    // The focus put on the control as Tab would put it; its window is the
    // active one again once a dialog above it has closed.
    static void giveFocus(QWidget* target) {
        ASSERT_NE(target, nullptr);
        // Only activated when needed, then waited for, since setFocus on a widget of an inactive
        // window does not make it the focus widget.
        if (!target->isActiveWindow())
            target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
        // TabFocusReason so the control reacts as if reached by Tab; the assert checks the focus
        // really moved.
        target->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), target) << target->objectName().toStdString();
    }
    static void pressOn(QWidget* target, int key) {
        giveFocus(target);
        press(key);
    }
    // The modal dialog of that type once it is shown and has the focus.
    template <typename Dialog> static Dialog* modal() {
        Dialog* found = nullptr;
        // The wait's result is ignored: after the timeout found may be null, and callers assert on
        // it.
        waitUntil([&] {
            found = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // Modal and visible is not enough; the focus must be inside it too, so keys sent next
            // reach the dialog.
            return found && found->isVisible() && found->isAncestorOf(focus());
        });
        return found;
    }
    bool messageShown(const QString& text) const {
        const auto bars = root->findChildren<MessageBar*>();
        // True when any visible MessageBar under root shows exactly that text.
        return std::any_of(bars.begin(), bars.end(), [&](MessageBar* bar) {
            return bar->isVisible() && bar->text() == text;
        });
    }
    // Readable key names for traces; keys not listed show as "?".
    static const char* keyName(int key) {
        switch (key) {
        case Qt::Key_Return:
            return "Return";
        case Qt::Key_Enter:
            return "Enter";
        case Qt::Key_Space:
            return "Space";
        case Qt::Key_Escape:
            return "Escape";
        default:
            return "?";
        }
    }

    std::shared_ptr<ScreensController> screens = std::make_shared<ScreensController>();
    std::shared_ptr<MachineController> machines = std::make_shared<MachineController>();
    std::shared_ptr<HiddenAccessController> access = std::make_shared<HiddenAccessController>();
    std::shared_ptr<CreditBloc> credits = std::make_shared<CreditBloc>();
    std::shared_ptr<TicketsBloc> tickets = std::make_shared<TicketsBloc>();
    std::shared_ptr<PrintBloc> print = std::make_shared<PrintBloc>();
    // The fake print service is installed for the test; printed keeps each print job it receives.
    std::shared_ptr<FakePrintShareService> printService = FakePrintShareService::install();
    std::unique_ptr<QWidget> window;
    RootScreen* root = nullptr;
};

} // namespace

TEST_F(KeyboardOnly, HomeCardAmountAndSend) {
    showRoot();
    ASSERT_TRUE(cardsReady());
    // The report keeps its place before the cards; Tab enters the strip once.
    ASSERT_TRUE(tabTo([](QWidget* w) { return named(w, "salesReportButton"); }));
    press(Qt::Key_Tab);
    auto* first = qobject_cast<MachineCard*>(focus());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->machine().id, 1);
    // FocusRing follows the keyboard focus onto the card.
    EXPECT_EQ(FocusRing::target(), first);
    // Right and Left move between cards: from machine 1 to 2 and back.
    press(Qt::Key_Right);
    ASSERT_NE(qobject_cast<MachineCard*>(focus()), nullptr);
    EXPECT_EQ(qobject_cast<MachineCard*>(focus())->machine().id, 2);
    EXPECT_EQ(FocusRing::target(), focus());
    press(Qt::Key_Left);
    ASSERT_EQ(focus(), first);

    // Return opens the focused card's machine screen.
    press(Qt::Key_Return);
    ASSERT_TRUE(screenIs(ScreenTypes::machine));
    // The keypad is ready on the first amount; the arrows move along them.
    ASSERT_TRUE(waitUntil([&] { return text(focus()) == "$50.00"; }));
    press(Qt::Key_Right);
    EXPECT_EQ(text(focus()), "$100.00");
    press(Qt::Key_Return);
    EXPECT_EQ(text(focus()), "Enviar Créditos $100.00");
    press(Qt::Key_Return);
    // The board must receive exactly one credit, of 100.
    ASSERT_TRUE(waitUntil([&] { return m_board.receivedCount(BoardSimulator::creditPath) == 1; }));
    EXPECT_EQ(sentAmounts(), std::vector<double>{100});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<CreditsSent>(credits->state()); }));
    ASSERT_TRUE(waitUntil([&] { return focus() != nullptr; }));

    // Esc closes the message first, then goes back; a number opens a card.
    ASSERT_TRUE(waitUntil([&] {
        const auto bars = root->findChildren<MessageBar*>();
        return std::any_of(bars.begin(), bars.end(),
                           [](MessageBar* bar) { return bar->isVisible(); });
    }));
    press(Qt::Key_Escape);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::machine);
    press(Qt::Key_Escape);
    ASSERT_TRUE(screenIs(ScreenTypes::home));
    ASSERT_TRUE(cardsReady());
    ASSERT_TRUE(tabTo([](QWidget* w) { return named(w, "salesReportButton"); }));
    // From the home screen, pressing 2 opens machine 2 even though the focus is on the report
    // button.
    press(Qt::Key_2);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::machine);
    EXPECT_EQ(machines->selectedMachine()->id, 2);
}

// Enter pays the prize on the focused row; above the largest credit button
// the question defaults to "Cancelar".
TEST_F(KeyboardOnly, APrizeIsPaidFromTheHistory) {
    // Inserts an unpaid prize for board 7, created the given number of minutes ago.
    const auto prize = [](double amount, int minute) {
        return DatabaseService::insertWin(
            Win{std::nullopt, "7", Money::fromStoredReal(amount), false,
                QDateTime::currentDateTime().addSecs(minute * 60), false});
    };
    const qint64 small = prize(25, -2);
    // The 2500 prize is newer, so it is row 0 and the 25 prize is row 1.
    const qint64 large = prize(2500, -1);
    machines->setSelectedMachine(Machine{1, "Ruleta", m_board.ip()});
    // The screen is chosen before showRoot, so the root opens straight on the machine screen.
    screens->changeScreen(ScreenTypes::machine);
    showRoot();
    auto* table = root->findChild<TicketTable*>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; }));
    // The keypad has taken the focus, so the screen has finished opening.
    ASSERT_TRUE(waitUntil([&] { return text(focus()) == "$50.00"; }));

    // A screen reader sees "Pagar" as a button it can press, beside the rows.
    QStringList pressable;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(table);
    // The table's accessible children are scanned for buttons that offer the press action; a
    // missing interface gives an empty list.
    for (int i = 0; face && i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (child->role() == QAccessible::Button && child->actionInterface() &&
            child->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()))
            pressable << child->text(QAccessible::Name);
    }
    // One "Pagar" per row, both pressable.
    EXPECT_EQ(pressable, QStringList({"Pagar", "Pagar"}));

    ASSERT_TRUE(tabTo([&](QWidget* w) { return w == table->view(); }));
    EXPECT_EQ(table->view()->currentIndex().row(), 0);
    // Opens the question on the current row with Return and finds the visible markAsPaidDialog. It
    // checks that only the expected button is the default. It then sends Return to the dialog
    // itself, which the default answers, and waits until the dialog is hidden or deleted.
    const auto answerWithEnter = [&](const char* expectedDefault) {
        press(Qt::Key_Return);
        QPointer<QDialog> dialog;
        ASSERT_TRUE(waitUntil([&] {
            for (QDialog* shown : table->findChildren<QDialog*>("markAsPaidDialog"))
                if (shown->isVisible())
                    dialog = shown;
            return dialog;
        }));
        EXPECT_EQ(dialog->windowTitle(), "Confirmar Pago");
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            EXPECT_EQ(button->isDefault(), button->objectName() == expectedDefault)
                << button->objectName().toStdString();
        QTest::keyClick(dialog, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    };
    // Row 0 holds 2500, above the largest credit button, so Cancelar is the default and the prize
    // stays unpaid.
    answerWithEnter("cancelPayButton");
    EXPECT_FALSE(isPaid(large));

    // The dialog has closed, so the focus is put back on the table before moving down.
    table->view()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    EXPECT_EQ(table->view()->currentIndex().row(), 1);
    // Row 1 holds 25, below the largest credit button, so Confirmar is the default and Return pays
    // it.
    answerWithEnter("confirmPayButton");
    EXPECT_TRUE(waitUntil([&] { return isPaid(small); }));

    // Tab leaves the table both ways (the window active again once the
    // payment's dialog has gone).
    pressOn(table->view(), Qt::Key_Tab);
    EXPECT_NE(focus(), table->view());
    giveFocus(table->view());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(focus(), table->view());
}

TEST_F(KeyboardOnly, TheReportIsPrintedAndThePreviewClosed) {
    // A delivered credit today gives the report totals, which enable printing.
    DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(100),
                                         Credit::entregado, QDateTime::currentDateTime(), false});
    showRoot();
    ASSERT_TRUE(tabTo([](QWidget* w) { return named(w, "salesReportButton"); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(screenIs(ScreenTypes::report));
    // Printing is offered once the range's totals are on screen.
    ASSERT_TRUE(
        waitUntil([&] { return root->findChild<QPushButton*>("printButton")->isEnabled(); }));
    // Dates, query, print and back are all on the Tab round.
    for (const char* name :
         {"fromDateField", "toDateField", "queryButton", "printButton", "backButton"})
        EXPECT_TRUE(tabTo([name](QWidget* w) { return named(w, name); })) << name;

    // Ctrl+P on the report opens the preview, and Ctrl+P inside the preview prints it.
    press(Qt::Key_P, Qt::ControlModifier);
    TicketPreviewDialog* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = root->findChild<TicketPreviewDialog*>()); }));
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return printService->printed.size() == 1; }));
    // The job handed to the print service holds the same PDF bytes as the preview shows.
    EXPECT_EQ(printService->printed[0].pdfBytes, preview->pdfBytes());
    // The print has ended when the preview says so.
    ASSERT_TRUE(waitUntil([&] {
        const auto bars = preview->findChildren<MessageBar*>();
        return std::any_of(bars.begin(), bars.end(),
                           [](MessageBar* bar) { return bar->text() == "Impresión iniciada"; });
    }));
    // Esc closes only the preview; the report stays the current screen.
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !preview->isVisible(); }));
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::report);
}

// A message takes a band of its own below the screen: it covers no control
// of the machine or report screen, however long, and goes on a click.
TEST_F(KeyboardOnly, MessagesNeverCoverAControl) {
    machines->setSelectedMachine(Machine{1, "Ruleta", m_board.ip()});
    // showRoot is called for each screen and replaces the previous window, so each screen is laid
    // out fresh.
    for (const ScreenTypes screen : {ScreenTypes::machine, ScreenTypes::report}) {
        SCOPED_TRACE(screenTypesText(screen).toStdString());
        screens->changeScreen(screen);
        showRoot();
        ASSERT_TRUE(waitUntil([&] { return root->currentScreen()->isVisible(); }));
        QWidget* shown = root->currentScreen();
        // A long text (the phrase six times) and a 60-second life keep the floating message up
        // throughout the check.
        const QPointer<MessageBar> bar = MessageBar::showMessage(
            shown, QStringLiteral("Un mensaje largo que ocupa todo el ancho ").repeated(6), Qt::red,
            60000, MessageBar::Style::Floating);
        ASSERT_TRUE(bar);
        QCoreApplication::processEvents();
        // Both rectangles are taken in window coordinates, so controls deep in the tree compare
        // with the bar directly.
        const QRect barPlace(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
        EXPECT_TRUE(window->rect().contains(barPlace));
        QStringList covered;
        for (QWidget* control : shown->findChildren<QWidget*>()) {
            // Only visible buttons and item views count as controls that the message must not
            // cover.
            const bool interactive = qobject_cast<QAbstractButton*>(control) ||
                                     qobject_cast<QAbstractItemView*>(control);
            if (!interactive || !control->isVisible())
                continue;
            const QRect place(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            if (place.intersects(barPlace))
                covered << control->objectName();
        }
        EXPECT_EQ(covered, QStringList());
        QTest::mouseClick(bar, Qt::LeftButton);
        // QPointer turns null once the clicked message is deleted.
        EXPECT_TRUE(waitUntil([&] { return !bar; }));
    }
}

// Enter and Space press the focused button of the shift close question,
// whatever its default; a close cancelled in any way says so.
TEST_F(KeyboardOnly, TheShiftCloseQuestionAnswersWithTheFocusedButton) {
    DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(100),
                                         Credit::entregado, QDateTime::currentDateTime(), false});
    screens->changeScreen(ScreenTypes::report);
    showRoot();
    auto* closeButton = root->findChild<QPushButton*>("cashCloseButton");
    ASSERT_NE(closeButton, nullptr);
    // The number of shift closes on record, read from the history.
    const auto closes = [] {
        return awaitTask(CashCloseService::readHistory()).size();
    };

    struct Case {
        const char* button; // none: the key goes to the question as it opened
        int key;
        bool closes;
    };
    // Yes closes with Return, Enter or Space, and No cancels with Return or Space. As opened,
    // Return cancels, so Yes is not the default, and Escape cancels too.
    const Case cases[] = {
        {"confirmDialogYes", Qt::Key_Return, true}, {"confirmDialogYes", Qt::Key_Enter, true},
        {"confirmDialogYes", Qt::Key_Space, true},  {"confirmDialogNo", Qt::Key_Return, false},
        {"confirmDialogNo", Qt::Key_Space, false},  {nullptr, Qt::Key_Return, false},
        {nullptr, Qt::Key_Escape, false},
    };
    std::size_t expectedCloses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button ? c.button : "as opened") + " " + keyName(c.key));
        ASSERT_TRUE(waitUntil([&] { return closeButton->isEnabled(); }));
        // Space cases open the question with Space, the others with Return, so both keys are
        // checked on the close button.
        pressOn(closeButton, c.key == Qt::Key_Space ? Qt::Key_Space : Qt::Key_Return);
        auto* question = modal<ConfirmDialog>();
        ASSERT_NE(question, nullptr);
        // The named button takes the focus first; the key then goes to it. Otherwise the key goes
        // to whatever the question focused as it opened.
        if (c.button)
            pressOn(question->findChild<QPushButton*>(c.button), c.key);
        else
            press(c.key);
        // Each confirmed close adds one entry. The result dialog is dismissed with Return, which
        // brings up the preview, and Esc then closes the preview.
        if (c.closes) {
            ++expectedCloses;
            auto* result = modal<ResultDialog>();
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(closes(), expectedCloses);
            press(Qt::Key_Return);
            const QPointer<TicketPreviewDialog> preview = modal<TicketPreviewDialog>();
            ASSERT_NE(preview, nullptr);
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !preview || !preview->isVisible(); }));
        } else {
            // A cancel adds nothing and says so. The message is dismissed so the next case cannot
            // see the old one.
            EXPECT_TRUE(waitUntil([&] { return messageShown("Cierre cancelado"); }));
            EXPECT_EQ(closes(), expectedCloses);
            MessageBar::dismissShown(closeButton);
            ASSERT_TRUE(waitUntil([&] { return !messageShown("Cierre cancelado"); }));
        }
    }

    // Closed by its window.
    closeButton->click();
    auto* question = modal<ConfirmDialog>();
    ASSERT_NE(question, nullptr);
    question->close();
    EXPECT_TRUE(waitUntil([&] { return messageShown("Cierre cancelado"); }));
    EXPECT_EQ(closes(), expectedCloses);
}

// "Pagar" answers Enter and Space on its button and on its row; the question
// answers with the focused button, not its default (Cancelar above the
// largest credit button, Confirmar below).
TEST_F(KeyboardOnly, APrizeIsPaidWithTheKeysOnTheFocusedControl) {
    machines->setSelectedMachine(Machine{1, "Ruleta", m_board.ip()});
    screens->changeScreen(ScreenTypes::machine);
    showRoot();
    auto* table = root->findChild<TicketTable*>();
    ASSERT_NE(table, nullptr);
    // Adds an unpaid prize for board 7 now and reloads the table so it is listed.
    const auto newPrize = [&](double amount) {
        const qint64 id =
            DatabaseService::insertWin(Win{std::nullopt, "7", Money::fromStoredReal(amount), false,
                                           QDateTime::currentDateTime(), false});
        table->reload();
        return id;
    };
    // The prize's row once the reloaded list shows it.
    const auto rowOf = [&](qint64 prize) {
        // Gives -1 when the prize did not appear before the wait ended.
        int row = -1;
        waitUntil([&] {
            for (int at = 0; at < table->model()->rowCount(); ++at)
                if (table->model()->ticketAt(at).id == prize)
                    row = at;
            return row >= 0;
        });
        return row;
    };

    struct Case {
        bool payButton; // else the prize's row in the list
        int openKey;
        double amount;
        const char* answer;
        int answerKey;
        bool paid;
    };
    // The cases cover the Pagar button and the row, Return and Space to open and to answer, and 25
    // and 2500. Those two amounts sit on either side of the largest credit button, so the default
    // differs. The named answer button is always focused before its key is pressed.
    const Case cases[] = {
        {true, Qt::Key_Return, 25, "confirmPayButton", Qt::Key_Return, true},
        {true, Qt::Key_Space, 2500, "confirmPayButton", Qt::Key_Return, true},
        {true, Qt::Key_Return, 2500, "confirmPayButton", Qt::Key_Space, true},
        {false, Qt::Key_Space, 25, "cancelPayButton", Qt::Key_Return, false},
        {false, Qt::Key_Return, 25, "cancelPayButton", Qt::Key_Space, false},
        {false, Qt::Key_Return, 2500, "cancelPayButton", Qt::Key_Return, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.payButton ? "button " : "row ") + keyName(c.openKey) + ", " +
                     c.answer + " " + keyName(c.answerKey) + ", " + std::to_string(c.amount));
        const qint64 prize = newPrize(c.amount);
        const int row = rowOf(prize);
        ASSERT_GE(row, 0);
        // Where the focus should return when the prize is not paid: the table for a row, or the
        // Pagar button.
        QPointer<QWidget> opener = table->view();
        if (c.payButton) {
            QPushButton* pay = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (QPushButton* button : table->findChildren<QPushButton*>("payButton"))
                    if (button->isVisible() && button->property("row").toInt() == row)
                        pay = button;
                return pay != nullptr;
            }));
            EXPECT_EQ(pay->toolTip(), "Pagar");
            opener = pay;
            pressOn(pay, c.openKey);
        } else {
            giveFocus(table->view());
            table->view()->setCurrentIndex(table->model()->index(row, 0));
            press(c.openKey);
        }
        const QPointer<QDialog> question = modal<QDialog>();
        ASSERT_NE(question, nullptr);
        ASSERT_EQ(question->objectName(), "markAsPaidDialog");
        pressOn(question->findChild<QPushButton*>(c.answer), c.answerKey);
        // The question may be hidden or deleted; QPointer covers both.
        ASSERT_TRUE(waitUntil([&] { return !question || !question->isVisible(); }));
        if (c.paid)
            EXPECT_TRUE(waitUntil([&] { return isPaid(prize); }));
        else
            EXPECT_FALSE(isPaid(prize));
        // Paid: on the paid row, in the list read anew, whichever control
        // asked; not paid: back where the question came from. The next Enter
        // never lands on "Atrás".
        if (c.paid)
            opener = table->view();
        // Waits until the focus is on the expected control. For the table, the current row must
        // also be this prize, read from the reloaded list, with its paid state as expected.
        EXPECT_TRUE(waitUntil([&] {
            if (focus() != opener)
                return false;
            if (opener != table->view())
                return true;
            const QModelIndex current = table->view()->currentIndex();
            return current.isValid() && table->model()->ticketAt(current.row()).id == prize &&
                   table->model()->ticketAt(current.row()).isPaid.value_or(false) == c.paid;
        })) << (focus() ? focus()->objectName().toStdString() : "no focus");
    }

    // A held Enter presses once: its repeats do not answer the question its
    // first press opened.
    const qint64 held = newPrize(25);
    const int row = rowOf(held);
    ASSERT_GE(row, 0);
    giveFocus(table->view());
    table->view()->setCurrentIndex(table->model()->index(row, 0));
    press(Qt::Key_Return);
    const QPointer<QDialog> question = modal<QDialog>();
    ASSERT_NE(question, nullptr);
    const QPointer<QWidget> confirm = focus();
    ASSERT_EQ(confirm->objectName(), "confirmPayButton");
    // Stops early if the confirm button is gone.
    for (int repeat = 0; repeat < 3 && confirm; ++repeat) {
        // The last argument marks the event as auto-repeat, as from a held key.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                        true);
        QApplication::sendEvent(confirm, &again);
    }
    QCoreApplication::processEvents();
    // The repeats must leave the question open and the prize unpaid.
    EXPECT_TRUE(question && question->isVisible());
    EXPECT_FALSE(isPaid(held));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !question || !question->isVisible(); }));
}

// Outside dialogs too, Enter presses the focused button; in a dialog the
// default answers Enter only from a control that is no button.
TEST_F(KeyboardOnly, EnterPressesTheFocusedButtonOnScreensAndDialogs) {
    screens->changeScreen(ScreenTypes::settings);
    showRoot();
    ASSERT_TRUE(waitUntil([&] { return root->findChild<SettingsScreen*>() != nullptr; }));
    auto* settings = root->findChild<SettingsScreen*>();
    // Return on a screen button presses it: restoring the logo leaves settings pending.
    pressOn(settings->findChild<QPushButton*>("restoreLogoButton"), Qt::Key_Return);
    EXPECT_EQ(settings->unsavedChanges(), SettingsScreen::UnsavedChanges::pending);

    struct Case {
        const char* focused;
        int key;
        bool saved;
    };
    // From the name field Return goes to the default, Guardar, and saves. On Cancelar, Return and
    // Space cancel. On Guardar, Return saves.
    const Case cases[] = {
        {"editMachineName", Qt::Key_Return, true}, // "Guardar" is the default
        {"editMachineCancel", Qt::Key_Return, false},
        {"editMachineCancel", Qt::Key_Space, false},
        {"editMachineSave", Qt::Key_Return, true},
    };
    int renamed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + " " + keyName(c.key));
        QTableView* view = settings->findChild<QTableView*>("machineTableView");
        giveFocus(view);
        // The edit column of row 0 is made current, then Return opens its edit dialog.
        view->setCurrentIndex(view->model()->index(0, MachineTableModel::EditColumn));
        press(Qt::Key_Return);
        const QPointer<EditMachineDialog> dialog = modal<EditMachineDialog>();
        ASSERT_NE(dialog, nullptr);
        // A fresh name each case, "Ruleta 1", "Ruleta 2" and so on, so a save shows as a changed
        // name.
        const QString name = QStringLiteral("Ruleta %1").arg(++renamed);
        dialog->findChild<QLineEdit*>("editMachineName")->setText(name);
        pressOn(dialog->findChild<QWidget*>(c.focused), c.key);
        // The dialog must be deleted, not just hidden, before the check.
        ASSERT_TRUE(waitUntil([&] { return !dialog; }));
        // The first machine carries the typed name only when the case saves.
        EXPECT_EQ(settings->machines().front().name == name, c.saved);
    }
}

// A prize a board reports shows at once as a notice, an alert to screen
// readers; F2 opens its machine with the prize's row under the keyboard, and
// Enter, Enter pays it. Paid, its notice is gone and the keyboard stays on it.
TEST_F(KeyboardOnly, APrizeNoticeOpensItsMachineWithThePrizeReadyToPay) {
    showRoot();
    ASSERT_TRUE(cardsReady());
    // Two prizes from board 7, 40 and then 250, so 250 is the newest notice.
    const qint64 earlier = reportPrize("7", Money::fromUnits(40), token);
    const qint64 prize = reportPrize("7", Money::fromUnits(250), token);

    auto* band = root->prizeNotices();
    ASSERT_TRUE(waitUntil([&] { return band->isVisible(); }));
    auto* newest = band->findChild<QPushButton*>("prizeNoticeOpen0");
    EXPECT_EQ(newest->text(), "Premio de $250.00 en Máquina 1 Ruleta");
    EXPECT_EQ(band->findChild<QPushButton*>("prizeNoticeOpen1")->text(),
              "Premio de $40.00 en Máquina 1 Ruleta");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(band);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    // An alert named by the newest notice: what a screen reader reads out.
    EXPECT_EQ(face->text(QAccessible::Name), "Premio de $250.00 en Máquina 1 Ruleta");
    // The notice covers nothing of the screen: it sits above it.
    EXPECT_LE(band->mapTo(window.get(), QPoint(0, band->height())).y(),
              root->currentScreen()->mapTo(window.get(), QPoint()).y());

    // F2 opens the newest notice's machine, with the prize's row current and the focus on the
    // table.
    press(Qt::Key_F2);
    ASSERT_TRUE(screenIs(ScreenTypes::machine));
    EXPECT_EQ(machines->selectedMachine()->id, 1);
    auto* table = root->findChild<TicketTable*>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const QModelIndex current = table->view()->currentIndex();
        return focus() == table->view() && current.isValid() &&
               table->model()->ticketAt(current.row()).id == prize;
    }));
    // The opened notice has left the band, so the first line now shows the 40 prize.
    EXPECT_EQ(newest->text(), "Premio de $40.00 en Máquina 1 Ruleta") << "opened, it goes";

    // The first Return opens the question for the 250 prize, and the second answers it and pays
    // that prize only.
    press(Qt::Key_Return);
    const QPointer<QDialog> question = modal<QDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->findChild<QLabel*>("markAsPaidText")->text().contains("$250.00"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return isPaid(prize); }));
    EXPECT_FALSE(isPaid(earlier));
    ASSERT_TRUE(waitUntil([&] {
        const QModelIndex current = table->view()->currentIndex();
        return focus() == table->view() && current.isValid() &&
               table->model()->ticketAt(current.row()).isPaid.value_or(false);
    }));

    // Paid on another screen, the other notice goes too; a board no machine
    // answers to is named by its own number and opens the cards.
    DatabaseService::markWinAsPaid(earlier);
    EXPECT_TRUE(waitUntil([&] { return !band->isVisible(); }));
    // Board 42 matches no machine, so the notice names it by its own number, and opening it shows
    // the cards.
    reportPrize("42", Money::fromUnits(15), token);
    ASSERT_TRUE(waitUntil([&] { return band->isVisible(); }));
    EXPECT_EQ(newest->text(), "Premio de $15.00 en Máquina 42");
    newest->click();
    EXPECT_TRUE(screenIs(ScreenTypes::home));
}

// Past three notices the older ones fold into one line, which opens the
// cards; each prize is one notice, and dismissing goes one at a time.
TEST_F(KeyboardOnly, ManyPrizesFoldIntoOneLine) {
    showRoot();
    // Six prizes of 10 to 60; 60 is the newest.
    for (int i = 1; i <= 6; ++i)
        reportPrize("7", Money::fromUnits(10 * i), token);
    auto* band = root->prizeNotices();
    ASSERT_TRUE(waitUntil([&] { return band->isVisible(); }));
    EXPECT_EQ(band->notices().size(), 6u);
    // The text of that line's open button, or empty when the band does not show it.
    const auto line = [&](int row) {
        auto* open = band->findChild<QPushButton*>(QStringLiteral("prizeNoticeOpen%1").arg(row));
        return open->isVisibleTo(band) ? open->text() : QString();
    };
    EXPECT_EQ(line(0), "Premio de $60.00 en Máquina 1 Ruleta");
    EXPECT_EQ(line(1), "Premio de $50.00 en Máquina 1 Ruleta");
    // Two lines show the newest prizes, and the third folds the other four: 40+30+20+10 = 100.
    EXPECT_EQ(line(2), "4 premios más por $100.00");

    // Dismissing the newest leaves 50 on top and folds three: 30+20+10 = 60.
    band->findChild<QPushButton*>("prizeNoticeDismiss0")->click();
    EXPECT_EQ(line(0), "Premio de $50.00 en Máquina 1 Ruleta");
    EXPECT_EQ(line(2), "3 premios más por $60.00");
    // Dismissing the folded line leaves only 50 and 40, and the third line is hidden.
    band->findChild<QPushButton*>("prizeNoticeDismiss2")->click();
    EXPECT_EQ(band->notices().size(), 2u);
    EXPECT_EQ(line(2), QString());
    // Opening the 40 notice goes to its machine and removes that notice, leaving one.
    band->findChild<QPushButton*>("prizeNoticeOpen1")->click();
    ASSERT_TRUE(screenIs(ScreenTypes::machine));
    EXPECT_EQ(band->notices().size(), 1u);
}

// Closed with Esc, every dialog gives the focus back to the control that
// opened it, though no window manager hands the window its focus back.
TEST_F(KeyboardOnly, FocusComesBackToTheControlThatOpenedEachDialog) {
    DatabaseService::insertCredit(Credit{std::nullopt, "7", Money::fromUnits(100),
                                         Credit::entregado, QDateTime::currentDateTime(), false});
    screens->changeScreen(ScreenTypes::report);
    showRoot();
    ASSERT_TRUE(
        waitUntil([&] { return root->findChild<QPushButton*>("printButton")->isEnabled(); }));
    // Each opener is a QPushButton, the date fields included; each opens a modal dialog.
    for (const char* opener : {"fromDateField", "toDateField", "cashCloseHistoryButton",
                               "cashCloseButton", "printButton"}) {
        SCOPED_TRACE(opener);
        auto* control = root->findChild<QPushButton*>(opener);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(waitUntil([&] { return control->isEnabled(); }));
        pressOn(control, Qt::Key_Return);
        ASSERT_NE(modal<QDialog>(), nullptr);
        press(Qt::Key_Escape);
        // Esc closes the dialog, and the focus must come back to the opener.
        EXPECT_TRUE(waitUntil([&] { return focus() == control; }))
            << (focus() ? focus()->objectName().toStdString() : "no focus");
        // A message the dialog left (such as a cancelled close) is dismissed before the next
        // opener.
        MessageBar::dismissShown(control);
    }
}

// The row under the keyboard is the focused one to screen readers only
// while the table has the focus; it is the same row when the focus returns.
TEST_F(KeyboardOnly, TheTablesRowClaimsTheFocusOnlyWithTheTable) {
    // Three prizes of 5, 6 and 7, each a second older than the last.
    for (int i = 0; i < 3; ++i)
        DatabaseService::insertWin(Win{std::nullopt, "7", Money::fromUnits(5 + i), false,
                                       QDateTime::currentDateTime().addSecs(-i), false});
    machines->setSelectedMachine(Machine{1, "Ruleta", m_board.ip()});
    screens->changeScreen(ScreenTypes::machine);
    showRoot();
    auto* table = root->findChild<TicketTable*>();
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 3; }));
    // Counts the table cells whose accessible state is focused.
    const auto focusedCells = [&] {
        int focused = 0;
        QAccessibleTableInterface* cells =
            QAccessible::queryAccessibleInterface(table->view())->tableInterface();
        for (int row = 0; row < cells->rowCount(); ++row)
            for (int column = 0; column < cells->columnCount(); ++column)
                focused += cells->cellAt(row, column)->state().focused;
        return focused;
    };
    giveFocus(table->view());
    // Down moves from row 0 to row 1, and exactly one cell reads as focused.
    press(Qt::Key_Down);
    EXPECT_EQ(table->view()->currentIndex().row(), 1);
    EXPECT_EQ(focusedCells(), 1);

    giveFocus(root->findChild<QPushButton*>("backButton"));
    // With the focus on the back button, no cell claims it.
    EXPECT_EQ(focusedCells(), 0);
    giveFocus(table->view());
    // Back in the table, the same row 1 is current and focused again.
    EXPECT_EQ(table->view()->currentIndex().row(), 1);
    EXPECT_EQ(focusedCells(), 1);
}
