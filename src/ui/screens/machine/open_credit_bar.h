#pragma once

#include "core/models/credit.h"
#include "core/models/credit_order.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <memory>
#include <optional>
#include <vector>

class CreditBloc;
class QLabel;
class QPushButton;

// What the machine still owes a customer who already paid: the unsent rest
// of a split order ("Enviar resto") and its newest failed credit
// ("Reintentar $100"), each ended only by being sent or, with administrative
// access, voided with a reason. Hidden while there is neither.
class OpenCreditBar : public QFrame {
    Q_OBJECT
public:
    OpenCreditBar(std::shared_ptr<CreditBloc> bloc, QWidget* parent = nullptr);

    // Reads the machine's open orders and failed credit again; the board's
    // machine id, none while unknown.
    void refresh(const std::optional<QString>& machineId);
    const std::optional<Credit>& failedCredit() const { return m_failed; }
    const std::optional<CreditOrderProgress>& openOrder() const { return m_order; }
    std::vector<QWidget*> tabChain() const;

private:
    QWidget* _buildRow(QLabel*& text, QPushButton*& send, QPushButton*& cancel, const char* name);
    QCoro::Task<void> _voidCredit();
    QCoro::Task<void> _voidRest();
    void _redraw();

    std::shared_ptr<CreditBloc> m_bloc;
    std::optional<Credit> m_failed;
    std::optional<CreditOrderProgress> m_order;

    QWidget* m_orderRow = nullptr;
    QLabel* m_orderText = nullptr;
    QPushButton* m_sendRest = nullptr;
    QPushButton* m_voidRest = nullptr;
    QWidget* m_failedRow = nullptr;
    QLabel* m_failedText = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_voidCredit = nullptr;
};
