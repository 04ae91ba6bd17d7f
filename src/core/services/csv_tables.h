#pragma once

#include "core/models/cash_close.h"
#include "core/models/ticket.h"

#include <QDateTime>
#include <QStringList>
#include <vector>

// What the exported files hold, row by row, for the owner's spreadsheet: the
// columns of the lists on screen, amounts as plain numbers with two decimals
// and a dot (1234.50), times as ISO dates with the time after a blank
// (2025-03-05 14:03:27), which spreadsheets read as dates.
class CsvTables {
public:
    // A ticket list as the report's table shows it.
    static QStringList ticketHeader();
    static QStringList ticketRow(const Ticket& ticket);

    // The shift closes: one row per machine line of each close (a close with
    // no line still has one row), with the close's own columns repeated.
    static QStringList closeHeader();
    static std::vector<QStringList> closeRows(const std::vector<CashClose>& closes);

    static QString time(const QDateTime& at);
};
