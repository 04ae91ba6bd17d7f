#pragma once

#include <QString>
#include <QtGlobal>
#include <variant>

// `port` travels with the events but boards are always addressed on 8080.
struct SendCredits {
    QString machineId;
    double machineValue = 0.0;
    double realValue = 0.0;
    QString ip;
    int port = 8080;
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
    int port = 8080;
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

using CreditEvent =
    std::variant<SendCredits, GetPendingCredits, GetFailedCredits, RetryFailedCredit,
                 GetCreditSendingStats, GetUnconfirmedCredits, SettleUnconfirmedCredit>;
