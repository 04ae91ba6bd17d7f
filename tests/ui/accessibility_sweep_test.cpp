/*
 * Sweeps each screen and dialog with sample data and checks three things. Each must be named after
 * its title, every control and row must have an accessible name, and every action must be
 * reachable with Tab. The AccessibilitySweep fixture seeds an agency against the board simulator
 * and shows a host widget. Dialogs use the host as parent, and MessageBar uses it as its host.
 * Each Case pairs a title with an open function, and the two loops run the same checks on every
 * case. A last test checks that states shown by colour or badge are also read as words.
 */
#include "core/controllers/machine_controller.h"
#include "core/platform/clock.h"
#include "report/services/thermal_printer_service.h"
#include "support/accessibility.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/sample_agency.h"
#include "support/screen_probe.h"
#include "ui/screens/log_viewer_screen.h"
#include "ui/screens/machine_screen.h"
#include "ui/screens/machine_view_screen.h"
#include "ui/screens/report_screen.h"
#include "ui/screens/services_status_screen.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/agency_setup_dialog.h"
#include "ui/widgets/cards_update_dialog.h"
#include "ui/widgets/cash_close_history_dialog.h"
#include "ui/widgets/credit_config_dialog.h"
#include "ui/widgets/date_picker_dialog.h"
#include "ui/widgets/delete_all_transactions_dialog.h"
#include "ui/widgets/edit_machine_dialog.h"
#include "ui/widgets/import_conflicts_dialog.h"
#include "ui/widgets/log_details_dialog.h"
#include "ui/widgets/save_changes_dialog.h"
#include "ui/widgets/sup_mode_machine_dialog.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Screen readers announce a window by its name: the title the operator sees.
bool showsTitle(QWidget* root, const QString& title) {
    // findChildren searches the whole tree, hidden widgets included. isVisibleTo drops those that
    // root would not show, so a hidden label with the right name does not count.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(root) && accessibleNameOf(widget) == title)
            return true;
    }
    return false;
}

// Checks the root's own accessible name against the title. When titleShown, a visible child must
// also carry that name.
void expectNamed(QWidget* root, const QString& title, bool titleShown) {
    // Item views fill their rows once laid out.
    QCoreApplication::sendPostedEvents();
    // Nameless controls are joined into one string and compared with the empty one, so a failure
    // lists them all by name.
    EXPECT_EQ(namelessControls(root).join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(accessibleNameOf(root).toStdString(), title.toStdString());
    if (titleShown) {
        EXPECT_TRUE(showsTitle(root, title)) << title.toStdString();
    }
}

// What a screen reader reads in every cell of an item view.
QStringList cellTexts(QAbstractItemView* view) {
    QStringList texts;
    // The view's table interface is read cell by cell, row by row. For a 2 by 3 table the list
    // holds cells (0,0), (0,1), (0,2), (1,0) and so on.
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(view)->tableInterface();
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            texts << table->cellAt(row, column)->text(QAccessible::Name);
    }
    return texts;
}

// Each screen and dialog of the program, shown with a little of everything:
// machines, keep-alives, a delivered and a failed credit, an unpaid prize and
// log records with and without an error.
class AccessibilitySweep : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // Seeding needs the board's address, so it follows BoardFixture::SetUp, which starts the
        // board.
        agency.seed(board(), token, Clock::now());
        // The same 1300 by 800 as most screens below, so messages and dialogs have room.
        host.resize(1300, 800);
        MessageBar::markHost(&host);
        host.show();
    }
    // The board's address is known once it listens.
    Machine board() const { return {3, QStringLiteral("Ruleta"), m_board.ip()}; }
    SampleAgency agency;
    // These references point into agency, declared just above, so they are bound after it is
    // built.
    SimulatedCloud& cloud = agency.cloud;
    std::shared_ptr<MachineController>& machines = agency.machines;
    QWidget host;
};

struct Case {
    const char* what;
    // The name expected both for the root widget and, when titleShown, for a visible child.
    QString title;
    // Shows the widget in the state to check; empty when it could not.
    std::function<QWidget*()> open;
    // Report and settings carry no heading of their own: the shell's button
    // that opens them gives their name.
    bool titleShown = true;
};

} // namespace

