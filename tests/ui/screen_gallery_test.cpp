/*
 * Writes one PNG picture per shot into the folder named by VELTRANA_GALLERY_DIR. The fixture's
 * SetUp builds a GalleryScene: temporary folders, a fixed clock, a seeded agency with one board,
 * and a shown host widget. TearDown drops the scene. Each test lists GalleryShot entries whose
 * open function builds a widget and waits until its data is on screen. The fixture's save then
 * grabs that widget, paints over its visible spinners and writes the file. Shots run in array
 * order against the one shared scene, so rows a shot adds are seen by every later shot in the same
 * test.
 */
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/platform/service_registry.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_orders.h"
#include "core/services/database_service.h"
#include "core/utils/settings_handler.h"
#include "report/services/thermal_printer_service.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/prize_report.h"
#include "support/sample_agency.h"
#include "support/screen_probe.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/log_viewer_screen.h"
#include "ui/screens/machine_screen.h"
#include "ui/screens/machine_view_screen.h"
#include "ui/screens/report_screen.h"
#include "ui/screens/root_screen.h"
#include "ui/screens/services_status_screen.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/agency_setup_dialog.h"
#include "ui/widgets/cards_update_dialog.h"
#include "ui/widgets/cash_close_history_dialog.h"
#include "ui/widgets/connection_status_indicator.h"
#include "ui/widgets/credit_config_dialog.h"
#include "ui/widgets/date_picker_dialog.h"
#include "ui/widgets/delete_all_transactions_dialog.h"
#include "ui/widgets/edit_machine_dialog.h"
#include "ui/widgets/log_details_dialog.h"
#include "ui/widgets/prize_notice_band.h"
#include "ui/widgets/save_changes_dialog.h"
#include "ui/widgets/sup_mode_machine_dialog.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Pictures of every screen and the main dialogs, with fixed data, a fixed
// clock and a fixed size, to compare the look before and after a change
// (scripts/compare-shots). Runs only when VELTRANA_GALLERY_DIR names the
// folder to write them to.
namespace {

// Board check handed to ConnectionStatusIndicator: it ignores the address it is given and answers
// true at once, so every indicator shows a board that answers and no network attempt is made.
QCoro::Task<bool> galleryBoardAnswers(QString) {
    co_return true;
}

// The home screen reads the keep-alives off the event loop: its board's card
// shows the firmware once they have arrived.
bool firmwareShown(QWidget* root) {
    // Polls through waitUntil until any label named machineFirmware under root reads "2.1". It
    // returns false if waitUntil gives up first, which makes the calling shot return null.
    return waitUntil([root] {
        for (auto* label : root->findChildren<QLabel*>(QStringLiteral("machineFirmware"))) {
            if (label->text() == QStringLiteral("2.1"))
                return true;
        }
        return false;
    });
}

// name is also the file name: save writes folder/name.png. The widget open returns must stay alive
// until save has grabbed it; save holds it in a QPointer so a deleted widget shows up as null.
struct GalleryShot {
    const char* name;
    // Shows the widget in the state to picture; null when it could not.
    std::function<QWidget*()> open;
};

// Everything the screens need, built only when pictures are asked for.
struct GalleryScene {
    // Members are destroyed in reverse order, so host and the dialogs parented to it go before the
    // agency, clock and folders they were built on.
    TempAppDirs dirs;
    // A fixed instant, so the dates and times the screens print come out the same on every run.
    MockClock clock{QDateTime(QDate(2025, 3, 5), QTime(10, 15, 30))};
    SampleAgency agency;
    std::shared_ptr<HiddenAccessController> access = std::make_shared<HiddenAccessController>();
    // The one board the scene seeds and the machine screens select: id 3 on a loopback address.
    Machine board{3, QStringLiteral("Ruleta"), QStringLiteral("127.0.0.3")};
    // Parent of every dialog in PicturesTheMainDialogs. SetUp marks it as the MessageBar host and
    // shows it at 1300x800.
    QWidget host;
};

class ScreenGallery : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = qEnvironmentVariable("VELTRANA_GALLERY_DIR");
        // GTEST_SKIP returns from SetUp, so no folder, checks or scene are made. TearDown then
        // resets a null scene, which does nothing.
        if (m_folder.isEmpty())
            GTEST_SKIP() << "VELTRANA_GALLERY_DIR is not set";
        // mkpath also creates any missing parent folders and succeeds when the folder already
        // exists.
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // A steady caret: a blinking one would differ between runs.
        QApplication::setCursorFlashTime(0);
        // Set before the scene exists, so every indicator built later uses these checks. The
        // second check also ignores both its arguments and answers true.
        ConnectionStatusIndicator::setChecks(
            {galleryBoardAnswers, [](const QString&, const std::optional<QString>&) {
                 return true;
             }});
        // Built only after the skip check, so a plain test run never seeds data or opens windows.
        scene = std::make_unique<GalleryScene>();
        // Seeds the agency with the board, a link token and the clock's instant. Prizes reported
        // later with the same token string belong to this seed.
        scene->agency.seed(scene->board, QStringLiteral("gallery-token"), scene->clock.now());
        // Registered before any screen is constructed, so screens that look up the access
        // controller find this instance.
        ServiceRegistry::registerInstance(scene->access);
        scene->host.resize(1300, 800);
        MessageBar::markHost(&scene->host);
        scene->host.show();
    }
    // Destroys the scene and with it the host, its dialogs, the seeded data and the temporary
    // folders.
    void TearDown() override { scene.reset(); }

    // Spinners turn with time: their place is painted over.
    static void maskSpinners(QWidget* widget, QPixmap& picture) {
        // Paints only on the grabbed pixmap, never on the widget. Each visible spinner's rectangle
        // is mapped into the widget's coordinates before filling. Spinners hidden relative to the
        // widget are left as they are.
        QPainter painter(&picture);
        for (BusyIndicator* spinner : widget->findChildren<BusyIndicator*>()) {
            if (spinner->isVisibleTo(widget))
                painter.fillRect(QRect(spinner->mapTo(widget, QPoint()), spinner->size()),
                                 Qt::magenta);
        }
    }
    // Failure order: the open function returns null, the widget never becomes visible, or the file
    // cannot be written. The first two stop the shot; the last only marks the test failed.
    void save(const GalleryShot& shot) {
        // Tags every failure below with the shot's name, so one broken shot among many can be told
        // apart.
        SCOPED_TRACE(shot.name);
        QPointer<QWidget> widget = shot.open();
        ASSERT_FALSE(widget.isNull());
        // A shot can return a widget that is not yet shown on screen; grabbing it before that
        // would picture an empty frame.
        ASSERT_TRUE(waitUntil([&] { return widget->isVisible(); }));
        // Item views lay out their rows from posted events.
        QCoreApplication::sendPostedEvents();
        // Runs whatever the flushed posted events have queued in turn, so the layout settles
        // before the grab.
        QCoreApplication::processEvents();
        QPixmap picture = widget->grab();
        maskSpinners(widget, picture);
        EXPECT_TRUE(picture.save(m_folder + QLatin1Char('/') + QLatin1String(shot.name) +
                                 QStringLiteral(".png")));
    }

    std::unique_ptr<GalleryScene> scene;
    QString m_folder;
};

} // namespace

