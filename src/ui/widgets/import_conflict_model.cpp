/*
 * Exposes pending import conflicts as a three-column table. The first column describes the backend
 * row and the local row holding its id. The other two are labelled, iconed action cells. Rows
 * leave only through remove(), which wraps the erase in begin/endRemoveRows so attached views drop
 * the row.
 */
#include "ui/widgets/import_conflict_model.h"

#include "ui/theme/icons.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/theme.h"

ImportConflictModel::ImportConflictModel(std::vector<CloudImportConflict> conflicts,
                                         QObject* parent)
    : QAbstractTableModel(parent)
    , m_conflicts(std::move(conflicts)) {}

void ImportConflictModel::remove(int row) {
    // An out-of-range row is ignored without any signal.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_conflicts.erase(m_conflicts.begin() + row);
    endRemoveRows();
}

int ImportConflictModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children, so it gets zero rows and columns.
    return parent.isValid() ? 0 : int(m_conflicts.size());
}

int ImportConflictModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImportConflictModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CloudImportConflict& conflict = m_conflicts[std::size_t(index.row())];
    // Built once per call and shared by the detail and accessible texts.
    const QString held = QStringLiteral("Aquí el ID lo tiene: ") + conflict.localRow;
    switch (index.column()) {
    case ConflictColumn:
        if (role == Qt::DisplayRole)
            return conflict.description();
        // A one-entry list, shown by the delegate under the description.
        if (role == ListRowDelegate::DetailRole)
            return QStringList{held};
        // The accessible text joins description and holder, since a screen reader does not get the
        // detail line separately.
        if (role == Qt::AccessibleTextRole)
            return conflict.description() + QStringLiteral(". ") + held;
        return {};
    case TakeColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return QStringLiteral("Tomar con nuevo ID");
        if (role == Qt::DecorationRole)
            return Icons::plus(Theme::success());
        return {};
    case KeepOutColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return QStringLiteral("Dejar fuera");
        if (role == Qt::DecorationRole)
            return Icons::close(Theme::error());
        return {};
    default:
        return {};
    }
}
