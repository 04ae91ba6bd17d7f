/*
 * Drives ServicesStatusScreen on top of BoardFixture, using its board simulator m_board and token.
 * SetUp registers the credit and ticket blocs and controllers and replaces the network interface
 * source with two fixed interfaces before any screen exists. Each test seeds database rows,
 * settings or service state first and only then calls open(), which builds the screen and waits
 * until it stops loading. Outcomes arrive asynchronously, so the helpers read labels, list models
 * and MessageBar instances by object name inside waitUntil. The tests cover service state and
 * restart, the keep-alive and incoming-win lists, the interface choice pushed to the boards, test
 * rows and their cleanup, statistics, repair, sync, backup and load failures.
 */
#include "core/bloc/credit/credit_bloc.h"
#include "core/bloc/tickets/tickets_stats_bloc.h"
#include "core/controllers/credit_controller.h"
#include "core/controllers/win_controller.h"
#include "core/platform/clock.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/services/app_service.h"
#include "core/services/backup_service.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/http_server_service.h"
#include "core/utils/local_ip_resolver.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/log_capture.h"
#include "ui/screens/services_status_screen.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ServicesScreen : public BoardFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first; the registrations below come on top of whatever it
        // provides.
        BoardFixture::SetUp();
        ServiceRegistry::registerInstance(std::make_shared<CreditBloc>());
        ServiceRegistry::registerInstance(std::make_shared<TicketsStatsBloc>());
        ServiceRegistry::registerInstance(std::make_shared<CreditController>());
        ServiceRegistry::registerInstance(std::make_shared<WinController>());
        // With automatic mode the app uses the first entry, so tests expect the Ethernet address
        // as the effective one.
        useInterfaces({{"Ethernet", "192.168.1.50"}, {"Wi-Fi", "10.0.0.7"}});
    }

    // Each pair becomes an Interface with a single address. The lambda captures the vector by
    // value, so the source keeps returning this list until it is replaced; an empty list stands
    // for a PC without usable addresses.
    static void useInterfaces(const std::vector<std::pair<QString, QString>>& list) {
        std::vector<LocalIpResolver::Interface> interfaces;
        for (const auto& [name, address] : list)
            interfaces.push_back({name, {QHostAddress(address)}});
        LocalIpResolver::setInterfaceSource([interfaces] { return interfaces; });
    }

    // Rows are read newest first: a larger age sorts later.
    static void keepAlive(const QString& machineId, const QString& ip, int ageSeconds = 0) {
        // The age is subtracted from the current time, so 600 stamps the row ten minutes ago;
        // every row reports firmware "2.1".
        DatabaseService::upsertKeepAlive(machineId, Clock::now().addSecs(-ageSeconds), "2.1", ip);
    }

    // ASSERT inside a void helper returns only from open(), not from the test, so after a timeout
    // the test goes on with a screen still loading.
    void open() {
        m_screen = std::make_unique<ServicesStatusScreen>();
        m_screen->resize(1200, 900);
        m_screen->show();
        // Waiting here means the initial load has finished before any test reads a label.
        ASSERT_TRUE(waitUntil([&] { return !m_screen->isLoading(); }));
    }

    // Returns nullptr when no child has that name; label, shown and click dereference it without
    // checking.
    template <typename W = QWidget> W* child(const char* name) const {
        return m_screen->findChild<W*>(name);
    }
    QString label(const char* name) const { return child<QLabel>(name)->text(); }
    bool shown(const char* name) const { return child(name)->isVisibleTo(m_screen.get()); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so the
    // signal is emitted by hand to imitate one.
    void choose(int index) {
        auto* box = child<QComboBox>("interfaceBox");
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // Texts come in findChildren order, which the three-service lists rely on.
    QStringList texts(const char* name) const {
        QStringList found;
        for (const QLabel* label : m_screen->findChildren<QLabel*>(name))
            found << label->text();
        return found;
    }
    // Text and colour must both match, so the same text shown as an error does not count as a
    // success.
    bool hasMessage(const QString& text, const QColor& colour) const {
        for (const MessageBar* bar : m_screen->findChildren<MessageBar*>()) {
            if (bar->text() == text && bar->colour() == colour)
                return true;
        }
        return false;
    }
    bool hasMessageStartingWith(const QString& prefix) const {
        for (const MessageBar* bar : m_screen->findChildren<MessageBar*>()) {
            if (bar->text().startsWith(prefix))
                return true;
        }
        return false;
    }
    // Title and detail lines of every row of a list.
    QStringList rows(const char* name) const {
        QStringList found;
        const QAbstractItemModel* model = child<QListView>(name)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            // The display text comes first, then every string of DetailRole, joined by " | ", e.g.
            // "title | detail 1 | detail 2".
            found << (QStringList{index.data().toString()} +
                      index.data(ListRowDelegate::DetailRole).toStringList())
                         .join(" | ");
        }
        return found;
    }
    // Only requests to the host-IP path count, in arrival order; a body without "host" contributes
    // an empty string.
    QStringList hostIpsSent() const {
        QStringList hosts;
        for (const BoardRequest& request : m_board.received()) {
            if (request.path == BoardSimulator::hostIpPath)
                hosts << fromStd(request.body.value("host", ""));
        }
        return hosts;
    }

    // Captures log records for the whole test.
    LogCapture m_log;
    std::unique_ptr<ServicesStatusScreen> m_screen;
};

} // namespace

