#pragma once

#include "core/models/credit_option.h"
#include "core/models/machine.h"
#include "ui/screens/widgets/ticket_table.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class CreditBloc;
class FittedPicture;
class QAbstractButton;
class QLabel;
class QPushButton;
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
    const std::optional<CreditOption>& selectedOption() const { return m_selectedOption; }
    int refreshCounter() const { return m_refreshCounter; }
    TicketTable* ticketTable() const { return m_table; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildLeftColumn();
    QWidget* buildRightColumn();
    void _loadPrefs();
    void _showLogo();
    void _showCreditArea();
    void _onCreditState();
    void _select(const CreditOption& option);
    void _sendCredit(const CreditOption& option);
    QCoro::Task<void> _clearErrors();
    void _refresh();
    void _newTicketTable();
    // Amount buttons, send, machine actions, history, back: as they read.
    void _orderTabs();
    void _goBack();
    void _focusAmount(int index);
    void _showMessage(const QString& text, const QColor& colour, int durationMs);
    bool _isSending() const;
    // The address, or empty when none is configured.
    QString _ip() const;

    Machine m_machine;
    std::shared_ptr<CreditBloc> m_creditBloc;
    std::optional<QString> m_logoPath;
    bool m_loading = true;
    std::optional<QString> m_boardMachineId;
    std::optional<CreditOption> m_selectedOption;
    int m_refreshCounter = 0;

    QWidget* m_amounts = nullptr;
    std::vector<CreditOption> m_drawnOptions;
    std::vector<QPushButton*> m_amountButtons;
    QPushButton* m_sendButton = nullptr;
    QTimer m_sendSpinner;
    int m_spinAngle = 0;
    QAbstractButton* m_clearButton = nullptr;
    QAbstractButton* m_refreshButton = nullptr;
    QPushButton* m_backButton = nullptr;
    int m_focusedAmount = 0;
    QVBoxLayout* m_tableHolder = nullptr;
    QPointer<TicketTable> m_table;
    FittedPicture* m_logo = nullptr;
    QWidget* m_logoSpinner = nullptr;
};
