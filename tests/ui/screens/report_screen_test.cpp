/*
 * Drives the report screen through its date range, totals, query button, PDF printing, CSV export
 * and its narrow and wide layouts, with a mock clock fixed at 15 March 2025 10:00. Before each
 * test, SetUp registers a screens controller, a tickets bloc that counts its loads and a print
 * bloc; the screen built by show() then works with these. Several tests queue a read that blocks
 * on a semaphore ahead of the screen's own reads, since the database reader takes reads one at a
 * time; this freezes the screen in the state it holds between a request and its answer. TearDown
 * waits for both blocs to leave their busy states, then destroys the screen and clears the
 * registry.
 */
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/controllers/screens_controller.h"
#include "core/models/ticket_statistics.h"
#include "core/platform/async.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/services/cash_close_service.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/tickets_service.h"
#include "core/utils/settings_handler.h"
#include "report/bloc/print/print_bloc.h"
#include "support/async_test.h"
#include "support/csv_reader.h"
#include "support/fake_print_share_service.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/report_screen.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/date_picker_dialog.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QScrollArea>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// This matches the day of the fixture's clock, so the date fields start on it.
const QDate today(2025, 3, 15);

// The shared bloc, counting the events it gets; can fail every load.
class CountingTicketsBloc : public TicketsBloc {
public:
    // This counts every event the bloc receives. The tests use it to tell whether a press of the
    // query button sent a load or was ignored.
    int loads = 0;
    bool failLoads = false;

protected:
    // When failLoads is set, the bloc emits the busy state, yields once to the event loop and then
    // emits an error. This lets the screen see a load begin and then end without a list.
    QCoro::Task<void> onEvent(TicketsEvent event) override {
        ++loads;
        if (!failLoads) {
            co_await TicketsBloc::onEvent(std::move(event));
            co_return;
        }
        emitState(GettingTickets{});
        co_await Async::delay(std::chrono::milliseconds(0));
        emitState(TicketsError{QStringLiteral("Error al obtener tickets: disco")});
    }
};

// Holds each report in Printing until released, then fails it.
class HeldPrintBloc : public PrintBloc {
public:
    int events = 0;
    bool released = false;

protected:
    // The bloc polls every 5 ms until the test sets released. After that it always ends in
    // PrintError, so no preview ever opens.
    QCoro::Task<void> onEvent(PrintEvent) override {
        ++events;
        emitState(Printing{});
        while (!released)
            co_await Async::delay(std::chrono::milliseconds(5));
        emitState(PrintError{QStringLiteral("Error al generar PDF: sin memoria")});
    }
};

void addCredit(int machine, double amount, const QString& status, QDateTime at) {
    // A null id lets the database assign one. The machine is stored as its number in text, and the
    // amount goes through fromStoredReal.
    DatabaseService::insertCredit(Credit{std::nullopt, QString::number(machine),
                                         Money::fromStoredReal(amount), status, at, false});
}

qint64 addPrize(int machine, double amount, bool paid, QDateTime at) {
    // The id of the inserted win is returned so a test can later mark that prize as paid.
    return DatabaseService::insertWin(Win{std::nullopt, QString::number(machine),
                                          Money::fromStoredReal(amount), paid, at, false});
}

class ReportScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceRegistry::registerInstance(screens);
        ServiceRegistry::registerInstance<TicketsBloc>(tickets);
        ServiceRegistry::registerInstance(print);
    }
    void TearDown() override {
        // The blocs outlive their running handlers, as in the program.
        waitUntil([&] { return !std::holds_alternative<GettingTickets>(tickets->state()); });
        waitUntil([&] { return !std::holds_alternative<Printing>(print->state()); });
        // The screen is destroyed before the registry is cleared.
        screen.reset();
        ServiceRegistry::clear();
    }

    ReportScreen* show(int width = 1200) {
        screen = std::make_unique<ReportScreen>();
        // The height is fixed at 900, and only the width changes between layout tests.
        screen->resize(width, 900);
        screen->show();
        return screen.get();
    }
    // The first list of the screen has arrived.
    void waitForFirstList() {
        // The query stops being busy once the table's load has ended, whether it brought a list or
        // an error.
        ASSERT_TRUE(waitUntil([&] { return !screen->isQueryBusy(); }));
    }

    QAbstractButton* button(const char* name) const {
        return screen->findChild<QAbstractButton*>(name);
    }
    // The totals are labels and the date fields are buttons, so the label is tried first and the
    // button's text is the fallback.
    QString text(const char* name) const {
        if (auto* label = screen->findChild<QLabel*>(name))
            return label->text();
        return button(name)->text();
    }
    QStringList totals() const {
        // The totals are returned in the order sold, paid, net, prizes paid, prizes pending; every
        // expected list in these tests uses this order.
        QStringList values;
        for (const char* name :
             {"totalSold", "totalPaid", "totalNet", "totalPrizesPaid", "totalPrizesPending"})
            values << text(name);
        return values;
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    DatePickerDialog* openPicker(const char* field) {
        // A picker closed before is gone first.
        waitUntil([&] { return !screen->findChild<DatePickerDialog*>(); });
        click(field);
        DatePickerDialog* picker = nullptr;
        // On timeout this returns nullptr, which the callers check.
        waitUntil([&] { return (picker = screen->findChild<DatePickerDialog*>()) != nullptr; });
        return picker;
    }
    // Chooses the day in the field's picker; false when the picker did not open.
    bool pick(const char* field, QDate day) {
        DatePickerDialog* picker = openPicker(field);
        if (!picker)
            return false;
        picker->calendar()->setSelectedDate(day);
        QTest::mouseClick(picker->findChild<QAbstractButton*>("datePickerAccept"), Qt::LeftButton);
        // This returns true once the dialog has closed, which is also the case when the screen
        // refused the date.
        return waitUntil([&] { return !screen->findChild<DatePickerDialog*>(); });
    }
    QString floatingMessage() {
        MessageBar* bar = nullptr;
        waitUntil([&] { return (bar = screen->findChild<MessageBar*>()) != nullptr; });
        // If no message bar appears in time, an empty string comes back.
        return bar ? bar->text() : QString();
    }

    TempAppDirs dirs;
    MockClock clock{QDateTime(today, QTime(10, 0))};
    // The fake share service sets where CSV files are saved, records each request and can decline
    // a save dialog.
    std::shared_ptr<FakePrintShareService> printService = FakePrintShareService::install();
    std::shared_ptr<ScreensController> screens = std::make_shared<ScreensController>();
    std::shared_ptr<CountingTicketsBloc> tickets = std::make_shared<CountingTicketsBloc>();
    // A plain print bloc; one test registers a HeldPrintBloc in its place before showing the
    // screen.
    std::shared_ptr<PrintBloc> print = std::make_shared<PrintBloc>();
    std::unique_ptr<ReportScreen> screen;
};

} // namespace

TEST_F(ReportScreenTest, EntryShowsTodayAndZerosAndIgnoresTheQueryUntilTheFirstList) {
    addCredit(1, 100, "entregado", QDateTime(today, QTime(9, 0)));
    show();
    EXPECT_EQ(text("fromDateField"), "15 mar, 2025");
    EXPECT_EQ(text("toDateField"), "15 mar, 2025");
    // All five totals are zero before any list has arrived.
    EXPECT_EQ(totals(), QStringList(5, "$0.00"));
    // The table's own first load is running.
    EXPECT_TRUE(screen->isQueryBusy());
    // The one load so far is the table's own first load. The query press that follows is ignored
    // while it runs, so the count stays 1.
    EXPECT_EQ(tickets->loads, 1);
    click("queryButton");
    EXPECT_EQ(tickets->loads, 1);

    waitForFirstList();
    EXPECT_TRUE(waitUntil([&] { return text("totalSold") == "$100.00"; }));
    // The reading thread takes reads in turn: the query waits behind this one.
    QSemaphore gate;
    // The lambda blocks the reader thread on the semaphore, so the next query's read queues behind
    // it while the test checks the count.
    auto held = DatabaseReader::read([&gate](QSqlDatabase&) {
        gate.acquire();
        return 0;
    });
    click("queryButton");
    // The press does send a load, counted here, even though its read cannot run yet.
    EXPECT_EQ(tickets->loads, 2);
    // A press while that query runs is ignored.
    click("queryButton");
    EXPECT_EQ(tickets->loads, 2);
    gate.release();
    // The gate is released and the held read awaited so the reader queue empties before the last
    // wait.
    awaitTask(std::move(held));
    waitForFirstList();
}