TEST_F(ServicesScreen, ServicesDownShowTheProblemPanelWhoseRetryRestartsThem) {
    // Nothing was initialized before opening, so all three services report inactive and the
    // problem panel names each one.
    open();
    EXPECT_EQ(label("systemInitialized"), "Inicializado: No");
    EXPECT_EQ(texts("serviceStateText"), QStringList({"Inactivo", "Inactivo", "Inactivo"}));
    ASSERT_TRUE(shown("serviceErrorWidget"));
    EXPECT_EQ(texts("serviceErrorLine"),
              QStringList({"database: No disponible", "httpServer: No disponible",
                           "syncService: No disponible"}));

    // Retry restarts the services; afterwards the state flips to active, the screen is initialized
    // and the panel hides.
    click("serviceErrorRetry");
    ASSERT_TRUE(waitUntil(
        [&] { return hasMessage("Servicios reiniciados exitosamente", Theme::success()); }));
    EXPECT_FALSE(m_screen->isLoading());
    EXPECT_EQ(label("systemInitialized"), "Inicializado: Sí");
    EXPECT_EQ(texts("serviceStateText"), QStringList({"Activo", "Activo", "Activo"}));
    EXPECT_FALSE(shown("serviceErrorWidget"));
}

TEST_F(ServicesScreen, ReloadShowsKeepAlivesAndIncomingPrizesNewestFirst) {
    // Initializing first means the services start active and the problem panel stays hidden.
    awaitTask(AppService::initialize());
    open();
    EXPECT_EQ(texts("serviceStateText"), QStringList({"Activo", "Activo", "Activo"}));
    EXPECT_FALSE(shown("serviceErrorWidget"));
    // Only the leading digits of the year are checked, keeping the test independent of the current
    // time.
    EXPECT_TRUE(label("systemTimestamp").startsWith("Timestamp: 20"));
    EXPECT_TRUE(shown("noKeepAlivesText"));
    EXPECT_FALSE(shown("keepAliveList"));
    EXPECT_EQ(label("noIncomingWinsText"), "Sin premios entrantes");

    // Ages 30, 0 and 600 seconds, so newest first the rows come as board 9, board 7, board 5.
    keepAlive("7", m_board.ip(), 30);
    // An empty address is shown as "sin IP".
    keepAlive("9", "", 0);
    keepAlive("5", "10.9.9.9", 600);
    // Machine 3 is configured with the board's address, so the keep-alive from board 7 at that
    // address is named after it.
    SettingsHandler::setMachines({Machine{3, QStringLiteral("Ruleta"), m_board.ip()}});
    // A second simulator, reporting as machine 3, posts its wins to the app's own HTTP server;
    // each post must answer 200.
    BoardSimulator::Options options(QStringLiteral("3"), token);
    options.serverPort = HttpServerService::serverPort();
    BoardSimulator reporter(options);
    ASSERT_TRUE(reporter.start());
    ASSERT_EQ(awaitTask(reporter.sendWin(250)), 200);
    ASSERT_EQ(awaitTask(reporter.sendWin(100.5)), 200);

    // F5 reloads like the title bar's button.
    m_screen->activateWindow();
    // Key events go to the active window, so F5 is sent only once activation is confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    QTest::keyClick(m_screen.get(), Qt::Key_F5);
    // Three rows mean the reload has read every keep-alive.
    ASSERT_TRUE(waitUntil([&] { return rows("keepAliveList").size() == 3; }));
    EXPECT_FALSE(shown("noKeepAlivesText"));
    // Named by the machine at the board's address, with the age of the last
    // sign of life and a mark once it went quiet.
    const QStringList keepAlives = rows("keepAliveList");
    // The row of age zero shows its age in seconds and carries no quiet mark.
    EXPECT_TRUE(keepAlives[0].startsWith("Máquina sin configurar (sin IP) · tarjeta 9 | hace "))
        << keepAlives[0].toStdString();
    EXPECT_TRUE(keepAlives[0].contains(" s (")) << keepAlives[0].toStdString();
    EXPECT_FALSE(keepAlives[0].contains("SIN SEÑAL"));
    // Thirty seconds shows as "hace 3" followed by the rest of the seconds text.
    EXPECT_TRUE(
        keepAlives[1].startsWith("Máquina 3 Ruleta (" + m_board.ip() + ") · tarjeta 7 | hace 3"))
        << keepAlives[1].toStdString();
    EXPECT_TRUE(keepAlives[1].endsWith("| Firmware 2.1")) << keepAlives[1].toStdString();
    // 600 seconds shows as ten minutes and is marked SIN SEÑAL as gone quiet.
    EXPECT_TRUE(keepAlives[2].startsWith("Máquina sin configurar (10.9.9.9) · tarjeta 5 | hace 10 "
                                         "min ("));
    EXPECT_TRUE(keepAlives[2].contains(") — SIN SEÑAL")) << keepAlives[2].toStdString();
    const QStringList wins = rows("incomingWinsList");
    ASSERT_EQ(wins.size(), 2);
    // Wins are newest first: the 100.5 sent last comes first, both amounts formatted with two
    // decimals.
    EXPECT_TRUE(wins[0].startsWith("Machine: 3  Monto: $100.50 | 20"));
    EXPECT_TRUE(wins[1].startsWith("Machine: 3  Monto: $250.00 | 20"));
}

