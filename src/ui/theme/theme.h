#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <optional>

class QAbstractButton;
class QFrame;
class QHeaderView;
class QScrollBar;
class QApplication;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QWidget;

// The one place for the program's colours, fonts and shared widget styles.
// Sizes are logical pixels, as the screens give them.
class Theme {
public:
    static constexpr QRgb primaryRgb = 0xFF0B234B;

    static QColor primary() { return QColor::fromRgba(primaryRgb); }
    // Meaningful colours: success or connected, warning or sent without
    // confirmation, error or disconnected.
    static QColor success() { return QColor(0x4C, 0xAF, 0x50); }
    static QColor warning() { return QColor(0xFF, 0x98, 0x00); }
    static QColor error() { return QColor(0xF4, 0x43, 0x36); }
    // Information that is neither success nor warning.
    static QColor info() { return QColor(0x21, 0x96, 0xF3); }
    // The keyboard focus ring: seen on white and on the primary colour alike.
    static QColor focusAccent() { return QColor(0x29, 0xB6, 0xF6); }
    // Secondary text (empty lists, hints), field captions, the faintest
    // hints, the outline of the white cards, and the prizes' gold.
    static QColor mutedText() { return QColor(0x75, 0x75, 0x75); }
    static QColor captionText() { return QColor(0x61, 0x61, 0x61); }
    static QColor hintText() { return QColor(0x9E, 0x9E, 0x9E); }
    static QColor cardOutline() { return QColor(0xE0, 0xE0, 0xE0); }
    static QColor gold() { return QColor(0xFF, 0xB3, 0x00); }
    // The payment rate's own colour.
    static QColor accentPurple() { return QColor(0x9C, 0x27, 0xB0); }
    // The light tints behind a success or an error.
    static QColor successBackground() { return QColor(0xE8, 0xF5, 0xE9); }
    static QColor errorBackground() { return QColor(0xFF, 0xEB, 0xEE); }
    static QColor errorOutline() { return QColor(0xEF, 0x9A, 0x9A); }
    static QColor infoBackground() { return QColor(0xE3, 0xF2, 0xFD); }
    // Darker tones for text and headings on those tints.
    static QColor errorText() { return QColor(0xB7, 0x1C, 0x1C); }
    static QColor warningText() { return QColor(0xE6, 0x51, 0x00); }
    static QColor accentDark() { return QColor(0x0D, 0x47, 0xA1); }
    // The ticket tables' categories: credits and prizes.
    static QColor credit() { return QColor(0x19, 0x76, 0xD2); }
    static QColor prize() { return QColor(0xFF, 0xA0, 0x00); }

    // Neutrals: what panels, dialogs and tables stand on, and the text and
    // icons on the primary colour or a filled badge.
    static QColor surface() { return Qt::white; }
    static QColor onPrimary() { return Qt::white; }
    static QColor onPrimaryFaded() { return QColor(255, 255, 255, 178); }
    static QColor text() { return Qt::black; }
    // More greys, from darkest to lightest; divider is the line between rows.
    static QColor darkText() { return QColor(0x21, 0x21, 0x21); }
    static QColor darkGrey() { return QColor(0x42, 0x42, 0x42); }
    static QColor disabledGrey() { return QColor(0xBD, 0xBD, 0xBD); }
    static QColor divider() { return QColor(0xE0, 0xE0, 0xE0); }
    static QColor lightGrey() { return QColor(0xEE, 0xEE, 0xEE); }
    static QColor paleGrey() { return QColor(0xF5, 0xF5, 0xF5); }
    // Black at the given alpha: shadows, scrims, hover shades.
    static QColor shade(int alpha) { return QColor(0, 0, 0, alpha); }

