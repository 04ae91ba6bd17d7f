#pragma once

#include "core/models/money.h"

#include <QDateTime>
#include <QString>

// A prize a board reported since the program started, as the technician's
// list shows it.
struct IncomingWin {
    qint64 winId = 0; // its stored row
    QString machineId;
    Money amount;
    QDateTime receivedAt;
};
