/*
 * Drives the settings action row inside a window laid out like the program's, with a page stack
 * above a screen that hosts the message bar. Each test clicks a button by object name, waits for
 * the modal dialog it opens, and then checks what the user would see: result dialogs, message bar
 * text and colour, and any progress card still visible. It also checks the effects on the
 * database, the simulated cloud and the simulated board supplied by BoardFixture. SetUp points the
 * deployment values at the simulated cloud before the row exists. The row reads the fixture's
 * machine list through a lambda, so each test sets machines before clicking.
 */
#include "core/models/credit.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/settings_store.h"
#include "core/services/database_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "ui/screens/log_viewer_screen.h"
#include "ui/screens/widgets/settings_action_row.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/agency_setup_dialog.h"
#include "ui/widgets/cards_update_dialog.h"
#include "ui/widgets/delete_all_transactions_dialog.h"
#include "ui/widgets/import_conflicts_dialog.h"
#include "ui/widgets/sup_mode_machine_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedLayout>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Endpoint = CloudSimulator::Endpoint;

// The id is left unset so the database assigns one; the amount goes through fromStoredReal, so 100
// means one hundred units.
Credit credit(double amount) {
    Credit row;
    row.machineId = QStringLiteral("7");
    row.amount = Money::fromStoredReal(amount);
    row.status = Credit::entregado;
    row.createdAt = Clock::now();
    return row;
}

// True while any row at all remains in credits, whatever its state.
bool creditsLeft() {
    return DatabaseService::select(QStringLiteral("SELECT id FROM credits")).next();
}

// The row in a window laid out like the program's: pages stack above the
// screen, short messages show at the bottom of the screen.
class SettingsActionRowTest : public BoardFixture {
protected:
    // The base fixture runs first. The deployment values then send cloud calls to the simulated
    // cloud with its token, and board calls carry the fixture's link token.
    void SetUp() override {
        BoardFixture::SetUp();
        Deployment::setValuesForTests({{Deployment::machineLinkToken, token},
                                       {Deployment::cloudBaseUrl, cloud->baseUrl()},
                                       {Deployment::cloudApiToken, SimulatedCloud::token}});
        window = std::make_unique<QWidget>();
        stack = new QStackedLayout(window.get());
        // Marks the window so pages opened from the row land on this stack; the log viewer test
        // depends on it.
        PageNavigator::markHost(window.get(), stack);
        screen = new QWidget();
        // Marks the screen as the message bar's host, which is where messageShown looks for the
        // bar.
        MessageBar::markHost(screen);
        stack->addWidget(screen);
        // The lambda captures this, so every click reads the machines vector as it is at that
        // moment, not as it was at SetUp.
        row = new SettingsActionRow([this] { return machines; }, screen);
        window->resize(1000, 700);
        window->show();
    }

