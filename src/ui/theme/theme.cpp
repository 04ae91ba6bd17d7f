/*
 * Gives the program its look through static helpers: font builders on the bundled families,
 * install(), and style functions that each write a stylesheet onto one widget from the theme
 * colours. install() sets the application-wide style, palette, default font and focus and key
 * helpers once at start-up. Colours reach the stylesheets through css(), which writes rgba() with
 * alpha from 0 to 255. Each setStyleSheet call replaces the widget's sheet, so of two helpers
 * applied to one widget only the last holds, except styleWidePrimaryButton, which appends to its
 * own base. The helpers that select by objectName need that name set before they are called.
 */
#include "ui/theme/theme.h"

#include "core/platform/console.h"
#include "report/platform/bundled_fonts.h"
#include "ui/theme/focus_return.h"
#include "ui/theme/focus_ring.h"
#include "ui/theme/key_activation.h"
#include "ui/theme/theme_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

QFont Theme::titleFont(int pixelSize) {
    // Sizes are set in pixels rather than points throughout these font builders.
    QFont font(titleFamily());
    font.setPixelSize(pixelSize);
    return font;
}

QFont Theme::bodyFont(int pixelSize, QFont::Weight weight) {
    QFont font(bodyFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont Theme::monoFont(int pixelSize, QFont::Weight weight) {
    // Takes the system's fixed-width font, not a bundled family, and overrides only its size and
    // weight.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QPixmap Theme::logoPixmap(const std::optional<QString>& path) {
    QPixmap logo;
    // The given path is used only when it is non-empty and names an existing file. Otherwise, or
    // when loading it fails, the placeholder is loaded instead.
    if (path && !path->isEmpty() && QFileInfo(*path).isFile())
        logo.load(*path);
    if (logo.isNull())
        logo.load(logoPlaceholderPath());
    return logo;
}

void Theme::install(QApplication& app) {
    // Each path that registerAll returns is printed with a warning, and start-up goes on with
    // whatever fonts did load.
    for (const QString& path : BundledFonts::registerAll())
        Console::print(QStringLiteral("No se pudo cargar la fuente ") + path);
    // The screens name the family without its blank as well.
    QFont::insertSubstitution(QStringLiteral("RobotoCondensed"), bodyFamily());

    // One look on every PC: the same style and a light palette around the
    // primary colour, whatever the system's theme.
    app.setStyle(new ThemeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // Starts from the style's standard palette, not the system's, and changes only the highlight,
    // highlighted text and link colours.
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Highlight, primary());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, primary());
    app.setPalette(palette);
    // The default font for every widget that sets none of its own, at 14 pixels.
    app.setFont(bodyFont(14));
    FocusRing::install(&app);
    FocusReturn::install(&app);
    KeyActivation::install(&app);
}

QString Theme::css(const QColor& colour) {
    // Alpha stays on the 0–255 scale; for example, the primary colour with alpha 25 becomes
    // "rgba(r, g, b, 25)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

void Theme::fillBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without autoFillBackground, the Window colour would not be painted behind the widget.
    widget->setAutoFillBackground(true);
}

void Theme::setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    // Both roles are set, so labels, which use WindowText, and editable widgets, which use Text,
    // take the colour.
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void Theme::stylePrimaryButton(QAbstractButton* button, int fontPixelSize) {
    styleFilledButton(button, fontPixelSize, primary());
}

void Theme::styleFilledButton(QAbstractButton* button, int fontPixelSize, const QColor& colour) {
    button->setFont(bodyFont(fontPixelSize));
    // In a dialog the main button is the default Qt gives Enter from a field
    // or a list (the first such button); a focused button answers Enter
    // itself, on screens too (KeyActivation).
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setAutoDefault(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QAbstractButton { color: white; background: %1; border: none;"
                       " border-radius: 8px; padding: 10px 20px; }"
                       "QAbstractButton:hover { background: %2; }"
                       "QAbstractButton:pressed { background: %3; }"
                       "QAbstractButton:disabled { background: %4; }")
            .arg(css(colour), css(colour.lighter(140)), css(colour.darker(130)),
                 css(QColor(0x9E, 0x9E, 0x9E))));
}

void Theme::styleOutlinedButton(QAbstractButton* button, int fontPixelSize) {
    button->setFont(bodyFont(fontPixelSize));
    button->setCursor(Qt::PointingHandCursor);
    QColor hover = primary();
    // Alpha 25 of 255 gives a faint primary wash under the pointer.
    hover.setAlpha(25);
    button->setStyleSheet(
        QStringLiteral("QAbstractButton { color: %1; background: transparent;"
                       " border: 3px solid %1; border-radius: 8px; padding: 7px 17px; }"
                       "QAbstractButton:hover { background: %2; }")
            .arg(css(primary()), css(hover)));
}

void Theme::styleTextInput(QLineEdit* input, int fontPixelSize) {
    input->setFont(bodyFont(fontPixelSize));
    input->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 4px;"
                                        " padding: 4px 8px; background: white; }"
                                        // The thicker border takes from the padding, so
                                        // nothing moves when focus arrives.
                                        "QLineEdit:focus { border: 2px solid %1;"
                                        " padding: 3px 7px; }")
                             .arg(css(primary())));
}

