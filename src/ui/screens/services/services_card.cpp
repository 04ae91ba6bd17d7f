/*
 * Shared builders for the technician screen's panels: turning a frame into a themed card with a
 * bold heading, wrapping selectable body labels, and filled action buttons. Each builder sets the
 * Latin-1 object name it is given.
 */
#include "ui/screens/services/services_card.h"

#include "ui/theme/theme.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ServicesCard {

// Installs a new vertical layout on the card, so the card must not already have one; callers add
// their content to the returned column, below the heading.
QVBoxLayout* titled(QFrame* card, const char* name, const QString& title) {
    card->setObjectName(QString::fromLatin1(name));
    card->setAccessibleName(title);
    Theme::styleCard(card, Theme::surface(), Theme::cardOutline());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* heading = new QLabel(title, card);
    heading->setFont(Theme::bodyFont(20, QFont::Bold));
    Theme::setTextColour(heading, Theme::primary());
    column->addWidget(heading);
    return column;
}

// size is the body font size in points and defaults to 15; the text can be selected with the
// mouse, but not edited.
QLabel* bodyLabel(const char* name, QWidget* parent, int size) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(Theme::bodyFont(size));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* actionButton(const char* name, const QString& label, const QIcon& icon,
                          const QColor& colour, QWidget* parent) {
    // The icon is drawn at 20 × 20 and the button is filled with the given colour.
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    Theme::styleFilledButton(button, 16, colour);
    return button;
}

} // namespace ServicesCard
