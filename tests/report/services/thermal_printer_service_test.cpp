/*
 * Tests ThermalPrinterService::generateTicketPDF, the ticket report for a date range, by rendering
 * under a mock clock and reading page one back through QPdfDocument. credit and prize build
 * tickets on machines named the way the look-up names them, and render returns the flattened text,
 * page size and page count. The cases pin down how tickets add up per machine, that the net and
 * pending totals agree with the report screen's TicketTable::computeTotals, that the page grows
 * with its content instead of splitting, and that long amounts and names stay whole.
 */
#include "core/models/money.h"
#include "report/services/thermal_printer_service.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/pdf_text.h"
#include "ui/screens/widgets/ticket_table.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <gtest/gtest.h>

namespace {

// The printed header shows this as "Fecha: miércoles 05 De marzo 2025 … Hora: 02:03:27 p. m.".
const QDateTime printedAt(QDate(2025, 3, 5), QTime(14, 3, 27));
const QDateTime from(QDate(2025, 3, 1), QTime(0, 0));
const QDateTime to(QDate(2025, 3, 5), QTime(0, 0));

// Named as the look-up names a machine without a configured name.
Machine unnamed(qint64 machine) {
    return Machine{machine, QString("Máquina %1").arg(machine), {}};
}

// A name made only of blanks falls back to the look-up name, as the case with machine 8 shows.
Ticket credit(qint64 machine, qint64 amount, const QString& status = "entregado",
              const std::optional<QString>& name = {}) {
    Ticket ticket;
    ticket.machine = unnamed(machine);
    if (name)
        ticket.machine.name = *name;
    // fromUnits takes whole units, so 300 prints as $300.00.
    ticket.soldAmount = Money::fromUnits(amount);
    ticket.status = status;
    ticket.isCredit = true;
    ticket.category = Ticket::credito;
    return ticket;
}

Ticket prize(qint64 machine, qint64 amount, bool paid) {
    Ticket ticket;
    ticket.machine = unnamed(machine);
    ticket.prizeAmount = Money::fromUnits(amount);
    ticket.category = Ticket::premio;
    ticket.isPaid = paid;
    return ticket;
}

struct Report {
    QString text; // whitespace collapsed to single blanks
    QSizeF pageSize;
    int pages = 0;
};

Report render(const std::vector<Ticket>& tickets) {
    // The clock must stay alive while the PDF is generated so the header shows printedAt.
    MockClock clock(printedAt);
    const QByteArray bytes = ThermalPrinterService::generateTicketPDF(
        "Banca Central", "Sucursal Norte", from, to, 3, tickets);
    // The document reads from the buffer for as long as it is open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    Report report;
    report.pages = document.pageCount();
    // With no pages, the text and size stay empty and only the count reports the failure.
    if (report.pages > 0) {
        report.text = document.getAllText(0).text().simplified();
        report.pageSize = document.pagePointSize(0);
    }
    return report;
}

} // namespace

TEST(ThermalPrinterService, EmptyListGivesTheWholeTicketWithoutMachines) {
    const Report report = render({});
    ASSERT_EQ(report.pages, 1);
    EXPECT_EQ(report.text.toStdString(),
              "Banca Central - Sucursal Norte "
              "Fecha: miércoles 05 De marzo 2025 Año: 2025 Hora: 02:03:27 p. m. "
              "Maquinas Instaladas = 3 "
              "sábado 01 De marzo 2025 miércoles 05 De marzo 2025 "
              "TOTAL NETO RD: $0.00 PREMIOS PENDIENTES RD: $0.00 Recibido Por:");
    EXPECT_NEAR(report.pageSize.width(), 226.7716, 0.001) << "80 mm roll";
}

