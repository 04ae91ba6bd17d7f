/*
 * Reads credit and prize rows into Ticket values and orders them newest first. append runs one
 * query per table, names each machine through the caller's NameOf, and reports through a
 * TicketReadLog instead of logging directly. all calls append for credits, then for prizes, and
 * sorts the shared list. For pages, append is called with a limit per table and newestOfPages
 * merges the two pages, keeping only the part both tables surely cover.
 */
#include "core/services/ticket_list_reader.h"

#include "core/platform/log_record.h"
#include "core/services/database_service.h"
#include "core/services/stored_times.h"
#include "core/services/ticket_amounts.h"
#include "core/services/ticket_filter.h"
#include "core/services/ticket_read_log.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

int TicketListReader::append(TicketKind kind, const QSqlDatabase& db,
                             const TicketsService::TicketQuery& selection, const NameOf& nameOf,
                             TicketReadLog& log, std::vector<Ticket>& tickets,
                             std::optional<int> limit) {
    const bool credits = kind == TicketKind::Credit;
    const std::size_t sizeBefore = tickets.size();
    try {
        const TicketFilter filter =
            TicketFilter::of(kind, selection.startDate, selection.endDate, selection.machineId);
        log.info((credits ? QStringLiteral("Filtro de créditos: ")
                          : QStringLiteral("Filtro de ganancias: ")) +
                 filter.text + QStringLiteral(" con args: ") + filter.argsText());
        const QString table = credits ? QStringLiteral("credits") : QStringLiteral("wins");
        QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, filter.text);
        QVariantList args = filter.args;
        // Only a dated read without a limit adds the undated part. It is the same filter without
        // dates, picking the rows whose text does not match DatabaseService::datedPattern, and it
        // is tagged 1 so the loop can tell the two parts apart.
        if ((selection.startDate || selection.endDate) && !limit) {
            // A time that cannot be read belongs to no day, so it is in every
            // range: a report shows it rather than come out short of it.
            const TicketFilter undated =
                TicketFilter::of(kind, std::nullopt, std::nullopt, selection.machineId);
            // A row whose text is not a date but still falls within the range's text bounds comes
            // back from both parts; the loop below lists it once.
            sql = QStringLiteral("SELECT *, 0 AS undatedPart FROM %1 WHERE %2 UNION ALL "
                                 "SELECT *, 1 FROM %1 WHERE %3 AND createdAt NOT GLOB ")
                      .arg(table, filter.text, undated.text) +
                  DatabaseService::datedPattern;
            args << undated.args;
        }
        // A page takes the newest rows that look like dates: any other text
        // sorts before every date and is listed last anyway.
        if (limit)
            sql += QStringLiteral(" AND createdAt GLOB ") + DatabaseService::datedPattern;
        // With a limit there is no UNION, so the GLOB clause above joined the single WHERE; ORDER
        // BY then applies to the whole query, union included.
        sql += QStringLiteral(" ORDER BY createdAt DESC");
        if (limit) {
            sql += QStringLiteral(" LIMIT ?");
            args << *limit;
        }
        QSqlQuery query = DatabaseService::select(db, sql, args);
        const QSqlRecord record = query.record();
        // Columns are found by name because SELECT * leaves their positions to the table.
        // undatedPart is absent when no union was built, and undatedColumn is then -1.
        const int idColumn = record.indexOf(QStringLiteral("id"));
        const int machineColumn = record.indexOf(QStringLiteral("machineId"));
        const int amountColumn = record.indexOf(QStringLiteral("amountCents"));
        const int timeColumn = record.indexOf(QStringLiteral("createdAt"));
        const int flagColumn =
            record.indexOf(credits ? QStringLiteral("status") : QStringLiteral("paid"));
        const int undatedColumn = record.indexOf(QStringLiteral("undatedPart"));
        QSet<qint64> unreadableIds;
        int rowsRead = 0;

        StoredTimes times;
        while (query.next()) {
            ++rowsRead;
            Ticket ticket;
            const QString machineId = query.value(machineColumn).toString();
            bool numeric = false;
            const qint64 machineNumber = machineId.toLongLong(&numeric);
            // A machine id that is not a whole number, such as "A3", gives a machine id of 0,
            // while its name still comes from nameOf with the full text.
            ticket.machine.id = numeric ? machineNumber : 0;
            ticket.machine.name = nameOf(machineId);
            ticket.id = query.value(idColumn).toLongLong();
            const std::optional<QDateTime> createdAt =
                times.parse(query.value(timeColumn).toString());
            const bool fromUndatedPart =
                undatedColumn >= 0 && query.value(undatedColumn).toInt() == 1;
            if (createdAt) {
                // Read after all: it is in the range only if the range said so.
                if (fromUndatedPart)
                    continue;
                ticket.createdAt = *createdAt;
            } else {
                // Also in the range by its text: listed once.
                if (unreadableIds.contains(ticket.id))
                    continue;
                unreadableIds.insert(ticket.id);
                // Kept, last in the list: its amount still counts.
                ticket.unreadableCreatedAt = query.value(timeColumn).toString();
                const QString row = QStringLiteral("%1 id=%2").arg(table).arg(ticket.id);
                log.severeOnce(row, QStringLiteral("Fecha no válida en %1: \"%2\"; el ticket se "
                                                   "lista al final")
                                        .arg(row, *ticket.unreadableCreatedAt));
            }
            const Money amount =
                TicketAmounts::counted(query.value(amountColumn), table, ticket.id, &log);
            ticket.isCredit = credits;
            if (credits) {
                ticket.soldAmount = amount;
                ticket.status = query.value(flagColumn).toString();
                ticket.category = Ticket::credito;
            } else {
                ticket.prizeAmount = amount;
                // A prize counts as paid only when its paid column reads as exactly 1; NULL or any
                // other value reads as unpaid.
                ticket.isPaid = query.value(flagColumn).toLongLong() == 1;
                ticket.category = Ticket::premio;
            }
            tickets.push_back(std::move(ticket));
        }
        return rowsRead;
    } catch (const std::exception& error) {
        // Drops only the tickets this call appended, so rows from an earlier call on the same
        // list, such as the credits before the prizes, stay.
        tickets.resize(sizeBefore);
        log.severe((credits ? QStringLiteral("Error al obtener créditos para tickets: ")
                            : QStringLiteral("Error al obtener ganancias para tickets: ")) +
                       ErrorInfo::textOf(error),
                   std::current_exception());
        // Passed on: a part left out would print a sales report short of
        // money without anybody noticing.
        throw;
    }
}

