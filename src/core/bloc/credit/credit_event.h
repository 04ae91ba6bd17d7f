#pragma once

#include "core/models/money.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <variant>

struct SendCredits {
    QString machineId;
    double machineValue = 0.0;
    Money realValue;
    QString ip;
    // A failed credit of the machine that the cashier chose to end with this
    // send: voided first, and nothing is sent if it is no longer failed.
    std::optional<qint64> replacesFailedId;
    bool operator==(const SendCredits&) const = default;
};

struct GetPendingCredits {
    bool operator==(const GetPendingCredits&) const = default;
};

struct GetFailedCredits {
    bool operator==(const GetFailedCredits&) const = default;
};

struct RetryFailedCredit {
    qint64 creditId = 0;
    QString ip;
    bool operator==(const RetryFailedCredit&) const = default;
};

struct GetCreditSendingStats {
    bool operator==(const GetCreditSendingStats&) const = default;
};

struct GetUnconfirmedCredits {
    bool operator==(const GetUnconfirmedCredits&) const = default;
};

// An administrator's word on a credit in doubt, after reading the machine's
// meter: it arrived (delivered) or it did not.
struct SettleUnconfirmedCredit {
    qint64 creditId = 0;
    bool delivered = false;
    bool operator==(const SettleUnconfirmedCredit&) const = default;
};

// What a split order left unsent goes out to its machine's board.
struct SendOrderRest {
    qint64 orderId = 0;
    bool operator==(const SendOrderRest&) const = default;
};

// Administrative: a failed credit, or a split order's unsent rest, is ended
// without being sent.
struct VoidFailedCredit {
    qint64 creditId = 0;
    QString reason;
    bool operator==(const VoidFailedCredit&) const = default;
};

struct VoidOrderRest {
    qint64 orderId = 0;
    QString reason;
    bool operator==(const VoidOrderRest&) const = default;
};

// The split orders with money unsent, of every machine.
struct GetUnfinishedOrders {
    bool operator==(const GetUnfinishedOrders&) const = default;
};

using CreditEvent =
    std::variant<SendCredits, GetPendingCredits, GetFailedCredits, RetryFailedCredit,
                 GetCreditSendingStats, GetUnconfirmedCredits, SettleUnconfirmedCredit,
                 SendOrderRest, VoidFailedCredit, VoidOrderRest, GetUnfinishedOrders>;
