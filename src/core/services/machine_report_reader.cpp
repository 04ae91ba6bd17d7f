/*
 * Builds one machine's report on the reading connection. read takes the keep-alive rows still
 * waiting to be written at the moment it is called, then hands _readOn to DatabaseReader and
 * awaits the result. _readOn finds the keep-alive whose address matches the machine's trimmed IP.
 * Only when the report then yields a board id does it read that board's latest non-test credits
 * and its failed and in-doubt counts.
 */
#include "core/services/machine_report_reader.h"

#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"

#include <QSqlQuery>

namespace {

// Newest first: the keep-alive rows come ordered by lastSeen.
std::optional<KeepAliveRow> keepAliveAt(const QSqlDatabase& db, const QString& address,
                                        std::vector<Json> waiting) {
    // A missing ip on a row reads as an empty string, so an empty address would match every such
    // row; it matches none instead.
    if (address.isEmpty())
        return std::nullopt;
    for (const Json& row : DatabaseService::_keepAlivesOn(db, std::move(waiting))) {
        KeepAliveRow read = KeepAliveRow::fromStored(row);
        if (read.ip.value_or(QString()).trimmed() == address)
            return read;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<MachineReport> MachineReportReader::read(Machine machine) {
    // waitingRows is called when read is called, not when the work runs, and its rows are moved
    // into the lambda, which is why the lambda is mutable.
    auto work = [machine, waiting = KeepAliveWriter::waitingRows()](QSqlDatabase& db) mutable {
        return _readOn(db, machine, std::move(waiting));
    };
    auto task = DatabaseReader::read(std::move(work));
    co_return co_await std::move(task);
}

MachineReport MachineReportReader::_readOn(const QSqlDatabase& db, const Machine& machine,
                                           std::vector<Json> waitingKeepAlives) {
    MachineReport report;
    report.machine = machine;
    report.keepAlive =
        keepAliveAt(db, machine.ipAddr.value_or(QString()).trimmed(), std::move(waitingKeepAlives));
    // Without a board id there are no credits to look up, so the report returns holding only the
    // machine and its keep-alive.
    const std::optional<QString> board = report.boardId();
    if (!board)
        return report;
    QSqlQuery credits = DatabaseService::select(
        db,
        QStringLiteral("SELECT * FROM credits WHERE machineId = ? AND isTest = 0 ORDER BY id "
                       "DESC LIMIT ?"),
        {*board, MachineReport::creditsShown});
    for (const Json& row : DatabaseService::rows(credits)) {
        Json readable = row;
        // isSynced is stored as a number. Only 1 becomes true before Credit::fromJson reads it; 0,
        // a missing value or any other value becomes false.
        readable["isSynced"] = row.value("isSynced", 0) == 1;
        report.lastCredits.push_back(Credit::fromJson(readable));
    }
    QSqlQuery counts = DatabaseService::select(
        db,
        QStringLiteral("SELECT status, COUNT(*) FROM credits WHERE machineId = ? AND status IN "
                       "(?, ?) AND isTest = 0 GROUP BY status"),
        {*board, Credit::fallido, Credit::sinConfirmar});
    // A status with no matching rows yields no group, so its count keeps the value MachineReport
    // starts with. Any other status goes to inDoubtCount, which the IN filter limits to
    // sinConfirmar.
    while (counts.next()) {
        (counts.value(0).toString() == Credit::fallido ? report.failedCount : report.inDoubtCount) =
            counts.value(1).toInt();
    }
    return report;
}