    void click(const char* name) {
        QTest::mouseClick(row->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    // Polls until the active modal widget has the wanted type. If the wait gives up it returns
    // nullptr, which is why every caller asserts it is not null.
    template <typename Dialog> Dialog* waitForDialog() {
        Dialog* found = nullptr;
        waitUntil([&] {
            found = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return found != nullptr;
        });
        return found;
    }
    // Once the dialog has laid out what it just showed.
    static void press(QWidget* dialog, const char* button) {
        // The click lands on the button's geometry, which is only right once pending layout events
        // have been delivered.
        QCoreApplication::sendPostedEvents();
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    ResultDialog* waitForResult() { return waitForDialog<ResultDialog>(); }
    // Any visible card under the screen counts. The tests expect none left once an action has
    // finished, whether it succeeded or failed.
    bool progressCardShown() const {
        for (auto* card : screen->findChildren<ProgressCard*>())
            if (card->isVisible())
                return true;
        return false;
    }
    QString messageShown() const {
        auto* bar = screen->findChild<MessageBar*>();
        // Empty while no bar has been created, so "no message" and "empty message" read the same.
        return bar ? bar->text() : QString();
    }
    void keepAliveFromBoard() {
        // Records a keepalive for the board's machine id and address, which the configuration mode
        // and cards update actions need before they send anything.
        DatabaseService::upsertKeepAlive(m_board.machineId(), Clock::now(), "2.1", m_board.ip());
    }
    // Counts only requests on the board's configuration path.
    int configCommandsSent() const { return m_board.receivedCount(BoardSimulator::configPath); }
    // Picks the machine of the given row in the configuration-mode chooser.
    void pickSupModeMachine(int index) {
        auto* dialog = waitForDialog<SupModeMachineDialog>();
        ASSERT_NE(dialog, nullptr);
        // Choosing and continuing are separate steps; nothing is sent until the continue button is
        // pressed.
        dialog->pick(index);
        press(dialog, "supModeContinue");
    }

    SimulatedCloud cloud;
    LogCapture capture;
    std::vector<Machine> machines;
    std::unique_ptr<QWidget> window;
    QStackedLayout* stack = nullptr;
    QWidget* screen = nullptr;
    SettingsActionRow* row = nullptr;
};

} // namespace

TEST_F(SettingsActionRowTest, ButtonsCarryTheirNamesAndTheConfigurationModeButtonFollowsTheIp) {
    // The tooltips are gathered in child order; the expected list is the row's eight buttons in
    // that order.
    QStringList tips;
    for (auto* button : row->findChildren<QPushButton*>())
        tips << button->toolTip();
    EXPECT_EQ(tips, (QStringList{"Setup de Agencia", "Configuración de Créditos",
                                 "Borrar las Pruebas Realizadas en Base de Datos",
                                 "Activar Modo Configuración - Seleccionar máquina",
                                 "Actualizar tarjetas en la máquina", "Visor de Logs",
                                 "Importar transacciones", "Vista de máquina"}));
    auto* supMode = row->findChild<QPushButton*>("supModeButton");
    // A non-empty address switches the button to its active text, copies the tooltip into the
    // accessible name, and sets the supModeActive property. An empty string clears the stored
    // address back to none.
    row->setSupModeActiveMachineIp(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(supMode->toolTip(),
              "Modo Configuración Activo - Seleccionar máquina para desactivar");
    EXPECT_EQ(supMode->accessibleName(), supMode->toolTip());
    EXPECT_TRUE(supMode->property("supModeActive").toBool());
    row->setSupModeActiveMachineIp(QString());
    EXPECT_EQ(supMode->toolTip(), "Activar Modo Configuración - Seleccionar máquina");
    EXPECT_FALSE(row->supModeActiveMachineIp().has_value());
}

TEST_F(SettingsActionRowTest, DeletionNeedsTheWordAndANearMissDoesNothingAtAll) {
    // One credit, so a successful deletion reports exactly one credit and no prizes.
    DatabaseService::insertCredit(credit(100));
    // A tap beside the card closes it unconfirmed, even with the word typed.
    click("deleteTransactionsButton");
    auto* dismissed = waitForDialog<DeleteAllTransactionsDialog>();
    ASSERT_NE(dismissed, nullptr);
    QTest::keyClicks(dismissed->findChild<QLineEdit*>("deleteAllWord"), "BORRAR");
    QCoreApplication::sendPostedEvents();
    // (3, 3) is inside the dialog's own top-left corner but outside its card, which counts as a
    // tap beside the card.
    QTest::mouseClick(dismissed, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    // Lets any work queued by the closing run before the database is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(creditsLeft());

    // A near miss keeps the dialog open, says so and deletes nothing; the
    // word then typed right, with blanks and in lower case, confirms.
    click("deleteTransactionsButton");
    auto* dialog = waitForDialog<DeleteAllTransactionsDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* word = dialog->findChild<QLineEdit*>("deleteAllWord");
    EXPECT_EQ(dialog->focusWidget(), word);
    // One letter short of the word, so the comparison fails.
    QTest::keyClicks(word, "BORRA");
    press(dialog, "deleteAllConfirm");
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    auto* wrong = dialog->findChild<QLabel*>("deleteAllWrongWord");
    EXPECT_TRUE(wrong->isVisibleTo(dialog));
    EXPECT_TRUE(wrong->text().startsWith("La palabra no coincide")) << wrong->text().toStdString();
    EXPECT_TRUE(creditsLeft());
    EXPECT_TRUE(capture.hasMessageStartingWith(
        "[programa] Borrado total de transacciones RECHAZADO: palabra de confirmación incorrecta"));
    // After the refusal the typed text is selected, so the next typing replaces it instead of
    // appending to it.
    EXPECT_EQ(word->selectedText(), "BORRA");
    // Leading and trailing blanks and lower case are still accepted, as the result dialog below
    // shows.
    QTest::keyClicks(word, "  borrar ");
    // Typing again hides the wrong-word notice before confirming.
    EXPECT_FALSE(wrong->isVisibleTo(dialog));
    press(dialog, "deleteAllConfirm");
    ResultDialog* result = waitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->title(), "Éxito");
    EXPECT_EQ(result->text(), "Se borraron 1 créditos y 0 premios de esta PC y del servidor.");
    EXPECT_FALSE(progressCardShown());
    EXPECT_FALSE(creditsLeft());
}

TEST_F(SettingsActionRowTest, BackendRefusalOfTheDeletionIsShownAsAnError) {
    // The credit is marked as synced and the delete endpoint is scripted to fail with a server
    // error. The expected outcome keeps the local credit, so the server's refusal stops the local
    // deletion too.
    const qint64 id = DatabaseService::insertCredit(credit(50));
    DatabaseService::markCreditsAsSynced({id});
    cloud.script(Endpoint::DeleteTransactions, {"down", CloudSimulator::Fault::ServerError});
    click("deleteTransactionsButton");
    auto* dialog = waitForDialog<DeleteAllTransactionsDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("deleteAllWord"), "BORRAR");
    press(dialog, "deleteAllConfirm");
    ResultDialog* result = waitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->title(), "Error");
    EXPECT_TRUE(result->text().startsWith("No se pudo borrar en el servidor."))
        << result->text().toStdString();
    EXPECT_FALSE(progressCardShown());
    EXPECT_TRUE(creditsLeft());
}

TEST_F(SettingsActionRowTest, AgencySetupCancelledRunsNoImport) {
    click("agencySetupButton");
    auto* dialog = waitForDialog<AgencySetupDialog>();
    ASSERT_NE(dialog, nullptr);
    // Opening the dialog is logged before anything is chosen.
    EXPECT_TRUE(capture.hasMessageStartingWith("[programa] settings_open_agency_setup"));
    press(dialog, "agencyCancelButton");
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(progressCardShown());
    // Cancelling must not reach the transaction history endpoint at all.
    EXPECT_TRUE(cloud->requests(Endpoint::BancaTransactions).empty());
    EXPECT_TRUE(messageShown().isEmpty());
}

TEST_F(SettingsActionRowTest, AgencySetupThenImportReportsTheCounts) {
    CloudSimulator::Agency agency;
    // Both codes match what is typed below, so validation finds this agency.
    agency.code = agency.agenciaCode = QStringLiteral("1001");
    agency.agenciaName = QStringLiteral("Banca Central");
    agency.consorcioCode = QStringLiteral("C-1");
    agency.consorcioName = QStringLiteral("Consorcio");
    cloud->addAgency(agency);
    // One transaction on the backend that this PC already has, none new.
    const qint64 id = DatabaseService::insertCredit(credit(100));
    DatabaseService::markCreditsAsSynced({id});
    // The backend's only transaction carries the local credit's id, so the import counts it as
    // already present: zero new, one existing.
    const QByteArray history =
        QStringLiteral(R"([{"type":"CREDITO","localId":%1,"machineId":"7","amount":100,)"
                       R"("createdAt":"2026-12-01T10:00:00.000"}])")
            .arg(id)
            .toUtf8();
    cloud->setAnswer(Endpoint::BancaTransactions, 200, history);

    click("agencySetupButton");
    auto* dialog = waitForDialog<AgencySetupDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("agencyCodeField"), "1001");
    press(dialog, "agencyValidateButton");
    // Validation is asynchronous; the confirm button is pressed only after the dialog reports it
    // validated.
    ASSERT_TRUE(waitUntil([&] { return dialog->isValidated(); }));
    press(dialog, "agencyConfirmButton");
    ASSERT_TRUE(waitUntil([&] { return messageShown().startsWith("Transacciones importadas"); }));
    EXPECT_EQ(messageShown(), "Transacciones importadas: 0 nuevas, 1 ya existían.");
    EXPECT_EQ(screen->findChild<MessageBar*>()->colour(), Theme::success());
    EXPECT_FALSE(progressCardShown());
    // Confirming the setup stores the agency id typed, not only the import result.
    EXPECT_EQ(SettingsHandler::getAgenciaId(), "1001");
}

