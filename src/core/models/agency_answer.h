#pragma once

#include "core/platform/json.h"

#include <QString>
#include <optional>

// The backend's answer to an agency setup call, read once: whether it
// succeeded, its message, and what its data says of the agency.
struct AgencyAnswer {
    struct Agency {
        std::optional<QString> agenciaCode;
        std::optional<QString> agenciaName;
        std::optional<QString> agenciaAddress;
        std::optional<QString> consorcioCode;
        std::optional<QString> consorcioName;
        // The code an install answers with, and the backend's own words.
        std::optional<QString> code;
        std::optional<QString> message;
        bool isActive = false;
        bool isInstalled = false;
    };

    bool success = false;
    std::optional<QString> message;
    Agency data;

    // From AgencySetupService's map. Identifiers the backend sends as
    // numbers count as text; anything else that is not text is absent.
    static AgencyAnswer fromResult(const Json& result);
};
