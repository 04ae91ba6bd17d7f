/*
 * Runs the ticket table against a real temporary database: tickets are written with
 * DatabaseService, and a table is shown either for one machine or as a report over a date range.
 * Each test waits for the asynchronous read to fill the model, then checks cells through the
 * model's roles, the pay buttons as real child widgets, the notice label, the busy indicator, and
 * the totals sent to a callback or the totalsChanged signal. The fixture registers one shared
 * TicketsBloc before each test and clears the registry after it. Tables given their own bloc do
 * not use it, and one test drives the shared bloc directly.
 */
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/models/credit.h"
#include "core/platform/service_registry.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/transaction_sync_service.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/screen_probe.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/widgets/ticket_cell_delegate.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using Column = TicketTableModel::Column;
using CellKind = TicketTableModel::CellKind;

// Every ticket in these tests is dated on this day unless a case moves it.
const QDate day(2025, 3, 5);

QDateTime at(int hour, int minute = 0) {
    return QDateTime(day, QTime(hour, minute));
}

// The id is left empty so the database assigns it and returns it to the test.
qint64 addCredit(const QString& machineId, double amount, const QString& status, QDateTime when) {
    return DatabaseService::insertCredit(Credit{
        std::nullopt, machineId, Money::fromStoredReal(amount), status, std::move(when), false});
}

qint64 addWin(const QString& machineId, double amount, bool paid, QDateTime when) {
    return DatabaseService::insertWin(
        Win{std::nullopt, machineId, Money::fromStoredReal(amount), paid, std::move(when), false});
}

class TicketTableTest : public ::testing::Test {
protected:
    // Registered before any table is built, and cleared after each test so the next one starts
    // with a fresh bloc.
    void SetUp() override { ServiceRegistry::registerInstance(tickets); }
    void TearDown() override { ServiceRegistry::clear(); }

    // Shown at a size where every column and a few rows fit. A quick read
    // can deliver the list inside show(): watchers connect in beforeShow.
    std::unique_ptr<TicketTable>
    shown(TicketTable::Options options,
          const std::function<void(TicketTable&)>& beforeShow = nullptr) {
        auto table = std::make_unique<TicketTable>(std::move(options));
        if (beforeShow)
            beforeShow(*table);
        table->resize(1100, 400);
        table->show();
        return table;
    }

    static QString cell(const TicketTable& table, int row, Column column) {
        const TicketTableModel* model = table.model();
        // The column is looked up through sectionOf because the machine column, present only in
        // report mode, shifts every other section.
        return model->index(row, model->sectionOf(column)).data().toString();
    }
    static CellKind kind(const TicketTable& table, int row, Column column) {
        const TicketTableModel* model = table.model();
        // The cell kind travels as an int in its own role and is cast back here.
        return static_cast<CellKind>(model->index(row, model->sectionOf(column))
                                         .data(TicketTableModel::cellKindRole)
                                         .toInt());
    }
    // Only visible buttons count, so hidden ones under the table are ignored.
    static QList<QPushButton*> visiblePayButtons(const TicketTable& table) {
        QList<QPushButton*> shownButtons;
        for (QPushButton* button : table.findChildren<QPushButton*>("payButton"))
            if (button->isVisible())
                shownButtons << button;
        return shownButtons;
    }
    static QString notice(const TicketTable& table) {
        const auto* label = table.findChild<QLabel*>("ticketTableNotice");
        // Returns empty when the label is hidden, so an empty result means "no notice shown".
        return label->isVisible() ? label->text() : QString();
    }
    static bool busy(const TicketTable& table) {
        return table.findChild<BusyIndicator*>()->isVisible();
    }

    TempAppDirs dirs;
    std::shared_ptr<TicketsBloc> tickets = std::make_shared<TicketsBloc>();
};

} // namespace

