#pragma once

#include "core/bloc/bloc.h"
#include "core/bloc/credit/credit_event.h"
#include "core/bloc/credit/credit_state.h"
#include "core/services/board_queue.h"
#include "core/services/credit_sending_result.h"

// How screens send, retry and list credits. Each screen has its own; a
// machine's sends go through that machine's one (forMachine).
class CreditBloc : public Bloc<CreditEvent, CreditState> {
public:
    explicit CreditBloc(QObject* parent = nullptr);

    // The one bloc of a machine's sends while anyone holds it (a send that
    // runs holds it too): a screen opened again during a send shows that send
    // and cannot start a second one beside it.
    static std::shared_ptr<CreditBloc> forMachine(const QString& machineKey);

protected:
    QCoro::Task<void> onEvent(CreditEvent event) override;

private:
    // CreditsSent on success, else CreditsError with the result's message.
    void _emitResult(const CreditSendingResult& result, const QString& successLog,
                     const QString& failureLog);
    QCoro::Task<void> _onSendCredits(SendCredits event);
    QCoro::Task<void> _onRetryFailedCredit(RetryFailedCredit event);
    QCoro::Task<void> _onSendOrderRest(SendOrderRest event);
    QCoro::Task<void> _onVoidFailedCredit(VoidFailedCredit event);
    QCoro::Task<void> _onVoidOrderRest(VoidOrderRest event);
    void _onGetUnfinishedOrders();
    // Says "En cola" while the board is busy with another request, then
    // that this one is under way.
    BoardQueue::Notice _queueNotice();
    void _onGetPendingCredits();
    void _onGetFailedCredits();
    void _onGetCreditSendingStats();
    void _onGetUnconfirmedCredits();
    QCoro::Task<void> _onSettleUnconfirmedCredit(SettleUnconfirmedCredit event);
};
