#pragma once

#include <QString>
#include <optional>

// The outcome of importing the agency's transaction history from the cloud.
struct CloudImportResult {
    int inserted = 0;
    int skipped = 0;
    bool success = false;
    std::optional<QString> message;

    bool operator==(const CloudImportResult&) const = default;
};
