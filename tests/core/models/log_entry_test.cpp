/*
 * Checks LogEntry conversion to and from a map. toMap writes its keys in a fixed order, with null
 * for absent optional values and the timestamp as ISO text with milliseconds. fromMap reads that
 * back into an equal entry and throws AppError when a required key is missing, the timestamp
 * cannot be read or the id is text.
 */
#include "core/models/log_entry.h"
#include "core/platform/app_error.h"

#include <gtest/gtest.h>

TEST(LogEntry, MapRoundTripKeepsKeyOrderAndAbsentValues) {
    LogEntry entry;
    entry.id = 7;
    entry.loggerName = "AppService";
    entry.level = "INFO";
    entry.message = "Base de datos inicializada";
    entry.timestamp = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27, 123));
    const Json map = entry.toMap();
    EXPECT_EQ(map.dump(), R"({"id":7,"loggerName":"AppService","level":"INFO",)"
                          R"("message":"Base de datos inicializada","error":null,)"
                          R"("stackTrace":null,"timestamp":"2024-05-01T14:03:27.123"})");
    EXPECT_EQ(LogEntry::fromMap(map), entry);

    // The second round trip has no id but sets error and stackTrace, covering the other state of
    // each optional value.
    entry.id.reset();
    entry.error = "fallo";
    entry.stackTrace = "#0 main";
    EXPECT_EQ(LogEntry::fromMap(entry.toMap()), entry);
}

TEST(LogEntry, FromMapRejectsMissingOrUnreadableValues) {
    const Json valid = Json::parse(R"({"loggerName":"A","level":"INFO","message":"m",)"
                                   R"("timestamp":"2024-05-01T14:03:27.123"})");
    EXPECT_NO_THROW(LogEntry::fromMap(valid));
    // Each required key is removed in turn; id, error and stackTrace may be missing, since the
    // valid map lacks them.
    for (const char* key : {"loggerName", "level", "message", "timestamp"}) {
        Json broken = valid;
        broken.erase(key);
        EXPECT_THROW(LogEntry::fromMap(broken), AppError) << key;
    }
    Json badTime = valid;
    badTime["timestamp"] = "ayer";
    EXPECT_THROW(LogEntry::fromMap(badTime), AppError);
    Json badId = valid;
    // An id given as the text "7" is refused rather than converted.
    badId["id"] = "7";
    EXPECT_THROW(LogEntry::fromMap(badId), AppError);
}
