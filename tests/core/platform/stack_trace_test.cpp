#include "core/platform/stack_trace.h"

#include "support/async_test.h"

#include <gtest/gtest.h>

namespace {

Q_NEVER_INLINE StackTrace traceFromANamedPlace() {
    return StackTrace::capture();
}

} // namespace

// Reading the tables costs the resting program much memory, so nothing reads
// them before a failure; the first trace read on the event loop starts it.
TEST(StackTrace, TheFirstTraceReadOnTheEventLoopLeadsToNamedLaterOnes) {
    const QString first = traceFromANamedPlace().text();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(waitUntil([] {
        return traceFromANamedPlace().text().contains(QStringLiteral("traceFromANamedPlace"));
    }));
}
