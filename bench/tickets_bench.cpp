// A year of a busy agency: credits and prizes spread over 365 days and 50
// machines. Times the ticket list for the whole year and for one day, and the
// report PDF for the year, against a plain select of the same rows.
//
//   tickets_bench [rows]      (default 200000: half credits, half prizes)

#include "bench_home.h"
#include "bench_timing.h"
#include "core/platform/app_paths.h"
#include "core/platform/deployment.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/tickets_service.h"
#include "core/utils/date_utils.h"
#include "report/services/thermal_printer_service.h"
#include "ticket_rows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using TicketRows::days;
using TicketRows::firstDay;
// The number of machines the rows are spread over, also passed to the PDF.
constexpr int machines = 50;
constexpr int repetitions = 5;

void fill(int rows) {
    fillTicketRows(rows, machines);
    // A negative cache_size is in KiB, so about 32 MB of page cache. The mmap size is 256 MiB.
    // Each is applied only when its variable is set.
    if (qEnvironmentVariableIsSet("BENCH_CACHE"))
        DatabaseService::exec(QStringLiteral("PRAGMA cache_size=-32000"));
    if (qEnvironmentVariableIsSet("BENCH_MMAP"))
        DatabaseService::exec(QStringLiteral("PRAGMA mmap_size=268435456"));
    // As a long-running program's database would be.
    DatabaseService::exec(QStringLiteral("ANALYZE"));
}

// The same rows as the ticket list, read column by column and nothing more.
qint64 plainSelect(const QDate& from, const QDate& to) {
    // The range runs from midnight of the first day to the end of the last day, both as ISO local
    // text like the stored createdAt.
    const QVariantList range = {TextFormat::isoLocal(QDateTime(from, QTime(0, 0))),
                                TextFormat::isoLocal(DateUtils::getEndOfDay(to))};
    qint64 count = 0;
    // Credits count only with the statuses 'entregado' or 'fallido'. Prizes count whatever their
    // state. Both are read newest first.
    for (const QString& sql :
         {QStringLiteral("SELECT * FROM credits WHERE createdAt >= ? AND createdAt <= ? AND "
                         "status IN ('entregado', 'fallido') ORDER BY createdAt DESC"),
          QStringLiteral("SELECT * FROM wins WHERE createdAt >= ? AND createdAt <= ? ORDER BY "
                         "createdAt DESC")}) {
        QSqlQuery query = DatabaseService::select(sql, range);
        const int columns = query.record().count();
        // Every column is read so the cost of fetching the values is paid as the ticket list pays
        // it. The returned count covers both tables.
        while (query.next()) {
            for (int c = 0; c < columns; ++c)
                query.value(c);
            ++count;
        }
    }
    return count;
}

double timeMs(const std::function<void()>& run) {
    return medianMs(repetitions, run);
}

void report(const char* what, double ms, const char* target) {
    reportMs(what, ms, target);
}

} // namespace

int main(int argc, char** argv) {
    const BenchHome home;
    QGuiApplication app(argc, argv);
    BenchHome::identify();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200'000;

    QElapsedTimer timer;
    timer.start();
    fill(rows);
    std::printf("%d rows (credits and prizes) over %d days and %d machines, filled in %.1f s\n",
                rows, days, machines, static_cast<double>(timer.elapsed()) / 1000);

    // firstDay plus 364 is the 365th day, so the range covers the whole year. oneDay is day 183,
    // mid-year.
    const QDate lastDay = firstDay.addDays(days - 1);
    const QDate oneDay = firstDay.addDays(days / 2);
    const QDateTime from(firstDay, QTime(0, 0));
    const QDateTime to(lastDay, QTime(0, 0));

    std::vector<Ticket> year;
    TicketsService::getTickets(from, to, std::nullopt); // names cached, pages warm
    // Counted once, outside the timing, for the summary line.
    const qint64 plainRows = plainSelect(firstDay, lastDay);
    const double plainYear = timeMs([&] { plainSelect(firstDay, lastDay); });
    const double ticketsYear =
        timeMs([&] { year = TicketsService::getTickets(from, to, std::nullopt); });
    std::vector<Ticket> single;
    const double plainDay = timeMs([&] { plainSelect(oneDay, oneDay); });
    const double ticketsDay = timeMs([&] {
        single = TicketsService::getTickets(QDateTime(oneDay, QTime(0, 0)),
                                            QDateTime(oneDay, QTime(0, 0)), std::nullopt);
    });
    QByteArray pdf;
    // The PDF is built from the year list left by the last timed getTickets run.
    const double pdfYear = timeMs([&] {
        pdf = ThermalPrinterService::generateTicketPDF("Banca Central", "Sucursal Norte", from, to,
                                                       machines, year);
    });

    std::printf(
        "year: %zu tickets (plain select %lld rows); one day: %zu tickets; PDF %lld bytes\n\n",
        year.size(), plainRows, single.size(), static_cast<long long>(pdf.size()));
    char target[64];
    report("plain select, year", plainYear, "");
    std::snprintf(target, sizeof target, "%.2f x plain (target < 3 x)", ticketsYear / plainYear);
    report("getTickets, year", ticketsYear, target);
    report("plain select, one day", plainDay, "");
    report("getTickets, one day", ticketsDay, "(target < 20 ms)");
    report("generateTicketPDF, year", pdfYear, "(target < 500 ms)");
    // To look at the year's report: BENCH_PDF_OUT=/tmp/year.pdf
    if (const QString out = qEnvironmentVariable("BENCH_PDF_OUT"); !out.isEmpty()) {
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            std::fprintf(stderr, "could not write %s\n", qPrintable(out));
    }
    DatabaseService::close();
    return 0;
}
