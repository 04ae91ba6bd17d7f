/*
 * Table model over cash closes. setCloses takes them oldest first and stores them reversed, so row
 * 0 is the newest close. data gives each column's text for the display and accessible roles. It
 * also colours the state cell and right-aligns the net amount. headerData gives captions for the
 * horizontal header only.
 */
#include "ui/widgets/cash_close_list_model.h"

#include "core/models/money.h"
#include "ui/theme/theme.h"

#include <QBrush>
#include <QLocale>
#include <algorithm>

CashCloseListModel::CashCloseListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void CashCloseListModel::setCloses(std::vector<CashClose> oldestFirst) {
    // The reset brackets the swap, so attached views drop their selection and query every row
    // again.
    beginResetModel();
    m_closes = std::move(oldestFirst);
    // For example, closes 1, 2, 3 become rows 3, 2, 1.
    std::reverse(m_closes.begin(), m_closes.end());
    endResetModel();
}

QString CashCloseListModel::stateText(const CashClose& close) {
    return close.intact ? QStringLiteral("Íntegro") : QStringLiteral("Alterado");
}

int CashCloseListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_closes.size());
}

int CashCloseListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CashCloseListModel::data(const QModelIndex& index, int role) const {
    // closeAt does no bounds check, so rows past the end are refused here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CashClose& close = closeAt(index.row());
    // Screen readers get the same text that is displayed.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case Number:
            return QString::number(close.number);
        case ClosedAt:
            // A Dominican Spanish locale with a 12-hour clock and an am/pm marker.
            return QLocale(QStringLiteral("es_DO"))
                .toString(close.closedAt, QStringLiteral("dd/MM/yyyy hh:mm:ss ap"));
        case Net:
            // Net comes in cents and is formatted through Money.
            return Money::fromCents(close.figures.netCents()).text();
        case State:
            return stateText(close);
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole && index.column() == State)
        return QBrush(close.intact ? Theme::success().darker(130) : Theme::error());
    if (role == Qt::TextAlignmentRole && index.column() == Net)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CashCloseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Anything but horizontal display text, including the vertical header, gets no value.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Number:
        return QStringLiteral("N.º");
    case ClosedAt:
        return QStringLiteral("Fecha");
    case Net:
        return QStringLiteral("Neto");
    case State:
        return QStringLiteral("Estado");
    default:
        return {};
    }
}
