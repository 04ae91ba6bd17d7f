/*
 * Builds the sales report PDF for a date range from a ticket list. machineSums groups tickets by
 * machine id and splits their amounts into sold, paid, pending prizes and credits in doubt.
 * buildDocument lays out the header, a block per machine and the totals on a TicketDocument. The
 * shorter generateTicketPDF registers the bundled fonts and stamps the current time. The longer
 * one takes the print time from its caller. Both log a failed build to the console and rethrow it.
 */
#include "report/services/thermal_printer_service.h"

#include "core/models/credit.h"
#include "core/models/money.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/utils/machine_alias.h"
#include "report/platform/bundled_fonts.h"
#include "report/services/ticket_document.h"

#include <QHash>
#include <QLocale>

namespace {

// Day and month names come from the es_DO locale; 'De' is literal text.
const QString datePattern = QStringLiteral("dddd dd 'De' MMMM yyyy");
const QString timePattern = QStringLiteral("hh:mm:ss ap");

// key is the machine id; name is the one on the first ticket met for that machine.
struct MachineSums {
    qint64 key = 0;
    QString name;
    Money sold;
    Money paid;
};

struct Totals {
    Money sold;
    Money paid;
    Money pendingPrizes;
    Money inDoubt;
};

// Per machine in the order first met in the list (newest first). Only money
// that moved counts: delivered credits as sold, paid prizes as paid; unpaid
// prizes and credits in doubt are totalled apart.
std::vector<MachineSums> machineSums(const std::vector<Ticket>& tickets, Totals& totals) {
    std::vector<MachineSums> sums;
    // Maps machine id to its index in sums, so lookups are hashed while the first-met order is
    // kept.
    QHash<qint64, size_t> indexOf;
    for (const Ticket& ticket : tickets) {
        const qint64 key = ticket.machine.id;
        auto found = indexOf.constFind(key);
        if (found == indexOf.cend()) {
            // Later tickets of the same machine never change the stored name.
            found = indexOf.insert(key, sums.size());
            sums.push_back({key, ticket.machine.name, {}, {}});
        }
        MachineSums& entry = sums[*found];
        const bool credit = ticket.category == Ticket::credito;
        const Money sold = ticket.soldAmount;
        const Money prize = ticket.prizeAmount;
        // Example: a delivered credit of 100 and a paid prize of 30 on machine 3 give VENDIDO 100,
        // PAGADO 30, TOTAL 70; an unpaid prize of 20 on it adds only to the pending total.
        if (credit && ticket.status == Credit::entregado) {
            entry.sold += sold;
            totals.sold += sold;
        } else if (credit && ticket.status == Credit::sinConfirmar) {
            // Unconfirmed credits reach the total only, not the machine row; credits in any other
            // status count nowhere.
            totals.inDoubt += sold;
        } else if (!credit && ticket.isPaid.value_or(false)) {
            entry.paid += prize;
            totals.paid += prize;
        } else if (!credit) {
            totals.pendingPrizes += prize;
        }
    }
    return sums;
}

// TOTAL is sold minus paid and turns negative when prizes paid exceed credits sold.
void machineLines(TicketDocument& document, const MachineSums& sums) {
    document.block(QStringLiteral("MAQ. ") +
                       MachineAlias::ticketLabel(QString::number(sums.key), sums.name),
                   {{QStringLiteral("VENDIDO"), sums.sold.text()},
                    {QStringLiteral("PAGADO"), sums.paid.text()},
                    {QStringLiteral("TOTAL"), (sums.sold - sums.paid).text()}});
}

QByteArray buildDocument(const QString& bankName, const QString& branchName,
                         const QDateTime& startDate, const QDateTime& endDate, int machineCount,
                         const std::vector<Ticket>& tickets, const QDateTime& now) {
    Totals totals;
    // machineSums fills totals while it groups, so both are ready before layout starts.
    const std::vector<MachineSums> machines = machineSums(tickets, totals);

    const QLocale spanish(QStringLiteral("es_DO"));
    TicketDocument document;
    document.line(bankName + QStringLiteral(" - ") + branchName, 12, true);
    document.gap(10);
    // Date, year and time are those of printing, not of the range.
    document.line(QStringLiteral("Fecha: ") + spanish.toString(now, datePattern));
    document.line(QStringLiteral("Año: ") + QString::number(now.date().year()));
    document.line(QStringLiteral("Hora: ") + spanish.toString(now, timePattern));
    // The count comes from the caller; machines without tickets in the range have no block.
    document.line(QStringLiteral("Maquinas Instaladas = ") + QString::number(machineCount));
    document.gap(6);
    // The range is shown as dates only, with no time.
    document.line(spanish.toString(startDate, datePattern));
    document.line(spanish.toString(endDate, datePattern));
    document.gap(6);
    for (const MachineSums& sums : machines)
        machineLines(document, sums);
    document.gap(2);
    document.amount(QStringLiteral("TOTAL NETO RD:"), (totals.sold - totals.paid).text(), 12, true);
    // Money still owed to players, and credits nobody knows arrived: both
    // outside the net, as on the report screen.
    document.amount(QStringLiteral("PREMIOS PENDIENTES RD:"), totals.pendingPrizes.text(), 10,
                    true);
    // Credits in doubt appear only when non-zero; pending prizes are printed even at zero.
    if (totals.inDoubt != Money())
        document.amount(QStringLiteral("CRÉDITOS EN DUDA RD:"), totals.inDoubt.text(), 10, true);
    document.gap(8);
    document.line(QStringLiteral("Recibido Por:"));
    document.gap(12);
    document.rule();
    return document.toPdf(QStringLiteral("Reporte de ventas"));
}

} // namespace

QByteArray ThermalPrinterService::generateTicketPDF(const QString& bankName,
                                                    const QString& branchName,
                                                    const QDateTime& startDate,
                                                    const QDateTime& endDate, int machineCount,
                                                    const std::vector<Ticket>& tickets) {
    // The seven-argument overload does not register fonts, so its callers register them first, as
    // PrintBloc does.
    BundledFonts::registerAll();
    return generateTicketPDF(bankName, branchName, startDate, endDate, machineCount, tickets,
                             Clock::now());
}

QByteArray ThermalPrinterService::generateTicketPDF(const QString& bankName,
                                                    const QString& branchName,
                                                    const QDateTime& startDate,
                                                    const QDateTime& endDate, int machineCount,
                                                    const std::vector<Ticket>& tickets,
                                                    const QDateTime& printedAt) {
    try {
        return buildDocument(bankName, branchName, startDate, endDate, machineCount, tickets,
                             printedAt);
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error al generar PDF: ") + QString::fromUtf8(error.what()));
        // Rethrown unchanged after logging, so the caller still gets the error.
        throw;
    }
}
