#pragma once

#include "core/models/cloud_import_result.h"
#include "core/models/money.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

// Right after agency setup: fetches every transaction the backend holds for
// the agency and inserts those this PC lacks under the ids they were uploaded
// with, already marked as sent so the sync never uploads them again.
class CloudTransactionsImportService {
public:
    // Never fails; a bad item is skipped and the rest go on. Items whose id
    // another local row holds are named in the result's conflicts.
    static QCoro::Task<CloudImportResult> importFromCloudAfterAgencySetup();
    // The same, as an administrative action of its own (a retry after a
    // failure, or after a conflict was resolved): recorded in the audit trail.
    static QCoro::Task<CloudImportResult> importFromCloud();

    // A conflict resolved by taking the backend's row under a new local id
    // (already uploaded, so the sync leaves it); returns that id. Recorded,
    // so later imports do not ask again. Throws DatabaseError.
    static QCoro::Task<qint64> takeConflict(CloudImportConflict conflict);
    // A conflict resolved by keeping the backend's row out of this PC, on
    // purpose; recorded the same way. Throws DatabaseError.
    static QCoro::Task<void> keepOutConflict(CloudImportConflict conflict);

    // Whether a row of the type's table has this id, machine and amount.
    static bool _isDuplicateTransaction(std::optional<qint64> localId, const QString& machineId,
                                        const QString& type, Money amount);
    // A UTC createdAt is stored in UTC with Z, a local one as local time;
    // microseconds (0-999, beyond the time's milliseconds) follow when not 0.
    // A local id below 1 (or none) lets the database choose the id; a local id
    // taken by another row is not inserted.
    static bool _insertCreditFromCloud(const QDateTime& createdAt, std::optional<qint64> localId,
                                       const QString& machineId, Money amount,
                                       int microseconds = 0);
    static bool _insertWinFromCloud(const QDateTime& createdAt, bool paid,
                                    std::optional<qint64> localId, const QString& machineId,
                                    Money amount, int microseconds = 0);
};
