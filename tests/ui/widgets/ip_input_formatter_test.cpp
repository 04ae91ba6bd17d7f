/*
 * Tests IpInputFormatter as a QLineEdit validator and SettingsScreen::_isValidIpv4. The validator
 * refuses any keystroke or paste that would break the dotted shape: at most four parts of at most
 * three ASCII digits, with no empty inner part. It leaves value ranges to the address check, which
 * accepts only complete addresses with parts up to 255.
 */
#include "ui/screens/settings_screen.h"
#include "ui/widgets/ip_input_formatter.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(IpInputFormatter, TypingKeepsTheFieldToTheShapeOfAnAddress) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"192.168.1.1000", "192.168.1.100"}, // a fourth digit in a part
        {"10..1", "10.1"},                   // two dots in a row
        {"1.2.3.4.", "1.2.3.4"},             // a fifth part
        {"1a.b2", "1.2"},                    // letters
        {"-1 .2,3", "1.23"},                 // signs, blanks, commas
        {"999.1", "999.1"},                  // no value ranges here
        {".5", ".5"},                        // a leading dot is still the shape
        {"٣.1", ".1"},                       // digits of other scripts
    };
    for (const Case& c : cases) {
        // A fresh field for each case, so text from one case cannot leak into the next.
        QLineEdit field;
        field.setValidator(new IpInputFormatter(&field));
        // keyClicks types one character at a time, and each one is judged against the text so far.
        // In "192.168.1.1000", only the final "0" is refused.
        QTest::keyClicks(&field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field.text(), QString::fromUtf8(c.shown)) << c.typed;
    }
}

TEST(IpInputFormatter, ARefusedKeystrokeLeavesTextAndCursorWhereTheyWere) {
    QLineEdit field;
    field.setValidator(new IpInputFormatter(&field));
    QTest::keyClicks(&field, "10.0.0.1");
    // Position 3 is just after "10.". A dot there would give two dots in a row, and "x" is not a
    // digit.
    field.setCursorPosition(3);
    for (const char* refused : {"x", "."}) {
        QTest::keyClicks(&field, refused);
        EXPECT_EQ(field.text(), "10.0.0.1") << refused;
        EXPECT_EQ(field.cursorPosition(), 3) << refused;
    }
    QTest::keyClicks(&field, "5");
    EXPECT_EQ(field.text(), "10.50.0.1");
    EXPECT_EQ(field.cursorPosition(), 4);

    field.setCursorPosition(2);
    QTest::keyClicks(&field, "7");
    EXPECT_EQ(field.text(), "107.50.0.1");
    QTest::keyClicks(&field, "7"); // would make a part of four digits
    EXPECT_EQ(field.text(), "107.50.0.1");
    // At position 3, after "107", a further 7 would make "1077". It is refused, and the cursor
    // stays at 3.
    EXPECT_EQ(field.cursorPosition(), 3);

    // A pasted text is judged whole.
    field.selectAll();
    field.insert("1.2.3.4.5");
    // Five parts replace the selection as one edit, and the edit is refused, so the old text
    // stays.
    EXPECT_EQ(field.text(), "107.50.0.1");
}

TEST(IpInputFormatter, AddressCheckTakesWholeDottedAddressesOfPartsUpTo255) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.1.10", true},
        {"001.02.3.004", true},
        {"256.1.1.1", false},
        {"1.2.3.260", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"0001.1.1.1", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"1.2.3.4\n", false},
        {"", false},
        {"1.2.3.", false},
        {"a.b.c.d", false},
    };
    // Leading zeros pass up to three digits ("001"), but four digits, surrounding whitespace and a
    // trailing dot all fail.
    for (const Case& c : cases)
        EXPECT_EQ(SettingsScreen::_isValidIpv4(QString::fromLatin1(c.text)), c.valid) << c.text;
}