void Theme::stylePrimaryIconButton(QAbstractButton* button, int size) {
    styleIconButton(button, size, primary());
}

void Theme::styleIconButton(QAbstractButton* button, int size, const QColor& colour) {
    button->setFixedSize(size, size);
    // The icon takes three fifths of the button, in integer arithmetic; size 40 gives 24, and size
    // 48 gives 28.
    button->setIconSize(QSize(size * 3 / 5, size * 3 / 5));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QAbstractButton { background: %1; border: none;"
                                         " border-radius: 8px; }"
                                         "QAbstractButton:hover { background: %2; }"
                                         "QAbstractButton:pressed { background: %3; }"
                                         "QAbstractButton:disabled { background: %4; }")
                              .arg(css(colour),
                                   css(colour.lighter(colour == primary() ? 140 : 115)),
                                   css(colour.darker(130)), css(QColor(0x9E, 0x9E, 0x9E))));
}

void Theme::styleBarIconButton(QAbstractButton* button, int size, bool translucent) {
    button->setFixedSize(size, size);
    button->setIconSize(QSize(size * 3 / 5, size * 3 / 5));
    button->setCursor(Qt::PointingHandCursor);
    // At rest the button shows white at alpha 40 when translucent, or nothing at all. Hover and
    // pressed use stronger white, at 70 and 100.
    const QColor rest(255, 255, 255, translucent ? 40 : 0);
    button->setStyleSheet(
        QStringLiteral("QAbstractButton { background: %1; border: none;"
                       " border-radius: 8px; }"
                       "QAbstractButton:hover { background: %2; }"
                       "QAbstractButton:pressed { background: %3; }")
            .arg(css(rest), css(QColor(255, 255, 255, 70)), css(QColor(255, 255, 255, 100))));
}

void Theme::styleScrollBar(QScrollBar* bar, int thickness) {
    // The thickness goes on height for a horizontal bar and on width for a vertical one, and the
    // handle's 40-pixel minimum runs along the other axis. For example, a vertical bar with
    // thickness 8 gets "width: 8px" and "min-height: 40px".
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    bar->setStyleSheet(
        QStringLiteral("QScrollBar { background: transparent; border: none; %1: %2px; }"
                       "QScrollBar::handle { background: %3; border-radius: 4px; min-%4: 40px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(horizontal ? QStringLiteral("height") : QStringLiteral("width"))
            .arg(thickness)
            .arg(css(primary()), horizontal ? QStringLiteral("width") : QStringLiteral("height")));
}

void Theme::styleTextButton(QAbstractButton* button, int fontPixelSize, const QColor& colour) {
    button->setFont(bodyFont(fontPixelSize));
    button->setCursor(Qt::PointingHandCursor);
    QColor hover = colour;
    // The hover background is the text colour at alpha 25.
    hover.setAlpha(25);
    button->setStyleSheet(QStringLiteral("QAbstractButton { color: %1; background: transparent;"
                                         " border: none; border-radius: 8px; padding: 8px 16px; }"
                                         "QAbstractButton:hover { background: %2; }")
                              .arg(css(colour), css(hover)));
}

void Theme::styleCard(QFrame* card, const QColor& background, const QColor& border) {
    // Selecting by objectName keeps the rule on this frame only, so child QFrames keep their own
    // look.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(card->objectName(), css(background), css(border)));
}

QColor Theme::pressedTint() {
    QColor tint = primary();
    // A faint primary tint, at alpha 30, for rows or tiles while pressed.
    tint.setAlpha(30);
    return tint;
}

void Theme::styleActionIconButton(QAbstractButton* button, bool active) {
    QColor background = Qt::transparent;
    if (active) {
        background = success();
        // An active button gets a success-coloured background at 20% opacity; an inactive one
        // stays transparent.
        background.setAlphaF(0.2);
    }
    QColor hover = primary();
    hover.setAlphaF(0.08);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(css(background), css(hover)));
}

void Theme::styleAmountButton(QAbstractButton* button, bool selected) {
    button->setFont(bodyFont(22, selected ? QFont::Bold : QFont::Normal));
    const QColor fill = selected ? success() : primary();
    // Unselected buttons use their fill colour as the border, so no border shows. Only selected
    // ones get this separate border colour.
    const QColor selectedBorder(0xA5, 0xD6, 0xA7);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: 3px solid %2;"
                       " border-radius: 8px; padding: 10px 18px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { background: %4; border-color: %4; }")
            .arg(css(fill), css(selected ? selectedBorder : fill),
                 css(fill.lighter(selected ? 110 : 140)), css(hintText())));
}