// "Importar transacciones" alone: behind administrative access; a conflict is
// resolved in its dialog and the counts say what was done.
TEST_F(SettingsActionRowTest, ImportAloneResolvesItsConflictsAndCountsThem) {
    // An agency id is already set, so the import runs without the setup dialog.
    SettingsHandler::setAgenciaId("AG-1");
    // Local credit 1 is not the backend's credit 1.
    DatabaseService::insertCredit(credit(100));
    // Same local id 1 but another machine and amount, so the import lists it as a conflict instead
    // of counting it as existing.
    cloud->setAnswer(Endpoint::BancaTransactions, 200,
                     R"([{"type":"CREDITO","localId":1,"machineId":"9","amount":300,)"
                     R"("createdAt":"2026-12-01T10:00:00.000"}])");
    click("importTransactionsButton");
    auto* dialog = waitForDialog<ImportConflictsDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QTableView*>("importConflictList");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_TRUE(
        list->model()->index(0, 0).data().toString().startsWith("crédito 1 de la máquina 9"));
    // Enter on the focused "Tomar con nuevo ID".
    EXPECT_EQ(list->currentIndex().column(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 0; }));
    press(dialog, "importConflictsClose");
    ASSERT_TRUE(waitUntil([&] { return !messageShown().isEmpty(); }));
    EXPECT_EQ(messageShown(),
              "Transacciones importadas: 0 nuevas, 0 ya existían. Conflictos: 1 tomados con un "
              "nuevo ID, 0 dejados fuera, 0 sin resolver.");
    EXPECT_EQ(screen->findChild<MessageBar*>()->colour(), Theme::success());
    // Taken with a new id, the backend's credit becomes local id 2, after the existing 1. Its
    // amount of 300 units is stored as 30000 cents.
    QSqlQuery taken = DatabaseService::exec("SELECT amountCents FROM credits WHERE id = 2");
    ASSERT_TRUE(taken.next());
    EXPECT_EQ(taken.value(0).toLongLong(), 30000);
}

