/*
 * A table model for one credit list. setCredits or setOrders resets the model and turns the input
 * into ready-made Row entries (title, detail lines, time), keeping the source vector so creditAt
 * or orderAt return the item behind a row. data serves only from m_rows: column 0 is the badge
 * cell, column 1 the time, then one column per action. Machine names come from the namer at
 * rebuild time.
 */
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

// With two actions, column 2 maps to 0, column 3 to 1, and columns 0, 1 and 4 map to -1.
int CreditListModel::actionAt(int column) const {
    const int action = column - ActionColumn;
    return action >= 0 && action < actionCount() ? action : -1;
}

// Rows are named only when they are rebuilt, so a namer set afterwards shows only from the next
// setCredits or setOrders.
void CreditListModel::setMachineNamer(MachineNamer namer) {
    m_namer = std::move(namer);
}

void CreditListModel::setCredits(std::vector<Credit> credits) {
    beginResetModel();
    m_credits = std::move(credits);
    m_rows.clear();
    for (const Credit& credit : m_credits) {
        // The machine goes on the same line as the amount, for example "Monto: X · Máquina 7". The
        // reason becomes a second line only with showMachine and a non-empty reason.
        QStringList details{QStringLiteral("Monto: ") + credit.amount.text()};
        if (m_showMachine) {
            details[0] +=
                QStringLiteral(" · ") + (m_namer ? m_namer(credit.machineId)
                                                 : QStringLiteral("Máquina ") + credit.machineId);
            if (credit.reason && !credit.reason->isEmpty())
                details << QStringLiteral("Motivo: ") + *credit.reason;
        }
        // A credit without an id shows as "Crédito #0".
        m_rows.push_back({QStringLiteral("Crédito #") + QString::number(credit.id.value_or(0)),
                          details, credit.createdAt});
    }
    endResetModel();
}

void CreditListModel::setOrders(std::vector<CreditOrderProgress> orders) {
    beginResetModel();
    m_orders = std::move(orders);
    m_rows.clear();
    // Each order row has a single detail line, the remainder and the machine. showMachine is not
    // consulted here.
    for (const CreditOrderProgress& order : m_orders)
        m_rows.push_back({QStringLiteral("Orden #") + QString::number(order.order.id),
                          {order.remainderText() + QStringLiteral(" · ") +
                           (m_namer ? m_namer(order.order.machineId)
                                    : QStringLiteral("Máquina ") + order.order.machineId)},
                          order.order.createdAt});
    endResetModel();
}

int CreditListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CreditListModel::columnCount(const QModelIndex& parent) const {
    // For example, two actions give 4 columns.
    return parent.isValid() ? 0 : ActionColumn + actionCount();
}

QVariant CreditListModel::data(const QModelIndex& index, int role) const {
    // Rows past m_rows return an empty variant.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    const QString& number = row.title;
    const QStringList& details = row.details;
    switch (index.column()) {
    case CreditColumn:
        if (role == Qt::DisplayRole)
            return number;
        if (role == ListRowDelegate::DetailRole)
            return details;
        if (role == Qt::DecorationRole)
            return m_money;
        if (role == ListRowDelegate::BadgeColourRole)
            return m_colour;
        // Read out as the title followed by every detail line, all separated by commas.
        if (role == Qt::AccessibleTextRole)
            return number + QStringLiteral(", ") + details.join(QStringLiteral(", "));
        return {};
    case TimeColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.time.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        if (role == Qt::ForegroundRole)
            return Theme::mutedText();
        return {};
    default: {
        const int action = actionAt(index.column());
        // Columns past the last action return nothing.
        if (action < 0)
            return {};
        if (role == Qt::DecorationRole)
            return m_actions[std::size_t(action)].icon;
        // Named on screen too: an icon alone does not say which way it settles.
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
            return m_actions[std::size_t(action)].name;
        return {};
    }
    }
}
