/*
 * Declares the machine table model. The order of Column fixes the layout: the three text columns 0
 * to 2, which MachineTable sizes and heads, then the edit and delete actions. ColumnCount, last in
 * the enum, equals the number of columns.
 */
#pragma once

#include "core/models/machine.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

// The configured machines, one row each: number, name, address ("-" when
// none), and the edit and delete actions. Read-only.
class MachineTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, NameColumn, IpColumn, EditColumn, DeleteColumn, ColumnCount };

    explicit MachineTableModel(QObject* parent = nullptr);

    void setMachines(std::vector<Machine> machines);
    const std::vector<Machine>& machines() const { return m_machines; }
    // Bounds-checked: a row outside the list throws std::out_of_range.
    const Machine& machine(int row) const { return m_machines.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Machine> m_machines;
    QIcon m_editIcon;
    QIcon m_deleteIcon;
};