TEST_F(ScreenGallery, PicturesEveryScreen) {
    std::unique_ptr<QWidget> screen;
    // Replacing screen deletes the previous shot's screen, so only one top-level screen is alive
    // at a time. The default size matches the host's 1300x800.
    const auto show = [&](QWidget* widget, QSize size = QSize(1300, 800)) {
        screen.reset(widget);
        screen->resize(size);
        screen->show();
        return screen.get();
    };
    const GalleryShot shots[] = {
        {"root_frame",
         [&]() -> QWidget* {
             // The RootScreen is a child of a plain window at 1366x768. The window is what gets
             // pictured and what firmwareShown searches.
             auto* window = show(new QWidget(), QSize(1366, 768));
             auto* root = new RootScreen(window);
             root->resize(window->size());
             root->show();
             return firmwareShown(window) ? window : nullptr;
         }},
        {"home_screen",
         [&]() -> QWidget* {
             QWidget* shown = show(new HomeScreen());
             return firmwareShown(shown) ? shown : nullptr;
         }},
        {"machine_screen",
         [&]() -> QWidget* {
             // Selected before the screen is built so the MachineScreen opens on the seeded board.
             scene->agency.machines->setSelectedMachine(scene->board);
             QWidget* shown = show(new MachineScreen());
             return rowsShown(shown, "ticketTableView", 4) ? shown : nullptr;
         }},
        {"report_screen",
         [&]() -> QWidget* {
             auto* report = new ReportScreen();
             show(report);
             // Waits for the report query to finish so the picture shows its results rather than
             // the busy state.
             return waitUntil([&] { return !report->isQueryBusy(); }) ? report : nullptr;
         }},
        {"settings_screen",
         [&]() -> QWidget* {
             QWidget* shown = show(new SettingsScreen());
             return rowsShown(shown, "machineTableView", 2) ? shown : nullptr;
         }},
        {"services_status_screen",
         [&]() -> QWidget* {
             auto* services = new ServicesStatusScreen();
             show(services);
             // Pictured only once loading is over, for the same reason as the report.
             return waitUntil([&] { return !services->isLoading(); }) ? services : nullptr;
         }},
        {"services_status_failed_credits",
         [&]() -> QWidget* {
             QWidget* services = show(new ServicesStatusScreen());
             return failedCreditsShown(services, 1) ? services : nullptr;
         }},
        {"log_viewer_screen",
         [&]() -> QWidget* {
             QWidget* shown = show(new LogViewerScreen());
             return rowsShown(shown, "logList", 2) ? shown : nullptr;
         }},
        {"machine_view_screen",
         [&]() -> QWidget* {
             // Sets a readable fail reason on every credit with status 'fallido' before the view
             // reads them. This change also reaches the shots after this one.
             DatabaseService::exec(QStringLiteral(
                 "UPDATE credits SET failReason = 'Error de comunicación: Conexión rechazada' "
                 "WHERE status = 'fallido'"));
             auto* view = new MachineViewScreen(scene->board.id);
             show(view, QSize(1366, 768));
             // The view is ready once its report has a value; until then it would be pictured
             // empty.
             return waitUntil([&] { return view->report().has_value(); }) ? view : nullptr;
         }},
        // Last: its credits would change the other pictures.
        {"machine_screen_owing",
         [&]() -> QWidget* {
             // A split left unsent by a stop, and a failed single credit.
             const qint64 order = CreditOrders::create(
                 QStringLiteral("7"), 1000, 5000, std::vector<CreditOrder::Step>(5, {1000, 200}));
             // Steps 0 to 2 of the five-step order are sent and answered as delivered; steps 3 and
             // 4 are never sent.
             for (int index = 0; index < 3; ++index) {
                 const qint64 id = CreditLedger::sendStep(
                     QStringLiteral("7"), Money::fromUnits(200), 1000, {order, index});
                 CreditLedger::apply(id, CreditLedger::Event::AnswerDelivered);
             }
             // A single credit whose answer failed, beside the order's steps.
             const qint64 failed =
                 CreditLedger::send(QStringLiteral("7"), Money::fromUnits(100), 100);
             CreditLedger::apply(failed, CreditLedger::Event::AnswerFailed);
             scene->agency.machines->setSelectedMachine(scene->board);
             QWidget* shown = show(new MachineScreen());
             // Waits for eight rows in the ticket table, against the four the plain machine_screen
             // shot waits for.
             return rowsShown(shown, "ticketTableView", 8) ? shown : nullptr;
         }},
    };
    // Array order matters: machine_screen_owing must stay last, since its credits would appear in
    // every picture after it.
    for (const GalleryShot& shot : shots)
        save(shot);
}