TEST_F(ReportScreenTest, TotalsCountDeliveredCreditsAndSplitPrizesByPayment) {
    const QDateTime at(today, QTime(9, 0));
    addCredit(1, 100.75, "entregado", at);
    addCredit(1, 50, "fallido", at);
    // In doubt: apart, neither sold nor failed.
    addCredit(1, 40, "sin_confirmar", at);
    addPrize(2, 30, true, at);
    const qint64 unpaid = addPrize(2, 20, false, at);
    addCredit(1, 999, "entregado", at.addDays(-1));
    show();
    ASSERT_TRUE(waitUntil([&] { return text("totalSold") != "$0.00"; }));
    // Sold counts delivered credits only: 100.75. The failed 50, the 40 in doubt and yesterday's
    // 999 are left out. Paid is 30, net is 100.75 - 30 = 70.75, and the pending prize is 20.
    EXPECT_EQ(totals(), QStringList({"$100.75", "$30.00", "$70.75", "$30.00", "$20.00"}));
    EXPECT_EQ(text("totalInDoubt"), "$40.00");
    for (const char* name : {"totalPrizesPaid", "totalPrizesPending"}) {
        const QColor colour =
            QString(name) == "totalPrizesPaid" ? Theme::success() : Theme::warning();
        // The paid prizes are shown in the success colour and the pending ones in the warning
        // colour.
        EXPECT_EQ(screen->findChild<QLabel*>(name)->palette().color(QPalette::WindowText), colour);
    }

    // Paying a prize moves it from pending to paid once the table reloads.
    tickets->add(MarkPrizeAsPaid{unpaid, std::nullopt, QDateTime(today, QTime()),
                                 QDateTime(today, QTime())});
    // After the 20 prize is paid, paid becomes 30 + 20 = 50, net becomes 100.75 - 50 = 50.75, and
    // pending becomes 0.
    ASSERT_TRUE(waitUntil([&] { return text("totalPaid") == "$50.00"; }));
    EXPECT_EQ(totals(), QStringList({"$100.75", "$50.00", "$50.75", "$50.00", "$0.00"}));

    // A wider range, then more paid than sold: the minus before the "$".
    ASSERT_TRUE(pick("fromDateField", today.addDays(-1)));
    // Changing the date starts a load. The test waits for it because a query pressed while it runs
    // would be ignored.
    waitForFirstList();
    click("queryButton");
    // With yesterday included, sold is 100.75 + 999 = 1,099.75.
    ASSERT_TRUE(waitUntil([&] { return text("totalSold") == "$1,099.75"; }));
    addPrize(3, 2000, true, at);
    waitForFirstList();
    click("queryButton");
    // The new 2000 prize brings paid to 2,050, so net is 1,099.75 - 2,050 = -950.25.
    ASSERT_TRUE(waitUntil([&] { return text("totalNet") == "-$950.25"; }))
        << text("totalNet").toStdString();
}

// Totals never stand next to dates they do not cover, and the ticket is
// printed for the days whose totals are on screen.
TEST_F(ReportScreenTest, ChangingADateClearsTheTotalsAndAsksForTheNewRangeAtOnce) {
    addCredit(1, 100, "entregado", QDateTime(today, QTime(9, 0)));
    addCredit(1, 700, "entregado", QDateTime(today.addDays(-1), QTime(9, 0)));
    show();
    ASSERT_TRUE(waitUntil([&] { return text("totalSold") == "$100.00"; }));
    EXPECT_TRUE(button("printButton")->isEnabled());
    EXPECT_EQ(screen->totalsRange(), std::pair(today, today));
    const int loads = tickets->loads;

    DatePickerDialog* picker = openPicker("fromDateField");
    ASSERT_TRUE(picker);
    // A date is chosen but not yet accepted. The gate below is queued first so that the new
    // range's read cannot finish.
    picker->calendar()->setSelectedDate(today.addDays(-1));
    // The new range's list waits behind this read while the screen is looked at.
    QSemaphore gate;
    auto held = DatabaseReader::read([&gate](QSqlDatabase&) {
        gate.acquire();
        return 0;
    });
    QTest::mouseClick(picker->findChild<QAbstractButton*>("datePickerAccept"), Qt::LeftButton);
    // Right after accepting, and while the read is still held, the totals are zero, printing is
    // off and totalsRange is empty.
    EXPECT_EQ(totals(), QStringList(5, "$0.00"));
    EXPECT_FALSE(button("printButton")->isEnabled());
    EXPECT_FALSE(screen->totalsRange());
    gate.release();
    awaitTask(std::move(held));

    // No "Realizar Consulta" needed.
    ASSERT_TRUE(waitUntil([&] { return text("totalSold") == "$800.00"; }));
    // Exactly one more load: the one started by the date change itself.
    EXPECT_EQ(tickets->loads, loads + 1);
    EXPECT_EQ(screen->totalsRange(), std::pair(today.addDays(-1), today));
    ASSERT_TRUE(waitUntil([&] { return button("printButton")->isEnabled(); }));
    click("printButton");
    TicketPreviewDialog* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = screen->findChild<TicketPreviewDialog*>()); }));
    // The file name is built from the range's first day, with month and day not zero-padded.
    EXPECT_EQ(preview->fileName(), "Reporte_2025_3_14");
    QPdfDocument document;
    // QBuffer takes a non-const pointer, so the const is cast away and the buffer is opened
    // read-only.
    QBuffer buffer(const_cast<QByteArray*>(&preview->pdfBytes()));
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    EXPECT_TRUE(document.getAllText(0).text().simplified().contains("TOTAL NETO RD: $800.00"));
}