void Theme::styleDateField(QAbstractButton* button) {
    constexpr int outlineRgb = 0x455E91;
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white;"
                                         " border: 2px solid #%2; border-radius: 4px;"
                                         " padding: 6px 8px; text-align: center; }")
                              .arg(css(darkText()))
                              .arg(outlineRgb, 6, 16, QLatin1Char('0')));
}

void Theme::styleWidePrimaryButton(QAbstractButton* button, int fontPixelSize) {
    stylePrimaryButton(button, fontPixelSize);
    // Appended after the primary sheet, so this later rule overrides its 10px 20px padding and
    // widens the sides to 40.
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QAbstractButton { padding: 10px 40px; }"));
}

void Theme::styleTableHeader(QHeaderView* header) {
    header->setStyleSheet(QStringLiteral("QHeaderView { background: %1; border: none; }"
                                         "QHeaderView::section { background: %1; color: white;"
                                         " border: none; padding: 4px; }")
                              .arg(css(primary())));
}

void Theme::stylePanel(QWidget* panel, const QColor& background, int radius) {
    // A bare '#name' selector matches only the widget with that objectName, whatever its class, so
    // children keep their own backgrounds.
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                             .arg(panel->objectName(), css(background))
                             .arg(radius));
}

void Theme::stylePaddedInput(QLineEdit* input, bool masked) {
    input->setStyleSheet(masked ? QStringLiteral("QLineEdit { lineedit-password-character: 8226;"
                                                 " padding: 8px; }")
                                : QStringLiteral("QLineEdit { padding: 8px; }"));
}

void Theme::styleOutlinedList(QListView* list, bool separated) {
    // An outlined, rounded frame on the surface colour, common to both list variants.
    const QString frame = QStringLiteral("QListView { border: 1px solid %1; border-radius: 8px;"
                                         " background: %2; }")
                              .arg(css(cardOutline()), css(surface()));
    list->setStyleSheet(
        frame + (separated
                     ? QStringLiteral("QListView::item { padding: 8px;"
                                      " border-bottom: 1px solid %1; }")
                           .arg(css(lightGrey()))
                     : QStringLiteral("QListView::item:selected { background: transparent; }")));
}

void Theme::styleMessageBox(QMessageBox* box) {
    // These object names are the ones QMessageBox gives its main and informative text labels.
    box->setStyleSheet(QStringLiteral("#qt_msgbox_label { font-weight: bold; font-size: 20px; }"
                                      "#qt_msgbox_informativelabel { font-size: 16px; }"));
}

void Theme::styleHeaderBar(QWidget* bar, const QColor& background, int radius) {
    // Only the top corners are rounded; the bottom edge stays square.
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2;"
                                      " border-top-left-radius: %3px;"
                                      " border-top-right-radius: %3px; }")
                           .arg(bar->objectName(), css(background))
                           .arg(radius));
}

void Theme::styleTextBox(QLabel* label, const QColor& background, int radius, int padding,
                         const QColor& text) {
    // An invalid text colour leaves the color property out, so the label keeps its inherited text
    // colour.
    const QString colour =
        text.isValid() ? QStringLiteral(" color: %1;").arg(css(text)) : QString();
    label->setStyleSheet(
        QStringLiteral("QLabel { background: %1;%2 border-radius: %3px; padding: %4px; }")
            .arg(css(background), colour)
            .arg(radius)
            .arg(padding));
}

void Theme::styleLabelColour(QLabel* label, const QColor& text, bool transparent) {
    label->setStyleSheet(
        QStringLiteral("color: %1;%2")
            .arg(css(text), transparent ? QStringLiteral(" background: transparent;") : QString()));
}

void Theme::styleOutlinedArea(QWidget* area, const QColor& border, const QColor& background) {
    // The selector pairs the widget's runtime class name with its objectName, so only this widget
    // matches.
    area->setStyleSheet(QStringLiteral("%1#%2 { border: 1px solid %3; background: %4; }")
                            .arg(QLatin1String(area->metaObject()->className()), area->objectName(),
                                 css(border), css(background)));
}

void Theme::styleViewBackground(QWidget* view, const QColor& background) {
    // A class selector with no objectName also matches any widget of that class inside the view.
    view->setStyleSheet(QStringLiteral("%1 { background: %2; }")
                            .arg(QLatin1String(view->metaObject()->className()), css(background)));
}

void Theme::stylePlainHeading(QLabel* label) {
    // Uses point sizes, unlike the pixel-sized fonts of the other helpers.
    label->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
}

void Theme::stylePlainDetail(QLabel* label) {
    label->setStyleSheet(QStringLiteral("font-size: 12pt; color: grey;"));
}

void Theme::styleIconTile(QLabel* tile, const QColor& colour) {
    QColor wash = colour;
    // The tile background is the colour at 10% opacity.
    wash.setAlphaF(0.1);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(css(wash)));
}
