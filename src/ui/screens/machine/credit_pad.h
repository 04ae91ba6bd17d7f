#pragma once

#include "core/models/credit.h"
#include "core/models/credit_option.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class CreditBloc;
class OpenCreditBar;
class QPushButton;

// The machine screen's amount buttons and send button. A chosen amount
// arms the send button; the send goes through the machine's credit bloc and
// its outcome shows as a message. From the keyboard: arrows between amounts,
// Enter chooses one and moves on to the send button.
class CreditPad : public QWidget {
    Q_OBJECT
public:
    // ip: the machine's address, empty when none is configured. focusScope:
    // the screen; focus anywhere on it when a send ends comes back here.
    CreditPad(std::shared_ptr<CreditBloc> bloc, QString ip, QWidget* focusScope,
              QWidget* parent = nullptr);

    const std::optional<CreditOption>& selectedOption() const { return m_selectedOption; }
    // Draws the amounts of the credit table in force, the choice and
    // whether a send runs.
    void redraw();
    void focusAmount(int index);
    // The amount buttons, then the send button.
    std::vector<QWidget*> tabChain() const;
    // Reads again what the machine still owes (unsent rest, failed credit).
    void refreshOpenCredits();
    OpenCreditBar* openCreditBar() const { return m_openCredits; }

signals:
    // The amount buttons were made anew: the tab order follows them.
    void amountsRebuilt();
    // A send ended, delivered or not.
    void creditEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSendButton();
    void _rebuildAmounts(const std::vector<CreditOption>& options);
    void _onCreditState();
    void _select(const CreditOption& option);
    void _sendCredit(const CreditOption& option);
    // A failed credit of the machine ends before a new amount goes out: the
    // cashier is asked, and it is voided with the send.
    QCoro::Task<void> _sendReplacing(CreditOption option, QString machineId, Credit failed);
    void _addSend(const CreditOption& option, const QString& machineId,
                  std::optional<qint64> replacesFailedId);
    void _showMessage(const QString& text, const QColor& colour, int durationMs);
    bool _isSending() const;

    std::shared_ptr<CreditBloc> m_creditBloc;
    QString m_ip;
    QWidget* m_focusScope;
    std::optional<CreditOption> m_selectedOption;

    OpenCreditBar* m_openCredits = nullptr;
    QWidget* m_amounts = nullptr;
    std::vector<CreditOption> m_drawnOptions;
    std::vector<QPushButton*> m_amountButtons;
    QPushButton* m_sendButton = nullptr;
    QTimer m_sendSpinner;
    int m_spinAngle = 0;
    int m_focusedAmount = 0;
};
