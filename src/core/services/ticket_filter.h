#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

enum class TicketKind { Credit, Prize };

// The condition that picks the tickets of one kind, with its bound values:
// real rows only, a date range by day, one machine; credits that were sold,
// in doubt or failed.
struct TicketFilter {
    QString text;
    QVariantList args;

    static TicketFilter of(TicketKind kind, const std::optional<QDateTime>& startDate,
                           const std::optional<QDateTime>& endDate,
                           const std::optional<QString>& machineId);
    // The values as the log shows them: "[a, b]".
    QString argsText() const;
};