// The counter as the cashier sees it on its two usual screens: six machines
// with today's figures and the prizes they owe, and notices of new prizes.
TEST_F(ScreenGallery, PicturesTheCounterAtItsScreenSizes) {
    const QStringList names = {"Ruleta",           "Dados",    "Bingo",
                               "Tragamonedas Oro", "Caballos", "Lotería Express"};
    std::vector<Machine> machines;
    for (int i = 0; i < names.size(); ++i) {
        const QString ip = QStringLiteral("127.0.0.%1").arg(20 + i);
        const QString board = QString::number(11 + i);
        machines.push_back({i + 1, names[i], ip});
        DatabaseService::upsertKeepAlive(board, scene->clock.now(), "2.1", ip);
        const qint64 credit =
            CreditLedger::send(board, Money::fromUnits(100 * (i + 1) + 50), 100 * (i + 1));
        CreditLedger::apply(credit, CreditLedger::Event::AnswerDelivered);
        // Even indexes 0, 2 and 4 get a prize of 40 units that is reported and paid at once, so
        // their paid figure is not zero.
        if (i % 2 == 0)
            DatabaseService::markWinAsPaid(
                reportPrize(board, Money::fromUnits(40), "gallery-token"));
        // i % 3 owed prizes per machine, 125.50 then 251.00. Indexes 0 to 5 owe 0, 1, 2, 0, 1 and
        // 2 prizes, six in all.
        for (int owed = 0; owed < i % 3; ++owed)
            reportPrize(board, Money::fromCents(12550 * (owed + 1)), "gallery-token");
    }
    // Stored after the data, so the RootScreen built in each shot reads the full list from the
    // start.
    SettingsHandler::setMachines(machines);
    std::unique_ptr<QWidget> window;
    // The second iteration's make_unique deletes the first window, so the 1920x1080 shot does not
    // share the screen with the 1366x768 one.
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        const char* name = size.width() == 1366 ? "counter_1366x768" : "counter_1920x1080";
        save({name, [&]() -> QWidget* {
                  window = std::make_unique<QWidget>();
                  window->resize(size);
                  auto* root = new RootScreen(window.get());
                  root->resize(size);
                  window->show();
                  // Ready once all six cards exist and each shows a sold figure above zero. This
                  // proves every card has read its credit.
                  const bool ready = waitUntil([root] {
                      const auto cards = root->findChildren<MachineCard*>();
                      return cards.size() == 6 &&
                             std::all_of(cards.begin(), cards.end(), [](MachineCard* card) {
                                 return card->figures().soldToday > Money();
                             });
                  });
                  // A new prize's notice above the screen.
                  reportPrize("12", Money::fromUnits(250), "gallery-token");
                  // A false ready short-circuits the notice wait; the shot then returns null and
                  // save's assertion fails.
                  return ready && waitUntil([root] { return root->prizeNotices()->isVisible(); })
                             ? window.get()
                             : nullptr;
              }});
    }
}