TEST_F(ReportScreenTest, AFailedLoadEndsTheBusyPeriodSoTheQueryCanRunAgain) {
    tickets->failLoads = true;
    show();
    waitForFirstList();
    // The failing bloc still ends its load, so the screen leaves its busy state.
    EXPECT_TRUE(std::holds_alternative<TicketsError>(tickets->state()));
    click("queryButton");
    // The second load shows that the query was sent, not ignored as a busy press would be.
    EXPECT_EQ(tickets->loads, 2);
}

TEST_F(ReportScreenTest, RefusedDatesLeaveBothFieldsAsTheyWere) {
    show();
    ASSERT_TRUE(pick("fromDateField", QDate(2025, 3, 10)));
    ASSERT_TRUE(pick("toDateField", QDate(2025, 3, 12)));
    EXPECT_EQ(text("fromDateField"), "10 mar, 2025");
    EXPECT_EQ(text("toDateField"), "12 mar, 2025");

    const struct {
        const char* field;
        QDate day;
        const char* refusal;
    } refused[] = {
        {"toDateField", QDate(2025, 3, 9),
         "La fecha \"Hasta\" no puede ser anterior a la fecha \"Desde\""},
        {"fromDateField", QDate(2025, 3, 13),
         "La fecha \"Desde\" no puede ser posterior a la fecha \"Hasta\""},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(pick(c.field, c.day));
        EXPECT_EQ(floatingMessage(), c.refusal);
        EXPECT_EQ(screen->findChild<MessageBar*>()->colour(), Theme::warning());
        // After either refusal both dates stay at 10 and 12 March.
        EXPECT_EQ(screen->fromDate(), QDate(2025, 3, 10));
        EXPECT_EQ(screen->toDate(), QDate(2025, 3, 12));
        EXPECT_EQ(text("toDateField"), "12 mar, 2025");
        // The bar is deleted so that the next case's floatingMessage finds the new bar.
        delete screen->findChild<MessageBar*>();
    }

    // The same day on both sides is a range of one day.
    ASSERT_TRUE(pick("toDateField", QDate(2025, 3, 10)));
    EXPECT_EQ(screen->toDate(), QDate(2025, 3, 10));
    EXPECT_FALSE(screen->findChild<MessageBar*>());

    // No day chosen: nothing changes.
    DatePickerDialog* picker = openPicker("fromDateField");
    ASSERT_TRUE(picker);
    picker->calendar()->setSelectedDate(QDate(2025, 3, 1));
    // Cancel closes the picker without taking the selected 1 March.
    QTest::mouseClick(picker->findChild<QAbstractButton*>("datePickerCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->findChild<DatePickerDialog*>(); }));
    EXPECT_EQ(screen->fromDate(), QDate(2025, 3, 10));
}

TEST_F(ReportScreenTest, ThePickerOffersFromTheFirstOfTheMonthAYearBackUntilToday) {
    const struct {
        QDate today;
        QDate first;
    } cases[] = {
        {QDate(2025, 3, 15), QDate(2024, 3, 1)},
        {QDate(2025, 3, 1), QDate(2024, 3, 1)},
        {QDate(2024, 2, 29), QDate(2023, 2, 1)},
        {QDate(2025, 1, 31), QDate(2024, 1, 1)},
    };
    for (const auto& c : cases) {
        // The clock is set to 23:59 so that the maximum is still that same day late in the
        // evening.
        clock.set(QDateTime(c.today, QTime(23, 59)));
        // Each call to show() replaces the previous screen held in the unique_ptr.
        show();
        DatePickerDialog* picker = openPicker("toDateField");
        ASSERT_TRUE(picker);
        QCalendarWidget* calendar = picker->calendar();
        EXPECT_EQ(calendar->minimumDate(), c.first) << c.today.toString().toStdString();
        EXPECT_EQ(calendar->maximumDate(), c.today);
        EXPECT_EQ(calendar->selectedDate(), c.today);
        EXPECT_EQ(calendar->locale().language(), QLocale::Spanish);
        // Days outside cannot be selected.
        for (QDate outside : {c.first.addDays(-1), c.today.addDays(1)}) {
            calendar->setSelectedDate(outside);
            // The calendar does not take a date outside its range, so the selection stays where it
            // was.
            EXPECT_NE(calendar->selectedDate(), outside);
        }
        picker->reject();
    }

    // Each picker opens on its own field's day.
    clock.set(QDateTime(today, QTime(10, 0)));
    show();
    // After this pick the from-field holds 3 February, and its picker should reopen on that day.
    ASSERT_TRUE(pick("fromDateField", QDate(2025, 2, 3)));
    DatePickerDialog* from = openPicker("fromDateField");
    ASSERT_TRUE(from);
    EXPECT_EQ(from->calendar()->selectedDate(), QDate(2025, 2, 3));
    from->reject();
    DatePickerDialog* to = openPicker("toDateField");
    ASSERT_TRUE(to);
    EXPECT_EQ(to->calendar()->selectedDate(), today);
    to->reject();
}

// The wide layout whenever it fits: on the body of a 1366 × 768 counter
// screen (1306 × 588) and of a 1920 × 1080 one; not where it is too narrow
// or too short for the buttons beside the table.
TEST_F(ReportScreenTest, NarrowAndWideLayoutsSwitchLiveKeepingDatesAndTotals) {
    show(1000);
    EXPECT_TRUE(screen->isNarrowLayout());
    ASSERT_TRUE(pick("fromDateField", QDate(2025, 3, 2)));
    // The new range's own list first, then totals of our own.
    ASSERT_TRUE(
        waitUntil([&] { return screen->totalsRange() == std::pair(QDate(2025, 3, 2), today); }));
    // The arguments are sold 300, paid 40, prizes paid 40 and pending 10, which give a net of 300
    // - 40 = 260.
    screen->handleTotals(Money::fromUnits(300), Money::fromUnits(40), Money::fromUnits(40),
                         Money::fromUnits(10));
    const QStringList shownTotals = totals();
    EXPECT_EQ(shownTotals, QStringList({"$300.00", "$40.00", "$260.00", "$40.00", "$10.00"}));

    auto* table = screen->findChild<QWidget*>("ticketTable");
    ASSERT_TRUE(table);
    const struct {
        QSize size;
        bool narrow;
    } steps[] = {{{1306, 588}, false}, {{1024, 900}, true},  {{1860, 950}, false},
                 {{1306, 420}, true},  {{1399, 900}, false}, {{900, 588}, true}};
    for (const auto& step : steps) {
        screen->resize(step.size);
        // Relayout after a resize can be deferred, so the test waits until the table is visible
        // with a width.
        ASSERT_TRUE(waitUntil([&] { return table->isVisible() && table->width() > 0; }));
        EXPECT_EQ(screen->isNarrowLayout(), step.narrow)
            << step.size.width() << "x" << step.size.height();
        // The scroll area exists only in the narrow layout.
        EXPECT_EQ(bool(screen->findChild<QScrollArea*>("reportNarrowScroll")), step.narrow);
        if (step.narrow) {
            EXPECT_EQ(table->height(), ReportScreen::narrowTableHeight);
        } else {
            EXPECT_EQ(button("fromDateField")->width(), ReportScreen::wideDateFieldWidth);
            EXPECT_GE(table->height(), ReportScreen::wideTableMinimum.height());
            // Nothing below the fold: the close, print and back in sight.
            for (const char* name :
                 {"cashCloseButton", "printButton", "exportCsvButton", "backButton"}) {
                QWidget* shown = button(name);
                // The bottom edge of each button, mapped into the screen, must not be lower than
                // the screen's height.
                EXPECT_LE(shown->mapTo(screen.get(), QPoint(0, shown->height())).y(),
                          screen->height())
                    << name;
            }
        }
        // Both fields start at the same place, right after their labels.
        EXPECT_EQ(button("fromDateField")->x(), button("toDateField")->x());
        EXPECT_LT(button("fromDateField")->x(), 150);
        EXPECT_EQ(text("fromDateField"), "2 mar, 2025");
        EXPECT_EQ(text("toDateField"), "15 mar, 2025");
        EXPECT_EQ(totals(), shownTotals);
        for (const char* name : {"queryButton", "printButton", "backButton"})
            EXPECT_TRUE(button(name)->isVisible()) << name;
        // The print button keeps its own height however tall the column is.
        EXPECT_LT(button("printButton")->height(), 80);
    }
}

TEST_F(ReportScreenTest, BackLeadsHome) {
    // The controller is put on the report screen first, so the move to home can be seen.
    screens->changeScreen(ScreenTypes::report);
    show();
    click("backButton");
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::home);
}

TEST_F(ReportScreenTest, PrintGathersTheRangeAndSettingsAndOpensThePreview) {
    addCredit(1, 100, "entregado", QDateTime(QDate(2025, 3, 14), QTime(9, 0)));
    addPrize(2, 30, true, QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    // Outside the range: not in the report.
    addCredit(1, 700, "entregado", QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    SettingsHandler::setBankName("Banca Uno");
    SettingsHandler::setMachines({{1, "Uno", "127.0.0.1"}, {2, "Dos", "127.0.0.2"}});
    show();
    ASSERT_TRUE(pick("fromDateField", QDate(2025, 3, 14)));
    // Printed once the totals of the new range are on screen.
    ASSERT_TRUE(waitUntil([&] {
        return screen->totalsRange() == std::pair(QDate(2025, 3, 14), today) &&
               button("printButton")->isEnabled();
    }));

    click("printButton");
    TicketPreviewDialog* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = screen->findChild<TicketPreviewDialog*>()); }));
    EXPECT_TRUE(preview->isModal());
    EXPECT_EQ(preview->fileName(), "Reporte_2025_3_14");
    const auto* ready = print->stateAs<PrintReady>();
    ASSERT_TRUE(ready);
    // The preview shows the very bytes that the print bloc produced.
    EXPECT_EQ(preview->pdfBytes(), ready->pdfBytes);
    // Index 0 of the print area is its idle page, and the area returns to it once the preview
    // opens.
    EXPECT_EQ(screen->findChild<QStackedWidget*>("printArea")->currentIndex(), 0);

    QPdfDocument document;
    QBuffer buffer(const_cast<QByteArray*>(&preview->pdfBytes()));
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    const QString pdfText = document.getAllText(0).text().simplified();
    // The branch falls back to its placeholder; two machines configured.
    EXPECT_TRUE(pdfText.contains("Banca Uno - Sucursal")) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains("Maquinas Instaladas = 2")) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains("TOTAL NETO RD: $70.00")) << pdfText.toStdString();
}

