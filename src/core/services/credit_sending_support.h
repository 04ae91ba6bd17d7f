#pragma once

#include "core/models/money.h"
#include "core/platform/logger.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_sending_result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

// What the credit sends share: their log, their failure results, and how a
// board's answer becomes a move of the ledger and the result the cashier is
// told.
namespace CreditSend {

Logger& logger();
QString flag(bool value);
// Logs "prefix + error" as SEVERE with the error attached and returns the
// error's text.
QString logFailure(const QString& prefix, std::exception_ptr error);
CreditSendingResult failed(const QString& message, std::optional<qint64> creditId = {});
// A failure after the board already acknowledged the credit, or may have
// received it, must not read as "not sent": a caller would send it again.
void keepInDoubt(CreditSendingResult& result, const std::optional<CreditSendingResult>& answer,
                 qint64 creditId, Money amount);
// One move of the ledger, by the database writer.
QCoro::Task<bool> applyEvent(qint64 creditId, CreditLedger::Event event,
                             const QString& reason = {});
CreditLedger::Event answerEvent(const CreditSendingResult& answer);
// What the cashier is told is what is stored once the send is over: a
// board's acknowledgement that came while the request was out wins over the
// request's own answer.
CreditSendingResult storedOutcome(qint64 id, Money realValue, const CreditSendingResult& answer);
// The request's own answer, unless a board's acknowledgement that came
// meanwhile settled the credit otherwise.
CreditSendingResult retryOutcome(qint64 id, CreditSendingResult answer);

} // namespace CreditSend
