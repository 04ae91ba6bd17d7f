#pragma once

#include "core/platform/json.h"

#include <QCoro/QCoroTask>

// Erases every credit and prize, first on the cloud backend, then here.
// Nothing local is deleted unless the backend confirmed its deletion, so the
// two sides never disagree.
class TestDataCleanupService {
public:
    // {success, localDeleted: {credits, wins}, remoteDeleted, message}; never fails.
    static QCoro::Task<Json> deleteAllTestData();

    // Deletes only the rows the test actions stored, here alone: they never
    // reach the backend. Returns how many credits and prizes went; recorded in
    // the audit trail. Throws DatabaseError, and then deletes nothing.
    static QCoro::Task<std::pair<int, int>> deleteTestRows();
};