TEST_F(ServicesScreen, ChosenInterfaceIsStoredAndPushedToTheBoards) {
    // A stored preference that matches no current interface: the screen warns about it and falls
    // back to automatic mode.
    SettingsHandler::setPreferredLocalIp(QStringLiteral("172.16.0.9"));
    // The keep-alive from the board's address gives the screen a board to send the host address
    // to.
    keepAlive("7", m_board.ip());
    open();
    EXPECT_TRUE(shown("preferredIpMissingNote"));
    EXPECT_EQ(label("preferredIpMissingNote"), "La IP preferida guardada (172.16.0.9) no está "
                                               "disponible ahora; se usa modo automático.");
    EXPECT_EQ(label("systemEffectiveIp"), "IP usada por la app: 192.168.1.50");
    auto* box = child<QComboBox>("interfaceBox");
    // The list holds the automatic entry at index 0, then one "name — address" entry per
    // interface; index 0 is selected because the stored preference is missing.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "Automático (primera IPv4 del sistema)");
    EXPECT_EQ(box->itemText(1), "Ethernet — 192.168.1.50");
    EXPECT_EQ(box->itemText(2), "Wi-Fi — 10.0.0.7");
    EXPECT_EQ(box->currentIndex(), 0);

    // Choosing Wi-Fi stores its address, hides the warning, switches the effective address and
    // sends exactly one host update.
    choose(2);
    ASSERT_TRUE(waitUntil([&] {
        return hasMessage("IP local actualizada; sincronizando con las máquinas…",
                          Theme::success());
    }));
    EXPECT_EQ(SettingsHandler::getPreferredLocalIp(), "10.0.0.7");
    EXPECT_FALSE(shown("preferredIpMissingNote"));
    EXPECT_EQ(child<QComboBox>("interfaceBox")->currentIndex(), 2);
    EXPECT_EQ(label("systemEffectiveIp"), "IP usada por la app: 10.0.0.7");
    EXPECT_EQ(hostIpsSent(), QStringList{"10.0.0.7"});

    // Choosing automatic removes the stored key instead of storing an empty value, and sends the
    // first interface's address again.
    choose(0);
    ASSERT_TRUE(waitUntil([&] { return hostIpsSent().size() == 2; }));
    EXPECT_FALSE(SettingsStore::contains("preferredLocalIp"));
    EXPECT_EQ(hostIpsSent().back(), "192.168.1.50");

    // A PC without usable addresses.
    useInterfaces({});
    // Refresh reads the interfaces again; with none, the box hides and the effective address reads
    // "No disponible".
    click("servicesRefreshButton");
    ASSERT_TRUE(waitUntil([&] { return shown("noInterfacesText"); }));
    EXPECT_FALSE(shown("interfaceBox"));
    EXPECT_EQ(label("systemEffectiveIp"), "IP usada por la app: No disponible");
}

