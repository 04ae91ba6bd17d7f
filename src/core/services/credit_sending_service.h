#pragma once

#include "core/models/credit.h"
#include "core/platform/json.h"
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
// No operation throws: failures come back as results or empty values.
class CreditSendingService {
public:
    // Stores `realValue` (money) and asks the board for `machineValue`.
    static QCoro::Task<CreditSendingResult>
    sendCreditsToMachine(QString machineId, QString ip, double machineValue, double realValue);
    // Sends a failed credit again, to its own machine's board (the address of
    // its latest keep-alive; `ip` is not trusted for that) and with the machine
    // amount of its first request: "entregado" when acknowledged, "fallido"
    // when it surely did not arrive, "sin_confirmar" otherwise.
    static QCoro::Task<CreditSendingResult> retryFailedCredit(qint64 creditId, QString ip);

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
    static QCoro::Task<CreditSendingResult> sendSplitCredits(QString machineId, QString ip,
                                                             double machineValue, double realValue);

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
};
