/*
 * Tests that the clock block overlay covers the host window and takes all user input while
 * ClockGuardService reports a block, then goes away once a check passes. Each test sets a clock
 * offset or a fault on the simulated cloud, runs a guard check, and waits for the overlay to
 * react, because the overlay follows the guard through the event loop. Clicks go through
 * clickAsUser, so modality and window stacking decide which widget receives them. The host's
 * button counts the clicks that get past the overlay.
 */
#include "core/services/clock_guard_service.h"
#include "support/accessibility.h"
#include "support/async_test.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/widgets/clock_block_overlay.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

// A click as the window system delivers it, so modality applies.
void clickAsUser(QWidget* widget) {
    // The click is sent to the top-level window's native handle, so the widget's centre is mapped
    // into window coordinates first.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, widget->rect().center()));
    // Flushes events so clicked handlers have already run when the caller checks counters or
    // visibility.
    QCoreApplication::processEvents();
}

class ClockBlockOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(1100, 780);
        auto* layout = new QVBoxLayout(&host);
        auto* button = new QPushButton("Enviar", &host);
        // hostClicks is the witness: it only rises when a click really reaches the host.
        QObject::connect(button, &QPushButton::clicked, [this] { ++hostClicks; });
        layout->addWidget(button);
        hostButton = button;
        // The overlay is a child of host and watches guard. It is created before show(), so it is
        // laid out with the host from the start.
        overlay = new ClockBlockOverlay(&guard, &host);
        host.show();
        // The simulated mouse clicks need a mapped native window; before exposure they would reach
        // nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Runs one check to completion, so isBlocked() is settled on return, but overlay visibility
    // still needs waitUntil.
    void check() { awaitTask(guard.checkNow()); }
    // The label is found by object name; a renamed label makes findChild return null and the test
    // crash instead of fail.
    QString text(const char* name) const { return overlay->findChild<QLabel*>(name)->text(); }
    QPushButton* retry() const { return overlay->findChild<QPushButton*>("clockBlockRetry"); }

    // These are declared before guard, so they are built before it and destroyed after it.
    TempAppDirs dirs;
    SimulatedCloud cloud;
    ClockGuardService guard;
    QWidget host;
    QWidget* hostButton = nullptr;
    ClockBlockOverlay* overlay = nullptr;
    int hostClicks = 0;
};

} // namespace

TEST_F(ClockBlockOverlayTest, TakesEveryClickWhileBlockedAndNoneOtherwise) {
    // Not blocked: no cover, clicks reach the screen.
    EXPECT_FALSE(overlay->isVisible());
    clickAsUser(hostButton);
    EXPECT_EQ(hostClicks, 1);

    // A skew of 10 min 30 s blocks, and the skew label shows it cut to whole minutes, "10 min".
    cloud->setClockOffset(10min + 30s);
    check();
    ASSERT_TRUE(guard.isBlocked());
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    // The cover has the host's exact size, so no part of the screen stays clickable.
    EXPECT_EQ(overlay->geometry(), host.geometry());
    EXPECT_EQ(text("clockBlockTitle"), "Fecha/hora incorrecta");
    EXPECT_EQ(text("clockBlockSkew"), "10 min");
    EXPECT_EQ(text("clockBlockPcTime"), guard.pcTimeText());
    EXPECT_EQ(text("clockBlockServerTime"), guard.serverTimeText());
    EXPECT_TRUE(text("clockBlockMessage").contains("Corrija la fecha y hora en Windows"));
    clickAsUser(hostButton);
    // Still 1: the click landed on the overlay, not the button.
    EXPECT_EQ(hostClicks, 1);

    // A dialog opened during the block comes up under it.
    ResultDialog* opened = ResultDialog::showError(&host, "Fallo");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened));
    QCoreApplication::processEvents();
    clickAsUser(opened->findChild<QPushButton*>("resultDialogAccept"));
    // The dialog stays open after its accept click, so even a new top-level dialog sits under the
    // block.
    EXPECT_TRUE(opened->isVisible());

    // Retry with the clock right again: the cover goes and clicks reach everything.
    cloud->setClockOffset(0s);
    // The retry button starts a fresh check, which now finds no skew.
    clickAsUser(retry());
    ASSERT_TRUE(waitUntil([&] { return !guard.isBlocked() && !overlay->isVisible(); }));
    // The same accept button that was ignored during the block now closes the dialog.
    clickAsUser(opened->findChild<QPushButton*>("resultDialogAccept"));
    ASSERT_TRUE(waitUntil([&] { return !opened->isVisible(); }));
    clickAsUser(hostButton);
    EXPECT_EQ(hostClicks, 2);
}

