#pragma once

#include "core/models/ticket.h"
#include "core/models/ticket_totals.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QTableView;
class TicketCellDelegate;
class TicketTableModel;
class TicketsBloc;
class BusyIndicator;

// A scrolling table of tickets with the pay action for unpaid prizes. It
// shows the lists its own tickets bloc delivers and keeps no rows of its own. Two modes: the
// report's date range with a machine column, or every ticket of one machine.
class TicketTable : public QWidget {
    Q_OBJECT
public:
    using TotalsCallback = std::function<void(Money totalSold, Money totalPaid, Money paidPrizes,
                                              Money pendingPrizes)>;

    struct Options {
        // The date-range mode with the machine column; else one machine's tickets.
        bool isReport = false;
        // Both set in the date-range mode.
        std::optional<QDateTime> startDate = std::nullopt;
        std::optional<QDateTime> endDate = std::nullopt;
        // The one-machine mode's machine; none or empty loads nothing.
        std::optional<QString> machineId = std::nullopt;
        // Called with the sums of every list delivered while the table lives.
        TotalsCallback onTotals = nullptr;
        // The screen's bloc when the screen asks for lists too (the report);
        // else the table has one of its own.
        std::shared_ptr<TicketsBloc> ticketsBloc = nullptr;
    };

    explicit TicketTable(Options options, QWidget* parent = nullptr);
    ~TicketTable() override;

    static TicketTotals computeTotals(const std::vector<Ticket>& tickets);

    const Options& options() const { return m_options; }
    // The range of the next load and of the list refreshed after a payment;
    // loads nothing by itself.
    void setDateRange(QDateTime startDate, QDateTime endDate);
    // A different machine is loaded at once when the table is shown (else
    // when it first is).
    void setMachineId(std::optional<QString> machineId);
    // Asks the bloc for the table's selection; nothing in the one-machine
    // mode without a machine.
    void reload();
    // A credit to the table's machine has ended: its row is reloaded once the
    // board's acknowledgement has had a moment to arrive.
    void reloadAfterCredit();
    // Puts the keyboard on that prize's row, with the focus on the table, as
    // soon as the list shows it: Enter then pays it.
    void selectPrize(qint64 winId);

    QTableView* view() const { return m_view; }
    TicketTableModel* model() const { return m_model; }

signals:
    // With every list delivered, like onTotals.
    void totalsChanged(const TicketTotals& totals);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A row by what it lists, so it is found again in a list read anew.
    struct Place {
        bool isCredit = false;
        qint64 id = 0;
    };

    bool _hasMachine() const;
    void _loadTickets();
    void _onTicketsState();
    void _showBody();
    void _measureAmounts();
    void _fitColumns();
    void _placePayButtons();
    void _showMarkAsPaidDialog(const Ticket& ticket);
    // The keyboard's row is marked only while the table has the focus, so a
    // screen reader never hears of a focused row elsewhere: it is put away
    // when the focus leaves and put back when it returns.
    void _notePlace();
    void _leavePlace();
    void _restorePlace();
    void _focusPlaceWhenShown();
    void _stayOnPaidRow(Place paid);

    Options m_options;
    std::shared_ptr<TicketsBloc> m_ticketsBloc;
    bool m_shownOnce = false;
    // Set by the table's first request: a bloc standing in for several
    // tables (tests) may hold another's list before.
    bool m_asked = false;

    TicketTableModel* m_model;
    TicketCellDelegate* m_delegate;
    QTableView* m_view;
    QWidget* m_overlay;
    QLabel* m_notice;
    BusyIndicator* m_busy;
    std::vector<QPushButton*> m_payButtons;
    // Per section: the least width of an amount column, 0 for the others.
    std::vector<int> m_leastWidths;
    QPointer<QDialog> m_payDialog;
    std::optional<Place> m_place;
    // selectPrize is waiting for its row to be listed.
    bool m_focusPlace = false;
};
