#pragma once

#include "core/models/credit_option.h"
#include "core/models/machine.h"
#include "ui/screens/widgets/ticket_table.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class CreditPad;
class MachineSidebar;
class QAbstractButton;
class QVBoxLayout;

// The screen of one machine: the amount buttons and the send button, the
// clear-errors action, the machine's recent transactions, the agency logo
// and the way back home. The machine is the one chosen on the home screen.
// From the keyboard: arrows between amounts, Enter chooses and sends, F5
// refreshes the history, Esc closes a message or goes back.
class MachineScreen : public QWidget {
    Q_OBJECT
public:
    explicit MachineScreen(QWidget* parent = nullptr);

    const Machine& machine() const { return m_machine; }
    bool isLoading() const { return m_loading; }
    // The machineId its board reports in its keep-alives, found by address.
    const std::optional<QString>& boardMachineId() const { return m_boardMachineId; }
    const std::optional<CreditOption>& selectedOption() const;
    int refreshCounter() const { return m_refreshCounter; }
    TicketTable* ticketTable() const { return m_table; }
    // The prize's row gets the keyboard once the history lists it: Enter pays.
    void selectPrize(qint64 winId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildLeftColumn();
    QWidget* buildRightColumn();
    void _addShortcuts();
    void _loadPrefs();
    QCoro::Task<void> _clearErrors();
    void _refresh();
    void _newTicketTable();
    // Amount buttons, send, machine actions, history, back: as they read.
    void _orderTabs();
    void _goBack();
    void _showMessage(const QString& text, const QColor& colour, int durationMs);
    // The address, or empty when none is configured.
    QString _ip() const;

    Machine m_machine;
    std::optional<QString> m_logoPath;
    bool m_loading = true;
    std::optional<QString> m_boardMachineId;
    int m_refreshCounter = 0;

    CreditPad* m_creditPad = nullptr;
    QAbstractButton* m_clearButton = nullptr;
    QAbstractButton* m_refreshButton = nullptr;
    QVBoxLayout* m_tableHolder = nullptr;
    QPointer<TicketTable> m_table;
    MachineSidebar* m_sidebar = nullptr;
};
