#pragma once

#include "core/models/ticket.h"
#include "core/models/ticket_totals.h"
#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// Turns the stored credits and prizes into one ticket list for the screens
// and the report, and sums them up.
class TicketsService {
public:
    // Which tickets: a date range, one machine, or both.
    struct TicketQuery {
        std::optional<QDateTime> startDate = std::nullopt;
        std::optional<QDateTime> endDate = std::nullopt;
        std::optional<QString> machineId = std::nullopt;
    };

    // The newest tickets of a query. complete: the page holds every ticket
    // of the query.
    struct TicketPage {
        std::vector<Ticket> tickets;
        bool complete = false;
    };

    // The same lists, totals and statistics as below, read off the event
    // loop (DatabaseReader); logged on the caller's thread.
    static QCoro::Task<std::vector<Ticket>> readTickets(TicketQuery query);
    // At most pageSize tickets, newest first.
    static QCoro::Task<TicketPage> readFirstPage(TicketQuery query, int pageSize);
    // What the whole list of the query sums to, added up by the database.
    static QCoro::Task<TicketTotals> readTotals(TicketQuery query);
    static QCoro::Task<Json> readTicketStatistics();

    // Delivered and failed credits and every prize, newest first. A start
    // date counts from 00:00:00.000 of its day, an end date up to 23:59:59.000
    // of its day. A database failure of either part fails the whole list.
    static std::vector<Ticket> getTickets(std::optional<QDateTime> startDate = std::nullopt,
                                          std::optional<QDateTime> endDate = std::nullopt,
                                          std::optional<QString> machineId = std::nullopt);

    // {totalTickets, totalSold, totalPayed, pendingAmount, paymentRate} over
    // every ticket: delivered credits, paid prizes, unpaid prizes, and paid
    // over sold in percent (the integer 0 while nothing was sold).
    static Json getTicketStatistics();
    // As the logs show it: {totalTickets: 4, ..., paymentRate: 25.0}
    static QString statisticsText(const Json& stats);

    // A database failure is logged and passed on.
    static std::vector<Ticket> _getCreditsForTickets(const std::optional<QDateTime>& startDate,
                                                     const std::optional<QDateTime>& endDate,
                                                     const std::optional<QString>& machineId);
    static std::vector<Ticket> _getWinsForTickets(const std::optional<QDateTime>& startDate,
                                                  const std::optional<QDateTime>& endDate,
                                                  const std::optional<QString>& machineId);

    // The configured name of the machine whose keep-alive carries its address,
    // else "Máquina " + id. Cached until the machines or a board's report
    // change; never fails.
    static QString _getMachineName(const QString& machineId);

    // Forgets the names and reported rows, as a new run would.
    static void resetForTests();
};
