#pragma once

#include "core/platform/log_record.h"

// Decides which records reach the store. (Filled in with the burst rules.)
class LogBurstAggregator {
public:
    bool shouldPassThrough(const LogRecord& record);
};
