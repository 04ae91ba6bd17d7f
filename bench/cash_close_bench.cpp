// A shift close over a year of a busy agency's rows since the previous close
// (credits and prizes over 365 days and 50 machines, with their delivery and
// payment times), against a plain SELECT SUM of the same rows. Also the
// close's durable write, and a close over rows stored without those times
// (as older versions and imports leave them), counted by their row ids.
//
//   cash_close_bench [rows]      (default 200000: half credits, half prizes)
// BENCH_PDF_OUT=file.pdf also writes the close's ticket there, to look at.

#include "bench_home.h"
#include "bench_timing.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/deployment.h"
#include "core/platform/text_format.h"
#include "core/services/cash_close_service.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "report/platform/bundled_fonts.h"
#include "report/services/cash_close_ticket.h"
#include "ticket_rows.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int machines = 50;
constexpr int repetitions = 21;

// The rows since the close, summed and nothing more.
double plainSum(const QSqlDatabase& db) {
    double total = 0;
    for (const char* sql :
         {"SELECT SUM(amountCents) FROM credits", "SELECT SUM(amountCents) FROM wins"}) {
        QSqlQuery query = DatabaseService::select(db, QString::fromLatin1(sql));
        if (query.next())
            total += query.value(0).toDouble();
    }
    return total;
}

void stampTimes() {
    DatabaseService::exec(
        QStringLiteral("UPDATE credits SET deliveredAt = createdAt WHERE status = 'entregado'"));
    DatabaseService::exec(QStringLiteral("UPDATE wins SET paidAt = createdAt WHERE paid = 1"));
}

// The close's ticket, to look at.
void writeTicket(const CashClose& close, const QString& path) {
    BundledFonts::registerAll();
    const QByteArray pdf =
        CashCloseTicket::generatePDF("Banca Central", "Sucursal Norte", close, false, Clock::now());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    const BenchHome home;
    QGuiApplication app(argc, argv);
    BenchHome::identify();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200'000;
    const QDateTime before(TicketRows::firstDay.addDays(-1), QTime(0, 0));
    const QDateTime after(TicketRows::firstDay.addDays(TicketRows::days + 1), QTime(0, 0));

    // The previous close, then the year's rows: all of them since it.
    QSqlDatabase db = DatabaseService::database();
    CashCloseService::close(CashCloseService::_figuresOn(db, before));
    QElapsedTimer timer;
    timer.start();
    fillTicketRows(rows, machines);
    stampTimes();
    std::printf("%d rows (credits and prizes) over %d days and %d machines since the last close, "
                "filled in %.1f s\n\n",
                rows, TicketRows::days, machines, static_cast<double>(timer.elapsed()) / 1000);

    CashCloseFigures figures;
    plainSum(db);
    const auto [plain, close] = pairedMediansMs(
        repetitions, [&] { plainSum(db); },
        [&] { figures = CashCloseService::_figuresOn(db, after); });
    char target[96];
    reportMs("plain SELECT SUM of the rows", plain, "");
    std::snprintf(target, sizeof target, "%.2f x plain (target < 1.5 x)", close / plain);
    reportMs("close figures (same connection)", close, target);
    // The way the screen reads them: on the reading thread, in a snapshot.
    const double offThread = medianMs(repetitions, [&] {
        auto task = DatabaseReader::read(
            [after](QSqlDatabase& reader) { return CashCloseService::_figuresOn(reader, after); });
        QCoro::waitFor(std::move(task));
    });
    std::snprintf(target, sizeof target, "%.2f x plain", offThread / plain);
    reportMs("close figures (reading thread, awaited)", offThread, target);
    std::printf("  sold %lld, paid %lld, owed %lld, in doubt %lld (cents), %d credits in doubt\n",
                figures.soldCents(), figures.paidCents(), figures.pendingCents(),
                figures.inDoubtCents(), figures.inDoubtCount);

    timer.restart();
    const CashClose stored = CashCloseService::close(figures);
    reportMs("close write (one durable transaction)",
             static_cast<double>(timer.nsecsElapsed()) / 1e6, "(on the event loop)");
    if (const QString out = qEnvironmentVariable("BENCH_PDF_OUT"); !out.isEmpty())
        writeTicket(stored, out);

    // The same rows without delivery or payment times.
    DatabaseService::exec(QStringLiteral("DELETE FROM credits"));
    DatabaseService::exec(QStringLiteral("DELETE FROM wins"));
    fillTicketRows(rows, machines);
    const QDateTime later = after.addDays(1);
    timer.restart();
    const CashCloseFigures legacy = CashCloseService::_figuresOn(db, later);
    reportMs("rows without times: figures", static_cast<double>(timer.nsecsElapsed()) / 1e6, "");
    timer.restart();
    CashCloseService::close(legacy);
    reportMs("rows without times: write", static_cast<double>(timer.nsecsElapsed()) / 1e6,
             "(on the event loop)");
    db = QSqlDatabase();
    DatabaseService::close();
    return 0;
}
