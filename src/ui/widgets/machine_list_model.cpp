/*
 * Holds its own vector of machines and answers, per row, the display text, the name, the address,
 * and whether the row's address equals the picked or the active one. Each setter stores its
 * address and reports every row changed for just the roles it affects, so views repaint without a
 * reset.
 */
#include "ui/widgets/machine_list_model.h"

MachineListModel::MachineListModel(std::vector<Machine> machines, QObject* parent)
    : QAbstractListModel(parent)
    , m_machines(std::move(machines)) {}

int MachineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_machines.size());
}

QVariant MachineListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Machine& machine = m_machines[index.row()];
    // A machine without an address reads as an empty string in every role.
    const QString ip = machine.ipAddr.value_or(QString());
    switch (role) {
    case Qt::DisplayRole:
        return machine.name + QLatin1Char('\n') + ip;
    case Qt::AccessibleTextRole:
        // The badge is painted; a screen reader hears it here.
        return machine.name + QStringLiteral(", IP: ") + ip +
               (data(index, ActiveRole).toBool() ? QStringLiteral(", ACTIVO") : QString());
    case NameRole:
        return machine.name;
    case IpRole:
        return ip;
    case PickedRole:
        // The has_value check matters: two empty optionals compare equal, so without it a machine
        // with no address would count as picked while nothing is picked.
        return m_pickedIp.has_value() && machine.ipAddr == m_pickedIp;
    case ActiveRole:
        return m_activeIp.has_value() && machine.ipAddr == m_activeIp;
    default:
        return {};
    }
}

void MachineListModel::setPickedIp(std::optional<QString> ip) {
    m_pickedIp = std::move(ip);
    if (!m_machines.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {PickedRole});
}

void MachineListModel::setActiveIp(std::optional<QString> ip) {
    m_activeIp = std::move(ip);
    if (!m_machines.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {ActiveRole, Qt::AccessibleTextRole});
}