TEST_F(TicketTableTest, OneMachineListsItsTicketsWithTheirCellsAndSums) {
    const qint64 early = addCredit("7", 100, Credit::entregado, at(0, 5));
    const qint64 failed = addCredit("7", 250, Credit::fallido, at(12, 30));
    const qint64 pending = addWin("7", 500, false, at(13));
    addWin("7", 300, true, at(14));
    // Machine 7 has four tickets: the pending credit is never listed and machine 8's credit is
    // another machine's.
    addCredit("7", 999, Credit::pendiente, at(15)); // never a ticket
    addCredit("8", 1000, Credit::entregado, at(16));

    std::vector<TicketTotals> reported;
    auto table =
        shown({.machineId = QString("7"),
               .onTotals = [&](Money sold, Money paid, Money paidPrizes, Money pendingPrizes) {
                   reported.push_back({sold, paid, paidPrizes, pendingPrizes, {}});
               }});
    // The read is asynchronous, so right after show() the table is still busy.
    EXPECT_TRUE(busy(*table));
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 4; }));
    EXPECT_FALSE(busy(*table));
    EXPECT_EQ(notice(*table), "");

    // No machine column in this mode.
    QStringList headers;
    for (int section = 0; section < table->model()->columnCount(); ++section)
        headers << table->model()->headerData(section, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
              QStringList({"Fecha/Hora", "Ticket ID", "Vendido", "Premio", "Categoría", "Status"}));

    // Newest first.
    EXPECT_EQ(cell(*table, 1, Column::ticketId), QString::number(pending));
    EXPECT_EQ(cell(*table, 1, Column::prize), "$500.00");
    EXPECT_EQ(kind(*table, 1, Column::prize), CellKind::prizeUnpaid);
    EXPECT_EQ(kind(*table, 0, Column::prize), CellKind::prizePaid);
    // A prize has no status text.
    EXPECT_EQ(cell(*table, 1, Column::status), "");
    EXPECT_EQ(cell(*table, 1, Column::category), "Premio");

    EXPECT_EQ(cell(*table, 2, Column::ticketId), QString::number(failed));
    EXPECT_EQ(cell(*table, 2, Column::dateTime), "05/03/2025 12:30:00 PM");
    EXPECT_EQ(cell(*table, 2, Column::sold), "$250.00");
    EXPECT_EQ(cell(*table, 2, Column::prize), "$0.00");
    EXPECT_EQ(kind(*table, 2, Column::prize), CellKind::plain);
    EXPECT_EQ(cell(*table, 2, Column::status), "Error");
    EXPECT_EQ(kind(*table, 2, Column::status), CellKind::statusFailed);

    EXPECT_EQ(cell(*table, 3, Column::ticketId), QString::number(early));
    EXPECT_EQ(cell(*table, 3, Column::dateTime), "05/03/2025 12:05:00 AM");
    EXPECT_EQ(cell(*table, 3, Column::status), "Éxito");
    EXPECT_EQ(cell(*table, 3, Column::category), "Crédito");

    // The failed credit counts nowhere.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), (TicketTotals{Money::fromUnits(100),
                                             Money::fromUnits(300),
                                             Money::fromUnits(300),
                                             Money::fromUnits(500),
                                             {}}));

    // One real button, over the unpaid prize only, named for screen readers.
    const QList<QPushButton*> buttons = visiblePayButtons(*table);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->accessibleName(), "Pagar");
    EXPECT_EQ(buttons[0]->toolTip(), "Pagar");
    // Over its cell, as a child of the table beside the view: screen readers see
    // it there as a button to press.
    QRect prizeCell = table->view()->visualRect(
        table->model()->index(1, table->model()->sectionOf(Column::prize)));
    // The cell rectangle is in viewport coordinates; it is mapped into the table's coordinates so
    // it can be compared with the button's geometry there.
    prizeCell.moveTopLeft(table->view()->viewport()->mapTo(table.get(), prizeCell.topLeft()));
    EXPECT_EQ(buttons[0]->parentWidget(), table.get());
    EXPECT_TRUE(prizeCell.contains(buttons[0]->geometry()));
}

