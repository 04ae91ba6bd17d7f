/*
 * Decides, for each keep-alive stored row and each report still held by KeepAliveWriter, which one
 * a reader sees, and writes batches of reports into the keepalives table. upsertKeepAlive wraps
 * one row into the batch method, which runs one INSERT OR REPLACE per row inside a savepoint under
 * relaxed sync. Both readers go through _keepAlivesOn: it reads the stored rows, lets a waiting
 * report replace any stored row with the same machineId, then sorts the result newest first.
 */
#include "core/services/keep_alives_table.h"

#include "core/platform/text_format.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/sql.h"

#include <algorithm>

void KeepAlivesTable::upsertKeepAlive(const QString& machineId, const QDateTime& lastSeen,
                                      const std::optional<QString>& firmversion,
                                      const std::optional<QString>& ip) {
    upsertKeepAlives({KeepAliveRow{machineId, lastSeen, firmversion, ip}});
}

void KeepAlivesTable::upsertKeepAlives(const std::vector<KeepAliveRow>& rows) {
    // An empty batch returns before any savepoint is opened, so no statement runs at all.
    if (rows.empty())
        return;
    // A savepoint rather than BEGIN, so that a caller's open transaction
    // takes the rows into its own commit. Last-seen times may be lost to a
    // power cut: no flush to disk.
    DatabaseService::withRelaxedSync([&rows] {
        DatabaseService::withSavepoint(QStringLiteral("keepalive_batch"), [&rows] {
            for (const KeepAliveRow& row : rows)
                DatabaseService::exec(
                    QStringLiteral("INSERT OR REPLACE INTO keepalives (machineId, lastSeen, ip, "
                                   "firmversion) VALUES (?, ?, ?, ?)"),
                    {row.machineId, TextFormat::isoLocal(row.lastSeen), Sql::textOrNull(row.ip),
                     Sql::textOrNull(row.firmversion)});
        });
    });
}

std::vector<Json> KeepAlivesTable::getAllKeepAlives() {
    return _keepAlivesOn(DatabaseService::database(), KeepAliveWriter::waitingRows());
}

QCoro::Task<std::vector<Json>> KeepAlivesTable::readAllKeepAlives() {
    // The waiting rows are copied when readAllKeepAlives is called, before the read is handed to
    // DatabaseReader, so the lambda only ever works on its own copy and never touches
    // KeepAliveWriter's state.
    auto read = [waiting = KeepAliveWriter::waitingRows()](QSqlDatabase& db) mutable {
        return _keepAlivesOn(db, std::move(waiting));
    };
    auto task = DatabaseReader::read(std::move(read));
    co_return co_await std::move(task);
}

std::vector<Json> KeepAlivesTable::_keepAlivesOn(const QSqlDatabase& db,
                                                 std::vector<Json> waiting) {
    QSqlQuery query = DatabaseService::select(
        db, QStringLiteral("SELECT * FROM keepalives ORDER BY lastSeen DESC"));
    std::vector<Json> stored = DatabaseService::rows(query);
    // With nothing waiting, the query's own ORDER BY already gives the required order.
    if (waiting.empty())
        return stored;
    std::vector<Json> merged = std::move(waiting);
    for (Json& row : stored) {
        // Example: waiting {A at 10:05}, stored {A at 10:00, B at 10:02}; stored A is dropped, B
        // is appended, and the result is [A 10:05, B 10:02].
        const bool replaced = std::any_of(merged.begin(), merged.end(), [&row](const Json& newer) {
            return newer.value("machineId", std::string()) == row.value("machineId", std::string());
        });
        if (!replaced)
            merged.push_back(std::move(row));
    }
    // ISO local times: text order is time order.
    std::stable_sort(merged.begin(), merged.end(), [](const Json& a, const Json& b) {
        // stable_sort keeps rows with equal times in merged order, waiting rows before stored
        // ones; a row without lastSeen compares as an empty string and sorts last.
        return a.value("lastSeen", std::string()) > b.value("lastSeen", std::string());
    });
    return merged;
}
