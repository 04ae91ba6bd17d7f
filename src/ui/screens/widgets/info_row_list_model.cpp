/*
 * A flat list model over a vector of titled rows, all drawn with the one icon given at
 * construction; setRows replaces the whole vector under a model reset, so views reload every row.
 */
#include "ui/screens/widgets/info_row_list_model.h"

#include "ui/theme/list_row_delegate.h"

InfoRowListModel::InfoRowListModel(QIcon icon, QObject* parent)
    : QAbstractListModel(parent)
    , m_icon(std::move(icon)) {}

void InfoRowListModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int InfoRowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InfoRowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::DecorationRole:
        return m_icon;
    case ListRowDelegate::DetailRole:
        return row.details;
    case Qt::AccessibleTextRole:
        // The title and details read as one line, e.g. title "A" with details "b" and "c" gives
        // "A, b, c".
        return (QStringList{row.title} + row.details).join(QStringLiteral(", "));
    default:
        return {};
    }
}
