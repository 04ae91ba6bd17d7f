/*
 * Process-wide notifier for machine changes. One MachineUpdates object, parented to the
 * application, emits the signals. A file-level map holds each board's last address and firmware,
 * and a counter numbers every change that is passed on. notifyKeepAlive drops repeats by checking
 * that map, and revision lets a cache compare its stamp with the counter.
 */
#include "core/services/machine_updates.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <optional>
#include <utility>

namespace {

using BoardState = std::pair<std::optional<QString>, std::optional<QString>>; // ip, firmware

QHash<QString, BoardState> lastSeen;
quint64 changes = 0;

} // namespace

MachineUpdates& MachineUpdates::instance() {
    // Owned by the application, so it goes before the event loop's objects do.
    static QPointer<MachineUpdates> updates;
    // The QPointer becomes null once the application deletes the object, and a later call then
    // creates a new one.
    if (!updates)
        updates = new MachineUpdates(QCoreApplication::instance());
    return *updates;
}

void MachineUpdates::notifyMachinesChanged() {
    ++changes;
    emit instance().machinesChanged();
}

bool MachineUpdates::notifyKeepAlive(const KeepAliveRow& row) {
    const BoardState state{row.ip, row.firmversion};
    const auto known = lastSeen.constFind(row.machineId);
    // Two reports with the same ip and firmware pair emit once; the second returns false and
    // leaves the counter unchanged.
    if (known != lastSeen.cend() && *known == state)
        return false;
    lastSeen.insert(row.machineId, state);
    ++changes;
    emit instance().keepAliveChanged(row.machineId);
    return true;
}

quint64 MachineUpdates::revision() {
    return changes;
}

void MachineUpdates::resetForTests() {
    lastSeen.clear();
    changes = 0;
}
