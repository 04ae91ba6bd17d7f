#pragma once

#include "core/models/log_entry.h"
#include "core/models/log_query.h"

#include <optional>
#include <vector>

// One page of stored log records, newest first, and where the next begins
// (none when the store has no more for the query).
struct LogPage {
    std::vector<LogEntry> entries;
    std::optional<LogCursor> next;
};
