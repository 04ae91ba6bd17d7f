#include "ui/widgets/credit_list_model.h"

#include "core/models/money.h"
#include "ui/theme/icons.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/theme.h"

CreditListModel::CreditListModel(QColor colour, std::vector<Action> actions, bool showMachine,
                                 QObject* parent)
    : QAbstractTableModel(parent)
    , m_colour(colour)
    , m_actions(std::move(actions))
    , m_showMachine(showMachine)
    , m_money(Icons::money(Theme::onPrimary())) {}

int CreditListModel::actionAt(int column) const {
    const int action = column - ActionColumn;
    return action >= 0 && action < actionCount() ? action : -1;
}

void CreditListModel::setCredits(std::vector<Credit> credits) {
    beginResetModel();
    m_credits = std::move(credits);
    m_rows.clear();
    for (const Credit& credit : m_credits) {
        QString amount = QStringLiteral("Monto: ") + credit.amount.text();
        if (m_showMachine)
            amount += QStringLiteral(" · Máquina ") + credit.machineId;
        m_rows.push_back({QStringLiteral("Crédito #") + QString::number(credit.id.value_or(0)),
                          amount, credit.createdAt});
    }
    endResetModel();
}

void CreditListModel::setOrders(std::vector<CreditOrderProgress> orders) {
    beginResetModel();
    m_orders = std::move(orders);
    m_rows.clear();
    for (const CreditOrderProgress& order : m_orders)
        m_rows.push_back(
            {QStringLiteral("Orden #") + QString::number(order.order.id),
             order.remainderText() + QStringLiteral(" · Máquina ") + order.order.machineId,
             order.order.createdAt});
    endResetModel();
}

int CreditListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CreditListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ActionColumn + actionCount();
}

QVariant CreditListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    const QString& number = row.title;
    const QString& amount = row.detail;
    switch (index.column()) {
    case CreditColumn:
        if (role == Qt::DisplayRole)
            return number;
        if (role == ListRowDelegate::DetailRole)
            return QStringList{amount};
        if (role == Qt::DecorationRole)
            return m_money;
        if (role == ListRowDelegate::BadgeColourRole)
            return m_colour;
        if (role == Qt::AccessibleTextRole)
            return number + QStringLiteral(", ") + amount;
        return {};
    case TimeColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.time.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        if (role == Qt::ForegroundRole)
            return Theme::mutedText();
        return {};
    default: {
        const int action = actionAt(index.column());
        if (action < 0)
            return {};
        if (role == Qt::DecorationRole)
            return m_actions[std::size_t(action)].icon;
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return m_actions[std::size_t(action)].name;
        return {};
    }
    }
}
