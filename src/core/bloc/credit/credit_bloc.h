#pragma once

#include "core/bloc/bloc.h"
#include "core/bloc/credit/credit_event.h"
#include "core/bloc/credit/credit_state.h"
#include "core/services/credit_sending_result.h"

// How screens send, retry and list credits. One instance for the whole run.
class CreditBloc : public Bloc<CreditEvent, CreditState> {
public:
    explicit CreditBloc(QObject* parent = nullptr);

protected:
    QCoro::Task<void> onEvent(CreditEvent event) override;

private:
    // CreditsSent on success, else CreditsError with the result's message.
    void _emitResult(const CreditSendingResult& result, const QString& successLog,
                     const QString& failureLog);
    QCoro::Task<void> _onSendCredits(SendCredits event);
    QCoro::Task<void> _onRetryFailedCredit(RetryFailedCredit event);
    void _onGetPendingCredits();
    void _onGetFailedCredits();
    void _onGetCreditSendingStats();
    void _onGetUnconfirmedCredits();
    void _onSettleUnconfirmedCredit(SettleUnconfirmedCredit event);
};
