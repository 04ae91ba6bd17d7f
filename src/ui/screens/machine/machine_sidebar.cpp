/*
 * Builds a column with the logo in a fixed 200 by 200 box, a spinner of the same size in its
 * place, a stretch, and a back button whose click is forwarded as backRequested; showLogo picks
 * which of logo and spinner is visible.
 */
#include "ui/screens/machine/machine_sidebar.h"

#include "ui/theme/busy_indicator.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/theme.h"

#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Side of both the logo box and the spinner, so swapping them keeps the column's width.
constexpr int sidebarLogoSize = 200;

} // namespace

MachineSidebar::MachineSidebar(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_logo = new FittedPicture(QPixmap(), QSize(sidebarLogoSize, sidebarLogoSize), this);
    m_logo->setObjectName(QStringLiteral("machineScreenLogo"));
    m_logo->setMinimumSize(sidebarLogoSize, sidebarLogoSize);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_logoSpinner = new BusyIndicator(sidebarLogoSize, Theme::primary(), this);
    m_logoSpinner->setAccessibleName(QStringLiteral("Cargando"));
    column->addWidget(m_logoSpinner, 0, Qt::AlignHCenter);
    column->addStretch();

    m_backButton = new QPushButton(QStringLiteral("Atrás"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setToolTip(QStringLiteral("Atrás (Esc)"));
    m_backButton->setAutoDefault(true);
    Theme::stylePrimaryButton(m_backButton, 25);
    connect(m_backButton, &QPushButton::clicked, this, &MachineSidebar::backRequested);
    column->addWidget(m_backButton);
}

// Three cases: a readable file is shown; no picture while still loading shows the spinner;
// anything else shows the placeholder. A configured path whose file is missing, with loading true,
// gives the spinner.
void MachineSidebar::showLogo(const std::optional<QString>& path, bool loading) {
    QPixmap logo;
    if (path && !path->isEmpty() && QFileInfo(*path).isFile())
        logo.load(*path);
    const bool waiting = logo.isNull() && loading;
    // An unreadable file shows the built-in picture, like a missing one.
    if (logo.isNull() && !waiting)
        logo.load(Theme::logoPlaceholderPath());
    m_logo->setPixmap(logo);
    m_logo->setVisible(!waiting);
    m_logoSpinner->setVisible(waiting);
}
