/*
 * Checks the HomeScreen against stored settings and database rows. It covers which header, notice
 * and arrow widgets show for a given machine count and width; card order and scrolling by arrows
 * and wheel; live firmware, sales and owed-prize figures; the logo's access gesture; and the
 * prize-sound bell. SetUp registers a ScreensController, a HiddenAccessController and a
 * MachineController before any screen exists, and stubs the connection checks. show builds a fresh
 * screen each call, deleting the last one, so settings stored between calls are read again. The
 * helpers find children by object name, so renaming an objectName breaks them.
 */
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/deployment.h"
#include "core/platform/service_registry.h"
#include "core/platform/settings_store.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/utils/settings_handler.h"
#include "support/accessibility.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/prize_report.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/widgets/machine_card.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/access_code_dialog.h"
#include "ui/widgets/connection_status_indicator.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Board check that answers false at once, so cards show a board that does not answer without any
// connection attempt.
QCoro::Task<bool> notAnswering() {
    co_return false;
}

std::vector<Machine> machines(int count) {
    std::vector<Machine> list;
    for (int i = 1; i <= count; ++i)
        list.push_back(
            {i, QStringLiteral("Máquina %1").arg(i), QStringLiteral("127.0.0.%1").arg(i)});
    return list;
}

class HomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before show builds a HomeScreen, which looks these up; the tests later read
        // screens and access to see what the screen did.
        ServiceRegistry::registerInstance(screens);
        ServiceRegistry::registerInstance(access);
        ServiceRegistry::registerInstance(std::make_shared<MachineController>());
        // No connection attempts to the made-up addresses.
        ConnectionStatusIndicator::setChecks({[](QString) { return notAnswering(); }, nullptr});
    }

    // The screen as the shell shows it, its strip as wide as the screen.
    HomeScreen* show(int width) {
        // Assigning a new screen deletes the previous one, so each call starts from the stored
        // settings.
        home = std::make_unique<HomeScreen>();
        home->resize(width, 700);
        home->show();
        // The cards and arrows depend on the strip's final width, which arrives after layout; the
        // checks must not run before it.
        EXPECT_TRUE(waitUntil([&] { return strip()->width() == width; }));
        return home.get();
    }

    QWidget* strip() const { return home->findChild<QWidget*>("machineStrip"); }
    // Visible relative to the screen: true only when the widget and every parent up to the screen
    // are not hidden.
    bool shown(const char* name) const {
        return home->findChild<QWidget*>(name)->isVisibleTo(home.get());
    }
    QString text(const char* name) const { return home->findChild<QLabel*>(name)->text(); }
    void click(const char* name) {
        QTest::mouseClick(home->findChild<QWidget*>(name), Qt::LeftButton);
    }

    // Declared first, so it is destroyed last, after the screen and the captured logs that use its
    // folders.
    TempAppDirs dirs;
    LogCapture capture;
    std::shared_ptr<ScreensController> screens = std::make_shared<ScreensController>();
    std::shared_ptr<HiddenAccessController> access = std::make_shared<HiddenAccessController>();
    std::unique_ptr<HomeScreen> home;
};

} // namespace

TEST_F(HomeScreenTest, TitleNoticeAndArrowsFollowTheMachinesAndTheWidth) {
    struct Case {
        int machines;
        int width;
        bool title;
        bool arrows;
    };
    // One card slot is 320 wide.
    const Case cases[] = {
        {0, 960, false, false},
        {3, 960, true, false},
        {4, 960, true, true},
        {4, 1280, true, false},
    };
    for (const Case& c : cases) {
        // Stored before show so the new screen reads this case's list.
        SettingsHandler::setMachines(machines(c.machines));
        show(c.width);
        const auto label = QStringLiteral("%1 at %2").arg(c.machines).arg(c.width).toStdString();
        EXPECT_EQ(shown("machinesTitle"), c.title) << label;
        EXPECT_EQ(shown("noMachinesNotice"), !c.title) << label;
        EXPECT_EQ(shown("stripLeftArrow"), c.arrows) << label;
        EXPECT_EQ(shown("stripRightArrow"), c.arrows) << label;
        EXPECT_EQ(int(home->findChildren<MachineCard*>().size()), c.machines) << label;
    }
    // Read from the last case's screen, where the notice is hidden; its text is set either way.
    EXPECT_EQ(text("noMachinesNotice"), "No hay máquinas configuradas");

    // The same screen made one pixel narrower than its four cards.
    home->resize(1279, 700);
    EXPECT_TRUE(waitUntil([&] { return shown("stripRightArrow"); }));
}