// One day of odd amounts reads the same, to the cent, on the screen, on the
// printed report, in the statistics and in the shift close, and all agree
// with the database's own sum.
TEST_F(ReportScreenTest, OddAmountsReadTheSameOnScreenPaperStatisticsAndClose) {
    const QDateTime at(today, QTime(9, 0));
    for (const double sold : {0.01, 99.75, 987654.50, 999999.99, 0.10})
        addCredit(1, sold, "entregado", at);
    addCredit(2, 0.30, "entregado", at);
    addPrize(1, 99.75, true, at);
    addPrize(2, 0.01, true, at);
    addPrize(2, 12345.67, false, at);
    const auto sqlSum = [](const char* sql) {
        QSqlQuery query = DatabaseService::exec(QString::fromLatin1(sql));
        // An empty result gives a zero amount.
        return query.next() ? Money::fromCents(query.value(0).toLongLong()) : Money();
    };
    const Money sold = sqlSum("SELECT SUM(amountCents) FROM credits");
    const Money paid = sqlSum("SELECT SUM(amountCents) FROM wins WHERE paid = 1");
    const Money pending = sqlSum("SELECT SUM(amountCents) FROM wins WHERE paid = 0");
    // Sold is 0.01 + 99.75 + 987,654.50 + 999,999.99 + 0.10 + 0.30 = 1,987,754.65.
    ASSERT_EQ(sold.text(), "$1,987,754.65");
    // Paid is 99.75 + 0.01 = 99.76, so net is 1,987,754.65 - 99.76 = 1,987,654.89; pending is
    // 12,345.67.
    ASSERT_EQ((sold - paid).text(), "$1,987,654.89");

    show();
    ASSERT_TRUE(waitUntil([&] { return text("totalSold") == sold.text(); }));
    EXPECT_EQ(totals(), QStringList({sold.text(), paid.text(), (sold - paid).text(), paid.text(),
                                     pending.text()}));

    const TicketStatistics stats =
        TicketStatistics::fromJson(TicketsService::getTicketStatistics());
    EXPECT_EQ(stats.totalSold, sold);
    EXPECT_EQ(stats.totalPayed, paid);
    EXPECT_EQ(stats.pendingAmount, pending);

    const CashCloseFigures close = awaitTask(CashCloseService::readFigures());
    EXPECT_EQ(Money::fromCents(close.soldCents()), sold);
    EXPECT_EQ(Money::fromCents(close.paidCents()), paid);
    EXPECT_EQ(Money::fromCents(close.pendingCents()), pending);

    ASSERT_TRUE(waitUntil([&] { return button("printButton")->isEnabled(); }));
    click("printButton");
    TicketPreviewDialog* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = screen->findChild<TicketPreviewDialog*>()); }));
    QPdfDocument document;
    QBuffer buffer(const_cast<QByteArray*>(&preview->pdfBytes()));
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    const QString paper = document.getAllText(0).text().simplified();
    EXPECT_TRUE(paper.contains("TOTAL NETO RD: " + (sold - paid).text())) << paper.toStdString();
    EXPECT_TRUE(paper.contains("PREMIOS PENDIENTES RD: " + pending.text())) << paper.toStdString();
}