TEST(ThermalPrinterService, MachineLinesSumDeliveredSalesAndPaidPrizesInFirstMetOrder) {
    struct Case {
        const char* name;
        std::vector<Ticket> tickets;
        const char* lines; // from the header row to the last total
    };
    // Machines print in the order their first ticket appears, prizes included: in the second case
    // machine 3 leads because of its unpaid prize. There it sold 500 and paid 50, giving 450, plus
    // 900 on machine 7, for a net of 1350. A machine with only failed credits or only unpaid
    // prizes still gets a line of zeros, and an unconfirmed credit adds only to CRÉDITOS EN DUDA.
    const Case cases[] = {
        {"only failed credits",
         {credit(5, 300, "fallido"), credit(5, 200, "fallido")},
         "MAQ. Máquina 5 VENDIDO $0.00 PAGADO $0.00 TOTAL $0.00 TOTAL NETO RD: $0.00 "
         "PREMIOS PENDIENTES RD: $0.00"},
        {"an unpaid prize is pending, not paid out",
         {prize(3, 150, false), credit(7, 900), credit(3, 500), prize(3, 50, true)},
         "MAQ. Máquina 3 VENDIDO $500.00 PAGADO $50.00 TOTAL $450.00 "
         "MAQ. Máquina 7 VENDIDO $900.00 PAGADO $0.00 TOTAL $900.00 "
         "TOTAL NETO RD: $1,350.00 PREMIOS PENDIENTES RD: $150.00"},
        {"paid prizes above sales",
         {credit(2, 100), prize(2, 250, true), prize(4, 40, false)},
         "MAQ. Máquina 2 VENDIDO $100.00 PAGADO $250.00 TOTAL -$150.00 "
         "MAQ. Máquina 4 VENDIDO $0.00 PAGADO $0.00 TOTAL $0.00 "
         "TOTAL NETO RD: -$150.00 PREMIOS PENDIENTES RD: $40.00"},
        {"non-numeric machine ids under 0",
         {credit(0, 100), credit(9, 10), prize(0, 30, true), credit(0, 20, "fallido")},
         "MAQ. Máquina 0 VENDIDO $100.00 PAGADO $30.00 TOTAL $70.00 "
         "MAQ. Máquina 9 VENDIDO $10.00 PAGADO $0.00 TOTAL $10.00 "
         "TOTAL NETO RD: $80.00 PREMIOS PENDIENTES RD: $0.00"},
        {"a credit in doubt is neither sold nor failed",
         {credit(1, 500, "sin_confirmar"), credit(1, 200)},
         "MAQ. Máquina 1 VENDIDO $200.00 PAGADO $0.00 TOTAL $200.00 TOTAL NETO RD: $200.00 "
         "PREMIOS PENDIENTES RD: $0.00 CRÉDITOS EN DUDA RD: $500.00"},
        {"a configured name beside the board id",
         {credit(7, 1200, "entregado", "Ruleta"), credit(8, 5, "entregado", "  ")},
         "MAQ. 7 Ruleta VENDIDO $1,200.00 PAGADO $0.00 TOTAL $1,200.00 "
         "MAQ. Máquina 8 VENDIDO $5.00 PAGADO $0.00 TOTAL $5.00 "
         "TOTAL NETO RD: $1,205.00 PREMIOS PENDIENTES RD: $0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Report report = render(c.tickets);
        // After the range's last day, up to the signature.
        const QString figures = report.text.section("miércoles 05 De marzo 2025 ", -1);
        EXPECT_EQ(figures.section(" Recibido Por:", 0, 0).toStdString(), c.lines);
        EXPECT_FALSE(report.text.contains("PENDIENTE:")) << "no fixed block of zeros";
    }
}

TEST(ThermalPrinterService, NetAndPendingPrizesMatchTheReportScreen) {
    const std::vector<Ticket> tickets{credit(1, 1000),           prize(1, 300, false),
                                      prize(2, 120, true),       credit(2, 400),
                                      credit(2, 250, "fallido"), prize(1, 80, true)};
    // By the rules above, sold is 1000 + 400 (the failed 250 is left out), paid is 120 + 80, so
    // the net is $1,200.00 and the pending prizes are $300.00.
    const TicketTotals screen = TicketTable::computeTotals(tickets);
    const QString text = render(tickets).text;
    const QString net = (screen.totalSold - screen.paidPrizes).text();
    const QString pending = screen.pendingPrizes.text();
    // The trailing blank stops a longer amount that starts with the same digits from matching.
    EXPECT_TRUE(text.contains(QString("TOTAL NETO RD: %1 ").arg(net))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString("PREMIOS PENDIENTES RD: %1 ").arg(pending)))
        << text.toStdString();
}

TEST(ThermalPrinterService, PageIsAsTallAsItsContent) {
    const Report few = render({credit(1, 100)});
    std::vector<Ticket> many;
    for (qint64 machine = 1; machine <= 30; ++machine)
        many.push_back(credit(machine, 100));
    const Report more = render(many);
    // A single page means extra machines make the page taller instead of adding pages.
    ASSERT_EQ(more.pages, 1) << "one page whatever the number of machines";
    // 29 more machines of four 9 pt lines (about 10 pt each) and a 4 pt gap.
    EXPECT_NEAR(more.pageSize.height() - few.pageSize.height(), 29 * 44.2, 29 * 1.5);
    EXPECT_NEAR(more.pageSize.width(), 226.7716, 0.001);
}

TEST(ThermalPrinterService, NineDigitAmountsAndLongNamesNeverBreakAcrossLines) {
    MockClock clock(printedAt);
    const QString longName = "Ruleta Dorada del Gran Casino Internacional del Caribe";
    // Whole units up to $999,999,999 on the report's figures.
    const std::vector<Ticket> tickets{credit(7, 999'999'999, "entregado", longName),
                                      prize(7, 999'999'999, false)};
    // The bank and branch names are long as well, so the header has to be cut too.
    const QStringList lines = pdfTextLines(ThermalPrinterService::generateTicketPDF(
        "Banca Central del Gran Caribe Internacional", "Sucursal Norte de la Avenida Principal",
        from, to, 3, tickets));
    const QString joined = lines.join('\n');
    // Sold, its total, the net and the pending prizes: each whole on a line.
    EXPECT_EQ(joined.count("$999,999,999.00"), 4) << joined.toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.trimmed().endsWith(',') || line.trimmed().startsWith(','))
            << "a number cut at its grouping: " << line.toStdString();
    EXPECT_TRUE(joined.contains("MAQ. 7 Ruleta Dorada")) << joined.toStdString();
    // Long names end in an ellipsis instead of running on.
    EXPECT_FALSE(joined.contains("Internacional del Caribe")) << joined.toStdString();
    EXPECT_FALSE(joined.contains("Principal")) << joined.toStdString();
    // At least two ellipses: one for the machine name and one for the header.
    EXPECT_GE(joined.count(QChar(0x2026)), 2) << joined.toStdString();
}
