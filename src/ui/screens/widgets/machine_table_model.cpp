/*
 * Presents a list of Machine values as a read-only table with one row per machine. setMachines
 * replaces the whole list inside a model reset. data answers display, accessible text, tooltip,
 * icon and font requests for each column. The two action icons are built once, in the constructor.
 */
#include "ui/screens/widgets/machine_table_model.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace {

// A machine whose address is absent and one whose address is an empty string both count as having
// none.
bool hasIp(const Machine& machine) {
    return machine.ipAddr && !machine.ipAddr->isEmpty();
}

} // namespace

MachineTableModel::MachineTableModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_editIcon(Icons::edit(Theme::primary()))
    , m_deleteIcon(Icons::deleteBin(Theme::error())) {}

void MachineTableModel::setMachines(std::vector<Machine> machines) {
    // The reset tells attached views to drop every row and read the new list afresh.
    beginResetModel();
    m_machines = std::move(machines);
    endResetModel();
}

int MachineTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no cell has children, so a valid parent always gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_machines.size());
}

int MachineTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MachineTableModel::data(const QModelIndex& index, int role) const {
    // Rows past the end get no data, which keeps machine()'s bounds-checked at() from throwing.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Machine& row = machine(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (column == IdColumn)
            return QString::number(row.id);
        if (column == NameColumn)
            return row.name;
        if (column == IpColumn)
            return hasIp(row) ? *row.ipAddr : QStringLiteral("-");
        // The action columns have no display text; their accessible text is their tooltip, for
        // example "Editar máquina".
        if (role == Qt::AccessibleTextRole)
            return data(index, Qt::ToolTipRole);
        return {};
    case Qt::ToolTipRole:
        if (column == EditColumn)
            return QStringLiteral("Editar máquina");
        if (column == DeleteColumn)
            return QStringLiteral("Eliminar máquina");
        return {};
    case Qt::DecorationRole:
        if (column == EditColumn)
            return m_editIcon;
        if (column == DeleteColumn)
            return m_deleteIcon;
        return {};
    case Qt::FontRole:
        // Every cell gets the same font, the icon columns included, where the delegate does not
        // use it.
        return Theme::bodyFont(18);
    default:
        return {};
    }
}

QVariant MachineTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case IdColumn:
        return QStringLiteral("ID");
    case NameColumn:
        return QStringLiteral("Nombre");
    case IpColumn:
        return QStringLiteral("Dirección IP");
    default:
        return QString();
    }
}

// Every valid cell is enabled but neither selectable nor editable.
Qt::ItemFlags MachineTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}
