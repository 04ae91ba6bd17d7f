/*
 * Builds a standalone error page: a vertical column with stretches above and below, so the icon,
 * heading and error text sit centred. The icon is the platform style's critical-message icon at 64
 * × 64. Startup::showFallback shows this page as its own window after deleting the main one.
 */
#include "app/fallback_error_screen.h"

#include "ui/theme/theme.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

FallbackErrorScreen::FallbackErrorScreen(const QString& error, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("fallbackErrorScreen"));
    setAccessibleName(QStringLiteral("Error al inicializar la aplicación"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* title = new QLabel(QStringLiteral("Error al inicializar la aplicación"), this);
    title->setObjectName(QStringLiteral("fallbackTitle"));
    title->setAlignment(Qt::AlignCenter);
    Theme::stylePlainHeading(title);
    layout->addWidget(title);

    // A long message wraps inside the window's width instead of widening it.
    auto* detail = new QLabel(QStringLiteral("Error: ") + error, this);
    detail->setObjectName(QStringLiteral("fallbackDetail"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    Theme::stylePlainDetail(detail);
    layout->addWidget(detail);
    layout->addStretch();
}