// The cards live as long as the screen does: one read of the keep-alive rows
// serves them all, and a board that reports for the first time, or with a
// new firmware, shows it without a rebuild.
TEST_F(HomeScreenTest, CardsShowTheFirmwareOfOneReadAndFollowNewKeepAlives) {
    // A keep-alive row for board "7" exists before the screen is built, so the first card's
    // firmware comes from the screen's first read. The second card has no row and shows "v?".
    DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "v2.0.0", "127.0.0.1");
    SettingsHandler::setMachines(machines(2));
    show(960);
    const auto cards = home->findChildren<MachineCard*>();
    ASSERT_EQ(cards.size(), 2);
    auto firmware = [&](int index) {
        return cards[index]->findChild<QLabel*>("machineFirmware")->text();
    };
    EXPECT_TRUE(waitUntil([&] { return firmware(0) == "v2.0.0"; }));
    EXPECT_EQ(firmware(1), "v?");

    const QDateTime now = QDateTime::currentDateTime();
    // The cards list was taken before these rows, so the same card objects must update. Board "7"
    // gets a new firmware and board "8" reports for the first time.
    KeepAliveWriter::record(KeepAliveRow{"7", now, "v2.1.0", "127.0.0.1"});
    KeepAliveWriter::record(KeepAliveRow{"8", now, "v1.0.0", "127.0.0.2"});
    EXPECT_TRUE(waitUntil([&] { return firmware(0) == "v2.1.0" && firmware(1) == "v1.0.0"; }));
}

TEST_F(HomeScreenTest, ArrowsScrollOneCardAndStopAtTheEnds) {
    SettingsHandler::setMachines(machines(6));
    show(960);
    const auto cards = home->findChildren<MachineCard*>();
    ASSERT_EQ(cards.size(), 6);
    // In the stored order, one slot apart.
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(cards[i]->machine().id, i + 1);
        EXPECT_EQ(cards[i]->mapTo(home.get(), QPoint()).x() -
                      cards[i - 1]->mapTo(home.get(), QPoint()).x(),
                  320);
    }
    QScrollBar* bar = home->findChild<QScrollArea*>("machineStripList")->horizontalScrollBar();
    // Above 640 so the first two right clicks, 320 then 640, are not cut short by the end of the
    // strip.
    ASSERT_GT(bar->maximum(), 640);

    click("stripRightArrow");
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 320; })) << bar->value();
    click("stripRightArrow");
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 640; })) << bar->value();
    click("stripLeftArrow");
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 320; })) << bar->value();
    // Six more clicks from 320 ask for more than the remaining range; the value must stop at the
    // maximum. The eight left clicks likewise stop at 0.
    for (int i = 0; i < 6; ++i)
        click("stripRightArrow");
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); })) << bar->value();
    for (int i = 0; i < 8; ++i)
        click("stripLeftArrow");
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 0; })) << bar->value();
}

TEST_F(HomeScreenTest, HeaderShowsTheStoredNamesAndTheCodeLineOnlyForAStoredCode) {
    // Before any names are stored the header shows the default texts, and the code line is hidden.
    EXPECT_EQ(show(1200)->findChild<QLabel*>("bankName")->text(), "Nombre de Banca");
    EXPECT_EQ(text("branchName"), "Sucursal");
    EXPECT_FALSE(shown("agencyCode"));

    SettingsHandler::setBankName("Banca La Suerte");
    SettingsHandler::setBranchName("Sucursal Centro");
    const struct {
        std::optional<QString> code;
        bool line;
    } cases[] = {{QString(), false}, {QStringLiteral("AG-0042"), true}};
    for (const auto& c : cases) {
        // Both cases hold a value, so the dereference is defined. The empty string stands for no
        // stored code and must hide the line.
        SettingsStore::setString("agenciaId", *c.code);
        show(1200);
        EXPECT_EQ(text("bankName"), "Banca La Suerte");
        EXPECT_EQ(text("branchName"), "Sucursal Centro");
        EXPECT_EQ(shown("agencyCode"), c.line) << c.code->toStdString();
    }
    // The text of the last case, the stored code with its prefix.
    EXPECT_EQ(text("agencyCode"), "Código agencia: AG-0042");

    // The report button moves the shared ScreensController to the report screen.
    click("salesReportButton");
    EXPECT_EQ(screens->currentScreen(), ScreenTypes::report);
}

