/*
 * Exercises RootScreen, the top-level widget, only through its two registered controllers, the
 * mock clock and simulated input, reading results back from child widgets found by object name.
 * The fixture registers a ScreensController and a HiddenAccessController before building
 * RootScreen inside a fixed-size host window. The tests cover which title-bar buttons each access
 * and screen pair shows, that selecting a screen destroys and rebuilds the content widget, the
 * clock label's locale text, the minimize and full-screen handling, and the accessible names.
 */
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/service_registry.h"
#include "core/utils/settings_handler.h"
#include "support/accessibility.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/root_screen.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

class RootScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both controllers are registered before RootScreen is constructed, so anything it fetches
        // from the registry while being built is already there.
        ServiceRegistry::registerInstance(screensHolder);
        ServiceRegistry::registerInstance(accessHolder);
        window.resize(1366, 768);
        root = new RootScreen(&window);
        root->resize(window.size());
        window.show();
    }

    // findChild returns nullptr for an unknown name, and shown() dereferences the result, so names
    // must match the widgets' objectName exactly.
    QPushButton* button(const char* name) const { return root->findChild<QPushButton*>(name); }
    // isVisibleTo(root) judges visibility relative to root rather than on screen, so the answer
    // does not depend on the window manager having mapped the host window.
    bool shown(const char* name) const { return button(name)->isVisibleTo(root); }

    // The home screen reads the settings.
    TempAppDirs dirs;
    // The shared_ptr holders are what the registry keeps; the two references below are shorthand
    // for the same objects.
    std::shared_ptr<ScreensController> screensHolder = std::make_shared<ScreensController>();
    std::shared_ptr<HiddenAccessController> accessHolder =
        std::make_shared<HiddenAccessController>();
    ScreensController& screens = *screensHolder;
    HiddenAccessController& access = *accessHolder;
    // The fixed afternoon time fixes the clock test's first label: 14:03 is shown on the 12-hour
    // dial as 2:03 with the afternoon day period.
    MockClock clock{QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27))};
    // Members are destroyed in reverse order, so the window, which deletes root as its Qt child,
    // goes before the clock, the controllers and the temporary directories.
    QWidget window;
    RootScreen* root = nullptr;
};

TEST_F(RootScreenTest, AdministrativeButtonsFollowAccessAndTheCurrentScreen) {
    struct Step {
        bool access;
        ScreenTypes screen;
        bool settingsShown;
        bool servicesShown;
    };
    // Each row gives the access flag, the screen to select, and whether the settings and services
    // buttons should show. With access on, each button hides only while its own screen is current;
    // with access off both hide.
    const Step steps[] = {
        {false, ScreenTypes::home, false, false},     {true, ScreenTypes::home, true, true},
        {true, ScreenTypes::settings, false, true},   {true, ScreenTypes::services, true, false},
        {false, ScreenTypes::services, false, false}, {true, ScreenTypes::report, true, true},
    };
    for (const Step& step : steps) {
        access.setHiddenAccessEnabled(step.access);
        screens.changeScreen(step.screen);
        EXPECT_EQ(shown("settingsButton"), step.settingsShown)
            << screenTypesText(step.screen).toStdString();
        EXPECT_EQ(shown("servicesButton"), step.servicesShown)
            << screenTypesText(step.screen).toStdString();
        EXPECT_TRUE(shown("minimizeButton"));
        EXPECT_TRUE(shown("closeButton"));
    }

    // After the loop access is on and the report screen is current, so both buttons are visible;
    // the services click works because the settings screen still shows that button.
    QTest::mouseClick(button("settingsButton"), Qt::LeftButton);
    EXPECT_EQ(screens.currentScreen(), ScreenTypes::settings);
    QTest::mouseClick(button("servicesButton"), Qt::LeftButton);
    EXPECT_EQ(screens.currentScreen(), ScreenTypes::services);
}

