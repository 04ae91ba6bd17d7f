/*
 * Lays out a shift close on a TicketDocument and renders it as PDF bytes. generatePDF writes the
 * header lines and one block for each machine line that sold or paid something. Then come the
 * sold, paid and net totals, two sections kept outside the net, the start of the hash and two
 * signature lines. Machine labels come from the names map by machine id through
 * MachineAlias::ticketLabel, and amounts in cents are written through Money.
 */
#include "report/services/cash_close_ticket.h"

#include "core/models/money.h"
#include "core/utils/machine_alias.h"
#include "report/services/ticket_document.h"

#include <QLocale>

namespace {

using MachineNames = CashCloseTicket::MachineNames;

// A 12-hour clock with an am/pm marker, spelled through the es_DO locale below.
const QString timePattern = QStringLiteral("dd/MM/yyyy hh:mm:ss ap");

QString money(qint64 cents) {
    return Money::fromCents(cents).text();
}

QString machineName(const CashCloseLine& line, const MachineNames& names) {
    // An id missing from the map yields an empty name, so ticketLabel falls back to "Máquina
    // <id>".
    return MachineAlias::ticketLabel(line.machineId, names.value(line.machineId));
}

void machineLines(TicketDocument& document, const CashCloseLine& line, const MachineNames& names) {
    document.block(QStringLiteral("MAQ. ") + machineName(line, names),
                   {{QStringLiteral("VENDIDO"), money(line.soldCents)},
                    {QStringLiteral("PAGADO"), money(line.paidCents)},
                    {QStringLiteral("NETO"), money(line.netCents())}});
}

// A section listed apart (owed prizes, credits in doubt): its total, then
// each machine that has some.
void section(TicketDocument& document, const QString& heading, qint64 total,
             const std::vector<CashCloseLine>& lines, qint64 CashCloseLine::*field,
             const MachineNames& names) {
    // The section total is always printed, even at zero; a machine row appears only when its own
    // field is non-zero.
    document.amount(heading, money(total), 10, true);
    for (const CashCloseLine& line : lines) {
        // The member pointer picks the field, e.g. &CashCloseLine::pendingCents; negative amounts
        // are listed too.
        if (line.*field != 0)
            document.amount(machineName(line, names), money(line.*field));
    }
}

void signature(TicketDocument& document, const QString& who) {
    // Label, then blank space for a handwritten signature, then a rule to sign on.
    document.gap(8);
    document.line(who);
    document.gap(14);
    document.rule();
}

} // namespace

QString CashCloseTicket::fileName(const CashClose& close) {
    return QStringLiteral("Cierre_%1").arg(close.number);
}

QByteArray CashCloseTicket::generatePDF(const QString& bankName, const QString& branchName,
                                        const CashClose& close, bool reprint,
                                        const QDateTime& printedAt,
                                        const MachineNames& machineNames) {
    const QLocale spanish(QStringLiteral("es_DO"));
    const CashCloseFigures& f = close.figures;
    TicketDocument document;
    document.line(QStringLiteral("CIERRE DE CAJA N.º %1").arg(close.number), 12, true);
    if (reprint)
        document.line(QStringLiteral("REIMPRESIÓN"), 10, true);
    document.gap(6);
    document.line(bankName + QStringLiteral(" - ") + branchName, 10, true);
    document.gap(6);
    // With no start, the close covers everything since the first record.
    document.line(QStringLiteral("Desde: ") + (f.from ? spanish.toString(*f.from, timePattern)
                                                      : QStringLiteral("primer registro")));
    document.line(QStringLiteral("Hasta: ") + spanish.toString(f.to, timePattern));
    // The print time is shown only on a reprint.
    if (reprint)
        document.line(QStringLiteral("Impreso: ") + spanish.toString(printedAt, timePattern));
    document.gap(6);
    // "Sin movimientos" is still followed by the totals and sections, all at zero.
    if (f.isEmpty()) {
        document.line(QStringLiteral("Sin movimientos"), 10, true);
        document.gap(6);
    }
    for (const CashCloseLine& line : f.lines) {
        // A line with only pending prizes or credits in doubt gets no block here but still appears
        // in the sections below.
        if (line.soldCents != 0 || line.paidCents != 0)
            machineLines(document, line, machineNames);
    }
    document.gap(2);
    document.amount(QStringLiteral("Vendido ="), money(f.soldCents()));
    document.amount(QStringLiteral("Pagado ="), money(f.paidCents()));
    document.gap(4);
    document.amount(QStringLiteral("NETO EN CAJA RD:"), money(f.netCents()), 12, true);
    document.gap(6);
    // Outside the net: money still owed to players, and credits nobody knows arrived.
    section(document, QStringLiteral("PREMIOS PENDIENTES RD:"), f.pendingCents(), f.lines,
            &CashCloseLine::pendingCents, machineNames);
    document.gap(6);
    section(document, QStringLiteral("CRÉDITOS EN DUDA RD:"), f.inDoubtCents(), f.lines,
            &CashCloseLine::inDoubtCents, machineNames);
    document.gap(6);
    // Only the first 12 characters of the hash fit on the roll.
    document.line(QStringLiteral("Hash: ") + close.hash.left(12));
    signature(document, QStringLiteral("Cajero:"));
    signature(document, QStringLiteral("Recibido Por:"));
    return document.toPdf(QStringLiteral("Cierre de caja %1").arg(close.number));
}
