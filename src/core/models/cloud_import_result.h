#pragma once

#include "core/models/cloud_import_conflict.h"

#include <QString>
#include <optional>
#include <vector>

// The outcome of importing the agency's transaction history from the cloud.
struct CloudImportResult {
    int inserted = 0;
    // Not inserted: already here, invalid or of an unknown type.
    int skipped = 0;
    bool success = false;
    std::optional<QString> message;
    // Not inserted because another local row holds their id; each can be
    // taken under a new id or kept out.
    std::vector<CloudImportConflict> conflicts;

    bool operator==(const CloudImportResult&) const = default;
};
