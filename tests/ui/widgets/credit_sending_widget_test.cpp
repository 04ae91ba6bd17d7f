/*
 * Tests the credit sending panel against a simulated board from BoardFixture and the local
 * database. Each test seeds keep-alive rows, which fill the destination drop-down. It then opens
 * the panel and waits until the CreditBloc reports loaded stats and the drop-down holds the
 * expected count. Amounts are typed and buttons clicked by object name. Results are read from the
 * board's received requests, the stored credits, the bloc's state variant and the visible message
 * bar. The bloc instance is registered before any panel is built, so m_bloc.state() can be polled
 * to follow the panel's progress.
 */
#include "core/bloc/credit/credit_bloc.h"
#include "core/platform/clock.h"
#include "core/platform/service_registry.h"
#include "core/services/credit_sending_service.h"
#include "core/services/database_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/log_capture.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/message_bar.h"
#include "ui/widgets/credit_list_model.h"
#include "ui/widgets/credit_sending_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class CreditPanel : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // Done in SetUp, so the registration precedes every open().
        ServiceRegistry::registerInstance(m_blocHolder);
    }

    // Rows are read newest first: a larger age sorts later.
    static void keepAlive(const QString& machineId, const QString& ip, int ageSeconds = 0) {
        // The timestamp is now minus ageSeconds. A row aged 10 s therefore lists after one aged 0
        // s, which fixes the drop-down order the tests index into.
        DatabaseService::upsertKeepAlive(machineId, Clock::now().addSecs(-ageSeconds), "2.1", ip);
    }

    // Both conditions are waited for. The state alone could be reached before the drop-down is
    // filled, and the count alone before the stats are loaded.
    void open(int expectedDestinations) {
        m_panel = std::make_unique<CreditSendingWidget>();
        m_panel->resize(900, 700);
        m_panel->show();
        ASSERT_TRUE(waitUntil([&] {
            return std::holds_alternative<CreditSendingStatsLoaded>(m_bloc.state()) &&
                   destinations()->count() == expectedDestinations;
        }));
    }

    QComboBox* destinations() const { return m_panel->findChild<QComboBox*>("creditDestination"); }
    QLineEdit* amount() const { return m_panel->findChild<QLineEdit*>("creditAmount"); }
    QString label(const char* name) const { return m_panel->findChild<QLabel*>(name)->text(); }
    bool shown(const char* name) const {
        // isVisibleTo judges visibility relative to the panel, so it reflects the panel's own
        // show/hide logic rather than whether the window is on screen.
        return m_panel->findChild<QWidget*>(name)->isVisibleTo(m_panel.get());
    }
    void click(const char* name) {
        QTest::mouseClick(m_panel->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    void send(const QString& typed) {
        // The field is cleared and then typed into key by key, so each keystroke passes through
        // the field as a user's would, before Send is pressed.
        amount()->clear();
        QTest::keyClicks(amount(), typed);
        click("creditSend");
    }
    // The message shown now (replaced ones are hidden until deleted).
    QString message() const {
        // Returns the first visible bar's text, or an empty string when no bar is visible.
        for (const MessageBar* bar : m_panel->findChildren<MessageBar*>()) {
            if (bar->isVisible())
                return bar->text();
        }
        return {};
    }
    QTableView* list() const { return m_panel->findChild<QTableView*>("creditListView"); }
    template <typename S> bool waitFor() {
        // Polls until the bloc's state variant holds alternative S.
        return waitUntil([&] { return std::holds_alternative<S>(m_bloc.state()); });
    }

    // The holder is declared before m_bloc, so the reference binds to an already constructed
    // object.
    std::shared_ptr<CreditBloc> m_blocHolder = std::make_shared<CreditBloc>();
    CreditBloc& m_bloc = *m_blocHolder;
    std::unique_ptr<CreditSendingWidget> m_panel;
};

} // namespace

TEST_F(CreditPanel, AmountIsValidatedAndADestinationIsNeeded) {
    // With no keep-alive rows, the drop-down is empty.
    open(0);
    EXPECT_EQ(label("creditPanelTitle"), "Envío de Créditos");
    send("100");
    EXPECT_FALSE(shown("creditAmountError"));
    // A valid amount with no destination yields a panel message, not a field error, and no request
    // reaches the board.
    EXPECT_EQ(message(), "Seleccione una máquina destino");
    EXPECT_TRUE(m_board.received().empty());
    EXPECT_EQ(amount()->text(), "100");
}

