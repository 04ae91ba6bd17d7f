#pragma once

#include "core/models/ticket.h"
#include "core/services/ticket_filter.h"
#include "core/services/tickets_service.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class TicketReadLog;

// The ticket lists: credits and prizes read from a connection, named, and
// put in order, newest first.
class TicketListReader {
public:
    using NameOf = std::function<QString(const QString&)>;

    // Appends the tickets of one table to the list; on failure the list is left
    // as it was. A year of rows goes through here: one list for both tables
    // saves copying them into a third. With a limit, only that many of the
    // newest dated rows are read (the undated ones come last in any list).
    // Returns the number of rows read.
    static int append(TicketKind kind, const QSqlDatabase& db,
                      const TicketsService::TicketQuery& selection, const NameOf& nameOf,
                      TicketReadLog& log, std::vector<Ticket>& tickets,
                      std::optional<int> limit = std::nullopt);
    // Credits, then prizes, in one list, newest first.
    static std::vector<Ticket> all(const QSqlDatabase& db,
                                   const TicketsService::TicketQuery& selection,
                                   const NameOf& nameOf, TicketReadLog& log);
    // The newest tickets of two tables' pages, in list order. A table whose page
    // is full may have more rows past it: only what is as new as its page's
    // oldest readable row is surely in place.
    static std::vector<Ticket>
    newestOfPages(std::initializer_list<std::pair<std::vector<Ticket>*, bool>> pages, int pageSize);

private:
    static void sortNewestFirst(std::vector<Ticket>& tickets);
};
