#pragma once

#include "core/controllers/test_row_controller.h"

// The technician's test prize: stored like a prize a machine reported, so it
// is uploaded and listed among the tickets, but it never enters the list of
// prizes received since start.
class WinController : public TestRowController {
    Q_OBJECT
public:
    static constexpr double testAmount = 50.0;

    explicit WinController(QObject* parent = nullptr);

    // Stores the test prize and returns its id; a database failure is
    // logged and passed on.
    qint64 registerWin();
};