TEST_F(AccessibilitySweep, ScreensAreNamedAfterTheirTitleAndEveryControlAndRowIsNamed) {
    // Owns the screen under test: show replaces and deletes the previous one, and each case resets
    // it after its checks.
    std::unique_ptr<QWidget> screen;
    // Width defaults to 1300. The report is also shown at 1200 and 1500 so both of its layouts are
    // checked.
    const auto show = [&](QWidget* widget, int width = 1300) {
        screen.reset(widget);
        screen->resize(width, 800);
        screen->show();
        return screen.get();
    };
    const Case cases[] = {
        {"machine screen with its history and an amount chosen", "Máquina 3 - Ruleta",
         [&]() -> QWidget* {
             machines->setSelectedMachine(board());
             QWidget* shown = show(new MachineScreen());
             // The seeded history is expected to show 4 rows. The amount button is then clicked so
             // the keypad is checked with an amount chosen.
             if (!rowsShown(shown, "ticketTableView", 4))
                 return nullptr;
             QTest::mouseClick(namedButton(shown, "amountButton"), Qt::LeftButton);
             return shown;
         }},
        {"report screen, narrow, with the day's tickets", "Reporte de Ventas",
         [&]() -> QWidget* {
             auto* report = new ReportScreen();
             show(report, 1200);
             // waitUntil gives false on timeout; the case then returns null and the ASSERT in the
             // loop stops the test.
             return waitUntil([&] { return !report->isQueryBusy(); }) ? report : nullptr;
         },
         false},
        {"report screen, wide", "Reporte de Ventas",
         [&]() -> QWidget* {
             auto* report = new ReportScreen();
             show(report, 1500);
             return waitUntil([&] { return !report->isQueryBusy(); }) ? report : nullptr;
         },
         false},
        {"settings screen with machines in the table", "Configuración",
         [&]() -> QWidget* {
             QWidget* shown = show(new SettingsScreen());
             return rowsShown(shown, "machineTableView", 2) ? shown : nullptr;
         },
         false},
        {"services screen with keep-alives, a service down and the failed credits",
         "Estado de Servicios",
         [&]() -> QWidget* {
             QWidget* services = show(new ServicesStatusScreen());
             // Waits for the one seeded failed credit to be listed.
             return failedCreditsShown(services, 1) ? services : nullptr;
         }},
        {"log viewer with records", "Visor de Logs",
         [&]() -> QWidget* {
             QWidget* shown = show(new LogViewerScreen());
             return rowsShown(shown, "logList", 2) ? shown : nullptr;
         }},
        {"machine view with its credits", "Vista de máquina",
         [&]() -> QWidget* {
             // The machine view is opened for board id 3, whose seeded credits give at least two
             // rows.
             auto* view = new MachineViewScreen(board().id);
             show(view);
             return rowsShown(view, "machineViewCredits", 2) ? view : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // open runs only now, in array order, each after the previous screen was deleted.
        QWidget* shown = c.open();
        // A null open result stops the test here instead of checking a screen that never reached
        // its state.
        ASSERT_NE(shown, nullptr);
        expectNamed(shown, c.title, c.titleShown);
        // Every action can be reached without the mouse.
        EXPECT_EQ(unreachedByTab(shown), QStringList());
        // Deleting the screen before the next case leaves one screen under test at a time.
        screen.reset();
    }
}

TEST_F(AccessibilitySweep, DialogsAreNamedAfterTheirTitleAndEveryControlIsNamed) {
    // Generic so it returns the dialog with its own type, after a non-blocking open.
    const auto opened = [](auto* dialog) {
        dialog->open();
        return dialog;
    };
    const auto typed = [](QWidget* dialog, const char* field, const QString& text) {
        // The field is found by object name; typing puts the dialog in an edited state, here an
        // invalid address "999.1".
        dialog->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(text);
        return dialog;
    };
    const auto pressed = [](QWidget* dialog, const char* name) {
        QTest::mouseClick(namedButton(dialog, name), Qt::LeftButton);
    };
    const QDate today = QDate::currentDate();
    const Case cases[] = {
        {"ticket preview", "Preview del Ticket",
         [&] {
             const QByteArray pdf = ThermalPrinterService::generateTicketPDF(
                 "Banca Uno", "Centro", Clock::now(), Clock::now(), 2, {});
             return TicketPreviewDialog::showPreview(&host, pdf, "Reporte_2025_3_5");
         }},
        {"edit machine with an invalid address", "Editar Máquina",
         [&] {
             // ask returns the dialog; typed then fills its address field.
             return typed(EditMachineDialog::ask(&host, board(), {}, {}), "editMachineIp", "999.1");
         }},
        {"save changes", "Guardar Cambios",
         [&] {
             return opened(new SaveChangesDialog(&host));
         }},
        {"import conflicts", "Conflictos de importación",
         [&] {
             return opened(new ImportConflictsDialog(
                 {CloudImportConflict{true, 11, "9", Money::fromUnits(300),
                                      "2025-03-05T10:00:00.000", false, "{id: 11, machineId: 7}"}},
                 &host));
         }},
        {"agency setup, empty code refused", "Setup de Agencia",
         [&]() -> QWidget* {
             auto* dialog = opened(new AgencySetupDialog(&host));
             // Validating with the code field still empty shows a message; without it the case
             // returns null.
             pressed(dialog, "agencyValidateButton");
             return dialog->message() ? dialog : nullptr;
         }},
        {"agency setup, agency found", "Setup de Agencia",
         [&]() -> QWidget* {
             CloudSimulator::Agency agency;
             agency.code = QStringLiteral("1001");
             agency.agenciaCode = QStringLiteral("AG-1001");
             agency.agenciaName = QStringLiteral("Banca Central");
             agency.agenciaAddress = QStringLiteral("Calle 5");
             // The agency is added to the cloud before the dialog asks for it, so code 1001
             // resolves.
             cloud->addAgency(agency);
             auto* dialog = opened(new AgencySetupDialog(&host));
             typed(dialog, "agencyCodeField", agency.code);
             pressed(dialog, "agencyValidateButton");
             // Validation waits on the cloud, so the case waits for isValidated.
             return waitUntil([&] { return dialog->isValidated(); }) ? dialog : nullptr;
         }},
        {"credit configuration", "Configuración de Créditos",
         [&] {
             return opened(new CreditConfigDialog(&host));
         }},
        {"configuration mode with the active machine", "Modo Configuración",
         [&] {
             // The active address is the board's, so the first row is the active machine.
             return opened(new SupModeMachineDialog({board(), {5, "Bingo", "10.0.0.5"}},
                                                    m_board.ip(), &host));
         }},
        {"configuration mode without addresses", "Modo Configuración",
         [&] {
             // A machine with no address and no active address.
             return opened(new SupModeMachineDialog({{4, "Sin IP", {}}}, {}, &host));
         }},
        {"cards update", "Actualizar tarjetas",
         [&] {
             return opened(new CardsUpdateDialog({board()}, &host));
         }},
        {"shift closes", "Cierres Anteriores",
         [&] {
             return opened(new CashCloseHistoryDialog(&host));
         }},
        {"delete all transactions", "Borrado TOTAL de Transacciones",
         [&] {
             return opened(new DeleteAllTransactionsDialog(&host));
         }},
        {"log details with error and trace", "Detalles del Log",
         [&] {
             return LogDetailsDialog::showEntry(
                 &host, LogEntry{1, "CreditSendingService", "SEVERE", "Error al enviar",
                                 QStringLiteral("tiempo agotado"), QStringLiteral("#0 send"),
                                 Clock::now()});
         }},
        {"date picker", "Seleccionar fecha",
         [&] {
             // Today, with a range reaching one year back.
             return DatePickerDialog::ask(&host, today, today.addYears(-1), today, {});
         }},
        {"confirmation", "Borrar Todos los Logs",
         [&] {
             return opened(new ConfirmDialog("Borrar Todos los Logs", "¿Está seguro?", "Cancelar",
                                             "BORRAR", Theme::error(), &host));
         }},
        {"result", "Éxito",
         [&] {
             return ResultDialog::showResult(&host, true, "Listo");
         }},
        {"error", "Error",
         [&] {
             return ResultDialog::showError(&host, "Falló");
         }},
        {"progress card", "Enviando comando a la máquina...",
         [&] {
             // begin returns a guarded pointer; data() gives the widget the loop tracks.
             return ProgressCard::begin(&host, "Enviando comando a la máquina...").data();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // QPointer turns null if the dialog deletes itself while it is being checked. The delete
        // below then receives null, which does nothing.
        QPointer<QWidget> dialog = c.open();
        ASSERT_FALSE(dialog.isNull());
        // Some dialogs become visible only after the event loop runs.
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        expectNamed(dialog, c.title, c.titleShown);
        EXPECT_EQ(unreachedByTab(dialog), QStringList());
        delete dialog.data();
    }
}

TEST_F(AccessibilitySweep, StatesShownByColourOrBadgeAreReadAsWords) {
    machines->setSelectedMachine(board());
    MachineScreen screen;
    screen.show();
    // The seeded tickets must fill 4 rows before their cells are read.
    ASSERT_TRUE(rowsShown(&screen, "ticketTableView", 4));
    const QStringList cells = cellTexts(screen.findChild<QAbstractItemView*>("ticketTableView"));
    // Amount and paid state are read together in one cell text, so a state shown only by colour is
    // also spoken.
    EXPECT_TRUE(cells.contains("$500.00, pendiente de pago")) << cells.join(" | ").toStdString();
    EXPECT_TRUE(cells.contains("$200.00, pagado")) << cells.join(" | ").toStdString();

    SupModeMachineDialog dialog({board(), {5, "Bingo", "10.0.0.5"}}, m_board.ip(), &host);
    dialog.show();
    // In the configuration dialog's list, the row whose address matches the active one ends with
    // ACTIVO, and the other row ends with its address alone.
    EXPECT_EQ(cellTexts(dialog.findChild<QAbstractItemView*>()),
              QStringList({"Ruleta, IP: " + m_board.ip() + ", ACTIVO", "Bingo, IP: 10.0.0.5"}));
}
