#pragma once

#include <QDateTime>
#include <QString>

// A prize a board reported since the program started, as the technician's
// list shows it.
struct IncomingWin {
    QString machineId;
    double amount = 0;
    QDateTime receivedAt;
};
