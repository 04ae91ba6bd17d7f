/*
 * Builds the report's right-hand column from top to bottom: a square logo, a spacer, the
 * shift-close buttons, a two-page print area, "Exportar CSV" and "Atrás". Each button only
 * re-emits a signal, and the screen decides what follows. The print area's page 0 holds the button
 * and page 1 holds a spinner, and both setPrinting and isPrinting depend on that order.
 * setRangeReady enables printing and exporting together, and setNarrow changes only how the gap
 * below the logo grows.
 */
#include "ui/screens/report/report_sidebar.h"

#include "ui/screens/widgets/cash_close_buttons.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/theme.h"

#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Serves both as the picture's target size and as its fixed size, so the logo always stays a 200
// by 200 square.
constexpr int reportLogoSize = 200;

} // namespace

ReportSidebar::ReportSidebar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reportLogoAndButtons"));
    // A fixed horizontal policy holds the column at its hint width, the same width the screen's
    // wide-layout check adds for the sidebar.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_logo = new FittedPicture(QPixmap(), QSize(reportLogoSize, reportLogoSize), this);
    m_logo->setObjectName(QStringLiteral("reportLogo"));
    m_logo->setFixedSize(reportLogoSize, reportLogoSize);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);

    // Starts Expanding to match the wide form; setNarrow changes only the vertical policy and
    // keeps the 20-pixel height.
    m_buttonsGap = new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout->addSpacerItem(m_buttonsGap);

    // The shift close, above the printed report.
    layout->addWidget(new CashCloseButtons(this));
    layout->addSpacing(15);
    layout->addWidget(buildPrintArea());
    layout->addSpacing(10);
    auto* exportCsv = new QPushButton(QStringLiteral("Exportar CSV"), this);
    m_exportButton = exportCsv;
    exportCsv->setObjectName(QStringLiteral("exportCsvButton"));
    // Disabled until setRangeReady(true), the same as "Imprimir".
    exportCsv->setEnabled(false);
    exportCsv->setAutoDefault(true);
    Theme::styleOutlinedButton(exportCsv, 20);
    connect(exportCsv, &QPushButton::clicked, this, &ReportSidebar::exportRequested);
    layout->addWidget(exportCsv);
    layout->addSpacing(15);
    layout->addWidget(buildBackButton());
}

void ReportSidebar::setRangeReady(bool ready) {
    m_printButton->setEnabled(ready);
    m_exportButton->setEnabled(ready);
}

QWidget* ReportSidebar::buildPrintArea() {
    m_printArea = new QStackedWidget(this);
    m_printArea->setObjectName(QStringLiteral("printArea"));
    m_printArea->setAccessibleName(QStringLiteral("Imprimir"));
    // As tall as the button: the free space of the wide column goes above it.
    m_printArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* print = new QPushButton(QStringLiteral("Imprimir"), m_printArea);
    m_printButton = print;
    print->setObjectName(QStringLiteral("printButton"));
    print->setToolTip(QStringLiteral("Imprimir (Ctrl+P)"));
    // Offered once totals for the chosen dates are on screen.
    print->setEnabled(false);
    print->setAutoDefault(true);
    Theme::stylePrimaryButton(print, 25);
    connect(print, &QPushButton::clicked, this, &ReportSidebar::printRequested);
    // Page 0 must stay the button: isPrinting treats any other page as busy.
    m_printArea->addWidget(print);

    auto* busy = new QWidget(m_printArea);
    busy->setObjectName(QStringLiteral("printBusy"));
    auto* busyLayout = new QVBoxLayout(busy);
    busyLayout->setContentsMargins(0, 10, 0, 10);
    auto* indicator = new BusyIndicator(36, Theme::primary(), busy);
    indicator->setAccessibleName(QStringLiteral("Generando reporte"));
    busyLayout->addWidget(indicator, 0, Qt::AlignCenter);
    m_printArea->addWidget(busy);
    return m_printArea;
}

QWidget* ReportSidebar::buildBackButton() {
    auto* back = new QPushButton(QStringLiteral("Atrás"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Atrás (Esc)"));
    back->setAutoDefault(true);
    Theme::styleWidePrimaryButton(back, 25);
    connect(back, &QPushButton::clicked, this, &ReportSidebar::backRequested);
    return back;
}

void ReportSidebar::showLogo(const std::optional<QString>& path) {
    m_logo->setPixmap(Theme::logoPixmap(path));
}

void ReportSidebar::setPrinting(bool printing) {
    // The keyboard waits on the spinner rather than fall to the next button,
    // and is back on "Imprimir" when the report is ready.
    const bool keyboardHere = m_printButton->hasFocus() || m_printArea->hasFocus();
    if (printing && keyboardHere)
        m_printArea->setFocus(Qt::OtherFocusReason);
    m_printArea->setCurrentIndex(printing ? 1 : 0);
    if (!printing && keyboardHere)
        m_printButton->setFocus(Qt::OtherFocusReason);
}

bool ReportSidebar::isPrinting() const {
    return m_printArea->currentIndex() != 0;
}

void ReportSidebar::setNarrow(bool narrow) {
    // The new policy takes effect only once the layout is invalidated, which the screen does after
    // it builds each arrangement.
    m_buttonsGap->changeSize(0, 20, QSizePolicy::Minimum,
                             narrow ? QSizePolicy::Fixed : QSizePolicy::Expanding);
}
