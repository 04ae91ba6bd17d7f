/*
 * Checks that widths under 1400 logical pixels count as small, and that a widget is judged by its
 * top-level window's width, not by its own size.
 */
#include "core/utils/responsive_helper.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(ResponsiveHelper, NarrowBelow1400LogicalPixels) {
    const std::pair<int, bool> cases[] = {{1024, true}, {1399, true}, {1400, false}, {1920, false}};
    for (const auto& [width, small] : cases)
        EXPECT_EQ(ResponsiveHelper::isSmall(width), small) << width;

    // A widget is measured by its window, not by itself.
    QWidget window;
    window.resize(1399, 800);
    auto* child = new QWidget(&window);
    child->resize(200, 200);
    EXPECT_TRUE(ResponsiveHelper::isSmall(child));
    // Only the window grows here; the child stays 200 wide and still flips to not small.
    window.resize(1400, 800);
    EXPECT_FALSE(ResponsiveHelper::isSmall(child));
}
