#pragma once

#include <QDate>
#include <QWidget>

class QGridLayout;
class QPushButton;

// The report's "Desde" and "Hasta" days. A click on a field opens the
// picker; a day that would put "Desde" after "Hasta" is refused with a
// message, and a change announces itself with rangeChanged.
class ReportDateFilters : public QWidget {
    Q_OBJECT
public:
    // Both days start at today; the picker opens over dialogParent (the screen).
    ReportDateFilters(QDate today, QWidget* dialogParent, QWidget* parent = nullptr);

    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    // Narrow: the fields take the whole width; else they have a fixed one.
    void setNarrow(bool narrow);
    // The least width of the wide form: the labels and a fixed-width field.
    int wideWidth() const;

signals:
    void rangeChanged();

private:
    enum class Field { From, To };

    void addRow(int row, const QString& label, QPushButton* field, Field which);
    void _showDates();
    void _pickDate(Field field);
    void _onDatePicked(Field field, QDate day);

    QWidget* m_dialogParent;
    QDate m_from;
    QDate m_to;
    QGridLayout* m_grid = nullptr;
    QPushButton* m_fromField = nullptr;
    QPushButton* m_toField = nullptr;
};