// However narrow the window, a nine-digit amount is drawn whole in the
// table's one font: its column takes the width of the widest amount, its pay
// button beside it.
TEST_F(TicketTableTest, NineDigitAmountsGetColumnsWideEnoughToShowThemWhole) {
    addCredit("7", 999999999, Credit::entregado, at(9));
    addWin("7", 987654321, false, at(10));
    addWin("7", 5, false, at(11));
    // A report from the day to the same day includes the 9, 10 and 11 o'clock rows. Newest first,
    // row 0 is the small prize, row 1 the large prize, and row 2 the credit.
    auto table = shown({.isReport = true, .startDate = at(0), .endDate = at(0)});
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 3; }));
    for (const int width : {1100, 700}) {
        table->resize(width, 400);
        // Waiting until the viewport is narrower than the new width ensures the resize has been
        // laid out before sizes are read.
        ASSERT_TRUE(waitUntil([&] { return table->view()->viewport()->width() < width; }));
        const QHeaderView* header = table->view()->horizontalHeader();
        const TicketTableModel* model = table->model();
        // The text's width is measured in the font the cell itself reports, the same font it is
        // drawn in.
        const auto needed = [&](int row, Column column) {
            const QModelIndex index = model->index(row, model->sectionOf(column));
            return QFontMetrics(index.data(Qt::FontRole).value<QFont>())
                .horizontalAdvance(index.data().toString());
        };
        EXPECT_EQ(cell(*table, 2, Column::sold), "$999,999,999.00");
        EXPECT_GT(header->sectionSize(model->sectionOf(Column::sold)), needed(2, Column::sold))
            << width;
        EXPECT_EQ(cell(*table, 1, Column::prize), "$987,654,321.00");
        const int prizeSection = model->sectionOf(Column::prize);
        // The prize column must hold the text plus the pay button, since the button sits in the
        // same cell.
        EXPECT_GT(header->sectionSize(prizeSection),
                  needed(1, Column::prize) + TicketCellDelegate::payButtonSize)
            << width;
        // Every amount in one size: the small one too.
        EXPECT_EQ(model->index(0, prizeSection).data(Qt::FontRole).value<QFont>(),
                  model->index(1, prizeSection).data(Qt::FontRole).value<QFont>());
        // The pay button of the large prize lies inside its cell, after the text.
        const QRect cellRect = table->view()->visualRect(model->index(1, prizeSection));
        bool found = false;
        for (QPushButton* button : visiblePayButtons(*table)) {
            // Buttons carry their model row in a property; only the large prize's button in row 1
            // is checked.
            if (button->property("row").toInt() != 1)
                continue;
            found = true;
            // Converts the button's position from the table back into viewport coordinates, the
            // coordinates visualRect uses.
            const QRect place(table->view()->viewport()->mapFrom(table.get(), button->pos()),
                              button->size());
            EXPECT_TRUE(cellRect.contains(place)) << width;
            // The button starts no closer to the cell's left edge than the text's width, so it
            // never covers the amount.
            EXPECT_GE(place.left() - cellRect.left(), needed(1, Column::prize)) << width;
        }
        EXPECT_TRUE(found) << width;
    }
}