TEST_F(ScreenGallery, PicturesTheMainDialogs) {
    QWidget* host = &scene->host;
    const Machine board = scene->board;
    const QDateTime now = scene->clock.now();
    // Opens the dialog and hands the same pointer back, so one line can build, open and return it.
    const auto opened = [](auto* dialog) {
        dialog->open();
        return dialog;
    };
    const GalleryShot shots[] = {
        {"ticket_preview_dialog",
         [&] {
             const QByteArray pdf =
                 ThermalPrinterService::generateTicketPDF("Banca Uno", "Centro", now, now, 2, {});
             // The preview is fed a ticket PDF built from fixed names, the clock's instant for
             // both times, and an empty last argument.
             return TicketPreviewDialog::showPreview(host, pdf, "Reporte_2025_3_5");
         }},
        {"edit_machine_dialog",
         [&] {
             return EditMachineDialog::ask(host, board, {}, {});
         }},
        {"save_changes_dialog",
         [&] {
             return opened(new SaveChangesDialog(host));
         }},
        {"agency_setup_dialog",
         [&] {
             return opened(new AgencySetupDialog(host));
         }},
        {"credit_config_dialog",
         [&] {
             return opened(new CreditConfigDialog(host));
         }},
        {"sup_mode_machine_dialog",
         [&] {
             return opened(
                 new SupModeMachineDialog({board, {5, "Bingo", "10.0.0.5"}}, *board.ipAddr, host));
         }},
        {"cards_update_dialog",
         [&] {
             return opened(new CardsUpdateDialog({board}, host));
         }},
        {"cash_close_history_dialog",
         [&] {
             return opened(new CashCloseHistoryDialog(host));
         }},
        {"delete_all_transactions_dialog",
         [&] {
             return opened(new DeleteAllTransactionsDialog(host));
         }},
        {"log_details_dialog",
         [&] {
             return LogDetailsDialog::showEntry(
                 host, LogEntry{1, "CreditSendingService", "SEVERE", "Error al enviar",
                                QStringLiteral("tiempo agotado"), QStringLiteral("#0 send"), now});
         }},
        {"date_picker_dialog",
         [&] {
             const QDate today = now.date();
             return DatePickerDialog::ask(host, today, today.addYears(-1), today, {});
         }},
        {"confirm_dialog",
         [&] {
             return opened(new ConfirmDialog("Borrar Todos los Logs", "¿Está seguro?", "Cancelar",
                                             "BORRAR", Theme::error(), host));
         }},
        {"result_dialog",
         [&] {
             return ResultDialog::showResult(host, true, "Listo");
         }},
        {"error_dialog",
         [&] {
             return ResultDialog::showError(host, "Falló");
         }},
        {"progress_card",
         [&] {
             // data() unwraps the raw widget pointer that save expects.
             return ProgressCard::begin(host, "Enviando comando a la máquina...").data();
         }},
    };
    // Every dialog is parented to host, so deleting host's direct children after each shot clears
    // the previous dialog before the next one opens. host itself stays.
    for (const GalleryShot& shot : shots) {
        save(shot);
        // Each dialog pictured alone.
        for (QWidget* child : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
    }
}
