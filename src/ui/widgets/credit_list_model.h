#pragma once

#include "core/models/credit.h"
#include "core/models/credit_order.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <functional>
#include <vector>

// The credits of one list of the credit sending panel: the credit (badge,
// number, amount), its time, and one cell per action the list offers (retry
// or void for failed credits; delivered or failed for credits in doubt; send
// or void the rest for split orders left unfinished).
class CreditListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Actions take the columns from ActionColumn on.
    enum Column { CreditColumn, TimeColumn, ActionColumn };

    struct Action {
        QIcon icon;
        // Tooltip and accessible name.
        QString name;
    };

    using MachineNamer = std::function<QString(const QString& machineId)>;

    // `showMachine` adds the credit's machine (and why it failed, when known)
    // to its details.
    CreditListModel(QColor colour, std::vector<Action> actions, bool showMachine = false,
                    QObject* parent = nullptr);

    // How a board id reads; "Máquina <id>" until one is given.
    void setMachineNamer(MachineNamer namer);
    void setCredits(std::vector<Credit> credits);
    void setOrders(std::vector<CreditOrderProgress> orders);
    const Credit& creditAt(int row) const { return m_credits[std::size_t(row)]; }
    const CreditOrderProgress& orderAt(int row) const { return m_orders[std::size_t(row)]; }
    int actionCount() const { return int(m_actions.size()); }
    // The action of a column, or -1.
    int actionAt(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString title;
        QStringList details;
        QDateTime time;
    };

    QColor m_colour;
    std::vector<Action> m_actions;
    bool m_showMachine;
    MachineNamer m_namer;
    QIcon m_money;
    std::vector<Credit> m_credits;
    std::vector<CreditOrderProgress> m_orders;
    std::vector<Row> m_rows;
};
