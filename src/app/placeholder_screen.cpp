/*
 * Fills the page with its title alone, centred in Theme::titleFont(50) and the theme's primary
 * colour. The same text also names the page for accessibility.
 */
#include "app/placeholder_screen.h"

#include "ui/theme/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("placeholderScreen"));
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::titleFont(50));
    Theme::setTextColour(label, Theme::primary());
    layout->addWidget(label);
}
