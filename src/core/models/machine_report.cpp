/*
 * Derives the technician's view of a board's presence from its latest keep-alive: its id, whether
 * it has gone quiet, and how long ago it was last seen.
 */
#include "core/models/machine_report.h"

#include "core/utils/connection_status_helper.h"

#include <chrono>

std::optional<QString> MachineReport::boardId() const {
    if (!keepAlive || keepAlive->machineId.isEmpty())
        return std::nullopt;
    return keepAlive->machineId;
}

// Without a keep-alive or a readable time the board counts as quiet; otherwise it is quiet once
// more milliseconds than the keep-alive window have passed since lastSeen.
bool MachineReport::isQuiet(const QDateTime& now) const {
    if (!keepAlive || !keepAlive->lastSeen.isValid())
        return true;
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(
        ConnectionStatusHelper::keepAliveWindow);
    return keepAlive->lastSeen.msecsTo(now) > window.count();
}

QString MachineReport::keepAliveAge(const QDateTime& now) const {
    if (!keepAlive || !keepAlive->lastSeen.isValid())
        return QStringLiteral("nunca");
    // A lastSeen later than now is clamped to zero, which shows as "hace 0 s".
    return ageText(std::max<qint64>(0, keepAlive->lastSeen.secsTo(now)));
}

QString MachineReport::ageText(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("hace %1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("hace %1 min").arg(seconds / 60);
    if (seconds < 24 * 3600)
        return QStringLiteral("hace %1 h").arg(seconds / 3600);
    // Each unit is rounded down: 7199 seconds gives "hace 1 h", and 90000 gives "hace 1 día".
    const qint64 days = seconds / (24 * 3600);
    return days == 1 ? QStringLiteral("hace 1 día") : QStringLiteral("hace %1 días").arg(days);
}
