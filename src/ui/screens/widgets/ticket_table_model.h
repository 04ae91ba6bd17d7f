#pragma once

#include "core/bloc/tickets/tickets_state.h"
#include "core/models/ticket.h"

#include <QAbstractTableModel>
#include <QFont>
#include <optional>
#include <vector>

// The rows of a ticket table: a view over the list the shared tickets bloc
// delivered, never a copy of it. Texts are built when a cell is drawn, so a
// year of tickets costs no more to show than a screenful.
class TicketTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { machine, dateTime, ticketId, sold, prize, category, status };

    // How a cell is drawn beyond its text.
    enum class CellKind {
        plain,
        category,
        prizePaid,   // green amount, then a check mark
        prizeUnpaid, // orange amount, then the pay button
        statusDelivered,
        statusInDoubt, // orange, and read as words: neither sold nor failed
        statusFailed,
    };
    static constexpr int cellKindRole = Qt::UserRole + 1;

    explicit TicketTableModel(bool showMachine, QObject* parent = nullptr);

    // The list to show; none shows no rows. A list that continues the page
    // shown is added below it.
    void setTickets(std::optional<GotTickets> tickets);
    const std::vector<Ticket>& tickets() const;
    const Ticket& ticketAt(int row) const { return tickets()[static_cast<size_t>(row)]; }
    // The row of a credit or a prize, -1 when the list shown has none.
    int rowOf(bool isCredit, qint64 id) const;

    Column columnAt(int section) const;
    // -1 when the column is not shown.
    int sectionOf(Column column) const;
    static int weight(Column column);
    static bool isAmount(Column column) {
        return column == Column::sold || column == Column::prize;
    }
    // The longest text of an amount column's rows, the one its width must hold.
    QString widestAmountText(Column column) const;

    // dd/MM/yyyy hh:mm:ss on a 12-hour clock with AM or PM, in the digits
    // stored (no zone conversion).
    static QString formatDateTime(const QDateTime& at);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The next list is the whole of the page shown, with more rows after it.
    bool continuesShownPage(const std::optional<GotTickets>& next) const;
    CellKind kindOf(const Ticket& ticket, Column column) const;
    QString textOf(const Ticket& ticket, Column column) const;

    bool m_showMachine;
    std::optional<GotTickets> m_tickets;
    QFont m_bodyFont;
    QFont m_mediumFont;
};
