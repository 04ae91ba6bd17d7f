#pragma once

#include "core/models/money.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A prize reported by a machine (one row of `wins`).
struct Win {
    std::optional<qint64> id; // absent until stored
    QString machineId;
    Money amount;
    bool paid = false;
    QDateTime createdAt;
    bool isSynced = false;

    Json toJson() const;
    // Throws RecordFormatError when a field is missing or of the wrong type.
    static Win fromJson(const Json& json);

    bool operator==(const Win&) const = default;
};