TEST_F(HomeScreenTest, AnUnreadableMachineListShowsTheNotice) {
    // The stored value is a JSON object, not a list; the screen must fall back to the notice with
    // no cards.
    SettingsStore::setString("machines", "{\"id\": 1}");
    show(1200);
    EXPECT_TRUE(shown("noMachinesNotice"));
    EXPECT_TRUE(home->findChildren<MachineCard*>().isEmpty());
}

TEST_F(HomeScreenTest, LogoShowsTheStoredFileOrThePlaceholderAndTakesTheAccessGesture) {
    const QImage placeholder = QImage(Theme::logoPlaceholderPath());
    const QString logoFile = QDir(dirs.root()).filePath("logo.png");
    // A 64x32 image whose size differs from the placeholder's, so the size check below tells the
    // two apart.
    QImage own(64, 32, QImage::Format_ARGB32);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(logoFile));
    auto shownLogo = [&] {
        return home->findChild<FittedPicture*>("homeLogoPicture")->pixmap().toImage();
    };

    SettingsHandler::setLogoPath(logoFile);
    show(1200);
    EXPECT_EQ(shownLogo().size(), own.size());
    // With the stored file gone the new screen falls back to the placeholder. The stored path
    // itself is not cleared.
    QFile::remove(logoFile);
    show(1200);
    EXPECT_EQ(shownLogo().convertToFormat(placeholder.format()), placeholder);
    EXPECT_EQ(SettingsHandler::getLogoPath(), logoFile);

    // The gesture on the placeholder, with a blank-padded code and then the code itself.
    Deployment::setValuesForTests({{Deployment::adminAccessCode, "482915"}});
    // Three clicks on the logo open the code dialog. The first entry has a trailing blank and must
    // be refused: an error message, with access still off. The exact code then gives the success
    // message and turns access on.
    for (const QString& entry : {QStringLiteral("482915 "), QStringLiteral("482915")}) {
        for (int i = 0; i < 3; ++i)
            click("homeLogo");
        auto* dialog = home->findChild<AccessCodeDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        auto* field = dialog->findChild<QLineEdit*>("accessCodeField");
        EXPECT_EQ(field->placeholderText(), "Contraseña");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, entry);
        QTest::mouseClick(dialog->findChild<QPushButton*>("accessCodeAccept"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return home->findChild<AccessCodeDialog*>() == nullptr; }));
        const bool right = entry == "482915";
        const QString expected =
            right ? "Acceso Habilitado - Las opciones administrativas están ahora disponibles"
                  : "Contraseña incorrecta";
        const MessageBar* message = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // Walks every message bar and keeps the last visible one whose text matches, since an
            // earlier message may still be around.
            for (const MessageBar* bar : home->findChildren<MessageBar*>())
                message = bar->isVisible() && bar->text() == expected ? bar : message;
            return message != nullptr;
        }));
        EXPECT_EQ(message->colour(), right ? Theme::success() : Theme::error());
        EXPECT_EQ(access->isHiddenAccessEnabled(), right);
    }
}

