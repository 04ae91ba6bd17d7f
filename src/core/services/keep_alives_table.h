#pragma once

#include "core/models/keep_alive_row.h"
#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

// The last keep-alive of each machine: when it was seen, its address and
// firmware version.
class KeepAlivesTable {
public:
    // An absent firmware version or address is stored as NULL over the old one.
    static void upsertKeepAlive(const QString& machineId, const QDateTime& lastSeen,
                                const std::optional<QString>& firmversion,
                                const std::optional<QString>& ip);
    // Several in one durable commit, in order (a later row of a machine wins);
    // all or none.
    static void upsertKeepAlives(const std::vector<KeepAliveRow>& rows);
    // Keep-alive rows, newest lastSeen first.
    static std::vector<Json> getAllKeepAlives();
    // The same, read off the event loop: the table as committed, with the
    // reports still waiting in KeepAliveWriter in place of older rows.
    static QCoro::Task<std::vector<Json>> readAllKeepAlives();
    // On the reading connection, with the waiting reports given as rows.
    static std::vector<Json> _keepAlivesOn(const QSqlDatabase& db, std::vector<Json> waiting);
};
