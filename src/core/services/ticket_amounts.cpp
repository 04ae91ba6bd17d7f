/*
 * Decides how a stored ticket amount counts toward lists and totals: in C++ for each row read, and
 * as SQL for sums the database computes.
 */
#include "core/services/ticket_amounts.h"

#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/ticket_read_log.h"

#include <cstdlib>

namespace TicketAmounts {

Money counted(const QVariant& stored, const QString& table, qint64 id, TicketReadLog* log) {
    // Only integer variants pass. A double such as 1200.0 or the string "1200" counts 0, as does a
    // magnitude above Money::maxCents.
    const bool whole = stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int;
    if (whole && std::llabs(stored.toLongLong()) <= Money::maxCents)
        return Money::fromCents(stored.toLongLong());
    const QString row = QStringLiteral("%1 id=%2").arg(table).arg(id);
    if (log)
        log->severeOnce(row + QStringLiteral(" amount"),
                        QStringLiteral("Monto no válido en %1: \"%2\"; el ticket cuenta 0")
                            .arg(row, TextFormat::escapeControls(stored.toString())));
    return {};
}

QString countedSql(const QString& condition) {
    // Rows failing the condition yield NULL, which SUM skips; with no matching rows, COALESCE
    // turns the NULL sum into 0.
    return QStringLiteral("COALESCE(SUM(CASE WHEN %1 THEN %2 END), 0)")
        .arg(condition, DatabaseService::countedCents);
}

} // namespace TicketAmounts