TEST_F(SettingsActionRowTest, ImportFailureNamesTheReason) {
    SettingsHandler::setAgenciaId("AG-1");
    cloud.script(Endpoint::BancaTransactions, {"down", CloudSimulator::Fault::ServerError});
    // The import coroutine is started directly instead of through the button, so no dialog or
    // access step comes first.
    Async::fireAndForget(row->_importTransactionsFromCloud());
    ASSERT_TRUE(waitUntil([&] { return !messageShown().isEmpty(); }));
    // The message names the HTTP status from the scripted server error and ends with how to retry.
    EXPECT_TRUE(messageShown().startsWith(
        "No se pudieron importar las transacciones. Error al obtener transacciones: 500"))
        << messageShown().toStdString();
    EXPECT_TRUE(messageShown().endsWith("Puede reintentar con \"Importar transacciones\"."))
        << messageShown().toStdString();
    EXPECT_EQ(screen->findChild<MessageBar*>()->colour(), Theme::error());
    EXPECT_FALSE(progressCardShown());
}

TEST_F(SettingsActionRowTest, ConfigurationModeWithoutMachinesOrKeepAlivesSendsNothing) {
    // With no machines at all the row only shows a message and opens no dialog.
    click("supModeButton");
    EXPECT_EQ(messageShown(), "No hay máquinas configuradas");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Picked machine has an address but its board never reported.
    machines = {{1, QStringLiteral("Ruleta 1"), m_board.ip()}};
    click("supModeButton");
    pickSupModeMachine(0);
    ResultDialog* result = waitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->title(), "Error");
    EXPECT_EQ(result->text(),
              "No se pudo obtener machineId para Ruleta 1.\n\nAsegúrese de que la máquina esté "
              "conectada y haya enviado keepalive.");
    EXPECT_FALSE(progressCardShown());
    EXPECT_EQ(configCommandsSent(), 0);
}

TEST_F(SettingsActionRowTest, ConfigurationModeOnThenOffFollowsTheBoardsAnswer) {
    machines = {{1, QStringLiteral("Ruleta 1"), m_board.ip()}};
    // The keepalive lets the row resolve the machine id for the board's address.
    keepAliveFromBoard();

    click("supModeButton");
    pickSupModeMachine(0);
    ResultDialog* on = waitForResult();
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->title(), "Éxito");
    EXPECT_EQ(on->text(), "Modo configuración activado correctamente");
    // The last request body carries supmode "on", and both the row and the stored setting now hold
    // the board's address.
    EXPECT_EQ(m_board.received().back().body.value("supmode", ""), "on");
    EXPECT_EQ(row->supModeActiveMachineIp(), m_board.ip());
    EXPECT_EQ(SettingsHandler::getSupModeActiveMachineIp(), m_board.ip());
    press(on, "resultDialogAccept");

    // The same machine again means "off"; refused, everything stays.
    m_board.setReply(BoardSimulator::configPath, BoardReply::nack());
    // The active machine picked again sends "off". A nack leaves the row and the setting on the
    // old address.
    click("supModeButton");
    pickSupModeMachine(0);
    ResultDialog* refused = waitForResult();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->title(), "Error");
    EXPECT_EQ(refused->text(), "Sin confirmación ACK");
    EXPECT_EQ(m_board.received().back().body.value("supmode", ""), "off");
    EXPECT_EQ(row->supModeActiveMachineIp(), m_board.ip());
    EXPECT_EQ(SettingsHandler::getSupModeActiveMachineIp(), m_board.ip());
    press(refused, "resultDialogAccept");

    // Once the board acknowledges, "off" clears the row's address, removes the stored key, and
    // restores the button's inactive tooltip.
    m_board.setReply(BoardSimulator::configPath, BoardReply::ack());
    click("supModeButton");
    pickSupModeMachine(0);
    ResultDialog* off = waitForResult();
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->text(), "Modo configuración desactivado correctamente");
    EXPECT_FALSE(row->supModeActiveMachineIp().has_value());
    EXPECT_FALSE(SettingsStore::contains("supModeActiveMachineIp"));
    EXPECT_EQ(row->findChild<QPushButton*>("supModeButton")->toolTip(),
              "Activar Modo Configuración - Seleccionar máquina");
    EXPECT_FALSE(progressCardShown());
}

