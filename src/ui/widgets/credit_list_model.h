#pragma once

#include "core/models/credit.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <vector>

// The credits of one list of the credit sending panel: the credit (badge,
// number, amount), its time, and for failed credits a retry cell.
class CreditListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CreditColumn, TimeColumn, RetryColumn, ColumnCount };

    CreditListModel(QColor colour, bool retryable, QObject* parent = nullptr);

    void setCredits(std::vector<Credit> credits);
    const Credit& creditAt(int row) const { return m_credits[std::size_t(row)]; }
    bool retryable() const { return m_retryable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QColor m_colour;
    bool m_retryable;
    QIcon m_money;
    QIcon m_retry;
    std::vector<Credit> m_credits;
};
