#pragma once

#include "core/models/keep_alive_row.h"

#include <QObject>
#include <QString>

// Tells whoever shows a machine's name or firmware that it may have changed:
// the configured machines were saved, or a board reported a new address or
// firmware. Boards report every few seconds; only changes are passed on.
class MachineUpdates : public QObject {
    Q_OBJECT
public:
    static MachineUpdates& instance();

    static void notifyMachinesChanged();
    // Passed on when the board is new to this run or its address or firmware
    // differs; true when it was.
    static bool notifyKeepAlive(const KeepAliveRow& row);
    // Grows with every change passed on: a cache built at an older one is stale.
    static quint64 revision();

    // Forgets the boards seen, as a new run would.
    static void resetForTests();

signals:
    void machinesChanged();
    void keepAliveChanged(const QString& machineId);

private:
    using QObject::QObject;
};