TEST_F(ReportScreenTest, PrintingShowsProgressAndAFailedBuildShowsItsMessageInRed) {
    auto held = std::make_shared<HeldPrintBloc>();
    // This replaces the print bloc registered in SetUp, and it is done before show().
    ServiceRegistry::registerInstance<PrintBloc>(held);
    show();
    waitForFirstList();
    auto* area = screen->findChild<QStackedWidget*>("printArea");
    click("printButton");
    // The area shows busy as soon as the button is pressed, before the bloc has received its
    // event.
    EXPECT_EQ(area->currentIndex(), 1) << "busy from the read of the tickets on";
    ASSERT_TRUE(waitUntil([&] { return held->events == 1; }));
    EXPECT_EQ(area->currentIndex(), 1);

    held->released = true;
    EXPECT_EQ(floatingMessage(), "Error al generar PDF: sin memoria");
    // A failed build is reported in the error colour, the area returns to idle and no preview
    // opens.
    EXPECT_EQ(screen->findChild<MessageBar*>()->colour(), Theme::error());
    EXPECT_EQ(area->currentIndex(), 0);
    EXPECT_FALSE(screen->findChild<TicketPreviewDialog*>());
}

TEST_F(ReportScreenTest, AFailureGatheringThePrintDataGoesToTheGlobalHandlerAndChangesNothing) {
    std::vector<QString> unhandled;
    Async::setUnhandledErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            unhandled.push_back(QString::fromUtf8(e.what()));
        }
    });
    // A machines setting that cannot be parsed makes the gathering of print data throw.
    SettingsStore::setString("machines", "esto no es una lista");
    show();
    waitForFirstList();
    click("printButton");
    // The handler is reset before the assertions, so it does not outlive the vector it captures by
    // reference.
    Async::setUnhandledErrorHandler(nullptr);
    EXPECT_EQ(unhandled.size(), 1u);
    // The exception reaches the handler once, the print bloc never leaves its initial state, and
    // no message appears.
    EXPECT_TRUE(std::holds_alternative<PrintInitial>(print->state()));
    EXPECT_FALSE(screen->findChild<MessageBar*>());
    EXPECT_EQ(screen->findChild<QStackedWidget*>("printArea")->currentIndex(), 0);
}

