#pragma once

#include "core/platform/json.h"

#include <string>

// Shapes the successful answers of the machine-facing server: the machines'
// firmware reads every boolean as the text "true" or "false".
class JsonSerializationUtils {
public:
    // JSON text of the map with every boolean, at any depth, as "true"/"false".
    static std::string serializeToExternalJson(const Json& map);

    static Json _processObject(const Json& value);
    static Json _convertValue(const Json& value);
};
