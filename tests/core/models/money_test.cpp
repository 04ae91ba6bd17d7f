/*
 * Checks Money, held as whole cents. text() puts the minus sign before the dollar sign and groups
 * thousands with commas, and plain() writes two decimals with no grouping. parse reads only plain
 * text. fromReal returns an empty optional for reals that are not a whole number of cents or are
 * too large, and sums of amounts stay exact.
 */
#include "core/models/money.h"

#include <gtest/gtest.h>
#include <limits>

TEST(Money, ShownOneWayEverywhere) {
    const struct {
        qint64 cents;
        const char* text;
        const char* plain;
    } cases[] = {
        {0, "$0.00", "0.00"},
        {1, "$0.01", "0.01"},
        {9975, "$99.75", "99.75"},
        {100000, "$1,000.00", "1000.00"},
        {3875075000, "$38,750,750.00", "38750750.00"},
        {99999999999, "$999,999,999.99", "999999999.99"},
        {-500, "-$5.00", "-5.00"},
    };
    // Every case must round trip: the plain text parses back, and the real value converts back, to
    // the same cents.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Money::fromCents(c.cents).text(), c.text);
        EXPECT_EQ(Money::fromCents(c.cents).plain(), c.plain);
        EXPECT_EQ(Money::parse(QString::fromLatin1(c.plain)), Money::fromCents(c.cents));
        EXPECT_EQ(Money::fromReal(Money::fromCents(c.cents).toReal()), Money::fromCents(c.cents));
    }
}

TEST(Money, RealsThatAreNotMoneyAreRefusedAtTheEdge) {
    // NaN and infinity are not numbers of cents, 0.001 and 99.755 hold fractions of a cent, and
    // 1e10 and -1e10 are refused as too large.
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              0.001,
                              99.755,
                              1e10,
                              -1e10};
    for (const double value : refused)
        EXPECT_FALSE(Money::fromReal(value).has_value()) << value;
    // 0.1 and 987654.5 are accepted as exactly 10 and 98765450 cents.
    EXPECT_EQ(Money::fromReal(0.1), Money::fromCents(10));
    EXPECT_EQ(Money::fromReal(987654.5), Money::fromCents(98765450));
    // parse refuses empty text, a decimal comma, three decimals, an exponent, letters, surrounding
    // spaces with a trailing dot, and thirteen digits.
    for (const char* text : {"", "1,5", "1.234", "1e3", "abc", " 12. ", "9999999999999"})
        EXPECT_FALSE(Money::parse(QString::fromLatin1(text)).has_value()) << text;
}

TEST(Money, SumsAreExactToTheCent) {
    Money sum;
    double naive = 0;
    // Each step adds exactly 10 cents, so 100000 steps give exactly 10000 units, while the sum of
    // doubles drifts away from 10000.0.
    for (int i = 0; i < 100000; ++i) {
        sum += *Money::fromReal(0.10);
        naive += 0.10;
    }
    EXPECT_EQ(sum, Money::fromUnits(10000));
    EXPECT_NE(naive, 10000.0); // what a sum of reals would have shown
    EXPECT_LT(Money::fromCents(9999), Money::fromUnits(100));
}
