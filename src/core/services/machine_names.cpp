/*
 * Turns a machine id into a display name on the reading thread, using keep-alive rows and
 * configured machines gathered earlier. Sources::take runs first and collects the keep-alives
 * still waiting to be written and the configured machines. book then runs with a connection,
 * merges those waiting rows with the stored ones and builds a MachineNames. Each name is cached
 * per id, so the search runs once per id for the life of the object.
 */
#include "core/services/machine_names.h"

#include "core/platform/logger.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/ticket_read_log.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"

QString MachineNames::operator()(const QString& machineId) {
    // A cached fallback name is returned like any other, so an id keeps its first answer for as
    // long as this object lives.
    if (const auto cached = m_names.constFind(machineId); cached != m_names.cend())
        return *cached;
    // The name as configured, even blank.
    QString name = QStringLiteral("Máquina ") + machineId;
    // When addressOf finds an address, the first configured machine whose trimmed ipAddr equals it
    // gives the name; later matches are ignored.
    if (const auto address = MachineAlias::addressOf(machineId, m_keepAlives)) {
        for (const Machine& machine : m_machines) {
            if (machine.ipAddr && machine.ipAddr->trimmed() == *address) {
                name = machine.name;
                break;
            }
        }
    }
    m_names.insert(machineId, name);
    return name;
}

MachineNames::Sources MachineNames::Sources::take() {
    // The waiting keep-alives are taken before the machines are read, so they are kept even when
    // reading the machines throws.
    Sources sources{KeepAliveWriter::waitingRows(), {}};
    try {
        sources.machines = SettingsHandler::getMachines();
    } catch (const std::exception& error) {
        // Names fall back to "Máquina " + id, as a failed look-up does.
        TicketReadLog::logger().warning(QStringLiteral("Error al obtener nombre de máquina: ") +
                                            ErrorInfo::textOf(error),
                                        ErrorInfo::from(error));
    }
    return sources;
}

MachineNames MachineNames::Sources::book(const QSqlDatabase& db) {
    std::vector<Json> keepAlives;
    try {
        // The waiting rows are moved into the call here, so this object's copy is empty
        // afterwards.
        keepAlives = DatabaseService::_keepAlivesOn(db, std::move(waitingKeepAlives));
    } catch (const DatabaseError&) {
        // Without them every machine is "Máquina " + id; the list still counts.
    }
    return MachineNames(std::move(keepAlives), std::move(machines));
}
