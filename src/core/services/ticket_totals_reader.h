#pragma once

#include "core/models/ticket_totals.h"
#include "core/platform/json.h"
#include "core/services/ticket_filter.h"
#include "core/services/tickets_service.h"

#include <QSqlDatabase>

// What a ticket selection sums to, added up by the database, and the
// statistics of every ticket.
class TicketTotalsReader {
public:
    // The totals of a selection, added up by the database in one pass (a sum
    // per kind of money instead of a GROUP BY, which sorts every row first):
    // what the list of the same selection would sum to. Rows whose time is not a
    // date are few and are read one by one, by the list's own rule.
    static TicketTotals sum(const QSqlDatabase& db, const TicketsService::TicketQuery& selection);
    // Every ticket the lists show.
    static qint64 countTickets(const QSqlDatabase& db);
    // Only money that moved: a failed credit or one in doubt was not sold, an
    // unpaid prize was not paid but is still owed.
    static Json statisticsOf(qint64 ticketCount, const TicketTotals& totals);

private:
    // Adds the rows of a dated selection whose time is in neither the range's
    // text nor any day (the list shows them in every range).
    static void addUndatedRows(const QSqlDatabase& db, TicketKind kind,
                               const TicketsService::TicketQuery& selection, TicketTotals& totals);
};
