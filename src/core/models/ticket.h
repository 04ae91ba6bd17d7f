#pragma once

#include "core/models/machine.h"
#include "core/models/money.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One line of a ticket list: a credit sent to a machine or a prize it
// reported. Built from the stored rows for the screens and the report; never
// stored itself.
struct Ticket {
    // Values of `category`.
    static inline const QString credito = QStringLiteral("Crédito");
    static inline const QString premio = QStringLiteral("Premio");

    Machine machine;     // id 0 when the row's machine id is not a number; no address
    QDateTime createdAt; // invalid when the stored text could not be read
    // The stored text of a time that could not be read, to show in its place.
    std::optional<QString> unreadableCreatedAt;
    qint64 id = 0;
    Money soldAmount;              // credits only
    Money prizeAmount;             // prizes only
    std::optional<QString> status; // credits only
    bool isCredit = false;
    QString category;
    std::optional<bool> isPaid; // prizes only

    bool operator==(const Ticket&) const = default;
};
