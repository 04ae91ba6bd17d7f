#include "ui/widgets/credit_list_model.h"

#include "core/platform/text_format.h"
#include "ui/theme/icons.h"
#include "ui/theme/list_row_delegate.h"

namespace {
const QColor timeGrey(0x75, 0x75, 0x75);
}

CreditListModel::CreditListModel(QColor colour, bool retryable, QObject* parent)
    : QAbstractTableModel(parent)
    , m_colour(colour)
    , m_retryable(retryable)
    , m_money(Icons::money(Qt::white))
    , m_retry(Icons::refresh(colour)) {}

void CreditListModel::setCredits(std::vector<Credit> credits) {
    beginResetModel();
    m_credits = std::move(credits);
    endResetModel();
}

int CreditListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_credits.size());
}

int CreditListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CreditListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_credits.size()))
        return {};
    const Credit& credit = m_credits[std::size_t(index.row())];
    const QString number = QStringLiteral("Crédito #") + QString::number(credit.id.value_or(0));
    const QString amount = QStringLiteral("Monto: $") + TextFormat::real(credit.amount);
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
            return credit.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        if (role == Qt::ForegroundRole)
            return timeGrey;
        return {};
    case RetryColumn:
        if (!m_retryable)
            return {};
        if (role == Qt::DecorationRole)
            return m_retry;
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("Reintentar");
        return {};
    default:
        return {};
    }
}
