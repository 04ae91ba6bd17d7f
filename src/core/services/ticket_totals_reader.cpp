/*
 * Totals ticket money in SQL instead of reading rows. sum runs one aggregate query per table with
 * the same filter the list uses. For a dated selection, addUndatedRows then reads the few rows
 * whose createdAt is not date-shaped and adds them one by one, as the list would show them.
 * countTickets and statisticsOf build the statistics on top of these totals.
 */
#include "core/services/ticket_totals_reader.h"

#include "core/models/credit.h"
#include "core/services/database_service.h"
#include "core/services/stored_times.h"
#include "core/services/ticket_amounts.h"
#include "core/services/ticket_filter.h"

#include <QSqlQuery>

void TicketTotalsReader::addUndatedRows(const QSqlDatabase& db, TicketKind kind,
                                        const TicketsService::TicketQuery& selection,
                                        TicketTotals& totals) {
    const bool credits = kind == TicketKind::Credit;
    const QString table = credits ? QStringLiteral("credits") : QStringLiteral("wins");
    const TicketFilter undated =
        TicketFilter::of(kind, std::nullopt, std::nullopt, selection.machineId);
    // Built with Prize so that it carries only the date bounds and no status clause. It is used as
    // a column, not a condition, and tells whether the row's text already fell in the range.
    const TicketFilter range =
        TicketFilter::of(TicketKind::Prize, selection.startDate, selection.endDate, std::nullopt);
    // range.args come first because the range's placeholders sit in the SELECT list, before the
    // WHERE that uses undated.args.
    QVariantList args = range.args;
    args << undated.args;
    QSqlQuery rows = DatabaseService::select(
        db,
        QStringLiteral("SELECT %1, amountCents, createdAt, id, (%2) FROM %3 WHERE %4 AND "
                       "createdAt NOT GLOB ")
                .arg(credits ? QStringLiteral("status") : QStringLiteral("paid"), range.text, table,
                     undated.text) +
            DatabaseService::datedPattern,
        args);
    StoredTimes times;
    while (rows.next()) {
        // Skipped: rows already in range by their text, which the sums query counted, and rows
        // whose text parses as a time, which belong to a day outside the range.
        if (rows.value(4).toInt() == 1 || times.parse(rows.value(2).toString()))
            continue;
        Ticket ticket;
        ticket.isCredit = credits;
        if (credits)
            ticket.status = rows.value(0).toString();
        else
            ticket.isPaid = rows.value(0).toLongLong() == 1;
        const Money amount =
            TicketAmounts::counted(rows.value(1), table, rows.value(3).toLongLong(), nullptr);
        (credits ? ticket.soldAmount : ticket.prizeAmount) = amount;
        totals.add(ticket);
    }
}

TicketTotals TicketTotalsReader::sum(const QSqlDatabase& db,
                                     const TicketsService::TicketQuery& selection) {
    TicketTotals totals;
    const bool dated = selection.startDate || selection.endDate;
    for (const TicketKind kind : {TicketKind::Credit, TicketKind::Prize}) {
        const bool credits = kind == TicketKind::Credit;
        const QString table = credits ? QStringLiteral("credits") : QStringLiteral("wins");
        const TicketFilter filter =
            TicketFilter::of(kind, selection.startDate, selection.endDate, selection.machineId);
        // credits: delivered, in doubt; prizes: paid, not paid.
        const QString firstCase =
            credits ? QStringLiteral("status = ?") : QStringLiteral("paid = 1");
        // For prizes the second case is (paid = 1) IS NOT 1 instead of paid <> 1, so a NULL paid,
        // which makes paid = 1 NULL, still counts as pending.
        const QString secondCase =
            credits ? QStringLiteral("status = ?") : QStringLiteral("(paid = 1) IS NOT 1");
        QVariantList args;
        // The case placeholders come before the filter's in the SQL text, so their two statuses
        // are bound first.
        if (credits)
            args << Credit::entregado << Credit::sinConfirmar;
        args << filter.args;
        QSqlQuery sums = DatabaseService::select(db,
                                                 QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                                                     .arg(TicketAmounts::countedSql(firstCase),
                                                          TicketAmounts::countedSql(secondCase),
                                                          table, filter.text),
                                                 args);
        if (sums.next()) {
            (credits ? totals.totalSold : totals.totalPaid) +=
                Money::fromCents(sums.value(0).toLongLong());
            (credits ? totals.inDoubt : totals.pendingPrizes) +=
                Money::fromCents(sums.value(1).toLongLong());
        }
        if (dated)
            addUndatedRows(db, kind, selection, totals);
    }
    totals.paidPrizes = totals.totalPaid;
    return totals;
}

qint64 TicketTotalsReader::countTickets(const QSqlDatabase& db) {
    const TicketFilter credits =
        TicketFilter::of(TicketKind::Credit, std::nullopt, std::nullopt, std::nullopt);
    // Credits are counted under the credit filter, so only the statuses the list shows; prizes are
    // counted under realRowsOnly alone.
    QSqlQuery count =
        DatabaseService::select(db,
                                QStringLiteral("SELECT (SELECT COUNT(*) FROM credits WHERE %1) + "
                                               "(SELECT COUNT(*) FROM wins WHERE %2)")
                                    .arg(credits.text, DatabaseService::realRowsOnly),
                                credits.args);
    return count.next() ? count.value(0).toLongLong() : 0;
}

Json TicketTotalsReader::statisticsOf(qint64 ticketCount, const TicketTotals& totals) {
    const qint64 sold = totals.totalSold.cents();
    const qint64 paid = totals.totalPaid.cents();
    Json stats = Json::object();
    stats["totalTickets"] = ticketCount;
    stats["totalSoldCents"] = sold;
    stats["totalPayedCents"] = paid;
    stats["pendingAmountCents"] = totals.pendingPrizes.cents();
    // A selection with nothing sold reports a rate of 0 instead of dividing by zero. Otherwise
    // 2500 paid of 10000 sold gives 25.0.
    if (sold < 1)
        stats["paymentRate"] = 0;
    else
        stats["paymentRate"] = static_cast<double>(paid) / static_cast<double>(sold) * 100.0;
    return stats;
}