// The tickets of a print are read off the event loop: when they arrive
// after the screen has gone, nothing is printed and nothing of the screen
// is touched.
TEST_F(ReportScreenTest, TicketsArrivingAfterTheScreenHasGoneAreDropped) {
    addCredit(1, 100, "entregado", QDateTime(today, QTime(9, 0)));
    show();
    ASSERT_TRUE(waitUntil([&] { return button("printButton")->isEnabled(); }));
    // The print's read waits behind this one until the screen has gone.
    QSemaphore gate;
    auto held = DatabaseReader::read([&gate](QSqlDatabase&) {
        gate.acquire();
        return 0;
    });
    click("printButton");
    // The screen is destroyed while the print's read is still queued behind the gate.
    screen.reset();
    gate.release();
    awaitTask(std::move(held));
    // Reads are taken in turn: this one ends after the print's.
    awaitTask(TicketsService::readTickets({}));
    // Any continuation posted by the print's read is delivered here. The bloc staying in
    // PrintInitial shows that it was dropped.
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::holds_alternative<PrintInitial>(print->state()));
}

// "Exportar CSV" writes the range on screen for a spreadsheet; read back by
// another program's reader it is the list, row by row, with plain amounts
// and ISO times; names with commas, quotes and accents come back whole.
TEST_F(ReportScreenTest, TheRangeExportedAsCsvReadsBackAsTheList) {
    SettingsHandler::setMachines(
        {{1, "Ruleta, \"la grande\"", "10.0.0.1"}, {2, "Dados ñ", "10.0.0.2"}});
    DatabaseService::upsertKeepAlive("1", QDateTime(today, QTime(9, 0)), "2.1", "10.0.0.1");
    DatabaseService::upsertKeepAlive("2", QDateTime(today, QTime(9, 0)), "2.1", "10.0.0.2");
    // The names contain a comma, quotes and an accent, so the CSV quoting and encoding are both
    // tested when read back.
    addCredit(1, 1234.5, Credit::entregado, QDateTime(today, QTime(0, 5, 9)));
    addCredit(2, 20, Credit::fallido, QDateTime(today, QTime(12, 30)));
    addPrize(1, 250, false, QDateTime(today, QTime(9, 15)));
    addPrize(2, 75.25, true, QDateTime(today, QTime(9, 45)));
    addCredit(1, 999, Credit::entregado, QDateTime(today.addDays(-1), QTime(9, 0)));
    printService->saveFolder = dirs.root();
    show(1200);
    waitForFirstList();
    ASSERT_TRUE(button("exportCsvButton")->isEnabled());

    click("exportCsvButton");
    // The file name carries the range's from and to dates in ISO form.
    const QString path = QDir(dirs.root()).filePath("Reporte_2025-03-15_2025-03-15.csv");
    EXPECT_EQ(floatingMessage(), "CSV guardado en " + QDir::toNativeSeparators(path));
    ASSERT_EQ(printService->asked.size(), 1u);
    EXPECT_EQ(printService->asked[0].name, "Exportar CSV|Reporte_2025-03-15_2025-03-15.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark.
    EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF"));

    const auto rows = readCsvWithPython(path);
    // The file is read back by Python's CSV reader; when python3 is missing, the test is skipped.
    if (!rows)
        GTEST_SKIP() << "python3 is not installed";
    const TicketTableModel* list = screen->findChild<TicketTable*>()->model();
    ASSERT_EQ(list->rowCount(), 4);
    // The header plus the four rows of today; yesterday's 999 is outside the range.
    ASSERT_EQ(rows->size(), 5u);
    EXPECT_EQ(rows->at(0), QStringList({"Máquina", "Fecha/Hora", "Ticket ID", "Vendido", "Premio",
                                        "Categoría", "Status"}));
    // Rows come newest first. A failed credit reads "Error" and a delivered one "Éxito"; a prize
    // reads "Pagado" or "Pendiente"; amounts have two decimals and no currency sign.
    const QStringList expected[] = {
        {"Dados ñ", "2025-03-15 12:30:00", "2", "20.00", "0.00", "Crédito", "Error"},
        {"Dados ñ", "2025-03-15 09:45:00", "2", "0.00", "75.25", "Premio", "Pagado"},
        {"Ruleta, \"la grande\"", "2025-03-15 09:15:00", "1", "0.00", "250.00", "Premio",
         "Pendiente"},
        {"Ruleta, \"la grande\"", "2025-03-15 00:05:09", "1", "1234.50", "0.00", "Crédito",
         "Éxito"},
    };
    for (int row = 0; row < list->rowCount(); ++row) {
        SCOPED_TRACE(row);
        const Ticket& shown = list->ticketAt(row);
        const QStringList& read = rows->at(std::size_t(row) + 1);
        EXPECT_EQ(read, expected[row]);
        // The same ticket as the row on screen, to the cent and the second.
        EXPECT_EQ(read[0], shown.machine.name);
        EXPECT_EQ(QDateTime::fromString(read[1], "yyyy-MM-dd HH:mm:ss"), shown.createdAt);
        EXPECT_EQ(read[2].toLongLong(), shown.id);
        EXPECT_EQ(Money::parse(read[3]), shown.soldAmount);
        EXPECT_EQ(Money::parse(read[4]), shown.prizeAmount);
        EXPECT_EQ(read[5], shown.category);
    }

    // Declined in the save dialog: nothing written, nothing said.
    printService->declined = true;
    // The earlier bar is dismissed and deferred deletes are flushed so that it is really gone
    // before the check below.
    MessageBar::dismissShown(screen.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click("exportCsvButton");
    ASSERT_TRUE(waitUntil([&] { return printService->asked.size() == 2; }));
    // One turn of the event loop gives a declined save the chance to post a message, if it were
    // going to.
    awaitTask(Async::delay(std::chrono::milliseconds(0)));
    EXPECT_EQ(screen->findChild<MessageBar*>(), nullptr);
}
