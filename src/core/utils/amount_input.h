#pragma once

#include "core/models/money.h"

#include <QString>
#include <optional>

// An amount typed by hand. Only a plain positive amount passes: digits, and
// at most two decimals after a point. Nothing is guessed: "12,5" or "1e3" are
// refused whole, never read as something else.
class AmountInput {
public:
    // Above this nothing typed is taken as money.
    static constexpr Money maxAmount = Money::fromCents(999'999'999);

    struct Checked {
        std::optional<Money> amount;
        QString problem; // the text to show when amount is none
    };

    static Checked check(const QString& text);
};
