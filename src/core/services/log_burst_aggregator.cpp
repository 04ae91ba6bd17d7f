#include "core/services/log_burst_aggregator.h"

// Until the burst rules exist every record is stored.
bool LogBurstAggregator::shouldPassThrough(const LogRecord&) {
    return true;
}
