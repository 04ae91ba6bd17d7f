/*
 * The hold lives in an optional so reset() can end it mid-test. Keys and a double click are lost
 * while it lives, and later keys reach the field.
 */
#include "app/input_hold.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

TEST(InputHold, DropsKeysAndClicksOnlyWhileItLives) {
    QLineEdit field;
    field.show();
    field.setFocus();
    std::optional<InputHold> hold(std::in_place);
    QTest::keyClicks(&field, "12");
    QTest::mouseDClick(&field, Qt::LeftButton);
    EXPECT_EQ(field.text(), "");
    hold.reset();
    QTest::keyClicks(&field, "34");
    EXPECT_EQ(field.text(), "34");
}
