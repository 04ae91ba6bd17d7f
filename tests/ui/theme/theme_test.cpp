/*
 * Checks the shared theme pieces: the bundled fonts and pictures, the logo fallback, MessageBar
 * placement and lifetime, the return of focus after a dialog, ProgressCard and ResultDialog. The
 * SharedWidgets fixture builds a window holding a host marked with MessageBar::markHost and a
 * widget nested in it. Tests pass the nested widget and check where the bar lands. waitUntil is
 * used wherever the outcome shows only after the event loop runs, such as deferred deletion
 * observed through QPointer.
 */
#include "support/async_test.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(Theme, BundledFontsAndPicturesResolve) {
    // QFontInfo reports the font that was actually resolved, so these checks fail if a substitute
    // family was used instead of the bundled one.
    EXPECT_EQ(QFontInfo(Theme::titleFont(50)).family(), "Bangers");
    EXPECT_EQ(QFontInfo(Theme::bodyFont(20)).family(), "Roboto Condensed");
    // The family name without its space must still resolve to the bundled family, and the
    // application's default font must be that family too.
    EXPECT_EQ(QFontInfo(QFont("RobotoCondensed")).family(), "Roboto Condensed");
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Roboto Condensed");
    // Each weight must select a real face: DemiBold resolves to the "SemiBold" style and Bold to
    // "Bold".
    EXPECT_EQ(QFontInfo(Theme::bodyFont(20, QFont::DemiBold)).styleName(), "SemiBold");
    EXPECT_EQ(QFontInfo(Theme::bodyFont(20, QFont::Bold)).styleName(), "Bold");
    for (const QString& path : {Theme::logoPlaceholderPath(), Theme::machinePicturePath()})
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

TEST(Theme, LogoIsTheFileWhenItIsAReadableImageElseThePlaceholder) {
    QTemporaryDir dir;
    const QString image = dir.filePath("logo.png");
    QImage own(30, 10, QImage::Format_ARGB32);
    own.fill(Qt::green);
    ASSERT_TRUE(own.save(image));
    const QString text = dir.filePath("logo.jpg");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("texto");
    file.close();
    const QString folder = dir.filePath("carpeta.png");
    ASSERT_TRUE(QDir().mkpath(folder));

    const QImage placeholder(Theme::logoPlaceholderPath());
    // Each of these must yield the placeholder: no path, an empty path, a missing file, a text
    // file named .jpg and a directory named .png.
    const std::optional<QString> fallsBack[] = {std::nullopt, QString(),
                                                dir.filePath("borrado.png"), text, folder};
    for (const auto& path : fallsBack)
        EXPECT_EQ(Theme::logoPixmap(path).toImage().convertToFormat(placeholder.format()),
                  placeholder)
            << path.value_or("(none)").toStdString();
    // A readable image is used as given, and its 30 by 10 size shows it was not replaced by the
    // placeholder.
    EXPECT_EQ(Theme::logoPixmap(image).size(), own.size());
}

class SharedWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        host = new QWidget(&window);
        // The host is offset 70 px and is 480 high inside the 800 by 600 window, so a bar aligned
        // to the host's bottom can be told apart from one aligned to the window's bottom.
        host->setGeometry(0, 70, 800, 480);
        MessageBar::markHost(host);
        // The tests use inside, a child of host, so they show that showMessage climbs from the
        // given widget to the marked host.
        inside = new QWidget(host);
        window.show();
    }

    QWidget window;
    QWidget* host = nullptr;
    QWidget* inside = nullptr;
};

TEST_F(SharedWidgets, MessageBarSitsAtTheBottomOfItsHostAndTheNewestReplacesTheShown) {
    // The 60000 ms duration keeps the first bar alive for the whole test, so its disappearance can
    // only come from being replaced.
    QPointer<MessageBar> first =
        MessageBar::showMessage(inside, "Primero", Theme::warning(), 60000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), host);
    // The default style spans the host's full width and touches its bottom edge; QRect::bottom()
    // is height - 1.
    EXPECT_EQ(first->geometry().bottom(), host->height() - 1);
    EXPECT_EQ(first->width(), host->width());

    QPointer<MessageBar> second = MessageBar::showMessage(inside, "Segundo", Theme::error(), 60000,
                                                          MessageBar::Style::Floating);
    // The older bar is deleted, not only hidden; its QPointer becomes null once a newer bar is
    // shown.
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), "Segundo");
    EXPECT_EQ(second->colour(), Theme::error());
    // The floating style is narrower than the host and lifted off its bottom edge.
    EXPECT_LT(second->width(), host->width());
    EXPECT_LT(second->geometry().bottom(), host->height() - 1);

    // Follows the host when the window changes size.
    host->resize(600, 400);
    // With the host now 400 high, the bottom is 400 - 16 - 1 = 383, a 16 px margin above the
    // host's last row, so the bar moves when its host is resized.
    EXPECT_EQ(second->geometry().bottom(), 400 - 16 - 1);
}

TEST_F(SharedWidgets, MessageBarGoesAwayAfterItsDuration) {
    QPointer<MessageBar> bar = MessageBar::showMessage(inside, "Listo", Theme::success(), 50);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(waitUntil([&] { return bar.isNull(); }));
    // Without a marked host the message goes to the window.
    QWidget loose;
    auto* child = new QWidget(&loose);
    // loose has no marked host, so the bar is parented to child's window, loose, with the default
    // colour duration and style arguments left out.
    EXPECT_EQ(MessageBar::showMessage(child, "Suelto", Theme::primary())->parentWidget(), &loose);
}

