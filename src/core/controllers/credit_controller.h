#pragma once

#include "core/controllers/test_row_controller.h"

// The technician's test credit: an ordinary pending credit for a made-up
// machine, so the path from the table to a board asking for its pending
// credits can be tried without a cashier.
class CreditController : public TestRowController {
    Q_OBJECT
public:
    static constexpr Money testAmount = Money::fromUnits(100);

    explicit CreditController(QObject* parent = nullptr);

    QCoro::Task<qint64> assignCredit();
};
