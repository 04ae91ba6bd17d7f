#pragma once

#include "core/models/credit.h"

#include <QAbstractTableModel>
#include <vector>

// One machine's latest credits for the technician: amount, state, time and
// reason, and the two actions its state allows (retry or void a failed
// credit; mark delivered or failed one in doubt).
class MachineCreditsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CreditColumn, FirstAction, SecondAction, ColumnCount };
    enum class Action { none, retry, voidIt, settleDelivered, settleFailed };

    using QAbstractTableModel::QAbstractTableModel;

    void setCredits(std::vector<Credit> credits);
    const Credit& creditAt(int row) const { return m_credits.at(std::size_t(row)); }
    Action actionAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // "sin confirmar" for "sin_confirmar": the stored status as read aloud.
    static QString statusText(const QString& status);

private:
    std::vector<Credit> m_credits;
};
