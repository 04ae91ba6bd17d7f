#pragma once

#include "core/models/ticket.h"
#include "report/services/ticket_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

// The sales report of a date range as a one-page PDF for an 80 mm thermal
// roll: agency, print date and time, installed machines, the range, the
// figures of each machine (delivered sales, paid prizes, their difference),
// the net total, the prizes still owed, credits in doubt when there are any,
// and a line for the receiver's signature. The page is exactly as tall as its
// content.
class ThermalPrinterService {
public:
    static constexpr double pageWidthPt = TicketDocument::pageWidthPt;

    // Throws AppError when the document cannot be built; no partial document.
    static QByteArray generateTicketPDF(const QString& bankName, const QString& branchName,
                                        const QDateTime& startDate, const QDateTime& endDate,
                                        int machineCount, const std::vector<Ticket>& tickets);
    // The same, printed at a given time. Safe off the event-loop thread once
    // the bundled fonts are registered (BundledFonts::registerAll).
    static QByteArray generateTicketPDF(const QString& bankName, const QString& branchName,
                                        const QDateTime& startDate, const QDateTime& endDate,
                                        int machineCount, const std::vector<Ticket>& tickets,
                                        const QDateTime& printedAt);
};