// Every character typed stays in the field, and anything but a plain
// positive amount is refused whole: never read as another amount.
TEST_F(CreditPanel, AnythingButAPlainPositiveAmountIsRefusedAndNothingIsSent) {
    keepAlive("7", m_board.ip());
    open(1);
    // Each pair is the typed text and the error expected under the field. A comma is refused
    // rather than read as 12.5 or 125. More than two decimals, a sign, an exponent, a lone or edge
    // dot, inner blanks, "inf" and an eight-digit value are all invalid. Zero written with
    // decimals still counts as zero.
    const std::pair<QString, QString> cases[] = {
        {"", "Ingrese un monto"},
        {"   ", "Ingrese un monto"},
        {"12,5", "Ingrese un número válido"},
        {"-5", "El monto debe ser mayor a 0"},
        {"-0.50", "El monto debe ser mayor a 0"},
        {"--5", "Ingrese un número válido"},
        {"+5", "Ingrese un número válido"},
        {"1e3", "Ingrese un número válido"},
        {"abc", "Ingrese un número válido"},
        {"12.345", "Ingrese un número válido"},
        {"1 000", "Ingrese un número válido"},
        {".", "Ingrese un número válido"},
        {".5", "Ingrese un número válido"},
        {"5.", "Ingrese un número válido"},
        {"inf", "Ingrese un número válido"},
        {"99999999", "Ingrese un número válido"},
        {"0", "El monto debe ser mayor a 0"},
        {"0.00", "El monto debe ser mayor a 0"},
    };
    for (const auto& [typed, problem] : cases) {
        SCOPED_TRACE(typed.toStdString());
        send(typed);
        EXPECT_EQ(amount()->text(), typed) << "nothing dropped while typing";
        EXPECT_TRUE(shown("creditAmountError"));
        EXPECT_EQ(label("creditAmountError"), problem);
        // A refused amount never opens a confirmation dialog.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Pending events are processed first, so any send queued by mistake would already show on the
    // board.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_board.received().empty());
    EXPECT_TRUE(storedAmounts().empty());

    send("12.50");
    EXPECT_FALSE(shown("creditAmountError"));
    ASSERT_TRUE(waitFor<CreditsSent>());
    // "12.50" is accepted, and it reaches the board as the value 12.5.
    EXPECT_EQ(sentAmounts(), std::vector<double>({12.5}));
}

// Above the largest button (2000) the panel asks first; Enter means "Cancelar".
TEST_F(CreditPanel, AmountAboveTheLargestButtonIsSentOnlyAfterAConfirmation) {
    keepAlive("7", m_board.ip());
    open(1);
    auto question = [&]() -> QWidget* {
        EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        return QApplication::activeModalWidget();
    };

    // 2500 is above the largest button, 2000. The question shows both amounts with thousands
    // separators and two decimals, plus the machine and its address.
    send("2500");
    QWidget* dialog = question();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Confirmar monto");
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmDialogText")->text(),
              "¿Enviar $2,500.00 a la máquina 7 (" + m_board.ip() +
                  ")? Es más que el mayor botón de créditos ($2,000.00).");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("confirmDialogNo")->isDefault());
    // Return activates the default button, which is "No", so nothing is sent.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_board.received().empty());
    EXPECT_EQ(amount()->text(), "2500") << "kept for a correction";

    // Pressing Send again, without retyping, asks again about the kept amount.
    click("creditSend");
    dialog = question();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirmDialogYes"), Qt::LeftButton);
    ASSERT_TRUE(waitFor<CreditsSent>());
    // Once confirmed, 2500 goes out as 1000, 1000 and 500, so no single request exceeds 1000.
    EXPECT_EQ(sentAmounts(), std::vector<double>({1000, 1000, 500}));
    EXPECT_EQ(amount()->text(), "");
}

