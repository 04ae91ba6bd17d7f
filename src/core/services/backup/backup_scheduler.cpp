/*
 * Schedules automatic backups with two timers parented to owner, both calling due: a single-shot
 * one for the first backup and a repeating one for the rest. The repeating timer counts from
 * start, not from the first backup. A file-level flag makes a second start do nothing until stop
 * clears it.
 */
#include "core/services/backup/backup_scheduler.h"

#include "core/platform/async.h"

#include <QObject>
#include <QTimer>

namespace {

bool backupsScheduled = false;

} // namespace

bool BackupScheduler::start(QObject* owner, const std::function<void()>& due) {
    // Keeps a second start from adding another pair of timers that would double every backup.
    if (backupsScheduled)
        return false;
    backupsScheduled = true;
    auto* first = new QTimer(owner);
    first->setObjectName(QStringLiteral("BackupService.firstTimer"));
    first->setSingleShot(true);
    first->setInterval(Async::scaled(firstBackupDelay));
    QObject::connect(first, &QTimer::timeout, owner, due);
    auto* periodic = new QTimer(owner);
    periodic->setObjectName(QStringLiteral("BackupService.periodicTimer"));
    periodic->setInterval(Async::scaled(backupInterval));
    QObject::connect(periodic, &QTimer::timeout, owner, due);
    first->start();
    periodic->start();
    return true;
}

void BackupScheduler::stop(QObject* owner) {
    // Deletes every QTimer child of owner, including any not made by start.
    for (QTimer* timer : owner->findChildren<QTimer*>())
        timer->deleteLater();
    backupsScheduled = false;
}