TEST_F(RootScreenTest, EverySelectionBuildsTheScreenAfresh) {
    // QPointer clears itself when its widget is destroyed, which is how the test observes that the
    // old screens are gone.
    QPointer<QWidget> firstHome = root->currentScreen();
    ASSERT_TRUE(firstHome);
    EXPECT_EQ(firstHome->property("screenType").toInt(), int(ScreenTypes::home));

    screens.changeScreen(ScreenTypes::report);
    QPointer<QWidget> report = root->currentScreen();
    EXPECT_EQ(report->property("screenType").toInt(), int(ScreenTypes::report));
    screens.changeScreen(ScreenTypes::home);
    // Waited for because the replaced screens are deleted later through deferred deletion; both
    // the first home and the report must disappear.
    EXPECT_TRUE(waitUntil([&] { return firstHome.isNull() && report.isNull(); }));
    ASSERT_TRUE(root->currentScreen());
    EXPECT_EQ(root->currentScreen()->property("screenType").toInt(), int(ScreenTypes::home));
    EXPECT_TRUE(root->currentScreen()->isVisible());

    // Choosing the screen already shown keeps it.
    QPointer<QWidget> home = root->currentScreen();
    screens.changeScreen(ScreenTypes::home);
    // Flushing pending deferred deletions makes any deletion scheduled for the current screen
    // happen before the comparison.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->currentScreen(), home.data());
}

TEST_F(RootScreenTest, ClockShowsDominicanSpanishInUpperCaseAndFollowsTheTime) {
    auto* label = root->findChild<QLabel*>("clockLabel");
    // The locale's day period keeps its two halves together with a no-break space.
    EXPECT_EQ(label->text(), "MIÉ • MAY 1 • 2:03 P.\u00A0M.");
    EXPECT_EQ(QLocale().name(), "es_DO");

    // The label refreshes on its own after the mock time moves, hence the waits. The cases cover a
    // morning hour with seconds dropped, midnight shown as 12:07 A. M., and the month abbreviated
    // as SEPT.
    clock.set(QDateTime(QDate(2024, 12, 1), QTime(9, 5, 59)));
    EXPECT_TRUE(waitUntil([&] { return label->text() == "DOM • DIC 1 • 9:05 A.\u00A0M."; }))
        << label->text().toStdString();
    clock.set(QDateTime(QDate(2024, 9, 7), QTime(0, 7)));
    EXPECT_TRUE(waitUntil([&] { return label->text() == "SÁB • SEPT 7 • 12:07 A.\u00A0M."; }))
        << label->text().toStdString();
}

TEST_F(RootScreenTest, MinimizeLeavesFullScreenAndRestoreEntersIt) {
    window.showFullScreen();
    QTest::mouseClick(button("minimizeButton"), Qt::LeftButton);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);

    // The window manager brings the window back.
    window.setWindowState(Qt::WindowNoState);
    // The return to full screen happens asynchronously after the state is cleared.
    EXPECT_TRUE(waitUntil([&] { return window.isFullScreen(); }));
}

TEST_F(RootScreenTest, EveryControlHasANameForScreenReaders) {
    // RootScreen is rebuilt after the machines are stored, so its home screen creates one card per
    // machine, including the one without an address.
    delete root;
    SettingsHandler::setMachines({{1, "Ruleta", "127.0.0.1"}, {2, "Tragamonedas", std::nullopt}});
    root = new RootScreen(&window);
    root->resize(window.size());
    access.setHiddenAccessEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return shown("settingsButton") && shown("servicesButton"); }));

    // namelessControls lists the controls lacking an accessible name; it must be empty.
    EXPECT_EQ(namelessControls(root), QStringList());
    EXPECT_EQ(accessibleNameOf(root), "Veltrana POS 1.0.44");
    EXPECT_EQ(accessibleNameOf(button("settingsButton")), "Configuración");
    EXPECT_EQ(accessibleNameOf(button("servicesButton")), "Estado de Servicios");
    QWidget* home = root->findChild<QWidget*>("homeScreen");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(accessibleNameOf(home->findChild<QWidget*>("homeLogo")), "Logo");
    QStringList cards;
    for (QWidget* card : home->findChildren<QWidget*>("machineCard"))
        cards << accessibleNameOf(card);
    // Each card's name is its machine id, a dot and the machine name, in stored order.
    EXPECT_EQ(cards, QStringList({"1. Ruleta", "2. Tragamonedas"}));
}
