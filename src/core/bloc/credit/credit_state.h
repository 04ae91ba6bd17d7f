#pragma once

#include "core/models/credit.h"
#include "core/models/credit_order.h"
#include "core/platform/json.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

struct CreditsInitial {
    bool operator==(const CreditsInitial&) const = default;
};

// A credit send is under way.
struct SendingCredits {
    bool operator==(const SendingCredits&) const = default;
};

// A send or retry succeeded (a split send that stopped after confirmed steps
// too, then with ackReceived false).
struct CreditsSent {
    std::optional<qint64> creditId;
    QString message;
    bool ackReceived = false;

    // An absent id compares as 0.
    bool operator==(const CreditsSent& other) const {
        return creditId.value_or(0) == other.creditId.value_or(0) && message == other.message &&
               ackReceived == other.ackReceived;
    }
};

// A send waits while another request to the same board runs.
struct CreditsQueued {
    QString message;
    bool operator==(const CreditsQueued&) const = default;
};

struct CreditsError {
    QString message;
    // The credit may have reached the board: never to be sent again as is.
    bool inDoubt = false;
    bool operator==(const CreditsError&) const = default;
};

struct PendingCreditsLoaded {
    std::vector<Credit> credits;
    bool operator==(const PendingCreditsLoaded&) const = default;
};

struct FailedCreditsLoaded {
    std::vector<Credit> credits;
    bool operator==(const FailedCreditsLoaded&) const = default;
};

struct CreditSendingStatsLoaded {
    Json stats;
    bool operator==(const CreditSendingStatsLoaded&) const = default;
};

// Credits that may or may not have reached their board, newest first.
struct UnconfirmedCreditsLoaded {
    std::vector<Credit> credits;
    bool operator==(const UnconfirmedCreditsLoaded&) const = default;
};

struct CreditSettled {
    qint64 creditId = 0;
    bool delivered = false;
    QString message;
    bool operator==(const CreditSettled&) const = default;
};

// A failed credit or an order's rest was ended without sending it.
struct CreditVoided {
    QString message;
    bool operator==(const CreditVoided&) const = default;
};

struct UnfinishedOrdersLoaded {
    std::vector<CreditOrderProgress> orders;
    bool operator==(const UnfinishedOrdersLoaded&) const = default;
};

using CreditState =
    std::variant<CreditsInitial, SendingCredits, CreditsQueued, CreditsSent, CreditsError,
                 PendingCreditsLoaded, FailedCreditsLoaded, CreditSendingStatsLoaded,
                 UnconfirmedCreditsLoaded, CreditSettled, CreditVoided, UnfinishedOrdersLoaded>;