TEST_F(SettingsActionRowTest, CardsUpdateOffersOnlyMachinesWithAnAddress) {
    // Both a missing address and an empty one count as no address, so neither is offered and no
    // dialog opens.
    machines = {{1, QStringLiteral("Sin IP"), std::nullopt},
                {2, QStringLiteral("Vacía"), QString()}};
    click("cardsUpdateButton");
    EXPECT_EQ(messageShown(), "No hay máquinas con IP configurada");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    machines.push_back({3, QStringLiteral("Ruleta 3"), m_board.ip()});
    keepAliveFromBoard();
    click("cardsUpdateButton");
    auto* chooser = waitForDialog<CardsUpdateDialog>();
    ASSERT_NE(chooser, nullptr);
    auto* list = chooser->findChild<QListView*>("cardsUpdateMachineList");
    ASSERT_EQ(list->model()->rowCount(), 1);
    // Each entry shows the name and the address on two lines; only the one machine with an address
    // is listed.
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Ruleta 3\n" + m_board.ip());
    // A single click on the entry's centre is enough to send the command.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    ResultDialog* result = waitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->title(), "Éxito");
    EXPECT_EQ(result->text(), "Comando ejecutado correctamente");
    // The board's raw body is compared byte for byte, including key order.
    EXPECT_EQ(m_board.received().back().rawBody, R"({"machineId":"7","update":"true"})");
    EXPECT_FALSE(progressCardShown());
}

TEST_F(SettingsActionRowTest, ScreenClosedWhileTheBoardIsAwaitedStillStoresWhatTheBoardDid) {
    machines = {{1, QStringLiteral("Ruleta 1"), m_board.ip()}};
    keepAliveFromBoard();
    // The board answers after a delay, giving time to close the screen while the command is still
    // pending.
    m_board.setReply(BoardSimulator::configPath,
                     BoardReply::delayed(std::chrono::milliseconds(300), BoardReply::ack()));
    click("supModeButton");
    pickSupModeMachine(0);
    ASSERT_TRUE(waitUntil([&] { return progressCardShown(); }));
    QPointer<SettingsActionRow> alive(row);
    // The screen owns the row, so deleting it destroys the row, as the guarded pointer confirms.
    delete screen;
    EXPECT_TRUE(alive.isNull());
    ASSERT_TRUE(waitUntil([&] { return configCommandsSent() == 1; }));
    // The answer arrives for a screen that is gone: nothing shown, but the
    // board is in configuration mode and the setting says so.
    ASSERT_TRUE(waitUntil([] { return SettingsStore::contains("supModeActiveMachineIp"); }));
    EXPECT_EQ(SettingsHandler::getSupModeActiveMachineIp(), m_board.ip());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SettingsActionRowTest, LogViewerOpensAboveTheScreenAndReturnsToIt) {
    click("logViewerButton");
    // The log viewer is pushed onto the window's stack and becomes its current page.
    auto* viewer = qobject_cast<LogViewerScreen*>(stack->currentWidget());
    ASSERT_NE(viewer, nullptr);
    QTest::mouseClick(viewer->findChild<QPushButton*>("logViewerBack"), Qt::LeftButton);
    // Its back button returns the stack to the screen that opened it.
    EXPECT_EQ(stack->currentWidget(), screen);
    EXPECT_TRUE(row->isVisible());
}
