// What the cashier waits for with a year of history: the ticket table of a
// machine whose history holds every row, the report for the whole year (its
// totals, its list, its PDF) and one day's list; each beside a plain SELECT
// of the same rows on the event-loop thread. The longest event the
// event-loop thread handled meanwhile is the longest the window froze.
//
//   screen_reads_bench [rows]      (default 200000: half credits, half prizes,
//                                   one machine, a year, a few rows without a date)

#include "bench_home.h"
#include "timed_application.h"

#include "core/bloc/tickets/tickets_bloc.h"
#include "core/models/credit.h"
#include "core/platform/app_paths.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/tickets_service.h"
#include "core/utils/date_utils.h"
#include "report/bloc/print/print_bloc.h"
#include "ticket_rows.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using App = TimedApplicationOf<QApplication>;

using TicketRows::days;
using TicketRows::firstDay;
// Every figure is the median of three runs, which is the middle value.
constexpr int repetitions = 3;
const QString machineId = QStringLiteral("1");

// ANALYZE gives SQLite's planner statistics on the new rows, so later queries plan as they would
// on a real database.
void fill(int rows) {
    fillTicketRows(rows, 1, 20000);
    DatabaseService::exec(QStringLiteral("ANALYZE"));
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Has no time limit: if done() never turns true, this never returns.
void waitFor(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Upper middle element for an even count; for three runs, the second smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// All in milliseconds. totals stays 0 for plain SELECT runs.
struct Run {
    double firstRows = 0;
    double totals = 0;
    double whole = 0;
    double longestEvent = 0;
};

struct Medians {
    double firstRows, totals, whole, longestEvent;
};

// Each field's median is taken on its own, so the four can come from different runs.
Medians medians(const std::vector<Run>& runs) {
    std::vector<double> a, b, c, d;
    for (const Run& run : runs) {
        a.push_back(run.firstRows);
        b.push_back(run.totals);
        c.push_back(run.whole);
        d.push_back(run.longestEvent);
    }
    return {median(a), median(b), median(c), median(d)};
}

// A ticket table shown as a screen shows it, until its whole list is in.
Run openTable(App& app, TicketsBloc& bloc, TicketTable::Options options) {
    Run run;
    QElapsedTimer timer;
    bool totalsIn = false;
    // Only the first totals call is timed; later updates are ignored.
    options.onTotals = [&](double, double, double, double) {
        if (!totalsIn)
            run.totals = msSince(timer);
        totalsIn = true;
    };
    // Pending events are handled before the reset, so they are not charged to the table.
    QCoreApplication::processEvents();
    app.longestEventNs = 0;
    timer.start();
    // Creating the table is inside the timed span.
    auto table = std::make_unique<TicketTable>(std::move(options));
    table->resize(1300, 700);
    table->show();
    // First rows means the model holds any rows at all.
    waitFor([&] { return table->model()->rowCount() > 0; });
    run.firstRows = msSince(timer);
    // The whole list is in once the bloc's GotTickets state is complete and the model holds
    // exactly that many rows.
    waitFor([&] {
        const auto* got = bloc.stateAs<GotTickets>();
        return got && got->isComplete() && table->model()->rowCount() == int(got->tickets().size());
    });
    run.whole = msSince(timer);
    // Lets the events still queued run, so their durations count toward longestEvent.
    QCoreApplication::processEvents();
    run.longestEvent = static_cast<double>(app.longestEventNs) / 1e6;
    return run;
}

// The same rows read by one plain statement on the event-loop thread: its
// first row, and all of them (which is also how long the window would freeze).
Run plainSelect(const QString& sql, const QVariantList& bindings) {
    Run run;
    QElapsedTimer timer;
    timer.start();
    // Every column of every row is read, so the cost of fetching values is included.
    QSqlQuery query = DatabaseService::select(sql, bindings);
    const int columns = query.record().count();
    bool first = true;
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            query.value(c);
        if (first)
            run.firstRows = msSince(timer);
        first = false;
    }
    // The loop runs in one go on the event-loop thread, so its whole time is also the longest
    // freeze.
    run.whole = run.longestEvent = msSince(timer);
    return run;
}

// Plain sums of the same rows: sold, paid and pending prizes.
double plainSums(const QVariantList& range) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& sql :
         {QStringLiteral("SELECT status, SUM(amountCents) FROM credits WHERE createdAt >= ? AND "
                         "createdAt <= ? GROUP BY status"),
          QStringLiteral(
              "SELECT paid, SUM(amountCents) FROM wins WHERE createdAt >= ? AND createdAt "
              "<= ? GROUP BY paid")}) {
        QSqlQuery query = DatabaseService::select(sql, range);
        while (query.next())
            query.value(1);
    }
    return msSince(timer);
}

