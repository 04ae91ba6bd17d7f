#pragma once

#include "core/bloc/credit/credit_event.h"
#include "core/models/credit.h"
#include "core/models/credit_order.h"
#include "core/models/keep_alive_row.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <memory>
#include <optional>
#include <vector>

class CreditBloc;
class CreditListsArea;
class CreditSendForm;
class CreditStatusCard;
class QLabel;

// Sends any amount to any machine that has sent keep-alives (the amount is
// both the machine value and the money value), and lists pending, failed and
// in-doubt credits: a retry for the failed ones, a settlement for those in
// doubt. Everything goes through the panel's own CreditBloc; both the status
// card and the list draw its one current state, so a new send hides the list
// and a loaded list hides the card.
class CreditSendingWidget : public QFrame {
    Q_OBJECT
public:
    explicit CreditSendingWidget(QWidget* parent = nullptr);

    // Fresh keep-alive rows, newest first. The chosen destination stays while
    // it is listed; otherwise the first row is chosen.
    void setKeepAlives(std::vector<KeepAliveRow> rows);

    std::optional<QString> destinationMachineId() const;
    std::optional<QString> destinationIp() const;

private:
    QCoro::Task<void> _loadKeepAlives();
    void _updateTitle();
    // Asks first when the amount is above the largest credit button.
    QCoro::Task<void> _sendAmount(Money amount, QString machineId, QString ip);
    void _retryCredit(const Credit& credit);
    // Asks for a confirmation naming machine, amount and time first.
    QCoro::Task<void> _settleCredit(Credit credit, bool delivered);
    // Administrative: ask for a reason, then end without sending.
    QCoro::Task<void> _voidCredit(Credit credit);
    QCoro::Task<void> _voidRest(CreditOrderProgress order);
    void _onStateChanged();
    void _redraw();

    std::shared_ptr<CreditBloc> m_bloc;

    QLabel* m_title = nullptr;
    CreditSendForm* m_form = nullptr;
    CreditStatusCard* m_statusCard = nullptr;
    CreditListsArea* m_lists = nullptr;
    // The list last asked for, loaded again after an action on one of its rows.
    CreditEvent m_lastList = GetFailedCredits{};
};
