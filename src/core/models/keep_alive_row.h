#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// One board's latest sign of life, as the keepalives table keeps it.
struct KeepAliveRow {
    QString machineId;
    QDateTime lastSeen;
    std::optional<QString> firmversion;
    std::optional<QString> ip;
};
