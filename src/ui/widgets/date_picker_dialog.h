#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class QCalendarWidget;

// A Spanish calendar for one day between two bounds. "Aceptar", Enter or a
// double click hand the selected day over; "Cancelar" or Escape hand nothing.
class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    // Opens modally over the parent's window without blocking the caller;
    // frees itself when closed. chosen is called at most once.
    static DatePickerDialog* ask(QWidget* parent, QDate initial, QDate first, QDate last,
                                 std::function<void(QDate)> chosen);

    QCalendarWidget* calendar() const { return m_calendar; }

private:
    DatePickerDialog(QWidget* parent, QDate initial, QDate first, QDate last,
                     std::function<void(QDate)> chosen);
    void choose();

    QCalendarWidget* m_calendar;
    std::function<void(QDate)> m_chosen;
};
