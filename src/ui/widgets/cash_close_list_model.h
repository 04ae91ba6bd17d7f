#pragma once

#include "core/models/cash_close.h"

#include <QAbstractTableModel>
#include <vector>

// The stored closes, newest first: number, time, net, and whether the chain
// still vouches for it ("Íntegro") or not ("Alterado").
class CashCloseListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, ClosedAt, Net, State, ColumnCount };

    explicit CashCloseListModel(QObject* parent = nullptr);

    // Oldest first, as the history is read.
    void setCloses(std::vector<CashClose> oldestFirst);
    const CashClose& closeAt(int row) const { return m_closes[static_cast<size_t>(row)]; }
    // Newest first, as listed.
    const std::vector<CashClose>& closes() const { return m_closes; }

    static QString stateText(const CashClose& close);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<CashClose> m_closes;
};
