#include "app/my_app.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

// The counter's screens: 1366 × 768 and 1920 × 1080 with a 40-pixel taskbar.
TEST(MyAppWindow, OpensFillingTheScreenUnlessTheUserChoseASize) {
    const QRect small(0, 0, 1366, 728);
    const QRect large(0, 0, 1920, 1040);
    const struct {
        QRect available;
        std::optional<QSize> chosen;
        QRect geometry;
        bool maximised;
    } cases[] = {
        {small, std::nullopt, small, true},
        {large, std::nullopt, large, true},
        {large, QSize(1280, 800), QRect(320, 120, 1280, 800), false},
        // Never below the least size, never past the screen.
        {large, QSize(600, 400), QRect(448, 136, 1024, 768), false},
        {small, QSize(1600, 900), small, false},
        {small, QSize(1100, 900), QRect(133, 0, 1100, 728), false},
    };
    for (const auto& c : cases) {
        const MyApp::Placement place = MyApp::placement(c.available, c.chosen);
        EXPECT_EQ(place.geometry, c.geometry) << c.chosen.value_or(QSize()).width();
        EXPECT_EQ(place.maximised, c.maximised) << c.chosen.value_or(QSize()).width();
    }
}

TEST(MyAppWindow, RemembersOnlyASizeThatLeavesTheScreenPartlyFree) {
    const QRect large(0, 0, 1920, 1040);
    const struct {
        QSize shown;
        Qt::WindowStates states;
        std::optional<QSize> remembered;
    } cases[] = {
        {QSize(1280, 800), Qt::WindowNoState, QSize(1280, 800)},
        {QSize(1280, 800), Qt::WindowMaximized, std::nullopt},
        {QSize(1920, 1080), Qt::WindowFullScreen, std::nullopt},
        // A window frame's worth short of the screen still fills it.
        {QSize(1900, 1000), Qt::WindowNoState, std::nullopt},
        {QSize(1900, 800), Qt::WindowNoState, QSize(1900, 800)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyApp::chosenSize(c.shown, c.states, large), c.remembered)
            << c.shown.width() << "x" << c.shown.height();
}

// Here there is no window manager, as in a kiosk: the window takes the
// screen's free area itself; closed so, it opens so again.
TEST(MyAppWindow, WithoutAWindowManagerItTakesTheScreenItself) {
    TempAppDirs dirs;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    SettingsHandler::setWindowSize(QSize(2000, 2000));
    for (const bool chosenBefore : {true, false}) {
        MyApp window;
        window.prepareWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        EXPECT_EQ(window.geometry().size(), available.size()) << chosenBefore;
        EXPECT_EQ(window.minimumSize(), MyApp::minimumWindowSize().boundedTo(available.size()));
        window.close();
        EXPECT_EQ(SettingsHandler::getWindowSize(), std::nullopt) << chosenBefore;
    }
}
