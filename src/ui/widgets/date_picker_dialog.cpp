/*
 * A calendar dialog that passes the chosen day to a callback. ask() creates it, opens it without
 * blocking and focuses the calendar, and the dialog deletes itself when it closes. Activating a
 * day in the calendar and pressing "Aceptar" both call choose(), which hands the selected date to
 * the callback at most once.
 */
#include "ui/widgets/date_picker_dialog.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <utility>

// The returned pointer is valid only until the dialog closes, because of WA_DeleteOnClose.
DatePickerDialog* DatePickerDialog::ask(QWidget* parent, QDate initial, QDate first, QDate last,
                                        std::function<void(QDate)> chosen) {
    auto* dialog = new DatePickerDialog(parent, initial, first, last, std::move(chosen));
    dialog->open();
    dialog->m_calendar->setFocus();
    return dialog;
}

DatePickerDialog::DatePickerDialog(QWidget* parent, QDate initial, QDate first, QDate last,
                                   std::function<void(QDate)> chosen)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
    , m_chosen(std::move(chosen)) {
    const QString title = QStringLiteral("Seleccionar fecha");
    setObjectName(QStringLiteral("datePickerDialog"));
    setAccessibleName(title);
    setWindowTitle(title);
    // Closing frees the dialog together with its callback.
    setAttribute(Qt::WA_DeleteOnClose);
    Theme::fillBackground(this, Theme::surface());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setFont(Theme::bodyFont(20, QFont::Bold));
    layout->addWidget(heading);

    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setAccessibleName(QStringLiteral("Calendario"));
    m_calendar->setLocale(QLocale(QLocale::Spanish));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    // The week starts on Monday and no week-number column is shown.
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setFont(Theme::bodyFont(16));
    // The bounds first: the calendar then keeps the selection inside them.
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    // Saturday and Sunday get Monday's format, so weekends look the same as weekdays.
    QTextCharFormat weekend = m_calendar->weekdayTextFormat(Qt::Monday);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePickerDialog::choose);
    // The calendar's own arrows and day grid come without names.
    const std::pair<const char*, QString> parts[] = {
        {"qt_calendar_prevmonth", QStringLiteral("Mes anterior")},
        {"qt_calendar_nextmonth", QStringLiteral("Mes siguiente")},
        {"qt_calendar_calendarview", QStringLiteral("Días")},
    };
    for (const auto& [name, accessibleName] : parts) {
        // Looked up by the calendar's internal object names; a part that is not found is simply
        // skipped.
        if (auto* part = m_calendar->findChild<QWidget*>(QString::fromLatin1(name))) {
            part->setAccessibleName(accessibleName);
            // Only the buttons also get a tooltip; the day grid gets just a name.
            if (qobject_cast<QAbstractButton*>(part))
                part->setToolTip(accessibleName);
        }
    }
    layout->addWidget(m_calendar);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    // Neither button is auto-default, so Enter in the calendar is not taken by a button.
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 16);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* accept = new QPushButton(QStringLiteral("Aceptar"), this);
    accept->setObjectName(QStringLiteral("datePickerAccept"));
    accept->setAutoDefault(false);
    Theme::styleTextButton(accept, 16);
    connect(accept, &QPushButton::clicked, this, &DatePickerDialog::choose);

    DialogButtons::addRow(
        layout, this,
        {{cancel, QDialogButtonBox::RejectRole}, {accept, QDialogButtonBox::YesRole}});
}

void DatePickerDialog::choose() {
    // A cleared callback means a day was already chosen, so later calls do nothing.
    if (!m_chosen)
        return;
    const QDate day = m_calendar->selectedDate();
    // Once only, even if Enter and the button both arrive.
    auto chosen = std::exchange(m_chosen, nullptr);
    // The dialog closes before the callback runs. day and chosen are locals, so they stay valid
    // even once the dialog is deleted.
    accept();
    chosen(day);
}
