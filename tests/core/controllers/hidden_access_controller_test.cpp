/*
 * Drives HiddenAccessController through a FakeContext that stands in for the screen and a
 * MockClock that the tap helper moves forward before each logo tap, so the gaps between taps are
 * exact. SetUp deploys the test access code before each test. The tests then cover the three-tap
 * gesture, taps ignored while the dialog is open, and a new series after each outcome. They also
 * cover exact matching of the code, the stored flag, and the messages shown with their delays. The
 * last check is that the code never appears in console lines or log records.
 */
#include "core/controllers/hidden_access_context.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/platform/deployment.h"
#include "core/platform/settings_store.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Records what the controller asks of the screen; the test answers the dialog.
class FakeContext : public HiddenAccessContext {
public:
    // Keeps both callbacks instead of calling them, so the test decides later whether the dialog
    // is answered or cancelled; a newer dialog replaces the older callbacks.
    void showPasswordDialog(std::function<void(const QString&)> entered,
                            std::function<void()> cancelled) override {
        ++dialogsOpened;
        enter = std::move(entered);
        cancel = std::move(cancelled);
    }
    void showMessage(const QString& text, bool success, int durationMs) override {
        // afterMs is measured from the last answer(), which lets tests check how long after an
        // entry the message appeared.
        messages.push_back({text, success, durationMs, sinceAnswer.elapsed()});
    }

    struct Message {
        QString text;
        bool success;
        int durationMs;
        qint64 afterMs;
    };
    // Starts the timer before calling the entered callback, so any message shown from inside it or
    // later carries its delay from this moment; calling it before a dialog opened calls an empty
    // std::function, which throws std::bad_function_call.
    void answer(const QString& code) {
        sinceAnswer.start();
        enter(code);
    }

    int dialogsOpened = 0;
    std::function<void(const QString&)> enter;
    std::function<void()> cancel;
    std::vector<Message> messages;
    QElapsedTimer sinceAnswer;
};

class HiddenAccessTest : public ::testing::Test {
protected:
    // Runs before every test body; the test without a deployed code replaces this with an empty
    // set.
    void SetUp() override { Deployment::setValuesForTests({{Deployment::adminAccessCode, code}}); }

    // Taps after the given pauses (milliseconds before each tap).
    void tap(std::initializer_list<qint64> pauses) {
        // The pause is added before its tap, so {0, 100, 100} taps at t, t+100 and t+200.
        for (qint64 pause : pauses) {
            clock.advanceMs(pause);
            access.onLogoTap(&context);
        }
    }

    // Members are built in declaration order, so the temporary directories and the log capture
    // exist before the controller and outlive it.
    const QString code = QStringLiteral("482915");
    TempAppDirs dirs;
    LogCapture capture;
    MockClock clock;
    HiddenAccessController access;
    FakeContext context;
};

} // namespace

TEST_F(HiddenAccessTest, ThreeTapsOpenTheDialogOnlyWhenEachGapIsUnderFourSeconds) {
    struct Case {
        const char* name;
        std::vector<qint64> pauses;
        int dialogs;
    };
    // The gap limit is strict: 3999 ms still opens and 4000 ms does not. In "two, a pause, two"
    // the 5000 ms gap leaves only two taps in the new series. In "a pause, then three" it drops
    // the first tap, and the next three open one dialog. Six quick taps give two dialogs because
    // each dialog is cancelled at once.
    const Case cases[] = {
        {"quick taps", {0, 200, 200}, 1},
        {"3.9 s gaps", {0, 3900, 3900}, 1},
        {"3.999 s gaps", {0, 3999, 3999}, 1},
        {"4 s gaps", {0, 4000, 4000}, 0},
        {"4 s before the third", {0, 300, 4000}, 0},
        {"two, a pause, two", {0, 300, 5000, 300}, 0},
        {"a pause, then three", {0, 5000, 300, 300}, 1},
        {"six quick taps", {0, 100, 100, 100, 100, 100}, 2},
    };
    for (const Case& c : cases) {
        HiddenAccessController fresh;
        FakeContext screen;
        // Puts ten seconds between cases on the shared clock before the fresh controller's first
        // tap.
        clock.advanceMs(10000);
        for (qint64 pause : c.pauses) {
            clock.advanceMs(pause);
            fresh.onLogoTap(&screen);
            // Each opened dialog is cancelled at once, so later taps count.
            if (screen.cancel) {
                // std::exchange clears cancel before calling it, so the next check only sees a
                // dialog opened since.
                std::exchange(screen.cancel, nullptr)();
            }
        }
        EXPECT_EQ(screen.dialogsOpened, c.dialogs) << c.name;
    }
}

TEST_F(HiddenAccessTest, TapsWhileTheDialogIsOpenAreIgnoredAndEveryOutcomeStartsANewSeries) {
    tap({0, 100, 100});
    ASSERT_EQ(context.dialogsOpened, 1);
    EXPECT_TRUE(access.isDialogOpen());
    // These four taps fall while the dialog is open and do not open another; the two taps after
    // the cancel show they are not carried into the next series.
    tap({100, 100, 100, 100});
    EXPECT_EQ(context.dialogsOpened, 1);

    // Cancelled: two taps are not enough, the third opens again.
    context.cancel();
    EXPECT_FALSE(access.isDialogOpen());
    tap({100, 100});
    EXPECT_EQ(context.dialogsOpened, 1);
    tap({100});
    EXPECT_EQ(context.dialogsOpened, 2);

    // A wrong code: the same.
    context.answer(QStringLiteral("000000"));
    // A wrong answer also closes the dialog, and again three new taps are needed.
    EXPECT_FALSE(access.isDialogOpen());
    tap({100, 100});
    EXPECT_EQ(context.dialogsOpened, 2);
    tap({100});
    EXPECT_EQ(context.dialogsOpened, 3);
}

