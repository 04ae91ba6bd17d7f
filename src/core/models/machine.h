#pragma once

#include "core/platform/json.h"

#include <QString>
#include <optional>

// A machine configured by the operator; kept in the settings, not the database.
struct Machine {
    qint64 id = 0; // machine number
    QString name;
    std::optional<QString> ipAddr; // IPv4 address of its controller board

    Json toJson() const;
    // Throws RecordFormatError when a field is missing or of the wrong type.
    static Machine fromJson(const Json& json);
    // "Máquina 3 - Ruleta": how screens and questions name it.
    QString title() const;

    bool operator==(const Machine&) const = default;
};