// Each test action asks first, naming what it creates; "Cancelar" stores
// nothing. Its rows are test rows, and "Borrar Pruebas" removes only them.
TEST_F(ServicesScreen, TestActionsAskFirstStoreTestRowsAndTheCleanupRemovesThem) {
    // One real credit first, so the test credit's id is real + 1 and the cleanup can be shown to
    // keep the real row.
    const qint64 real = CreditLedger::send("7", Money::fromUnits(300), 300);
    open();
    // Clicks a button, waits for a modal dialog, collects the text of all its labels, clicks the
    // named reply and waits for the dialog to close; returns the collected text, or an empty
    // string if no dialog appeared.
    auto answer = [&](const char* button, const char* reply) -> QString {
        click(button);
        QWidget* dialog = nullptr;
        // The assignment inside the predicate keeps the dialog found for use after the wait.
        EXPECT_TRUE(waitUntil([&] { return (dialog = QApplication::activeModalWidget()); }));
        if (!dialog)
            return {};
        QString text;
        for (auto* label : dialog->findChildren<QLabel*>())
            text += label->text() + QLatin1Char('\n');
        QTest::mouseClick(dialog->findChild<QPushButton*>(reply), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        return text;
    };
    // Declining the win question stores nothing, so the wins table stays empty.
    EXPECT_TRUE(
        answer("testWinButton", "confirmDialogNo").contains("un premio de prueba de $50.00"));
    // Returns the first column of the first row, or -1 when the query yields no row.
    auto count = [](const char* sql) {
        QSqlQuery query = DatabaseService::exec(QString::fromLatin1(sql));
        return query.next() ? query.value(0).toInt() : -1;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM wins"), 0);

    EXPECT_TRUE(answer("testCreditButton", "confirmDialogYes")
                    .contains("un crédito de prueba de $100.00 para la máquina de prueba "
                              "TEST_MACHINE_001"));
    // Test credits share the table and its ids with the real one, hence real + 1.
    EXPECT_TRUE(waitUntil([&] {
        return hasMessage(QStringLiteral("Crédito asignado con ID: %1").arg(real + 1),
                          Theme::success());
    }));
    answer("testWinButton", "confirmDialogYes");
    // The wins table was empty, so the first test win gets id 1.
    EXPECT_TRUE(
        waitUntil([&] { return hasMessage("Ganancia registrada con ID: 1", Theme::success()); }));
    // SUM(isTest) counts the rows flagged as test rows: one of each.
    EXPECT_EQ(count("SELECT SUM(isTest) FROM credits"), 1);
    EXPECT_EQ(count("SELECT SUM(isTest) FROM wins"), 1);
    EXPECT_FALSE(m_screen->isLoading());

    // The cleanup reports how many of each it removed; afterwards only the real credit, not
    // flagged as a test row, remains.
    answer("deleteTestRowsButton", "confirmDialogYes");
    EXPECT_TRUE(waitUntil([&] {
        return hasMessage("Se borraron 1 créditos y 1 premios de prueba.", Theme::success());
    }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM credits"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM credits WHERE isTest = 0"), 1);

    // Without the credits table the next test credit fails, reported with the error prefix and the
    // detail after it.
    DatabaseService::exec("DROP TABLE credits");
    answer("testCreditButton", "confirmDialogYes");
    EXPECT_TRUE(waitUntil([&] { return hasMessageStartingWith("Error al asignar crédito: "); }));
}

// The statistics follow the credits: a settlement moves them at once, and
// "Actualizar" reads them again after a change nobody was told of.
TEST_F(ServicesScreen, StatisticsFollowCreditChangesAndActualizar) {
    const qint64 inDoubt = CreditLedger::send("7", Money::fromUnits(300), 300);
    // A credit whose answer is in doubt does not count as sold, so the total starts at zero.
    CreditLedger::apply(inDoubt, CreditLedger::Event::AnswerInDoubt);
    open();
    ASSERT_TRUE(waitUntil([&] { return label("statTotalSold") == "$0.00"; }));

    // Settling it as accepted moves the total at once, without a refresh.
    ASSERT_TRUE(CreditLedger::settle(inDoubt, true));
    ASSERT_TRUE(waitUntil([&] { return label("statTotalSold") == "$300.00"; }));

    // A direct SQL change notifies nobody; only the refresh button shows the new 45075 cents as
    // $450.75.
    DatabaseService::exec("UPDATE credits SET amountCents = 45075 WHERE id = ?", {inDoubt});
    EXPECT_EQ(child<QPushButton>("servicesRefreshButton")->accessibleName(), "Actualizar");
    click("servicesRefreshButton");
    ASSERT_TRUE(waitUntil([&] { return label("statTotalSold") == "$450.75"; }));
}

TEST_F(ServicesScreen, RepairOfAHealthyFileAndForcedSyncReportTheirOutcome) {
    SettingsHandler::setBankName(QStringLiteral("Banca Demo"));
    open();
    click("repairSettingsButton");
    ResultDialog* dialog = nullptr;
    // The result dialog is a child of the screen, so findChild locates it once it exists.
    ASSERT_TRUE(waitUntil([&] { return (dialog = m_screen->findChild<ResultDialog*>()); }));
    EXPECT_EQ(dialog->title(), "Reparación de configuración");
    EXPECT_EQ(dialog->text(), "La configuración está en buen estado. Respaldo actualizado.");
    EXPECT_EQ(dialog->findChild<QPushButton*>("resultDialogAccept")->text(), "OK");
    EXPECT_FALSE(m_screen->isLoading());
    // Accepting closes the dialog before the next action.
    dialog->accept();

    // A forced sync is reported as information, not as success.
    click("forceSyncButton");
    ASSERT_TRUE(
        waitUntil([&] { return hasMessage("Sincronización forzada iniciada", Theme::info()); }));
    EXPECT_FALSE(m_screen->isLoading());
}

TEST_F(ServicesScreen, BackupNowShowsProgressReportsTheFileAndUpdatesTheLastBackupLine) {
    DatabaseService::insertWin(
        Win{std::nullopt, "7", Money::fromUnits(50), false, Clock::now(), false});
    open();
    EXPECT_EQ(label("lastBackupText"), "Sin respaldo");
    auto* button = child<QPushButton>("backupNowButton");
    EXPECT_EQ(button->text(), "Respaldar ahora");

    bool cardSeen = false;
    // Using the screen as context disconnects the lambda if the screen goes first; it records
    // whether a progress card existed when the backup started.
    QObject::connect(BackupService::instance(), &BackupService::backupStarted, m_screen.get(),
                     [&] { cardSeen = m_screen->findChild<ProgressCard*>() != nullptr; });
    click("backupNowButton");
    ResultDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = m_screen->findChild<ResultDialog*>()); }));
    EXPECT_TRUE(cardSeen);
    // On failure the dialog text is printed to explain why.
    ASSERT_TRUE(dialog->success()) << dialog->text().toStdString();
    const auto latest = BackupService::latestBackup();
    ASSERT_TRUE(latest);
    EXPECT_TRUE(dialog->text().startsWith("Respaldo creado y verificado: " + latest->path));
    // The last-backup line uses the same locale and pattern as the backup's own time.
    EXPECT_TRUE(label("lastBackupText")
                    .startsWith("Último respaldo: " +
                                QLocale().toString(latest->time, "dd/MM/yyyy HH:mm:ss") + " ("));
    EXPECT_TRUE(button->isEnabled());
    // The progress card is removed some time after the result, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !m_screen->findChild<ProgressCard*>(); }));
}

// The screen says what failed in a sentence; the statement and SQLite's own
// words go to the log only.
TEST_F(ServicesScreen, LoadFailureIsASpanishSentenceAndTheSqlGoesToTheLog) {
    LogCapture log;
    // Without the keepalives table the initial load fails.
    DatabaseService::exec("DROP TABLE keepalives");
    open();
    EXPECT_TRUE(waitUntil([&] {
        return hasMessage("Error al cargar el estado de los servicios: No se pudo leer o guardar "
                          "en la base de datos; el detalle quedó en el registro.",
                          Theme::error());
    }));
    // No message bar may show the statement or the table name; those belong in the log.
    for (const MessageBar* bar : m_screen->findChildren<MessageBar*>())
        EXPECT_FALSE(bar->text().contains("SELECT") || bar->text().contains("keepalives"))
            << bar->text().toStdString();
    EXPECT_TRUE(log.hasMessageContaining("SELECT * FROM keepalives"));
    EXPECT_TRUE(log.hasMessageContaining("no such table: keepalives"));
    // After the failure the test actions and the refresh button remain usable.
    EXPECT_TRUE(shown("testActionsPanel"));
    EXPECT_TRUE(child<QPushButton>("servicesRefreshButton")->isEnabled());
}
