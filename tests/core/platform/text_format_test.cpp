#include "core/platform/text_format.h"

#include <gtest/gtest.h>

TEST(TextFormat, RealsReadAsTheMessagesShowThem) {
    const std::vector<std::pair<double, const char*>> cases = {{100, "100.0"},
                                                               {250.5, "250.5"},
                                                               {0.1, "0.1"},
                                                               {-3, "-3.0"},
                                                               {1e21, "1e+21"},
                                                               {123456789012.0, "123456789012.0"},
                                                               {0.3 + 0.6, "0.8999999999999999"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TextFormat::real(value), text) << text;
}

TEST(TextFormat, IsoTimesRoundTrip) {
    const QDateTime local(QDate(2024, 5, 1), QTime(14, 3, 27, 123));
    EXPECT_EQ(TextFormat::isoLocal(local), "2024-05-01T14:03:27.123");
    EXPECT_TRUE(TextFormat::isoUtc(local).endsWith("Z"));
    EXPECT_EQ(TextFormat::parseIso("2024-05-01T14:03:27.123"), local);
    EXPECT_EQ(TextFormat::parseIso("2024-05-01T14:03:27.123456"), local);
    EXPECT_EQ(TextFormat::parseIso(TextFormat::isoUtc(local)), local);
    EXPECT_EQ(TextFormat::parseIso("2024-05-01")->time(), QTime(0, 0));
    for (const char* bad : {"", "ayer", "2024-13-01T00:00:00", "2024-05-01T25:00"})
        EXPECT_FALSE(TextFormat::parseIso(bad).has_value()) << bad;
}
