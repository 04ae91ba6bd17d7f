#pragma once

#include "core/models/money.h"

#include <QString>

// What a machine's card shows of its money: what went through the till for it
// today (credits delivered today, prizes paid today; a row kept without that
// time counts on the day it was made), and the prizes it reported that are
// still owed, whenever they came.
struct MachineFigures {
    Money soldToday;
    Money paidToday;
    int unpaidCount = 0;
    Money unpaidTotal;

    // "3 premios por pagar, $1,250.00", "1 premio por pagar, $250.00";
    // "Sin premios por pagar" when none is owed.
    QString unpaidText() const;
    // The whole card in words, for screen readers: what was sold and paid
    // today, then what is owed.
    QString spokenText() const;

    bool operator==(const MachineFigures&) const = default;
};
