/*
 * Renders ThermalPrinterService's ticket PDF from hand-built tickets and reads it back with
 * QPdfDocument to check the printed text and page size. credit() and prize() build minimal tickets
 * for one machine. render() fixes the clock so the date and time lines are stable, then generates
 * the PDF for a fixed branch, date range and 3 installed machines. It keeps the page count, the
 * size of the first page and that page's text. Tests compare the machine table and totals, check
 * they agree with TicketTable::computeTotals, and check that page height grows with the row count
 * at a fixed width.
 */
#include "core/services/thermal_printer_service.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "ui/screens/widgets/ticket_table.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <gtest/gtest.h>

namespace {

// An afternoon time makes the header show the 12-hour form "02:03:27 p. m.".
const QDateTime printedAt(QDate(2025, 3, 5), QTime(14, 3, 27));
const QDateTime from(QDate(2025, 3, 1), QTime(0, 0));
const QDateTime to(QDate(2025, 3, 5), QTime(0, 0));

// Credits default to the delivered status. Other statuses are passed explicitly to show how they
// are left out of sales.
Ticket credit(qint64 machine, qint64 amount, const QString& status = "entregado") {
    Ticket ticket;
    ticket.machine = Machine{machine, "Máquina", {}};
    ticket.soldAmount = amount;
    ticket.status = status;
    ticket.isCredit = true;
    ticket.category = Ticket::credito;
    return ticket;
}

Ticket prize(qint64 machine, qint64 amount, bool paid) {
    Ticket ticket;
    ticket.machine = Machine{machine, "Máquina", {}};
    ticket.prizeAmount = amount;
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
    // A PDF that fails to load gives zero pages and leaves the text and size empty, which the
    // page-count assertions then report.
    if (report.pages > 0) {
        report.text = document.getAllText(0).text().simplified();
        report.pageSize = document.pagePointSize(0);
    }
    return report;
}

} // namespace

TEST(ThermalPrinterService, EmptyListGivesTheWholeTicketWithTheHeaderRowAlone) {
    const Report report = render({});
    ASSERT_EQ(report.pages, 1);
    EXPECT_EQ(report.text.toStdString(),
              "Banca Central - Sucursal Norte "
              "Fecha: miércoles 05 De marzo 2025 Año: 2025 Hora: 02:03:27 p. m. "
              "Maquinas Instaladas = 3 "
              "sábado 01 De marzo 2025 miércoles 05 De marzo 2025 "
              "MAQ. VENDIDO PAGADO TOTAL "
              "PENDIENTE: Vendido = 0 Pagado = 0 Neto = 0 "
              "TOTAL NETO RD: 0 PREMIOS PENDIENTES RD: 0 Recibido Por:");
    // At 72 points per 25.4 mm, 80 mm is 80 × 72 / 25.4 ≈ 226.77 pt.
    EXPECT_NEAR(report.pageSize.width(), 226.7716, 0.001) << "80 mm roll";
}

TEST(ThermalPrinterService, MachineLinesSumDeliveredSalesAndPaidPrizesInFirstMetOrder) {
    struct Case {
        const char* name;
        std::vector<Ticket> tickets;
        const char* lines; // from the header row to the last total
    };
    // In the second case, machine 3 sold 500 and paid 50 for a total of 450, and machine 7 sold
    // 900. The net is 1400 − 50 = 1350. The unpaid 150 appears only as pending prizes, and 3 comes
    // before 7 because it is met first.
    const Case cases[] = {
        {"only failed credits",
         {credit(5, 300, "fallido"), credit(5, 200, "fallido")},
         "5 Pot 0 0 0 PENDIENTE: Vendido = 0 Pagado = 0 Neto = 0 TOTAL NETO RD: 0 "
         "PREMIOS PENDIENTES RD: 0"},
        {"an unpaid prize is pending, not paid out",
         {prize(3, 150, false), credit(7, 900), credit(3, 500), prize(3, 50, true)},
         "3 Pot 500 50 450 7 Pot 900 0 900 PENDIENTE: Vendido = 0 Pagado = 0 Neto = 0 "
         "TOTAL NETO RD: 1350 PREMIOS PENDIENTES RD: 150"},
        {"paid prizes above sales",
         {credit(2, 100), prize(2, 250, true), prize(4, 40, false)},
         "2 Pot 100 250 -150 4 Pot 0 0 0 PENDIENTE: Vendido = 0 Pagado = 0 Neto = 0 "
         "TOTAL NETO RD: -150 PREMIOS PENDIENTES RD: 40"},
        {"non-numeric machine ids under 0",
         {credit(0, 100), credit(9, 10), prize(0, 30, true), credit(0, 20, "fallido")},
         "0 Pot 100 30 70 9 Pot 10 0 10 PENDIENTE: Vendido = 0 Pagado = 0 Neto = 0 "
         "TOTAL NETO RD: 80 PREMIOS PENDIENTES RD: 0"},
        {"a credit in doubt is neither sold nor failed",
         {credit(1, 500, "sin_confirmar"), credit(1, 200)},
         "1 Pot 200 0 200 PENDIENTE: Vendido = 0 Pagado = 0 Neto = 0 TOTAL NETO RD: 200 "
         "PREMIOS PENDIENTES RD: 0 CRÉDITOS EN DUDA RD: 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Report report = render(c.tickets);
        // Only the text between the table header and the signature line is compared, so changes to
        // the header or footer do not affect these cases.
        const QString table = report.text.section("MAQ. VENDIDO PAGADO TOTAL ", 1);
        EXPECT_EQ(table.section(" Recibido Por:", 0, 0).toStdString(), c.lines);
    }
}

TEST(ThermalPrinterService, NetAndPendingPrizesMatchTheReportScreen) {
    const std::vector<Ticket> tickets{credit(1, 1000),           prize(1, 300, false),
                                      prize(2, 120, true),       credit(2, 400),
                                      credit(2, 250, "fallido"), prize(1, 80, true)};
    const TicketTotals screen = TicketTable::computeTotals(tickets);
    const QString text = render(tickets).text;
    // Here sold is 1000 + 400 = 1400 and paid is 120 + 80 = 200, giving a net of 1200, with 300
    // pending. The trailing space keeps a prefix such as 120 from matching 1200.
    EXPECT_TRUE(text.contains(
        QString("TOTAL NETO RD: %1 ").arg(qint64(screen.totalSold - screen.paidPrizes))))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QString("PREMIOS PENDIENTES RD: %1 ").arg(qint64(screen.pendingPrizes))))
        << text.toStdString();
}

TEST(ThermalPrinterService, PageIsAsTallAsItsContent) {
    const Report few = render({credit(1, 100)});
    std::vector<Ticket> many;
    for (qint64 machine = 1; machine <= 30; ++machine)
        many.push_back(credit(machine, 100));
    const Report more = render(many);
    ASSERT_EQ(more.pages, 1) << "one page whatever the number of machines";
    // 29 more table rows of about 19 pt each (9 pt text and 4 pt padding above and below).
    EXPECT_NEAR(more.pageSize.height() - few.pageSize.height(), 29 * 18.4, 29 * 1.5);
    EXPECT_NEAR(more.pageSize.width(), 226.7716, 0.001);
}