TEST_F(TicketTableTest, TimesShowTheStoredDigitsOnATwelveHourClock) {
    const struct {
        QDateTime at;
        QString shown;
    } cases[] = {
        {at(0, 5), "05/03/2025 12:05:00 AM"},
        {at(11, 59), "05/03/2025 11:59:00 AM"},
        {at(12, 30), "05/03/2025 12:30:00 PM"},
        {QDateTime(QDate(987, 12, 1), QTime(23, 4, 9)), "01/12/987 11:04:09 PM"},
        // A time stored in UTC keeps its digits.
        {QDateTime(day, QTime(1, 2, 3), Qt::UTC), "05/03/2025 01:02:03 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TicketTableModel::formatDateTime(c.at), c.shown) << c.shown.toStdString();
}

TEST_F(TicketTableTest, PayingAPrizeThroughTheDialogTurnsItGreenAndMovesTheTotals) {
    // Report mode: the machine column, and the refreshed list keeps the range.
    addCredit("7", 1000, Credit::entregado, at(9));
    const qint64 prize = addWin("7", 500, false, at(10));
    // Dated the day before, so the range leaves it out both before and after the payment.
    addWin("7", 40, false, at(10).addDays(-1)); // outside the range

    std::vector<TicketTotals> reported;
    auto table =
        shown({.isReport = true, .startDate = at(0), .endDate = at(0)}, [&](TicketTable& made) {
            QObject::connect(&made, &TicketTable::totalsChanged,
                             [&](const TicketTotals& totals) { reported.push_back(totals); });
        });
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; }));
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Máquina");
    EXPECT_EQ(cell(*table, 0, Column::machine), "Máquina 7");
    // Before payment the thousand is sold and the 500 prize pending; nothing is paid.
    EXPECT_EQ(reported.back(),
              (TicketTotals{Money::fromUnits(1000), {}, {}, Money::fromUnits(500), {}}));

    // Cancelled: nothing changes.
    ASSERT_EQ(visiblePayButtons(*table).size(), 1);
    QTest::mouseClick(visiblePayButtons(*table)[0], Qt::LeftButton);
    auto* dialog = table->findChild<QDialog*>("markAsPaidDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>("markAsPaidTitle")->text(), "Confirmar Pago");
    EXPECT_EQ(dialog->findChild<QLabel*>("markAsPaidText")->text(),
              "¿Desea colocar como pagada esta transacción de premio por $500.00?");
    // A second press while the question is open asks nothing more.
    QTest::mouseClick(visiblePayButtons(*table)[0], Qt::LeftButton);
    // A second press while the dialog is open creates no second dialog.
    EXPECT_EQ(table->findChildren<QDialog*>("markAsPaidDialog").size(), 1);
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelPayButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !table->findChild<QDialog*>("markAsPaidDialog"); }));
    // Cancelling leaves the prize unpaid in the database.
    EXPECT_FALSE(DatabaseService::getWinById(prize)->paid);

    QTest::mouseClick(visiblePayButtons(*table)[0], Qt::LeftButton);
    dialog = table->findChild<QDialog*>("markAsPaidDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirmPayButton"), Qt::LeftButton);
    // The prize at 10:00 is the newest row, so row 0 turns paid once the refreshed list arrives.
    ASSERT_TRUE(waitUntil([&] { return kind(*table, 0, Column::prize) == CellKind::prizePaid; }));
    EXPECT_TRUE(DatabaseService::getWinById(prize)->paid);
    // Still two rows after the refresh: the reload kept the date range and did not pick up the
    // day-before prize.
    EXPECT_EQ(table->model()->rowCount(), 2);
    // The 500 moves from pending into both paid and paid prizes; sold is unchanged.
    EXPECT_EQ(reported.back(),
              (TicketTotals{
                  Money::fromUnits(1000), Money::fromUnits(500), Money::fromUnits(500), {}, {}}));
    EXPECT_TRUE(visiblePayButtons(*table).isEmpty());
}

