#pragma once

#include "core/platform/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One board's latest sign of life, as the keepalives table keeps it.
struct KeepAliveRow {
    QString machineId;
    QDateTime lastSeen;
    std::optional<QString> firmversion;
    std::optional<QString> ip;

    // A row read from the table (text columns, null where unknown).
    static KeepAliveRow fromStored(const Json& row);
};
