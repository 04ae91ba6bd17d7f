#pragma once

#include "core/models/machine.h"
#include "core/platform/json.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <vector>

// Machine names from values taken beforehand, for the reading thread: the
// configured name of the machine whose keep-alive carries its address, else
// "Máquina " + id.
class MachineNames {
public:
    MachineNames(std::vector<Json> keepAlives, std::vector<Machine> machines)
        : m_keepAlives(std::move(keepAlives))
        , m_machines(std::move(machines)) {}

    QString operator()(const QString& machineId);

    // What the reading thread needs to name machines, taken on the event loop.
    struct Sources {
        std::vector<Json> waitingKeepAlives;
        std::vector<Machine> machines;

        static Sources take();
        // On the reading thread.
        MachineNames book(const QSqlDatabase& db);
    };

private:
    std::vector<Json> m_keepAlives;
    std::vector<Machine> m_machines;
    QHash<QString, QString> m_names;
};
