#pragma once

#include "core/models/credit_order.h"

#include <optional>
#include <vector>

// The stored split orders. An order is finished when every planned step has
// an attempt that is or may be on the board, or when its rest is voided;
// nothing here sends anything.
class CreditOrders {
public:
    static qint64 create(const QString& machineId, qint64 requested, qint64 machineAmount,
                         const std::vector<CreditOrder::Step>& steps);
    static std::optional<CreditOrderProgress> progress(qint64 orderId);
    // Orders with money still unsent, oldest first; of one machine when given.
    static std::vector<CreditOrderProgress>
    unfinished(const std::optional<QString>& machineId = {});
    // Marks the order finished when nothing of it is left unsent.
    static void finishIfDone(const CreditOrderProgress& progress);
    // Ends the unsent rest: the order is finished and its failed attempts
    // voided, in one commit; logged as an administrative action with the
    // reason. False when nothing is left to void.
    static bool voidRest(qint64 orderId, const QString& reason);
};
