/*
 * Lays out a stored shift close as a PDF ticket, built top to bottom through one TicketDocument.
 * The ticket has a title with the close number and an optional reprint mark, the bank and branch,
 * the period, and a table of machines that sold or paid. Totals and the net follow, then two
 * listed sections kept outside the net, a shortened hash and two signature blocks. Every money
 * value is whole cents, formatted by amount. fileName gives the base name for the document from
 * the close number.
 */
#include "core/services/cash_close_ticket.h"

#include "core/services/ticket_document.h"

#include <QLocale>

namespace {

// Day/month/year with a 12-hour clock and a day-period marker; generatePDF applies it through the
// es_DO locale, so the marker follows that locale.
const QString timePattern = QStringLiteral("dd/MM/yyyy hh:mm:ss ap");

QString machineName(const CashCloseLine& line) {
    return line.machineId + QStringLiteral(" Pot");
}

// A section listed apart (owed prizes, credits in doubt): its total, then
// each machine that has some.
void section(TicketDocument& document, const QString& heading, qint64 total,
             const std::vector<CashCloseLine>& lines, qint64 CashCloseLine::*field) {
    // The bold heading carries the section total and prints even when that total is zero, while
    // machines with zero in the chosen field are skipped. field is a pointer to member, so one
    // routine serves both pendingCents and inDoubtCents.
    document.line(heading + CashCloseTicket::amount(total), 10, true);
    for (const CashCloseLine& line : lines) {
        if (line.*field != 0)
            document.line(machineName(line) + QStringLiteral(": ") +
                          CashCloseTicket::amount(line.*field));
    }
}

// Gap, role label, a taller gap left blank for the handwritten signature, then the rule to sign
// on.
void signature(TicketDocument& document, const QString& who) {
    document.gap(8);
    document.line(who);
    document.gap(14);
    document.rule();
}

} // namespace

// Splits the absolute value into units and a two-digit zero-padded remainder, so the sign appears
// once, in front: -1205 gives "-12.05", 7 gives "0.07", 100000 gives "1000.00".
QString CashCloseTicket::amount(qint64 cents) {
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 absolute = cents < 0 ? -cents : cents;
    return sign + QString::number(absolute / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(absolute % 100, 2, 10, QLatin1Char('0'));
}

QString CashCloseTicket::fileName(const CashClose& close) {
    // Close 7 gives "Cierre_7"; no extension is added here.
    return QStringLiteral("Cierre_%1").arg(close.number);
}

QByteArray CashCloseTicket::generatePDF(const QString& bankName, const QString& branchName,
                                        const CashClose& close, bool reprint,
                                        const QDateTime& printedAt) {
    const QLocale spanish(QStringLiteral("es_DO"));
    const CashCloseFigures& f = close.figures;
    TicketDocument document;
    document.line(QStringLiteral("CIERRE DE CAJA N.º %1").arg(close.number), 12, true);
    if (reprint)
        document.line(QStringLiteral("REIMPRESIÓN"), 10, true);
    document.gap(6);
    document.line(bankName + QStringLiteral(" - ") + branchName, 10, true);
    document.gap(6);
    // An empty f.from prints the fixed text "primer registro" instead of a start instant.
    document.line(QStringLiteral("Desde: ") + (f.from ? spanish.toString(*f.from, timePattern)
                                                      : QStringLiteral("primer registro")));
    document.line(QStringLiteral("Hasta: ") + spanish.toString(f.to, timePattern));
    // Only reprints show when they were printed, next to the covered period.
    if (reprint)
        document.line(QStringLiteral("Impreso: ") + spanish.toString(printedAt, timePattern));
    document.gap(6);
    // An empty close still prints the table header and the zero totals below this notice.
    if (f.isEmpty()) {
        document.line(QStringLiteral("Sin movimientos"), 10, true);
        document.gap(6);
    }
    std::vector<TicketDocument::Row> rows;
    for (const CashCloseLine& line : f.lines) {
        // Machines that neither sold nor paid are left out of the table, but their pending or
        // in-doubt amounts still show in the sections below.
        if (line.soldCents != 0 || line.paidCents != 0)
            rows.push_back({machineName(line), amount(line.soldCents), amount(line.paidCents),
                            amount(line.netCents())});
    }
    document.table({QStringLiteral("MAQ."), QStringLiteral("VENDIDO"), QStringLiteral("PAGADO"),
                    QStringLiteral("NETO")},
                   std::move(rows));
    document.gap(6);
    document.line(QStringLiteral("Vendido = ") + amount(f.soldCents()));
    document.line(QStringLiteral("Pagado = ") + amount(f.paidCents()));
    document.gap(4);
    document.line(QStringLiteral("NETO EN CAJA RD: ") + amount(f.netCents()), 12, true);
    document.gap(6);
    // Outside the net: money still owed to players, and credits nobody knows arrived.
    section(document, QStringLiteral("PREMIOS PENDIENTES RD: "), f.pendingCents(), f.lines,
            &CashCloseLine::pendingCents);
    document.gap(6);
    section(document, QStringLiteral("CRÉDITOS EN DUDA RD: "), f.inDoubtCents(), f.lines,
            &CashCloseLine::inDoubtCents);
    document.gap(6);
    // Only the first 12 characters of the stored hash are printed.
    document.line(QStringLiteral("Hash: ") + close.hash.left(12));
    signature(document, QStringLiteral("Cajero:"));
    signature(document, QStringLiteral("Recibido Por:"));
    return document.toPdf(QStringLiteral("Cierre de caja %1").arg(close.number));
}