TEST_F(CreditPanel, TypedAmountAboveTheLimitIsSentInSteps) {
    keepAlive("7", m_board.ip());
    // Machine 8 has no address and an age of 10 s, so it is listed second.
    keepAlive("8", "", 10);
    open(2);
    // An entry reads "id (ip)", or the id alone when the keep-alive has no address.
    EXPECT_EQ(destinations()->itemText(0), "7 (" + m_board.ip() + ")");
    EXPECT_EQ(destinations()->itemText(1), "8");
    EXPECT_EQ(destinations()->currentIndex(), 0);
    EXPECT_EQ(label("creditPanelTitle"), "Envío de Créditos - 7");

    send("1500");
    // The field empties as soon as the send is accepted, before the result arrives.
    EXPECT_EQ(amount()->text(), "");
    ASSERT_TRUE(waitFor<CreditsSent>());
    // 1500 is split into 1000 and 500. Both steps reach the board and are stored.
    EXPECT_EQ(sentAmounts(), std::vector<double>({1000, 500}));
    EXPECT_EQ(storedAmounts(), std::vector<double>({1000, 500}));
    EXPECT_TRUE(shown("creditStatusCard"));
    EXPECT_EQ(label("creditStatusTitle"), "Crédito Confirmado");
    EXPECT_TRUE(message().startsWith("✓ "));

    // Scrolling the page over the drop-down leaves the destination alone.
    QWheelEvent wheel(QPointF(10, 10), destinations()->mapToGlobal(QPointF(10, 10)), {},
                      QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(destinations(), &wheel);
    EXPECT_EQ(destinations()->currentIndex(), 0);
    EXPECT_EQ(m_panel->destinationMachineId(), "7");

    // A machine whose keep-alive carries no address cannot be sent to.
    destinations()->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated(). The signal is emitted by hand to act as a
    // user's choice, and the title then follows.
    emit destinations()->activated(1);
    EXPECT_EQ(label("creditPanelTitle"), "Envío de Créditos - 8");
    send("100");
    EXPECT_EQ(message(), "Seleccione una máquina destino");
    // The count is still 2 from the 1500 send. The refused send to machine 8 added no request.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 2);
}

TEST_F(CreditPanel, FailedCreditIsListedAndRetriedOnItsOwnBoard) {
    // Another board is the destination chosen when the retry is pressed.
    BoardSimulator other(BoardSimulator::Options{QStringLiteral("8"), token});
    ASSERT_TRUE(other.start());
    keepAlive("7", m_board.ip());
    keepAlive("8", other.ip(), 10);
    // Configured machine 1, "Ruleta", has m_board's address. The failed list uses this to name the
    // machine.
    SettingsHandler::setMachines({Machine{1, QStringLiteral("Ruleta"), m_board.ip()}});
    open(2);

    // The next credit request on m_board fails. The panel reports it in the status card and the
    // message bar.
    m_board.queueReply(BoardSimulator::creditPath, BoardReply::error(90));
    send("250");
    ASSERT_TRUE(waitFor<CreditsError>());
    EXPECT_EQ(label("creditStatusTitle"), "Error al Enviar");
    EXPECT_EQ(label("creditStatusMessage"), "Error: La máquina no registró los créditos");
    EXPECT_EQ(message(), "Error: La máquina no registró los créditos");

    click("creditPendingButton");
    ASSERT_TRUE(waitFor<PendingCreditsLoaded>());
    // Showing a list hides the status card.
    EXPECT_FALSE(shown("creditStatusCard"));
    EXPECT_EQ(label("creditListEmpty"), "No hay Créditos Pendientes");

    click("creditFailedButton");
    ASSERT_TRUE(waitFor<FailedCreditsLoaded>());
    EXPECT_TRUE(shown("creditListView"));
    EXPECT_EQ(label("creditListTitle"), "Créditos Fallidos");
    EXPECT_EQ(label("creditListCount"), "1 créditos");
    QAbstractItemModel* model = list()->model();
    // This is the only credit in the fresh database, so its id is 1. Its creation time is read
    // back to check the time column.
    const QDateTime created = CreditSendingService::_getCreditById(1)->createdAt;
    EXPECT_EQ(model->index(0, CreditListModel::CreditColumn).data().toString(), "Crédito #1");
    // "Fallidos" name the configured machine with its address, and the reason.
    const QStringList details = model->index(0, CreditListModel::CreditColumn)
                                    .data(ListRowDelegate::DetailRole)
                                    .toStringList();
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0], "Monto: $250.00 · Máquina 1 Ruleta (" + m_board.ip() + ")");
    EXPECT_EQ(details[1], "Motivo: Error: La máquina no registró los créditos");
    EXPECT_EQ(model->index(0, CreditListModel::TimeColumn).data().toString(),
              created.toString("dd/MM/yyyy HH:mm"));
    EXPECT_EQ(model->index(0, CreditListModel::ActionColumn).data(Qt::ToolTipRole).toString(),
              "Reintentar");

    // The destination is switched to machine 8 before the retry.
    destinations()->setCurrentIndex(1);
    emit destinations()->activated(1);
    const QRect cell = list()->visualRect(model->index(0, CreditListModel::ActionColumn));
    // Clicks the centre of the action cell, as a user would.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    // Gone at once, so a second press cannot send the credit twice.
    EXPECT_FALSE(shown("creditListView"));
    ASSERT_TRUE(waitFor<CreditsSent>());
    // 2 on m_board (the failure plus the retry) and 0 on the other board: a retry goes to the
    // credit's own board, not the current destination.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::creditPath), 2);
    EXPECT_EQ(other.receivedCount(BoardSimulator::creditPath), 0);
    // A single stored row, now "entregado", so the retry updated the failed credit rather than
    // adding a new one.
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"entregado"});
    EXPECT_EQ(label("creditStatusTitle"), "Crédito Confirmado");
}

