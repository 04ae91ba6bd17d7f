/*
 * Checks TextFormat's conversions: reals as the messages show them, ISO local and UTC times and
 * their parsing, and the escaping of control and invisible characters so a log line stays on one
 * line.
 */
#include "core/platform/text_format.h"

#include <gtest/gtest.h>

TEST(TextFormat, RealsReadAsTheMessagesShowThem) {
    // Whole numbers keep a trailing .0, and 1e21 prints in exponent form while 123456789012.0 does
    // not. 0.3 + 0.6 is not exactly 0.9 as a double, so all its digits are shown.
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
    // Digits after the milliseconds are dropped, not rounded into them.
    EXPECT_EQ(TextFormat::parseIso("2024-05-01T14:03:27.123456"), local);
    // UTC text with Z parses back to the same instant as the local value.
    EXPECT_EQ(TextFormat::parseIso(TextFormat::isoUtc(local)), local);
    // A date on its own means midnight.
    EXPECT_EQ(TextFormat::parseIso("2024-05-01")->time(), QTime(0, 0));
    // Empty text, a word, month 13 and hour 25 are all rejected.
    for (const char* bad : {"", "ayer", "2024-13-01T00:00:00", "2024-05-01T25:00"})
        EXPECT_FALSE(TextFormat::parseIso(bad).has_value()) << bad;
}

TEST(TextFormat, EscapeControlsKeepsALogLineOneLine) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"máquina 7", "máquina 7"},
        {"a\nb\r\tc", R"(a\nb\r\tc)"},
        {QString("x") + QChar(0) + "y", R"(x\u0000y)"},
        {"\x1b[31m", R"(\u001b[31m)"},
        {QString(QChar(0x2028)) + QChar(0x200b), R"(\u2028\u200b)"},
        {R"(C:\dir\n)", R"(C:\\dir\\n)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFormat::escapeControls(c.in), c.out) << c.in.toStdString();
}