TEST_F(HiddenAccessTest, OnlyTheExactCodeSwitchesAccessOnAndTheCodeIsNeverWrittenOut) {
    // The wrong entries differ from the code by a leading or trailing space, a missing or extra
    // digit, or emptiness, so neither trimming nor prefix matching may accept them.
    for (const QString& wrong : {QStringLiteral(" 482915"), QStringLiteral("482915 "),
                                 QStringLiteral("48291"), QStringLiteral("4829150"), QString()}) {
        tap({0, 100, 100});
        context.answer(wrong);
        EXPECT_FALSE(access.isHiddenAccessEnabled()) << wrong.toStdString();
        // The message arrives later, so waitUntil polls for it; afterMs of at least 390 ms checks
        // that it is not shown at once.
        ASSERT_TRUE(waitUntil([&] { return !context.messages.empty(); }));
        const auto message = context.messages.back();
        EXPECT_EQ(message.text, "Contraseña incorrecta");
        EXPECT_FALSE(message.success);
        EXPECT_EQ(message.durationMs, 2000);
        EXPECT_GE(message.afterMs, 390);
        context.messages.clear();
    }
    // A wrong code must not write the flag key at all, not even as false.
    EXPECT_FALSE(SettingsStore::contains(HiddenAccessController::storedFlagKey));

    tap({0, 100, 100});
    context.answer(code);
    EXPECT_TRUE(access.isHiddenAccessEnabled());
    EXPECT_EQ(SettingsStore::getBool(HiddenAccessController::storedFlagKey), true);
    ASSERT_TRUE(waitUntil([&] { return !context.messages.empty(); }));
    EXPECT_EQ(context.messages.back().text,
              "Acceso Habilitado - Las opciones administrativas están ahora disponibles");
    EXPECT_TRUE(context.messages.back().success);
    EXPECT_EQ(context.messages.back().durationMs, 3000);
    EXPECT_GE(context.messages.back().afterMs, 390);

    // Access stays on: the gesture still opens the dialog and a wrong code changes nothing.
    tap({0, 100, 100});
    context.answer(QStringLiteral("111111"));
    EXPECT_TRUE(access.isHiddenAccessEnabled());

    // Both the whole code and its first five digits are searched for, so neither the full code nor
    // a partial one may reach console lines or log records.
    for (const QString& line : capture.consoleLines())
        EXPECT_FALSE(line.contains(code) || line.contains("48291")) << line.toStdString();
    for (const LogRecord& record : capture.records())
        EXPECT_FALSE(record.message.contains("48291")) << record.message.toStdString();
}

TEST_F(HiddenAccessTest, WithoutADeployedCodeEveryEntryIsRefused) {
    // With no deployed values, every entry is refused, including the test code, an empty entry and
    // a blank.
    Deployment::setValuesForTests({});
    for (const QString& entry : {QString(), QStringLiteral("482915"), QStringLiteral(" ")}) {
        tap({0, 100, 100});
        context.answer(entry);
        EXPECT_FALSE(access.isHiddenAccessEnabled());
    }
    // One refusal message per entry, three in all, and a log line naming the missing deployment
    // value.
    ASSERT_TRUE(waitUntil([&] { return context.messages.size() == 3; }));
    EXPECT_EQ(context.messages.front().text, "Contraseña incorrecta");
    EXPECT_TRUE(capture.hasMessageStartingWith("Falta el valor de despliegue \"adminAccessCode\""));
}

TEST_F(HiddenAccessTest, AScreenClosedWithItsDialogOpenDoesNotLeaveTheGestureDead) {
    // Allocated on the heap so it can be deleted while its dialog is open; the three taps come
    // without clock movement, so every gap is zero.
    auto* screen = new FakeContext();
    access.onLogoTap(screen);
    access.onLogoTap(screen);
    access.onLogoTap(screen);
    ASSERT_TRUE(access.isDialogOpen());
    delete screen;
    // Deleting the context must clear the controller's open-dialog state, or the fixture's taps
    // that follow would be ignored as taps during an open dialog.
    EXPECT_FALSE(access.isDialogOpen());
    tap({0, 100, 100});
    EXPECT_EQ(context.dialogsOpened, 1);
}

TEST_F(HiddenAccessTest, StoredFlagIsLoadedAtRegistrationAndRemovedByTheResetAtStart) {
    // The flag is written before the controller exists, so init() has to read it from
    // SettingsStore.
    SettingsStore::setBool(HiddenAccessController::storedFlagKey, true);
    HiddenAccessController started;
    started.init();
    EXPECT_TRUE(started.isHiddenAccessEnabled());
    EXPECT_TRUE(capture.consoleLines().contains(
        "HiddenAccessController: Estado cargado - isHiddenAccessEnabled: true"));

    // The reset clears the in-memory state and removes the key rather than storing false.
    started.resetHiddenAccess();
    EXPECT_FALSE(started.isHiddenAccessEnabled());
    EXPECT_FALSE(SettingsStore::contains(HiddenAccessController::storedFlagKey));
    EXPECT_TRUE(capture.consoleLines().contains(
        "HiddenAccessController: Estado reseteado - isHiddenAccessEnabled: false"));
}