// A credit in doubt is settled only by an administrator who read the
// machine's meter, after a confirmation that names machine, amount and time.
TEST_F(CreditPanel, CreditInDoubtIsSettledAfterAConfirmation) {
    // A credit in the sin_confirmar state for machine 7, with a fixed creation time. No keep-alive
    // is written, so open(0) expects an empty drop-down.
    const qint64 id = DatabaseService::insertCredit(
        Credit{std::nullopt, "7", Money::fromUnits(250), Credit::sinConfirmar,
               QDateTime(QDate(2026, 3, 5), QTime(9, 30)), false});
    open(0);
    click("creditUnconfirmedButton");
    ASSERT_TRUE(waitFor<UnconfirmedCreditsLoaded>());
    EXPECT_EQ(label("creditListTitle"), "Créditos Sin Confirmar");
    QAbstractItemModel* model = list()->model();
    // With no configured address, the detail names only "Máquina 7".
    EXPECT_EQ(model->index(0, CreditListModel::CreditColumn)
                  .data(ListRowDelegate::DetailRole)
                  .toStringList(),
              QStringList{"Monto: $250.00 · Máquina 7"});
    const QModelIndex delivered = model->index(0, CreditListModel::ActionColumn);
    EXPECT_EQ(delivered.data(Qt::AccessibleTextRole).toString(), "Marcar entregado");
    // Written on the button, not an icon alone.
    EXPECT_EQ(delivered.data(Qt::DisplayRole).toString(), "Marcar entregado");
    // The column next to the delivered action holds the "Marcar fallido" action.
    EXPECT_EQ(model->index(0, CreditListModel::ActionColumn + 1).data(Qt::AccessibleTextRole),
              "Marcar fallido");

    // Each answer clicks the delivered action and checks that the dialog names credit, machine,
    // amount and time. It then presses the given button and waits until no modal widget remains.
    auto answer = [&](const char* button) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(delivered).center());
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        EXPECT_EQ(dialog->windowTitle(), "Resolver crédito sin confirmar");
        EXPECT_TRUE(
            dialog->findChild<QLabel*>("confirmDialogText")
                ->text()
                .contains("el crédito #1 de la máquina 7 por $250.00 del 05/03/2026 09:30"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    };
    answer("confirmDialogNo");
    // Answering "No" leaves the stored status as it was.
    EXPECT_EQ(storedStatuses(), std::vector<QString>{"sin_confirmar"});

    answer("confirmDialogYes");
    ASSERT_TRUE(waitUntil([&] { return storedStatuses() == std::vector<QString>{"entregado"}; }));
    // Said once the settlement is committed, then the list is read again.
    ASSERT_TRUE(waitUntil([&] { return message() == "✓ Crédito 1 marcado como entregado"; }));
    ASSERT_TRUE(waitFor<UnconfirmedCreditsLoaded>());
    EXPECT_EQ(label("creditListEmpty"), "No hay Créditos Sin Confirmar");
    // The id returned by insertCredit is the #1 named in the dialog.
    EXPECT_EQ(id, 1);
}
