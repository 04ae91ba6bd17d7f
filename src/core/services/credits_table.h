#pragma once

#include "core/models/credit.h"

#include <optional>
#include <vector>

// Statements on the credits table, on the connection of the calling thread
// (DatabaseService::database). The program's own credits, and every change
// of a credit's status, go through CreditLedger.
class CreditsTable {
public:
    // A row as given.
    static qint64 insertCredit(const Credit& credit);
    // Also keeps what the board is asked for (a retry asks for the same).
    static qint64 insertCredit(const Credit& credit, std::optional<double> machineAmount);
    // Every "pendiente" credit of the machine, sent or not.
    static std::vector<Credit> getPendingCredits(const QString& machineId);
    // Number of rows deleted.
    static int deleteAllCredits();
};