std::vector<Ticket> TicketListReader::all(const QSqlDatabase& db,
                                          const TicketsService::TicketQuery& selection,
                                          const NameOf& nameOf, TicketReadLog& log) {
    std::vector<Ticket> tickets;
    // Credits go in before prizes. Since the sort keeps list order for equal instants, a credit
    // and a prize at the same millisecond list the credit first. A failure in either append
    // propagates, so no partial list is returned.
    append(TicketKind::Credit, db, selection, nameOf, log, tickets);
    append(TicketKind::Prize, db, selection, nameOf, log, tickets);
    sortNewestFirst(tickets);
    return tickets;
}

std::vector<Ticket>
TicketListReader::newestOfPages(std::initializer_list<std::pair<std::vector<Ticket>*, bool>> pages,
                                int pageSize) {
    // The cutoff is the newest of the full pages' oldest readable times; a page that is not full
    // holds every row its query could match. Example: credits are full back to 10:00 and prizes
    // back to 11:00, so the cutoff is 11:00. A credit at 10:30 is dropped because prizes older
    // than 11:00 were not read.
    qint64 cutoff = std::numeric_limits<qint64>::min();
    for (const auto& [tickets, full] : pages) {
        if (!full)
            continue;
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (const Ticket& ticket : *tickets) {
            if (ticket.createdAt.isValid())
                oldest = std::min(oldest, ticket.createdAt.toMSecsSinceEpoch());
        }
        cutoff = std::max(cutoff, oldest);
    }
    std::vector<Ticket> merged;
    // Tickets are moved out of the input pages, which are left holding moved-from values; tickets
    // without a readable time never pass.
    for (const auto& [tickets, full] : pages) {
        for (Ticket& ticket : *tickets) {
            if (ticket.createdAt.isValid() && ticket.createdAt.toMSecsSinceEpoch() >= cutoff)
                merged.push_back(std::move(ticket));
        }
    }
    sortNewestFirst(merged);
    if (merged.size() > static_cast<std::size_t>(pageSize))
        merged.resize(static_cast<std::size_t>(pageSize));
    return merged;
}

void TicketListReader::sortNewestFirst(std::vector<Ticket>& tickets) {
    // Sorts (time, index) keys instead of the tickets, then moves each ticket into place along the
    // permutation's cycles, so tickets are moved, never copied.
    std::vector<std::pair<qint64, size_t>> keys;
    keys.reserve(tickets.size());
    // Tickets without a readable time go last.
    for (size_t i = 0; i < tickets.size(); ++i)
        keys.emplace_back(tickets[i].createdAt.isValid() ? tickets[i].createdAt.toMSecsSinceEpoch()
                                                         : std::numeric_limits<qint64>::min(),
                          i);
    // Equal instants keep the query's order.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // source[i]: where the ticket that belongs at i is now; i once placed.
    std::vector<size_t> source(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        source[i] = keys[i].second;
    // Example: source = [2, 0, 1]. From start 0, t0 is held, slot 0 takes t2, slot 2 takes t1, and
    // slot 1, whose source is the start, takes the held t0. The list becomes t2, t0, t1, and all
    // three slots are marked placed.
    for (size_t start = 0; start < source.size(); ++start) {
        if (source[start] == start)
            continue;
        Ticket held = std::move(tickets[start]);
        size_t target = start;
        while (source[target] != start) {
            const size_t from = source[target];
            tickets[target] = std::move(tickets[from]);
            source[target] = target;
            target = from;
        }
        tickets[target] = std::move(held);
        source[target] = target;
    }
}