// Taps come fast: a fourth one lands where the logo was, on the dialog, and
// the code typed next still reaches its field.
TEST_F(HomeScreenTest, ATapAfterTheThirdLeavesTheFocusInTheCodeField) {
    Deployment::setValuesForTests({{Deployment::adminAccessCode, "482915"}});
    show(1200);
    QWidget* logo = home->findChild<QWidget*>("homeLogo");
    // Taken in global coordinates before the dialog opens, so the fourth tap lands on the same
    // screen spot.
    const QPoint logoCentre = logo->mapToGlobal(logo->rect().center());
    for (int i = 0; i < 3; ++i)
        click("homeLogo");
    auto* dialog = home->findChild<AccessCodeDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("accessCodeField");
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));

    // The widget now at that spot must belong to the dialog; a tap there must neither close it nor
    // move the focus out of the field.
    QWidget* underTap = QApplication::widgetAt(logoCentre);
    ASSERT_NE(underTap, nullptr);
    EXPECT_EQ(underTap->window(), dialog) << "the tap lands on the dialog, not the screen";
    QTest::mouseClick(underTap, Qt::LeftButton, {}, underTap->mapFromGlobal(logoCentre));
    EXPECT_TRUE(dialog->isVisible()) << "a tap outside does not close it";
    EXPECT_EQ(QApplication::focusWidget(), field);

    // Typed into whatever holds the focus, so the check depends on the field having kept it;
    // Return accepts the code.
    QTest::keyClicks(QApplication::focusWidget(), "482915");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return access->isHiddenAccessEnabled(); }));
}

TEST_F(HomeScreenTest, LongNamesAreCutWithAnEllipsisAndShownWholeAsATooltip) {
    // Four repeats, far wider than the header can hold at 1200.
    const QString longName =
        QStringLiteral("Banca de Apuestas La Gran Suerte del Cibao ").repeated(4);
    SettingsHandler::setBankName(longName);
    SettingsHandler::setBranchName("Centro");
    show(1200);
    auto* bank = home->findChild<QLabel*>("bankName");
    auto* branch = home->findChild<QLabel*>("branchName");
    // Within the screen, beside the report button, whole text kept.
    EXPECT_LE(bank->mapTo(home.get(), QPoint(bank->width(), 0)).x(),
              home->findChild<QWidget*>("salesReportButton")->mapTo(home.get(), QPoint()).x());
    EXPECT_EQ(bank->text(), longName);
    EXPECT_EQ(bank->toolTip(), longName);
    EXPECT_EQ(accessibleNameOf(bank), longName);
    EXPECT_TRUE(branch->toolTip().isEmpty());
}

TEST_F(HomeScreenTest, TheWheelMovesTheStripAndArrowsAreOffAtTheEnds) {
    SettingsHandler::setMachines(machines(6));
    show(960);
    QScrollBar* bar = home->findChild<QScrollArea*>("machineStripList")->horizontalScrollBar();
    auto* left = home->findChild<QPushButton*>("stripLeftArrow");
    auto* right = home->findChild<QPushButton*>("stripRightArrow");
    // At the start of the strip the left arrow is off and the right one on.
    EXPECT_FALSE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());
    // Every control on the screen has an accessible name.
    EXPECT_EQ(namelessControls(home.get()), QStringList());

    QWidget* viewport = home->findChild<QScrollArea*>("machineStripList")->viewport();
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), pixels, angle,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // Negative angle delta is a downward notch. 120 is one notch, which moves the strip one
    // 320-wide card.
    wheel({}, {0, -120}); // one notch down: one card on
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 320; })) << bar->value();
    EXPECT_TRUE(left->isEnabled());
    // With a pixel delta the strip moves by those pixels: 40 back from 320 gives 280, checked at
    // once with no wait.
    wheel({0, 40}, {0, 0}); // a touchpad: by its pixels
    EXPECT_EQ(bar->value(), 280);
    // Ten notches ask for more than the range, so the value stops at the maximum and the right
    // arrow turns off.
    wheel({}, {0, -1200});
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); })) << bar->value();
    EXPECT_FALSE(right->isEnabled());
    EXPECT_TRUE(left->isEnabled());
}