TEST_F(ClockBlockOverlayTest, ADialogOpenBeforeTheBlockTakesNoClickDuringIt) {
    ResultDialog* before = ResultDialog::showResult(&host, true, "Crédito enviado");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(before));
    QPointer<ProgressCard> progress = ProgressCard::begin(&host, "Enviando crédito...");
    // A negative offset blocks as well, so drift in either direction counts.
    cloud->setClockOffset(-20min);
    check();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    clickAsUser(before->findChild<QPushButton*>("resultDialogAccept"));
    EXPECT_TRUE(before->isVisible());
    progress->finish();

    cloud->setClockOffset(0s);
    check();
    ASSERT_TRUE(waitUntil([&] { return !overlay->isVisible(); }));
    clickAsUser(before->findChild<QPushButton*>("resultDialogAccept"));
    EXPECT_TRUE(waitUntil([&] { return !before->isVisible(); }));
}

TEST_F(ClockBlockOverlayTest, RetryIsDisabledWhileACheckRunsAndFollowsTheHost) {
    // A refused audit time request means the skew cannot be measured. That case still blocks, with
    // its own title and a dash for each unknown value.
    cloud->setFault(Endpoint::AuditTime, Fault::Refuse);
    check();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(text("clockBlockTitle"), "No se pudo validar la hora");
    EXPECT_EQ(text("clockBlockServerTime"), "—");
    EXPECT_EQ(text("clockBlockSkew"), "—");
    EXPECT_EQ(text("clockBlockRetryText"), "Reintentar");
    // Every control on the overlay has an accessible name.
    EXPECT_EQ(namelessControls(overlay), QStringList());
    EXPECT_EQ(accessibleNameOf(retry()), "Reintentar");
    // White on the button, like every main button (a style sheet up the tree
    // once turned it black).
    QLabel* retryText = overlay->findChild<QLabel*>("clockBlockRetryText");
    // grab() renders the label on its own. Pixels with a gray level above 230 count as white, and
    // more than 20 of them means white text is actually drawn.
    const QImage drawn = retryText->grab().toImage();
    int whitePixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            whitePixels += qGray(drawn.pixel(x, y)) > 230 ? 1 : 0;
    EXPECT_GT(whitePixels, 20);

    // Return on the focused button retries, as a click does.
    cloud->setFault(Endpoint::AuditTime, Fault::Delay);
    retry()->setFocus();
    QTest::keyClick(retry(), Qt::Key_Return);
    // isChecking() is already true right after the key press, with no wait, so Return starts the
    // check at once.
    ASSERT_TRUE(guard.isChecking());
    ASSERT_TRUE(waitUntil([&] { return !guard.isChecking(); }));

    clickAsUser(retry());
    ASSERT_TRUE(guard.isChecking());
    // While a check runs, the button is disabled and relabelled, so retries cannot pile up.
    EXPECT_FALSE(retry()->isEnabled());
    EXPECT_EQ(text("clockBlockRetryText"), "Verificando…");
    ASSERT_TRUE(waitUntil([&] { return !guard.isChecking(); }));
    EXPECT_TRUE(retry()->isEnabled());
    EXPECT_EQ(text("clockBlockRetryText"), "Reintentar");
    // The delayed check still fails, so the block and the cover remain.
    EXPECT_TRUE(overlay->isVisible());

    host.resize(1300, 800);
    // The overlay tracks the host's size after a resize, not only at creation.
    EXPECT_TRUE(waitUntil([&] { return overlay->geometry() == host.geometry(); }));
    // Closing the cover from the keyboard does not lift the block.
    overlay->close();
    // It is visible straight after close(), with no wait, so the overlay refuses the close event
    // itself.
    EXPECT_TRUE(overlay->isVisible());
}