void line(const char* what, double ms, const QString& note = {}) {
    std::printf("  %-40s %9.1f ms   %s\n", what, ms, qPrintable(note));
}

// Ratio to the plain figure with two decimals. For example, 30 ms against 20 ms gives "1.50 x
// plain (target < 1.5 x)".
QString times(double value, double plain, const char* target) {
    return QStringLiteral("%1 x plain %2").arg(value / plain, 0, 'f', 2).arg(QLatin1String(target));
}

} // namespace

int main(int argc, char** argv) {
    const BenchHome home;
    App app(argc, argv);
    BenchHome::identify();
    Theme::install(app);
    // Not clamped: a non-number gives 0 rows.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200'000;

    QElapsedTimer fillTimer;
    fillTimer.start();
    // The fill time includes ANALYZE; the median note in the message refers to the runs below.
    fill(rows);
    std::printf("%d rows of machine %s over %d days, filled in %.1f s (median of %d runs)\n", rows,
                qPrintable(machineId), days, msSince(fillTimer) / 1000, repetitions);

    auto bloc = std::make_shared<TicketsBloc>();
    ServiceRegistry::registerInstance<TicketsBloc>(bloc);
    auto print = std::make_shared<PrintBloc>();
    ServiceRegistry::registerInstance<PrintBloc>(print);

    // to is midnight of the last day; the plain range extends it with getEndOfDay so that day's
    // rows are included.
    const QDate lastDay = firstDay.addDays(days - 1);
    const QDateTime from(firstDay, QTime(0, 0));
    const QDateTime to(lastDay, QTime(0, 0));
    const QVariantList yearRange = {TextFormat::isoLocal(from),
                                    TextFormat::isoLocal(DateUtils::getEndOfDay(to))};

    std::vector<Run> machine, machinePlain, year, yearPlain;
    std::vector<double> yearSums, pdf, pdfLongest, day, dayOnLoop, dayPlain;
    // The day halfway through the filled span.
    const QDate oneDay = firstDay.addDays(days / 2);
    const QDateTime dayStart(oneDay, QTime(0, 0));
    const QVariantList dayRange = {TextFormat::isoLocal(dayStart),
                                   TextFormat::isoLocal(DateUtils::getEndOfDay(dayStart))};
    std::size_t yearTickets = 0;
    std::size_t dayTickets = 0;
    for (int i = 0; i < repetitions; ++i) {
        // A machine screen's table, with only the machine set.
        machine.push_back(openTable(app, *bloc, {.machineId = machineId}));
        machinePlain.push_back(plainSelect(
            QStringLiteral("SELECT * FROM credits WHERE machineId = ? ORDER BY createdAt DESC"),
            {machineId}));

        year.push_back(openTable(app, *bloc, {.isReport = true, .startDate = from, .endDate = to}));
        // Read after openTable waited for a complete GotTickets state, so this is the whole year's
        // count.
        yearTickets = bloc->stateAs<GotTickets>()->tickets().size();
        yearPlain.push_back(plainSelect(
            QStringLiteral("SELECT * FROM credits WHERE createdAt >= ? AND createdAt <= ? ORDER "
                           "BY createdAt DESC"),
            yearRange));
        yearSums.push_back(plainSums(yearRange));

        // The year's report document, from the list on screen.
        std::vector<Ticket> tickets = bloc->stateAs<GotTickets>()->tickets();
        QCoreApplication::processEvents();
        app.longestEventNs = 0;
        QElapsedTimer timer;
        timer.start();
        print->add(Print{std::move(tickets), from, to, "Banca Central", "Sucursal Norte", 1});
        // An error also ends the wait, so a failed document is timed too.
        waitFor([&] { return print->stateAs<PrintReady>() || print->stateAs<PrintError>(); });
        pdf.push_back(msSince(timer));
        pdfLongest.push_back(static_cast<double>(app.longestEventNs) / 1e6);

        // One day: off the loop, on the loop (as before), and plain; once
        // the year's lists let go above are freed (on the pool).
        QThreadPool::globalInstance()->waitForDone();
        timer.restart();
        bool dayIn = false;
        // App is the context object, so the callback is dropped if the application goes away
        // first.
        QCoro::connect(TicketsService::readTickets({dayStart, dayStart, std::nullopt}), &app,
                       [&](std::vector<Ticket> list) {
                           dayTickets = list.size();
                           dayIn = true;
                       });
        waitFor([&] { return dayIn; });
        day.push_back(msSince(timer));
        timer.restart();
        // Synchronous on the event-loop thread; its result is discarded and only its time is kept.
        TicketsService::getTickets(dayStart, dayStart, std::nullopt);
        dayOnLoop.push_back(msSince(timer));
        // Credits and wins are read separately and their times added.
        dayPlain.push_back(plainSelect(QStringLiteral("SELECT * FROM credits WHERE createdAt >= "
                                                      "? AND createdAt <= ? ORDER BY createdAt "
                                                      "DESC"),
                                       dayRange)
                               .whole +
                           plainSelect(QStringLiteral("SELECT * FROM wins WHERE createdAt >= ? "
                                                      "AND createdAt <= ? ORDER BY createdAt DESC"),
                                       dayRange)
                               .whole);
    }

    const Medians m = medians(machine);
    const Medians mp = medians(machinePlain);
    std::printf("\nmachine screen's ticket table, %d rows\n", rows);
    line("plain SELECT (credits only): first row", mp.firstRows);
    line("plain SELECT (credits only): all rows", mp.whole, "= a freeze of that length");
    line("table: first rows on screen", m.firstRows, "(target < 150 ms)");
    line("table: totals", m.totals);
    line("table: whole list", m.whole, "off the event loop");
    line("longest event-loop turn meanwhile", m.longestEvent, "(target < 50 ms)");

    const Medians y = medians(year);
    const Medians yp = medians(yearPlain);
    std::printf("\nreport for the year, %zu tickets\n", yearTickets);
    line("plain SELECT SUM of the same rows", median(yearSums));
    // Compared with the plain grouped sums of the same range.
    line("report: totals on screen", y.totals,
         times(y.totals, median(yearSums), "(target < 1.5 x)"));
    line("plain SELECT (credits only): all rows", yp.whole);
    line("report: first rows on screen", y.firstRows);
    line("report: whole list", y.whole, "off the event loop");
    line("longest event-loop turn meanwhile", y.longestEvent, "(target < 50 ms)");
    line("PDF of the year, request to ready", median(pdf), "(target < 500 ms)");
    line("longest event-loop turn meanwhile", median(pdfLongest), "(target < 50 ms)");

    std::printf("\none day, %zu tickets\n", dayTickets);
    line("plain SELECT of the day (both tables)", median(dayPlain));
    line("list of the day, off the event loop", median(day), "(target < 5 ms)");
    line("list of the day, on the event loop", median(dayOnLoop));
    // Closes the database before returning.
    DatabaseService::close();
    return 0;
}
