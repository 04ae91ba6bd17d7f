/*
 * Builds the WHERE condition and its positional arguments for one ticket table. It starts from
 * DatabaseService::realRowsOnly and appends one AND clause with a ? for each bound that is given,
 * so args always line up with the placeholders in the order of text.
 */
#include "core/services/ticket_filter.h"

#include "core/models/credit.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/utils/date_utils.h"

#include <QStringList>

TicketFilter TicketFilter::of(TicketKind kind, const std::optional<QDateTime>& startDate,
                              const std::optional<QDateTime>& endDate,
                              const std::optional<QString>& machineId) {
    TicketFilter filter{DatabaseService::realRowsOnly, {}};
    // Stored times are local text without zone, so text order is time order.
    if (startDate) {
        filter.text += QStringLiteral(" AND createdAt >= ?");
        // A start at 15:30 is widened to 00:00 of its local day, so the whole first day is in
        // range.
        filter.args << TextFormat::isoLocal(
            QDateTime(startDate->toLocalTime().date(), QTime(0, 0)));
    }
    if (endDate) {
        filter.text += QStringLiteral(" AND createdAt <= ?");
        filter.args << TextFormat::isoLocal(DateUtils::getEndOfDay(*endDate));
    }
    if (machineId) {
        filter.text += QStringLiteral(" AND machineId = ?");
        filter.args << *machineId;
    }
    if (kind == TicketKind::Credit) {
        filter.text += QStringLiteral(" AND status IN (?, ?, ?)");
        filter.args << Credit::entregado << Credit::sinConfirmar << Credit::fallido;
    }
    return filter;
}

QString TicketFilter::argsText() const {
    // Each value is written with QVariant::toString, so a machine id and a number print as [7, 3].
    QStringList parts;
    for (const QVariant& arg : args)
        parts << arg.toString();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