// In a host laid out by a layout, the message takes a band of its own below
// the content, which gives way for it and gets its room back after it; it
// is an alert to screen readers.
TEST(MessageBand, TakesItsOwnRoomBelowTheContentAndGivesItBack) {
    QWidget window;
    window.resize(800, 600);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(30, 30, 30, 30);
    auto* list = new QListWidget(&window);
    // The list gets stretch factor 1, so it is the widget that has to give up room when the band
    // appears.
    column->addWidget(list, 1);
    auto* back = new QPushButton(QStringLiteral("Atrás"), &window);
    column->addWidget(back);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect backBefore = back->geometry();

    for (const auto style : {MessageBar::Style::Floating, MessageBar::Style::Docked}) {
        const QPointer<MessageBar> bar = MessageBar::showMessage(
            list, QStringLiteral("Un aviso que ocupa varias líneas del ancho ").repeated(8),
            Theme::error(), 60000, style);
        ASSERT_TRUE(bar);
        const QRect place = bar->geometry();
        EXPECT_FALSE(place.intersects(back->geometry()));
        EXPECT_FALSE(place.intersects(list->geometry()));
        // bandGap is the least vertical space kept between the last content widget and the band.
        EXPECT_LE(back->geometry().bottom() + MessageBar::bandGap, place.top());
        EXPECT_TRUE(window.rect().contains(place));
        EXPECT_GT(place.height(), 60) << "its lines wrap, whole";
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
        EXPECT_EQ(face->role(), QAccessible::AlertMessage);
        EXPECT_EQ(face->text(QAccessible::Name), bar->text());

        QTest::mouseClick(bar, Qt::LeftButton);
        // A click dismisses the bar, and the wait also requires "Atrás" back at its old geometry,
        // which proves the layout gave the room back.
        EXPECT_TRUE(waitUntil([&] { return !bar && back->geometry() == backBefore; }));
    }
}

// The focus goes back to where a dialog was opened from, though nothing
// activates the window again (no window manager here); a control that took
// the focus on purpose meanwhile keeps it.
TEST(FocusReturn, TheOpenerHasTheFocusAgainAfterADialog) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("Uno"), &window);
    auto* second = new QPushButton(QStringLiteral("Dos"), &window);
    row->addWidget(first);
    row->addWidget(second);
    window.show();
    // With no window manager, nothing activates the window, so it is activated by hand before
    // "Dos" takes focus as the opener.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    second->setFocus(Qt::TabFocusReason);

    const struct {
        bool moveFocus;
        QPushButton* expected;
    } cases[] = {{false, second}, {true, first}};
    for (const auto& c : cases) {
        QDialog dialog(&window);
        auto* inside = new QPushButton(QStringLiteral("Aceptar"), &dialog);
        dialog.open();
        // Waiting until the dialog's button holds focus ensures the later check sees focus come
        // back, not focus that never left.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == inside; }));
        if (c.moveFocus)
            first->setFocus(Qt::OtherFocusReason);
        dialog.reject();
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == c.expected; }))
            << c.expected->text().toStdString();
        EXPECT_EQ(QApplication::activeWindow(), &window);
    }
}

// Work that can stop offers "Cancelar" (Escape too), once; the card stays
// until the work has stopped.
TEST_F(SharedWidgets, ProgressCardCancelsOnceAndWaitsForTheWorkToStop) {
    QPointer<ProgressCard> card = ProgressCard::begin(inside, "Exportando CSV... 0 %");
    int cancels = 0;
    // The callback counts its calls, and it must run once however many times cancel is requested.
    card->allowCancel([&cancels] { ++cancels; });
    auto* cancel = card->findChild<QPushButton*>("progressCardCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    // Escape cancels like the button does, and the card's text changes while the work has not yet
    // stopped.
    QTest::keyClick(card, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(card->text(), "Cancelando...");
    // A second request is ignored: the count stays 1, and the card stays until finish() deletes
    // it.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(card->isVisible());
    card->finish();
    EXPECT_TRUE(waitUntil([&] { return card.isNull(); }));
}

TEST_F(SharedWidgets, ProgressCardIsModalAndOnlyItsActionClosesIt) {
    QPointer<ProgressCard> card = ProgressCard::begin(inside, "Enviando comando a la máquina...");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->isModal());
    EXPECT_EQ(card->text(), "Enviando comando a la máquina...");

    // Without allowCancel, neither Escape nor close() dismisses the card; only finish() does.
    QTest::keyClick(card, Qt::Key_Escape);
    card->close();
    EXPECT_TRUE(card->isVisible());

    card->finish();
    EXPECT_TRUE(waitUntil([&] { return card.isNull(); }));
}

TEST_F(SharedWidgets, ResultDialogNamesTheOutcomeInItsColourAndAceptarClosesIt) {
    struct Case {
        bool success;
        const char* title;
        QColor colour;
    };
    for (const Case& c :
         {Case{true, "Éxito", Theme::success()}, Case{false, "Error", Theme::error()}}) {
        QPointer<ResultDialog> dialog = ResultDialog::showResult(inside, c.success, "Hecho");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog->text(), "Hecho");
        auto* title = dialog->findChild<QLabel*>("resultDialogTitle");
        // The title's colour is read from the WindowText role of its palette.
        EXPECT_EQ(title->palette().color(QPalette::WindowText), c.colour);
        QTest::mouseClick(dialog->findChild<QPushButton*>("resultDialogAccept"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    }
    // showError gives the same dialog with the "Error" title without passing a success flag.
    EXPECT_EQ(ResultDialog::showError(inside, "Falló")->title(), "Error");
}