    static QString titleFamily() { return QStringLiteral("Bangers"); }
    static QString bodyFamily() { return QStringLiteral("Roboto Condensed"); }
    static QFont titleFont(int pixelSize);
    static QFont bodyFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The system's fixed-width face, for values that line up (times, codes).
    static QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal);

    static QString logoPlaceholderPath() { return QStringLiteral(":/assets/logo_placeholder.png"); }
    static QString machinePicturePath() { return QStringLiteral(":/assets/machine.png"); }
    // The agency's logo from its file, or the built-in placeholder when no
    // path is set or the file is missing or not a readable image.
    static QPixmap logoPixmap(const std::optional<QString>& path);

    // Registers the bundled fonts and sets the application's font, style and
    // palette. Called once, right after the application object exists.
    static void install(QApplication& app);

    // "rgba(r, g, b, a)" for style sheets.
    static QString css(const QColor& colour);

    // Fills the widget's background with a flat colour.
    static void fillBackground(QWidget* widget, const QColor& colour);
    static void setTextColour(QWidget* widget, const QColor& colour);

    // White text on the primary colour, corners of radius 8.
    static void stylePrimaryButton(QAbstractButton* button, int fontPixelSize);
    // Primary-colour text on no fill, in a 3-pixel primary-colour outline.
    static void styleOutlinedButton(QAbstractButton* button, int fontPixelSize);
    // A text field in a thin grey outline that turns primary while focused.
    static void styleTextInput(QLineEdit* input, int fontPixelSize);
    // The primary button's shape in another colour.
    static void styleFilledButton(QAbstractButton* button, int fontPixelSize, const QColor& colour);
    // A square button with a white icon on the primary colour, corners of radius 8.
    static void stylePrimaryIconButton(QAbstractButton* button, int size);
    // The same on another colour.
    static void styleIconButton(QAbstractButton* button, int size, const QColor& colour);
    // A square icon button on a coloured bar; translucent adds a light backing.
    static void styleBarIconButton(QAbstractButton* button, int size, bool translucent);
    // A scroll bar with a rounded thumb in the primary colour and no track.
    static void styleScrollBar(QScrollBar* bar, int thickness);
    // A flat button whose text is in the given colour (dialog actions).
    static void styleTextButton(QAbstractButton* button, int fontPixelSize,
                                const QColor& colour = primary());
    // A flat panel with rounded corners; the widget needs its objectName first.
    static void stylePanel(QWidget* panel, const QColor& background, int radius = 8);
    // A bar rounded at its top corners only, as a table's heading row.
    static void styleHeaderBar(QWidget* bar, const QColor& background, int radius = 8);
    // A text shown on a tinted box with rounded corners; the text keeps the
    // label's colour unless one is given.
    static void styleTextBox(QLabel* label, const QColor& background, int radius, int padding,
                             const QColor& text = QColor());
    // A label's text colour through its style sheet, for labels inside styled
    // buttons and bars; transparent also clears what the parent's sheet fills.
    static void styleLabelColour(QLabel* label, const QColor& text, bool transparent = false);
    // An item view's own background (under its rows).
    static void styleViewBackground(QWidget* view, const QColor& background);
    // A thin outline round an area on its own background.
    static void styleOutlinedArea(QWidget* area, const QColor& border, const QColor& background);
    // A text field with room round the text; masked shows bullets for the characters.
    static void stylePaddedInput(QLineEdit* input, bool masked = false);
    // A list in a thin grey outline on white; separated adds padded items with
    // a line between them, otherwise a selected item shows no background.
    static void styleOutlinedList(QListView* list, bool separated);
    // Plain texts that need none of the bundled fonts, for the screen left
    // when start-up failed: a bold heading and a grey detail.
    static void stylePlainHeading(QLabel* label);
    static void stylePlainDetail(QLabel* label);
    // The program's message boxes: a bold heading and larger text.
    static void styleMessageBox(QMessageBox* box);
    // A square behind an icon: a faint wash of its colour, corners of radius 8.
    static void styleIconTile(QLabel* tile, const QColor& colour);
    // A panel with rounded corners; the frame needs its objectName first.
    static void styleCard(QFrame* card, const QColor& background,
                          const QColor& border = Qt::transparent);

    // Colours and styles of the home, settings, machine and report screens.
    // The light primary tint over a picture while it is pressed.
    static QColor pressedTint();
    // An administrative action's icon button: no fill, or a light success
    // fill while what it switches is on; a faint primary tint under the pointer.
    static void styleActionIconButton(QAbstractButton* button, bool active);
    // A credit amount: white on the primary colour, or bold on the success
    // colour in a light green frame while chosen.
    static void styleAmountButton(QAbstractButton* button, bool selected);
    // A day shown in a white field with a blue-grey outline, dark text.
    static void styleDateField(QAbstractButton* button);
    // The primary button with more room on the sides.
    static void styleWidePrimaryButton(QAbstractButton* button, int fontPixelSize);
    // A table's header: white bold text on the primary colour.
    static void styleTableHeader(QHeaderView* header);
};
