/*
 * Turns tickets and shift closes into CSV rows whose columns follow ticketHeader and closeHeader,
 * in the same order. Machine names and ids pass through CsvWriter::text, amounts through
 * Money::plain, and times through CsvTables::time.
 */
#include "core/services/csv_tables.h"

#include "core/models/credit.h"
#include "core/models/money.h"
#include "core/platform/csv_writer.h"

namespace {

QString creditStatusText(const Ticket& ticket) {
    // The three known credit statuses get a word; any other stored status is written as it is, and
    // a missing status gives empty text.
    if (ticket.status == Credit::entregado)
        return QStringLiteral("Éxito");
    if (ticket.status == Credit::fallido)
        return QStringLiteral("Error");
    if (ticket.status == Credit::sinConfirmar)
        return QStringLiteral("Sin confirmar");
    return CsvWriter::text(ticket.status.value_or(QString()));
}

QStringList closeLineRow(const CashClose& close, const CashCloseLine& line) {
    const CashCloseFigures& figures = close.figures;
    // Desde is empty when the close has no start time, and Estado reads Alterado when the close is
    // not intact.
    return {QString::number(close.number),
            figures.from ? CsvTables::time(*figures.from) : QString(),
            CsvTables::time(figures.to),
            CsvTables::time(close.closedAt),
            CsvWriter::text(line.machineId),
            Money::fromCents(line.soldCents).plain(),
            Money::fromCents(line.paidCents).plain(),
            Money::fromCents(line.netCents()).plain(),
            Money::fromCents(line.pendingCents).plain(),
            Money::fromCents(line.inDoubtCents).plain(),
            close.intact ? QStringLiteral("Íntegro") : QStringLiteral("Alterado")};
}

} // namespace

QString CsvTables::time(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QStringList CsvTables::ticketHeader() {
    return {QStringLiteral("Máquina"), QStringLiteral("Fecha/Hora"), QStringLiteral("Ticket ID"),
            QStringLiteral("Vendido"), QStringLiteral("Premio"),     QStringLiteral("Categoría"),
            QStringLiteral("Status")};
}

QStringList CsvTables::ticketRow(const Ticket& ticket) {
    // A time that could not be read goes out as it is stored.
    const QString when = ticket.createdAt.isValid()
                             ? time(ticket.createdAt)
                             : CsvWriter::text(ticket.unreadableCreatedAt.value_or(QString()));
    QString status;
    // Credits show their delivery status. Prizes show Pagado or Pendiente, and an unknown isPaid
    // counts as Pendiente.
    if (ticket.isCredit)
        status = creditStatusText(ticket);
    else
        status =
            ticket.isPaid.value_or(false) ? QStringLiteral("Pagado") : QStringLiteral("Pendiente");
    return {CsvWriter::text(ticket.machine.name),
            when,
            QString::number(ticket.id),
            ticket.soldAmount.plain(),
            ticket.prizeAmount.plain(),
            ticket.category,
            status};
}

QStringList CsvTables::closeHeader() {
    return {QStringLiteral("Cierre"),
            QStringLiteral("Desde"),
            QStringLiteral("Hasta"),
            QStringLiteral("Cerrado"),
            QStringLiteral("Máquina"),
            QStringLiteral("Vendido"),
            QStringLiteral("Pagado"),
            QStringLiteral("Neto"),
            QStringLiteral("Premios pendientes"),
            QStringLiteral("Sin confirmar"),
            QStringLiteral("Estado")};
}

std::vector<QStringList> CsvTables::closeRows(const std::vector<CashClose>& closes) {
    std::vector<QStringList> rows;
    for (const CashClose& close : closes) {
        // A close without machine lines still gets one row, built from a default CashCloseLine, so
        // every close appears in the file.
        if (close.figures.lines.empty())
            rows.push_back(closeLineRow(close, CashCloseLine{}));
        for (const CashCloseLine& line : close.figures.lines)
            rows.push_back(closeLineRow(close, line));
    }
    return rows;
}
