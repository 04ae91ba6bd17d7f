/*
 * Lays out six label and amount rows in a two-column grid and fills the amounts by index. The
 * order of the totals passed to showTotals must therefore match the order of the labels: sold,
 * paid, net, prizes paid, prizes pending, in doubt.
 */
#include "ui/screens/report/report_summary.h"

#include "core/models/money.h"
#include "ui/screens/report_screen.h"
#include "ui/theme/theme.h"

#include <QGridLayout>
#include <QLabel>

ReportSummary::ReportSummary(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reportSummary"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    const QString labels[] = {QStringLiteral("Vendido:"),
                              QStringLiteral("Pagado:"),
                              QStringLiteral("Neto:"),
                              QStringLiteral("Premios Pagados:"),
                              QStringLiteral("Premios Pendientes:"),
                              QStringLiteral("En duda:")};
    const char* const names[] = {"totalSold",       "totalPaid",          "totalNet",
                                 "totalPrizesPaid", "totalPrizesPending", "totalInDoubt"};
    // labels, names and m_values each hold six entries, so adding a line means extending all three
    // together with lineCount.
    for (int row = 0; row < int(m_values.size()); ++row) {
        auto* label = ReportScreen::boldLabel(labels[row], this);
        auto* value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(names[row]));
        value->setFont(Theme::bodyFont(30));
        // Row 3 ("Premios Pagados") takes the success colour, and rows 4 and 5 take the warning
        // colour, on both the label and the amount.
        if (row >= 3) {
            const QColor colour = row == 3 ? Theme::success() : Theme::warning();
            Theme::setTextColour(label, colour);
            Theme::setTextColour(value, colour);
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        m_values[row] = value;
    }
    // The empty third column takes any extra width, keeping the labels and amounts packed at the
    // left.
    grid->setColumnStretch(2, 1);
}

void ReportSummary::showTotals(const std::array<Money, lineCount>& totals) {
    // totals[i] goes to row i; for example, totals[2] is shown next to "Neto:".
    for (std::size_t i = 0; i < totals.size(); ++i)
        m_values[i]->setText(totals[i].text());
}
