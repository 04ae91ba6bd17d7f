#pragma once

#include "core/models/machine.h"

#include <QWidget>
#include <functional>
#include <vector>

class MachineTableModel;
class QLabel;
class QTableView;

// The configured machines in a white panel: a header bar in the primary
// colour, one row per machine with its edit and delete buttons, and a scroll
// bar that is always shown. Edit and delete hand over the row's machine.
class MachineTable : public QWidget {
    Q_OBJECT
public:
    using EditCallback = std::function<void(const Machine&)>;
    using DeleteCallback = std::function<void(const Machine&)>;

    MachineTable(EditCallback onEdit, DeleteCallback onDelete, QWidget* parent = nullptr);

    void setMachines(const std::vector<Machine>& machines);
    QTableView* view() const { return m_view; }
    MachineTableModel* model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _onClicked(const QModelIndex& index);
    void _layoutColumns();

    EditCallback m_onEdit;
    DeleteCallback m_onDelete;
    MachineTableModel* m_model;
    QTableView* m_view;
    QLabel* m_headings[3];
};
