#include "core/bloc/credit/credit_bloc.h"
#include "core/bloc/print/print_bloc.h"
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/service_registry.h"
#include "core/services/database_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/fake_print_share_service.h"
#include "ui/screens/root_screen.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/focus_ring.h"
#include "ui/theme/message_bar.h"
#include "ui/widgets/connection_status_indicator.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

// The cashier's paths driven with key events only.

namespace {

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
        ConnectionStatusIndicator::setChecks({connected, nullptr});
        SettingsHandler::setMachines({{1, "Ruleta", m_board.ip()}, {2, "Dados", "127.0.0.99"}});
        DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", m_board.ip());
    }
    void TearDown() override {
        window.reset();
        ServiceRegistry::clear();
    }

    void showRoot() {
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        root = new RootScreen(window.get());
        root->resize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static QWidget* focus() { return QApplication::focusWidget(); }
    // To whatever has the focus, as a keyboard does.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = focus() ? focus() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // Tab until the focus is on a widget that satisfies the test.
    template <typename Test> bool tabTo(Test test, int limit = 30) {
        for (int i = 0; i < limit && !(focus() && test(focus())); ++i) {
            press(Qt::Key_Tab);
        }
        return focus() && test(focus());
    }
    static bool named(QWidget* widget, const char* name) { return widget->objectName() == name; }
    static QString text(QWidget* widget) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        return button ? button->text() : QString();
    }
    bool cardsReady() {
        return waitUntil([&] {
            const auto cards = root->findChildren<MachineCard*>();
            return !cards.empty() &&
                   std::none_of(cards.begin(), cards.end(),
                                [](MachineCard* card) { return card->isChecking(); });
        });
    }
    // The new screen is shown on the next turn of the loop and takes the focus.
    bool screenIs(ScreenTypes screen) {
        return screens->currentScreen() == screen && waitUntil([&] {
                   return root->currentScreen() && root->currentScreen()->isVisible() &&
                          root->currentScreen()->isAncestorOf(focus());
               });
    }
    static bool isPaid(qint64 winId) { return DatabaseService::getWinById(winId)->paid; }

    std::shared_ptr<ScreensController> screens = std::make_shared<ScreensController>();
    std::shared_ptr<MachineController> machines = std::make_shared<MachineController>();
    std::shared_ptr<HiddenAccessController> access = std::make_shared<HiddenAccessController>();
    std::shared_ptr<CreditBloc> credits = std::make_shared<CreditBloc>();
    std::shared_ptr<TicketsBloc> tickets = std::make_shared<TicketsBloc>();
    std::shared_ptr<PrintBloc> print = std::make_shared<PrintBloc>();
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
    EXPECT_EQ(FocusRing::target(), first);
    press(Qt::Key_Right);
    ASSERT_NE(qobject_cast<MachineCard*>(focus()), nullptr);
    EXPECT_EQ(qobject_cast<MachineCard*>(focus())->machine().id, 2);
    EXPECT_EQ(FocusRing::target(), focus());
    press(Qt::Key_Left);
    ASSERT_EQ(focus(), first);

    press(Qt::Key_Return);
    ASSERT_TRUE(screenIs(ScreenTypes::machine));
    // The keypad is ready on the first amount; the arrows move along them.
    ASSERT_TRUE(waitUntil([&] { return text(focus()) == "$50"; }));
    press(Qt::Key_Right);
    EXPECT_EQ(text(focus()), "$100");
    press(Qt::Key_Return);
    EXPECT_EQ(text(focus()), "Enviar Créditos $100");
    press(Qt::Key_Return);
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
    press(Qt::Key_2);
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::machine);
    EXPECT_EQ(machines->selectedMachine()->id, 2);
}

// Enter pays the prize on the focused row; above the largest credit button
// the question defaults to "Cancelar".
TEST_F(KeyboardOnly, APrizeIsPaidFromTheHistory) {
    const auto prize = [](double amount, int minute) {
        return DatabaseService::insertWin(Win{std::nullopt, "7", amount, false,
                                              QDateTime::currentDateTime().addSecs(minute * 60),
                                              false});
    };
    const qint64 small = prize(25, -2);
    const qint64 large = prize(2500, -1);
    machines->setSelectedMachine(Machine{1, "Ruleta", m_board.ip()});
    screens->changeScreen(ScreenTypes::machine);
    showRoot();
    auto* table = root->findChild<TicketTable*>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return text(focus()) == "$50"; }));

    // A screen reader sees "Pagar" as a button it can press, beside the rows.
    QStringList pressable;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(table);
    for (int i = 0; face && i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (child->role() == QAccessible::Button && child->actionInterface() &&
            child->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()))
            pressable << child->text(QAccessible::Name);
    }
    EXPECT_EQ(pressable, QStringList({"Pagar", "Pagar"}));

    ASSERT_TRUE(tabTo([&](QWidget* w) { return w == table->view(); }));
    EXPECT_EQ(table->view()->currentIndex().row(), 0);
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
    answerWithEnter("cancelPayButton");
    EXPECT_FALSE(isPaid(large));

    table->view()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    EXPECT_EQ(table->view()->currentIndex().row(), 1);
    answerWithEnter("confirmPayButton");
    EXPECT_TRUE(waitUntil([&] { return isPaid(small); }));

    // Tab leaves the table both ways.
    table->view()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_NE(focus(), table->view());
    table->view()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(focus(), table->view());
}

TEST_F(KeyboardOnly, TheReportIsPrintedAndThePreviewClosed) {
    DatabaseService::insertCredit(
        Credit{std::nullopt, "7", 100.0, Credit::entregado, QDateTime::currentDateTime(), false});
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

    press(Qt::Key_P, Qt::ControlModifier);
    TicketPreviewDialog* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = root->findChild<TicketPreviewDialog*>()); }));
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return printService->printed.size() == 1; }));
    EXPECT_EQ(printService->printed[0].pdfBytes, preview->pdfBytes());
    // The print has ended when the preview says so.
    ASSERT_TRUE(waitUntil([&] {
        const auto bars = preview->findChildren<MessageBar*>();
        return std::any_of(bars.begin(), bars.end(),
                           [](MessageBar* bar) { return bar->text() == "Impresión iniciada"; });
    }));
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !preview->isVisible(); }));
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::report);
}

// A message never covers the way back.
TEST_F(KeyboardOnly, MessagesRiseAboveTheWayBack) {
    machines->setSelectedMachine(Machine{1, "Ruleta", m_board.ip()});
    screens->changeScreen(ScreenTypes::machine);
    showRoot();
    auto* back = root->findChild<QPushButton*>("backButton");
    ASSERT_NE(back, nullptr);
    const QPointer<MessageBar> bar =
        MessageBar::showMessage(back, QStringLiteral("Un mensaje largo que ocupa todo el ancho"),
                                Qt::red, 60000, MessageBar::Style::Floating);
    ASSERT_TRUE(bar);
    const QRect backPlace(back->mapTo(window.get(), QPoint(0, 0)), back->size());
    const QRect barPlace(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
    EXPECT_FALSE(barPlace.intersects(backPlace));
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !bar; }));
}
