#pragma once

#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// Uploads every delivered credit and every prize to the cloud backend and
// records the outcome on each row (SENT or ERROR; ERROR rows go again on the
// next pass). Rows go in batches of batchSize; a batch the backend refuses as
// a whole is split until the refused rows stand alone, so one bad row holds
// no other back. A row that cannot be read is marked ERROR and logged; the
// rest go. Paid notices the backend has not taken go again with every pass.
// Stands still while the clock guard blocks.
class TransactionSyncService {
public:
    static constexpr std::chrono::seconds syncPeriod{180};
    // Rows per upload request: a backlog goes as many small requests, each
    // answer stored as it comes, never as one body of megabytes.
    static constexpr int batchSize = 250;

    // First call only: one pass now, then one every syncPeriod for the life
    // of the process.
    static void start();
    // Not started and no timer, as in a process that has just started.
    static void resetForTests();
    // One pass; returns at once when a pass is already running or the clock
    // guard blocks.
    static QCoro::Task<void> syncNow();
    // Tells the backend a prize was paid; never fails. The notice is kept
    // (across restarts) until the backend takes it, and each pass sends it
    // again until then.
    static QCoro::Task<void> notifyTransactionPaid(qint64 localId, QString machineId);
    // The same for a notice the payment has already queued.
    static QCoro::Task<void> sendQueuedPaidNotice(qint64 localId, QString machineId);
    // Asks the backend to delete these rows (credits, then prizes); true only
    // when it confirmed. Never fails.
    static QCoro::Task<bool> deleteSyncedTransactions(std::vector<Json> credits,
                                                      std::vector<Json> wins);
    // Keeps passes from starting until resume(), for work that changes what
    // a pass would upload; false (and nothing held) while a pass runs.
    static bool tryPause();
    static void resume();

    static QCoro::Task<void> _syncPendingTransactions();
    // The configured name of the machine, or none.
    static std::optional<QString> _aliasForMachine(const QString& machineId);
};