// Two lists of one prize, each with its own bloc: paying in one shows it
// paid in the other at once, and the question the other still had open is
// then refused. The backend hears of the payment once.
TEST_F(TicketTableTest, APrizePaidInOneListShowsPaidInTheOtherWhosePaymentIsRefused) {
    // The mock clock fixes the time the payments are stamped with, and the simulated cloud records
    // what reaches the backend.
    MockClock clock;
    SimulatedCloud cloud;
    addWin("7", 500, false, at(10));
    // Uploaded: the backend takes the notice at once.
    awaitTask(TransactionSyncService::syncNow());
    // Each table gets its own bloc, so only the shared state in storage links them.
    auto report = shown({.isReport = true,
                         .startDate = at(0),
                         .endDate = at(0),
                         .ticketsBloc = std::make_shared<TicketsBloc>()});
    auto machine =
        shown({.machineId = QString("7"), .ticketsBloc = std::make_shared<TicketsBloc>()});
    for (const TicketTable* table : {report.get(), machine.get()})
        ASSERT_TRUE(waitUntil([&] { return visiblePayButtons(*table).size() == 1; }));

    QTest::mouseClick(visiblePayButtons(*machine)[0], Qt::LeftButton);
    // The machine table's question stays open while the report table pays.
    auto* leftOpen = machine->findChild<QDialog*>("markAsPaidDialog");
    ASSERT_NE(leftOpen, nullptr);
    QTest::mouseClick(visiblePayButtons(*report)[0], Qt::LeftButton);
    QTest::mouseClick(report->findChild<QDialog*>("markAsPaidDialog")
                          ->findChild<QPushButton*>("confirmPayButton"),
                      Qt::LeftButton);
    for (const TicketTable* table : {report.get(), machine.get()})
        ASSERT_TRUE(
            waitUntil([&] { return kind(*table, 0, Column::prize) == CellKind::prizePaid; }));
    EXPECT_TRUE(visiblePayButtons(*machine).isEmpty());

    // Confirming the stale question is refused with a red message naming when it was paid; the row
    // stays and stays paid.
    QTest::mouseClick(leftOpen->findChild<QPushButton*>("confirmPayButton"), Qt::LeftButton);
    EXPECT_TRUE(messageShown(machine.get(), "Este premio ya fue pagado el 01/05/2024 14:03:27",
                             Theme::error()));
    EXPECT_EQ(machine->model()->rowCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return kind(*machine, 0, Column::prize) == CellKind::prizePaid; }));

    // The queue of paid notices must drain before the final sync, so that a second notice would
    // show as a second body.
    ASSERT_TRUE(waitUntil([&] { return DatabaseService::getQueuedPaidNotices().empty(); }));
    awaitTask(TransactionSyncService::syncNow());
    EXPECT_EQ(cloud.bodies(CloudSimulator::Endpoint::UpdatePaid).size(), 1u);
}

TEST_F(TicketTableTest, BodyFollowsTheModeAndTheSharedState) {
    // Without a machine: the notice whatever the state, and nothing asked.
    auto idle = shown({});
    EXPECT_EQ(notice(*idle), "Sin transacciones cargadas");
    EXPECT_FALSE(busy(*idle));
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::holds_alternative<TicketsInitial>(tickets->state()));

    // An empty range.
    auto report = shown({.isReport = true, .startDate = at(0), .endDate = at(0)});
    EXPECT_TRUE(busy(*report));
    ASSERT_TRUE(waitUntil([&] { return notice(*report) == "Sin transacciones"; }));
    EXPECT_FALSE(busy(*report));
    EXPECT_EQ(notice(*idle), "Sin transacciones cargadas");

    // A list asked for elsewhere shows here too. A payment refused while
    // rows are shown keeps them and tells why in a red message.
    addCredit("3", 100, Credit::entregado, at(8));
    // An event added straight to the shared bloc reaches the report table, which then lists
    // machine 3's credit.
    tickets->add(GetTickets{at(0), false, std::nullopt, std::nullopt, QString("3")});
    ASSERT_TRUE(waitUntil([&] { return report->model()->rowCount() == 1; }));
    // Id 12345 matches no prize, so the bloc refuses it. The table keeps its row, shows the
    // refusal in red, and shows no notice or busy indicator.
    tickets->add(MarkPrizeAsPaid{12345, QString("3")});
    EXPECT_TRUE(messageShown(report.get(), "Premio no encontrado", Theme::error()));
    EXPECT_EQ(report->model()->rowCount(), 1);
    EXPECT_FALSE(busy(*report));
    EXPECT_EQ(notice(*report), "");

    // A machine given later is loaded at once.
    idle->setMachineId(QString("3"));
    ASSERT_TRUE(waitUntil([&] { return idle->model()->rowCount() == 1; }));
}

