#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

// A ticket list: a date range for the report, or every ticket of one machine.
// isReport plays no part in loading.
struct GetTickets {
    QDateTime requestedAt;
    bool isReport = false;
    std::optional<QDateTime> startDate = std::nullopt;
    std::optional<QDateTime> endDate = std::nullopt;
    std::optional<QString> machineId = std::nullopt;

    // Compares requestedAt, isReport and machineId (none as "").
    bool operator==(const GetTickets& other) const {
        return requestedAt == other.requestedAt && isReport == other.isReport &&
               machineId.value_or(QString()) == other.machineId.value_or(QString());
    }
};

// The selection travels along so that the refreshed list covers it again.
struct MarkPrizeAsPaid {
    qint64 winId = 0;
    std::optional<QString> machineId = std::nullopt;
    std::optional<QDateTime> startDate = std::nullopt;
    std::optional<QDateTime> endDate = std::nullopt;

    bool operator==(const MarkPrizeAsPaid& other) const { return winId == other.winId; }
};

// The selection last asked for, read again: a prize in it was paid
// elsewhere. No busy state: the list shown stays until the new one is in.
struct RefreshTickets {
    bool operator==(const RefreshTickets&) const = default;
};

using TicketsEvent = std::variant<GetTickets, MarkPrizeAsPaid, RefreshTickets>;