// A card is a button to screen readers, read with its machine's money: what
// it sold and paid today and the prizes it owes, kept current as a credit is
// delivered, a prize reported and paid, without a rebuild of the screen.
TEST_F(HomeScreenTest, CardsShowTodaysFiguresAndThePrizesOwedAsTheyHappen) {
    // The link token the prizes below are reported with; it is set before any prize is reported.
    Deployment::setValuesForTests({{Deployment::machineLinkToken, "token"}});
    DatabaseService::upsertKeepAlive("7", QDateTime::currentDateTime(), "2.1", "127.0.0.1");
    DatabaseService::upsertKeepAlive("8", QDateTime::currentDateTime(), "2.1", "127.0.0.2");
    SettingsHandler::setMachines(machines(2));
    show(960);
    const auto cards = home->findChildren<MachineCard*>();
    ASSERT_EQ(cards.size(), 2);
    MachineCard* card = cards[0];
    auto* badge = card->findChild<QLabel*>("unpaidBadge");
    const auto figure = [&](const char* name) {
        return card->findChild<QLabel*>(name)->text();
    };
    // Waits until the first card is bound to board "7", since the figures below are for that
    // board.
    ASSERT_TRUE(waitUntil([&] { return card->boardMachineId() == QStringLiteral("7"); }));
    ASSERT_TRUE(waitUntil([&] { return figure("soldToday") == "$0.00"; }));
    EXPECT_FALSE(badge->isVisibleTo(card));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), "1. Máquina 1");

    // A delivered credit of 1200 units raises the sold figure to $1,200.00 on the same card, with
    // no rebuild.
    const qint64 credit = CreditLedger::send("7", Money::fromUnits(1200), 1200);
    CreditLedger::apply(credit, CreditLedger::Event::AnswerDelivered);
    EXPECT_TRUE(waitUntil([&] { return figure("soldToday") == "$1,200.00"; }));

    // Two prizes on board "7", 250 and 1000 units, give the badge "2 por pagar" with $1,250.00.
    // The 5-unit prize on board "8" shows only on the second card.
    const qint64 prize = reportPrize("7", Money::fromUnits(250), "token");
    reportPrize("7", Money::fromUnits(1000), "token");
    reportPrize("8", Money::fromUnits(5), "token");
    EXPECT_TRUE(waitUntil([&] { return badge->isVisibleTo(card); }));
    EXPECT_EQ(badge->text(), "2 por pagar · $1,250.00");
    EXPECT_EQ(accessibleNameOf(badge), "2 premios por pagar, $1,250.00");
    EXPECT_EQ(face->text(QAccessible::Description),
              "Vendido hoy $1,200.00, pagado hoy $0.00, 2 premios por pagar, $1,250.00");
    EXPECT_TRUE(waitUntil([&] {
        return cards[1]->findChild<QLabel*>("unpaidBadge")->text() == "1 por pagar · $5.00";
    }));

    // Paying the 250 prize moves it to paid today. The badge falls to one prize of $1,000.00, and
    // the sold figure stays as it was.
    DatabaseService::markWinAsPaid(prize);
    EXPECT_TRUE(waitUntil([&] { return figure("paidToday") == "$250.00"; }));
    EXPECT_EQ(badge->text(), "1 por pagar · $1,000.00");
    EXPECT_EQ(figure("soldToday"), "$1,200.00");
}

// The bell beside the report turns the sound of new prizes on and off; the
// choice is kept, and screen readers hear it as a switch that is on or off.
TEST_F(HomeScreenTest, TheBellKeepsThePrizeSoundSetting) {
    // Off by default before any screen exists.
    EXPECT_FALSE(SettingsHandler::getPrizeSound());
    show(1200);
    auto* bell = home->findChild<QPushButton*>("prizeSoundButton");
    ASSERT_NE(bell, nullptr);
    EXPECT_EQ(accessibleNameOf(bell), "Sonido de premios");
    EXPECT_FALSE(bell->isChecked());
    // One click stores the setting at once and changes the tooltip.
    click("prizeSoundButton");
    EXPECT_TRUE(SettingsHandler::getPrizeSound());
    EXPECT_EQ(bell->toolTip(), "Sonido de premios: activado");

    // A new screen reads the stored setting: the bell starts checked, and screen readers report it
    // as checked.
    show(1200);
    bell = home->findChild<QPushButton*>("prizeSoundButton");
    EXPECT_TRUE(bell->isChecked());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(bell)->state().checked);
    click("prizeSoundButton");
    EXPECT_FALSE(SettingsHandler::getPrizeSound());
}
