/*
 * Two date fields, "Desde" and "Hasta", both starting on the given day. Clicking either one opens
 * a picker limited to ReportScreen::pickerBounds. A picked day is accepted only if it keeps from
 * no later than to; otherwise a floating warning appears and nothing changes. An accepted change
 * updates both field texts and emits rangeChanged, while picking the day already shown emits
 * nothing. setNarrow switches between fixed-width fields followed by a stretching spacer and
 * fields that stretch themselves.
 */
#include "ui/screens/report/report_date_filters.h"

#include "core/platform/clock.h"
#include "ui/screens/report_screen.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/date_picker_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>

namespace {

const QString fromRefusal =
    QStringLiteral("La fecha \"Desde\" no puede ser posterior a la fecha \"Hasta\"");
const QString toRefusal =
    QStringLiteral("La fecha \"Hasta\" no puede ser anterior a la fecha \"Desde\"");

// A read-only field showing a day; a click opens the picker.
QPushButton* dateField(const char* name, QWidget* parent) {
    auto* field = new QPushButton(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFont(Theme::bodyFont(24));
    field->setCursor(Qt::PointingHandCursor);
    field->setAutoDefault(false);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Theme::styleDateField(field);
    return field;
}

} // namespace

ReportDateFilters::ReportDateFilters(QDate today, QWidget* dialogParent, QWidget* parent)
    : QWidget(parent)
    , m_dialogParent(dialogParent)
    , m_from(today)
    , m_to(today) {
    setObjectName(QStringLiteral("reportDateFilters"));
    // A grid, so both fields start at the same place.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(5);
    m_grid->setVerticalSpacing(10);

    m_fromField = dateField("fromDateField", this);
    m_toField = dateField("toDateField", this);
    addRow(0, QStringLiteral("Desde: "), m_fromField, Field::From);
    addRow(1, QStringLiteral("Hasta: "), m_toField, Field::To);
    // Column 2 takes what a fixed-width field leaves (the layout decides).
    m_grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    _showDates();
}

void ReportDateFilters::addRow(int row, const QString& label, QPushButton* field, Field which) {
    m_grid->addWidget(ReportScreen::boldLabel(label, this), row, 0);
    m_grid->addWidget(field, row, 1);
    field->setAutoDefault(true);
    // which is captured by value, so each field opens the picker for its own end of the range.
    connect(field, &QPushButton::clicked, this, [this, which] { _pickDate(which); });
}

void ReportDateFilters::setNarrow(bool narrow) {
    for (QPushButton* field : {m_fromField, m_toField}) {
        if (narrow) {
            field->setMinimumWidth(0);
            field->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            field->setFixedWidth(ReportScreen::wideDateFieldWidth);
        }
    }
    // In narrow mode the field column takes the spare width; in wide mode the spacer column takes
    // it.
    m_grid->setColumnStretch(1, narrow ? 1 : 0);
    m_grid->setColumnStretch(2, narrow ? 0 : 1);
}

int ReportDateFilters::wideWidth() const {
    int labels = 0;
    // Uses the label cells that the constructor places in rows 0 and 1.
    for (int row = 0; row < 2; ++row)
        labels = std::max(labels, m_grid->itemAtPosition(row, 0)->sizeHint().width());
    return labels + m_grid->horizontalSpacing() + ReportScreen::wideDateFieldWidth;
}

void ReportDateFilters::_showDates() {
    const QString from = ReportScreen::formatDate(m_from);
    const QString to = ReportScreen::formatDate(m_to);
    m_fromField->setText(from);
    m_fromField->setAccessibleName(QStringLiteral("Desde: ") + from);
    m_toField->setText(to);
    m_toField->setAccessibleName(QStringLiteral("Hasta: ") + to);
}

void ReportDateFilters::_pickDate(Field field) {
    const auto [first, last] = ReportScreen::pickerBounds(Clock::now().date());
    // Start on the current day, pulled back inside the range.
    QDate initial = field == Field::To ? std::max(m_to, m_from) : std::min(m_from, m_to);
    // Example: picking "Hasta" with from on the 3rd and to on the 7th starts on the 7th, then
    // clamped into [first, last].
    initial = std::clamp(initial, first, last);
    DatePickerDialog::ask(m_dialogParent, initial, first, last,
                          [filters = QPointer<ReportDateFilters>(this), field](QDate day) {
                              if (filters)
                                  filters->_onDatePicked(field, day);
                          });
}

void ReportDateFilters::_onDatePicked(Field field, QDate day) {
    if (field == Field::To && day < m_from) {
        MessageBar::showMessage(this, toRefusal, Theme::warning(), ReportScreen::refusalDurationMs,
                                MessageBar::Style::Floating);
        return;
    }
    if (field == Field::From && day > m_to) {
        MessageBar::showMessage(this, fromRefusal, Theme::warning(),
                                ReportScreen::refusalDurationMs, MessageBar::Style::Floating);
        return;
    }
    // Picking the day already set changes nothing and emits no rangeChanged.
    if ((field == Field::From ? m_from : m_to) == day)
        return;
    (field == Field::From ? m_from : m_to) = day;
    _showDates();
    emit rangeChanged();
}
