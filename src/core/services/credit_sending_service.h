#pragma once

#include "core/models/credit.h"
#include "core/models/credit_order.h"
#include "core/platform/json.h"
#include "core/services/board_queue.h"
#include "core/services/credit_ledger.h"
#include "core/services/credit_sending_result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

// Puts credit on a machine: stores the credit row, sends it to the board and
// records the outcome. Nothing here sends a credit again on its own once it
// may have reached the board ("No se reenvía automáticamente para evitar
// duplicar."); the only repeat is that of a split step that surely failed.
// The board's configuration commands share the same answer handling.
// Requests to one board never overlap: each operation waits for the board's
// turn (`notice` hears when it waits and when it goes on).
// No operation throws: failures come back as results or empty values.
class CreditSendingService {
public:
    // Stores `realValue` (money) and asks the board for `machineValue`.
    static QCoro::Task<CreditSendingResult> sendCreditsToMachine(QString machineId, QString ip,
                                                                 double machineValue,
                                                                 Money realValue,
                                                                 BoardQueue::Notice notice = {});
    // Sends a failed credit again, to its own machine's board (the address of
    // its latest keep-alive; `ip` is not trusted for that) and with the machine
    // amount of its first request: "entregado" when acknowledged, "fallido"
    // when it surely did not arrive, "sin_confirmar" otherwise.
    static QCoro::Task<CreditSendingResult> retryFailedCredit(qint64 creditId, QString ip,
                                                              BoardQueue::Notice notice = {});
    // Sends what a split order left unsent, to the board of its machine;
    // never sent by anything but this call.
    static QCoro::Task<CreditSendingResult> sendOrderRest(qint64 orderId,
                                                          BoardQueue::Notice notice = {});
    // Ends money that will not be sent; false when there was nothing to end
    // (or the end could not be stored).
    static QCoro::Task<bool> voidFailedCredit(qint64 creditId, QString reason);
    static QCoro::Task<bool> voidOrderRest(qint64 orderId, QString reason);

    // What a machine still owes its customer: split orders with money unsent
    // (oldest first) and its newest failed credit outside any order. Empty on
    // a database error.
    static std::vector<CreditOrderProgress> unfinishedOrders(std::optional<QString> machineId = {});
    static std::optional<Credit> latestFailedCredit(const QString& machineId);

    // Newest first.
    static std::vector<Credit> getPendingCredits();
    static std::vector<Credit> getFailedCredits();
    // "sin_confirmar", newest first: what an administrator may settle.
    static std::vector<Credit> getUnconfirmedCredits();
    // totalCredits, pendingCredits, deliveredCredits, failedCredits,
    // successRate, failureRate; empty on a database error.
    static Json getCreditSendingStats();

    // Above 1000 machine units: steps of 1000/500/250/100/50, stopping at the
    // first step that is not acknowledged.
    // The steps are one stored order, so a stop or a crash leaves its unsent
    // rest known.
    static QCoro::Task<CreditSendingResult> sendSplitCredits(QString machineId, QString ip,
                                                             double machineValue, Money realValue,
                                                             BoardQueue::Notice notice = {});

    // Configuration commands; a time-out is an ordinary failure here.
    static QCoro::Task<CreditSendingResult> sendDiagSwitchOff(QString machineId, QString ip);
    static QCoro::Task<CreditSendingResult> sendCardsUpdate(QString machineId, QString ip);
    // mode is "on" or "off".
    static QCoro::Task<CreditSendingResult> sendSupModeSwitch(QString machineId, QString ip,
                                                              QString mode);

    // One request, no database work.
    static QCoro::Task<CreditSendingResult> _sendCreditToMachine(qint64 creditId, QString machineId,
                                                                 QString ip, double amount);
    static std::optional<Credit> _getCreditById(qint64 creditId);
    // The board's error text with "Error: " in front (but "Sin error").
    static QString _getErrorMessage(qint64 code);
    static qint64 _parseErrorCode(const Json& value);
    static std::vector<qint64> _splitMachineAmount(qint64 machineAmount);
    static QString _buildSplitSummary(qint64 confirmed, qint64 pending, qint64 requested,
                                      qint64 unconfirmed, const QString& detail = {});
    // The money of each step: together the real value, less any rest that no
    // step size matches when both values are equal.
    static std::vector<CreditOrder::Step> _planSteps(const std::vector<qint64>& steps,
                                                     qint64 machine, qint64 requested);

    // The one queue of the boards' turns.
    static BoardQueue& _boardQueue();

private:
    // Store and send one credit, in the caller's turn.
    static QCoro::Task<CreditSendingResult>
    _storeAndSend(QString machineId, QString ip, double machineValue, Money realValue,
                  std::optional<CreditLedger::OrderStep> step);
    // Sends the given steps of an order in order, in the caller's turn,
    // stopping at the first that is not acknowledged.
    static QCoro::Task<CreditSendingResult>
    _sendOrderSteps(CreditOrder order, QString ip, std::vector<int> indexes, qint64 requested);
};
