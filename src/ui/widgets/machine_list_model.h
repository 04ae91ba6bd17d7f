#pragma once

#include "core/models/machine.h"

#include <QAbstractListModel>
#include <optional>
#include <vector>

// Machines for the machine choosers: the name with the address below it, and
// which one is picked and which one is in configuration mode (matched by address).
class MachineListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IpRole,
        PickedRole,
        ActiveRole,
    };

    explicit MachineListModel(std::vector<Machine> machines, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Machine& machine(int row) const { return m_machines.at(row); }
    void setPickedIp(std::optional<QString> ip);
    void setActiveIp(std::optional<QString> ip);

private:
    std::vector<Machine> m_machines;
    std::optional<QString> m_pickedIp;
    std::optional<QString> m_activeIp;
};
