#pragma once

#include "core/platform/json.h"

#include <QString>
#include <vector>

// The upload state (`syncStatus`) of credits and prizes: which rows the
// backend still needs, and what became of an upload. Test rows never go.
class SyncRows {
public:
    // Delivered credits whose upload is pending or failed, oldest first.
    static std::vector<Json> getPendingSyncCredits();
    static std::vector<Json> getPendingSyncWins();
    // The next page of those rows after a row (its createdAt text and id;
    // a null text and id 0 start from the first),
    // oldest first: a backlog is read a batch at a time, not all at once.
    struct SyncCursor {
        QString createdAt;
        qint64 id = 0;
    };
    static std::vector<Json> getPendingSyncCredits(const SyncCursor& after, int limit);
    static std::vector<Json> getPendingSyncWins(const SyncCursor& after, int limit);
    // Every pending upload (credits and prizes) becomes ERROR, in two statements.
    static void markPendingSyncAsError();
    // An empty list touches nothing.
    static void markCreditsAsSynced(const std::vector<qint64>& ids);
    static void markWinsAsSynced(const std::vector<qint64>& ids);
    static void markCreditsAsSyncError(const std::vector<qint64>& ids);
    static void markWinsAsSyncError(const std::vector<qint64>& ids);
    static std::vector<Json> getSyncedCredits();
    static std::vector<Json> getSyncedWins();
    static std::vector<Json> getErrorSyncCredits();
    static std::vector<Json> getErrorSyncWins();
};
