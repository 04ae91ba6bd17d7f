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
