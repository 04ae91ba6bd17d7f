#pragma once

#include "core/models/money.h"

#include <QString>

// A transaction of the backend that was not imported because a different
// local row holds its id: what it is, and what holds its place here.
struct CloudImportConflict {
    bool isCredit = true;
    qint64 cloudId = 0;
    QString machineId;
    Money amount;
    // As it would be stored (ISO 8601).
    QString createdAt;
    bool paid = false;
    // The local row that holds the id, as the log shows it.
    QString localRow;

    // "crédito 11", "premio 4"
    QString name() const;
    // "crédito 11 de la máquina 7 por $50.00 (2024-05-01T10:00:00.000)"
    QString description() const;

    bool operator==(const CloudImportConflict&) const = default;
};
