#pragma once

#include "core/models/win.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// Statements on the prizes (wins) and the paid notices kept for the backend,
// on the connection of the calling thread (DatabaseService::database).
class WinsTable {
public:
    static qint64 insertWin(const Win& win);

    // What paying a prize out came to.
    struct WinPayment {
        enum class Outcome { Paid, AlreadyPaid, NotFound };
        Outcome outcome = Outcome::NotFound;
        QString machineId;
        // When it was paid: now, or at the earlier payment; none for a row
        // paid before the time was kept.
        std::optional<QDateTime> paidAt;
    };
    // Pays an unpaid prize once: one guarded update, with its paid notice
    // queued in the same durable commit. A prize already paid, or missing,
    // changes nothing. TransactionUpdates hears of a payment after its commit.
    static WinPayment markWinAsPaid(qint64 winId);
    static std::optional<Win> getWinById(qint64 winId);

    // Paid notices the backend has not yet accepted, kept until it does; one
    // per prize. Rows: winId, machineId, queuedAt; oldest prize first.
    static void queuePaidNotice(qint64 winId, const QString& machineId);
    static std::vector<Json> getQueuedPaidNotices();
    static void removePaidNotice(qint64 winId);

    // Number of rows deleted.
    static int deleteAllWins();
};
