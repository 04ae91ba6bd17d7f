#pragma once

#include "core/controllers/test_row_controller.h"

// The technician's test prize: stored like a prize a machine reported but
// marked as a test row, so it is never uploaded, paid or counted, and it never
// enters the list of prizes received since start.
class WinController : public TestRowController {
    Q_OBJECT
public:
    static constexpr Money testAmount = Money::fromUnits(50);

    explicit WinController(QObject* parent = nullptr);

    QCoro::Task<qint64> registerWin();
};
