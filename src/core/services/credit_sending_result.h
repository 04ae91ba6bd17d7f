#pragma once

#include "core/models/money.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// The outcome of every request to a board: what to tell the operator and how
// much of the money is confirmed, in doubt, or not delivered.
struct CreditSendingResult {
    bool success = false;
    std::optional<qint64> creditId;
    QString message;
    bool ackReceived = false;
    // The request may have reached the board but nothing confirmed it.
    bool sentUnconfirmed = false;
    Money confirmed;
    Money unconfirmed;
    Money pending;
    // The request surely had no effect on the board: it never reached it, or
    // the board refused it with one of its own codes. Only then may a split
    // step be sent once more. Not part of the text form.
    bool repeatable = false;

    QString toString() const;
    bool operator==(const CreditSendingResult&) const = default;
};