TEST_F(TicketTableTest, ReloadsHalfASecondAfterACreditOutcomeWhileShown) {
    // Timers run at a tenth of their delay, so the half-second reload comes within the test's
    // wait.
    Async::setTimeScale(0.1);
    auto table = shown({.machineId = QString("7")});
    ASSERT_TRUE(waitUntil([&] { return notice(*table) == "Sin transacciones"; }));
    // The credit is added after the table has already shown an empty list, so only the delayed
    // reload can find it.
    const qint64 earlier = addCredit("7", 100, Credit::entregado, at(8));
    table->reloadAfterCredit();
    EXPECT_TRUE(waitUntil([&] {
        const auto& listed = table->model()->tickets();
        return std::any_of(listed.begin(), listed.end(),
                           [&](const Ticket& ticket) { return ticket.id == earlier; });
    }));
}

TEST_F(TicketTableTest, AFailedReadShowsItsErrorAndALaterListReplacesIt) {
    addCredit("3", 100, Credit::entregado, at(8));
    auto table = shown({.machineId = QString("3")});
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));

    // With the wins table renamed the read fails. The table shows the error in its notice, clears
    // its rows, and stops being busy.
    DatabaseService::exec("ALTER TABLE wins RENAME TO wins_aside");
    table->reload();
    ASSERT_TRUE(waitUntil([&] { return notice(*table).startsWith("Error al obtener tickets: "); }))
        << notice(*table).toStdString();
    EXPECT_FALSE(busy(*table));
    EXPECT_EQ(table->model()->rowCount(), 0);

    // With the table's name restored a reload succeeds, and the list replaces the error notice.
    DatabaseService::exec("ALTER TABLE wins_aside RENAME TO wins");
    table->reload();
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));
    EXPECT_EQ(notice(*table), "");
}

// The newest page shows first; the rest comes below it without moving the
// rows in sight.
TEST_F(TicketTableTest, TheRestOfALongListComesBelowThePageInSight) {
    const int count = TicketsBloc::firstPageSize + 40;
    QSqlDatabase db = DatabaseService::database();
    // All inserts go into one transaction, so they commit together.
    db.transaction();
    for (int i = 0; i < count; ++i)
        addCredit("3", 10, Credit::entregado, at(0).addSecs(i));
    db.commit();
    // The rest waits behind this read until the page has been looked at.
    QSemaphore gate;
    std::optional<QCoro::Task<int>> held;
    // Runs on every state change, but the held guard queues only one blocking read, the first time
    // an incomplete list appears.
    QObject::connect(tickets.get(), &BlocBase::stateChanged, tickets.get(), [&] {
        const auto* got = tickets->stateAs<GotTickets>();
        if (got && !got->isComplete() && !held)
            held.emplace(DatabaseReader::read([&gate](QSqlDatabase&) {
                gate.acquire();
                return 0;
            }));
    });
    std::vector<Money> soldShown;
    auto table =
        shown({.machineId = QString("3"), .onTotals = [&](Money sold, Money, Money, Money) {
                   soldShown.push_back(sold);
               }});
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));
    // While the rest is held back, only the first page is shown.
    EXPECT_EQ(table->model()->rowCount(), TicketsBloc::firstPageSize);
    // No totals are reported for an incomplete list.
    EXPECT_TRUE(soldShown.empty()) << "the page's own sums are not the machine's totals";
    QScrollBar* bar = table->view()->verticalScrollBar();
    // The view is scrolled to the middle of the first page so the test can see whether the
    // arriving rows move it.
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);
    // Releasing the gate lets the blocked read finish, and the rest of the list then follows it.
    gate.release();
    awaitTask(std::move(*held));
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == count; }));
    // The rest arrives without a reset, and the scroll position is unchanged.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(bar->value(), place);
    ASSERT_FALSE(soldShown.empty());
    // The first totals reported are for the whole list: count credits of 10 units each.
    EXPECT_EQ(soldShown.front(), Money::fromUnits(10 * count));

    // One wheel notch moves a few rows, not a share of the whole list.
    QWheelEvent wheel(QPointF(50, 50), table->view()->viewport()->mapToGlobal(QPointF(50, 50)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(table->view()->viewport(), &wheel);
    // The scroll bar must move forward by a bounded amount that depends on the platform's lines
    // per notch, not on the list's length.
    const int moved = bar->value() - place;
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, 48 * QApplication::wheelScrollLines());
}
