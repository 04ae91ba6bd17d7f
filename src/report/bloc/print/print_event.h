#pragma once

#include "core/models/ticket.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The sales report of a range, from tickets the screen has already read.
struct Print {
    std::vector<Ticket> tickets;
    QDateTime startDate;
    QDateTime endDate;
    QString bankName;
    QString branchName;
    int machineCount = 0;

    bool operator==(const Print&) const = default;
};

using PrintEvent = Print;
