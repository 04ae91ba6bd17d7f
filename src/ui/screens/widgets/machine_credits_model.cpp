/*
 * A table model of credits. One column describes each credit, with its amount, status and reason,
 * for ListRowDelegate. The other columns offer up to two actions, chosen from the credit's status.
 * actionAt maps each cell to its action, and data takes each action cell's name and icon from
 * that; cells with no action show nothing.
 */
#include "ui/screens/widgets/machine_credits_model.h"

#include "core/models/money.h"
#include "ui/theme/icons.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/theme.h"

namespace {

struct ActionLook {
    QString name;
    QIcon icon;
};

// Gives the label and icon for an action; none yields an empty look, which data treats as a cell
// with no content.
ActionLook lookOf(MachineCreditsModel::Action action) {
    switch (action) {
    case MachineCreditsModel::Action::retry:
        return {QStringLiteral("Reintentar"), Icons::refresh(Theme::primary())};
    case MachineCreditsModel::Action::voidIt:
        return {QStringLiteral("Anular"), Icons::deleteOutline(Theme::error())};
    case MachineCreditsModel::Action::settleDelivered:
        return {QStringLiteral("Marcar entregado"), Icons::checkCircle(Theme::success())};
    case MachineCreditsModel::Action::settleFailed:
        return {QStringLiteral("Marcar fallido"), Icons::errorCircle(Theme::error())};
    case MachineCreditsModel::Action::none:
        break;
    }
    return {};
}

// Badge colour for a status; any status not listed here is grey.
QColor statusColour(const QString& status) {
    if (status == Credit::entregado)
        return Theme::success();
    if (status == Credit::fallido)
        return Theme::error();
    if (status == Credit::sinConfirmar || status == Credit::pendiente)
        return Theme::warning();
    return Theme::hintText();
}

} // namespace

void MachineCreditsModel::setCredits(std::vector<Credit> credits) {
    beginResetModel();
    m_credits = std::move(credits);
    endResetModel();
}

MachineCreditsModel::Action MachineCreditsModel::actionAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount())
        return Action::none;
    const QString& status = creditAt(index.row()).status;
    // Any column other than CreditColumn and FirstAction counts as the second action.
    const bool first = index.column() == FirstAction;
    if (index.column() == CreditColumn)
        return Action::none;
    // Failed credits can be retried or voided, and unconfirmed ones can be settled either way;
    // every other status offers no action.
    if (status == Credit::fallido)
        return first ? Action::retry : Action::voidIt;
    if (status == Credit::sinConfirmar)
        return first ? Action::settleDelivered : Action::settleFailed;
    return Action::none;
}

int MachineCreditsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_credits.size());
}

int MachineCreditsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MachineCreditsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Credit& credit = creditAt(index.row());
    if (index.column() != CreditColumn) {
        const ActionLook look = lookOf(actionAt(index));
        // An empty name means there is no action here, so the cell returns nothing for every role.
        if (look.name.isEmpty())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return look.name;
        if (role == Qt::DecorationRole)
            return look.icon;
        return {};
    }
    // A credit without an id shows as #0.
    const QString title = QStringLiteral("Crédito #%1 · %2 · %3")
                              .arg(credit.id.value_or(0))
                              .arg(credit.amount.text(), statusText(credit.status));
    QStringList details{credit.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))};
    // The reason is added to the first detail line only when it is present and non-empty.
    if (credit.reason && !credit.reason->isEmpty())
        details[0] += QStringLiteral(" · Motivo: ") + *credit.reason;
    switch (role) {
    case Qt::DisplayRole:
        return title;
    case ListRowDelegate::DetailRole:
        return details;
    case Qt::AccessibleTextRole:
        return title + QStringLiteral(", ") + details.join(QStringLiteral(", "));
    case Qt::DecorationRole:
        return Icons::money(Theme::onPrimary());
    case ListRowDelegate::BadgeColourRole:
        return statusColour(credit.status);
    default:
        return {};
    }
}

QString MachineCreditsModel::statusText(const QString& status) {
    // Works on a copy, so the status passed in is left unchanged: "a_b" is shown as "a b".
    return QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
}
