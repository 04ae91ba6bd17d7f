/*
 * Runs the statements on the wins table and its paid-notice queue, using the calling thread's
 * connection. A prize can be inserted, read back or paid out once. A payout happens under a
 * savepoint together with its paid notice. The queue of notices for the backend can be read and
 * emptied one prize at a time. Inserts, deletes and payouts of wins rows are announced through
 * TransactionUpdates, and a payout only after its savepoint closes.
 */
#include "core/services/wins_table.h"

#include "core/platform/clock.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/sql.h"
#include "core/services/transaction_updates.h"

qint64 WinsTable::insertWin(const Win& win) {
    // A new prize always starts as syncPending, and its flags are stored as 0/1 integers.
    const QSqlQuery query = DatabaseService::exec(
        QStringLiteral(
            "INSERT INTO wins (machineId, amountCents, paid, createdAt, isSynced, syncStatus) "
            "VALUES (?, ?, ?, ?, ?, ?)"),
        {win.machineId, win.amount.cents(), win.paid ? 1 : 0, TextFormat::isoLocal(win.createdAt),
         win.isSynced ? 1 : 0, DatabaseService::syncPending});
    TransactionUpdates::notifyWinsChanged();
    // lastInsertId is the id of the row just inserted; toLongLong gives 0 when the driver reports
    // none.
    return query.lastInsertId().toLongLong();
}

WinsTable::WinPayment WinsTable::markWinAsPaid(qint64 winId) {
    WinPayment payment;
    {
        QSqlQuery row = DatabaseService::exec(
            QStringLiteral("SELECT machineId, paidAt FROM wins WHERE id = ?"), {winId});
        // With no such row, the default NotFound outcome is returned, with no machineId and no
        // paidAt.
        if (!row.next())
            return payment;
        // This is set before the update, so a row that is found but not updated reports
        // AlreadyPaid with the paidAt it already stored.
        payment.outcome = WinPayment::Outcome::AlreadyPaid;
        payment.machineId = row.value(0).toString();
        payment.paidAt = TextFormat::parseIso(row.value(1).toString());
    }
    // The cash leaves the drawer once: only a row still unpaid (anything but
    // 1 reads as unpaid) takes the payment, and the backend's notice is kept
    // with it, so neither is ever stored without the other.
    const QDateTime now = Clock::now();
    DatabaseService::withSavepoint(QStringLiteral("pay_win"), [&] {
        const QSqlQuery update = DatabaseService::exec(
            QStringLiteral("UPDATE wins SET paid = 1, paidAt = ? WHERE id = ? AND paid IS NOT 1"),
            {TextFormat::isoLocal(now), winId});
        // Zero rows affected means the row was already paid, possibly by a call that came in after
        // the read. The outcome then stays AlreadyPaid and no notice is queued.
        if (update.numRowsAffected() != 1)
            return;
        queuePaidNotice(winId, payment.machineId);
        payment.outcome = WinPayment::Outcome::Paid;
        payment.paidAt = now;
    });
    // The notification is outside the savepoint lambda, so listeners hear of the payment only
    // after it has been kept.
    if (payment.outcome == WinPayment::Outcome::Paid)
        TransactionUpdates::notifyWinPaid(winId);
    return payment;
}

std::optional<Win> WinsTable::getWinById(qint64 winId) {
    std::vector<Json> found =
        Sql::selectRows(QStringLiteral("SELECT * FROM wins WHERE id = ? LIMIT 1"), {winId});
    if (found.empty())
        return std::nullopt;
    // The row holds paid and isSynced as 0/1, and withFlagsAsBools turns them into booleans before
    // Win::fromJson reads them.
    return Win::fromJson(Sql::withFlagsAsBools(std::move(found.front()), {"paid", "isSynced"}));
}

void WinsTable::queuePaidNotice(qint64 winId, const QString& machineId) {
    // OR REPLACE keeps one notice per winId: queuing the same prize again replaces its machineId
    // and queuedAt.
    DatabaseService::exec(
        QStringLiteral("INSERT OR REPLACE INTO paid_notices (winId, machineId, queuedAt) VALUES "
                       "(?, ?, ?)"),
        {winId, machineId, TextFormat::isoLocal(Clock::now())});
}

std::vector<Json> WinsTable::getQueuedPaidNotices() {
    return Sql::selectRows(QStringLiteral("SELECT * FROM paid_notices ORDER BY winId ASC"));
}

void WinsTable::removePaidNotice(qint64 winId) {
    DatabaseService::exec(QStringLiteral("DELETE FROM paid_notices WHERE winId = ?"), {winId});
}

int WinsTable::deleteAllWins() {
    // Only wins rows are removed; queued paid notices stay in their own table.
    const int deleted = DatabaseService::exec(QStringLiteral("DELETE FROM wins")).numRowsAffected();
    TransactionUpdates::notifyWinsChanged();
    return deleted;
}
