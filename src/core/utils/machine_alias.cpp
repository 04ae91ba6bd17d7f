/*
 * Turns board ids, addresses and JSON rows into the labels people see, using the configured
 * machines and the keep-alive rows. boardLabel chains two lookups: addressOf maps a board id to
 * its reported address, and ownerOf maps that address to a configured machine. Addresses are
 * compared trimmed, and the first match in list order is taken.
 */
#include "core/utils/machine_alias.h"

#include "core/platform/text_format.h"

std::optional<QString> MachineAlias::addressOf(const QString& machineId,
                                               const std::vector<Json>& keepAlives) {
    for (const Json& row : keepAlives) {
        // Only the first row with this machineId counts; if its address is blank the answer is
        // none, even when a later row has one.
        if (columnText(row, "machineId") != machineId)
            continue;
        const QString ip = columnText(row, "ip").value_or(QString()).trimmed();
        return ip.isEmpty() ? std::nullopt : std::optional(ip);
    }
    return std::nullopt;
}

std::optional<Machine> MachineAlias::ownerOf(const QString& address,
                                             const std::vector<Machine>& machines,
                                             std::optional<qint64> exceptId) {
    const QString wanted = address.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Machine& machine : machines)
        if (machine.id != exceptId && machine.ipAddr && machine.ipAddr->trimmed() == wanted)
            return machine;
    return std::nullopt;
}

std::optional<std::pair<Machine, Machine>>
MachineAlias::firstSharedAddress(const std::vector<Machine>& machines) {
    for (std::size_t first = 0; first < machines.size(); ++first) {
        const QString address = machines[first].ipAddr.value_or(QString()).trimmed();
        // A blank address ends the inner loop at once, so machines without an address are never
        // paired. The pair returned is the earliest machine that has a later twin, together with
        // its first such twin.
        for (std::size_t second = first + 1; !address.isEmpty() && second < machines.size();
             ++second)
            if (machines[second].ipAddr && machines[second].ipAddr->trimmed() == address)
                return std::pair(machines[first], machines[second]);
    }
    return std::nullopt;
}

std::optional<QString> MachineAlias::nameForAddress(const QString& address,
                                                    const std::vector<Machine>& machines) {
    const auto machine = ownerOf(address, machines);
    if (!machine)
        return std::nullopt;
    const QString name = machine->name.trimmed();
    // A blank name counts as no name.
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

std::optional<QString> MachineAlias::columnText(const Json& row, const char* column) {
    const auto it = row.find(column);
    // A missing key or JSON null gives none. Integers keep their digits and other numbers go
    // through TextFormat::real. Strings come back as they are, and anything else is returned as
    // its JSON text.
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return fromStd(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number())
        return TextFormat::real(it->get<double>());
    return fromStd(it->dump());
}

QString MachineAlias::ticketLabel(const QString& machineId, const QString& name) {
    const QString fallback = QStringLiteral("Máquina ") + machineId;
    const QString configured = name.trimmed();
    // A name equal to the default label would repeat it: machineId "7" named "Máquina 7" gives
    // "Máquina 7", while the name "Ruleta" gives "7 Ruleta".
    if (configured.isEmpty() || configured == fallback)
        return fallback;
    return machineId + QLatin1Char(' ') + configured;
}

QString MachineAlias::labelOf(const Machine& machine) {
    const QString name = machine.name.trimmed();
    const QString address = machine.ipAddr.value_or(QString()).trimmed();
    return QStringLiteral("Máquina %1%2 (%3)")
        .arg(QString::number(machine.id), name.isEmpty() ? QString() : QLatin1Char(' ') + name,
             address.isEmpty() ? QStringLiteral("sin IP") : address);
}

QString MachineAlias::boardLabel(const QString& machineId, const std::vector<Json>& keepAlives,
                                 const std::vector<Machine>& machines) {
    const std::optional<QString> address = addressOf(machineId, keepAlives);
    // With no reported address, only the board id can be shown.
    if (!address)
        return QStringLiteral("Máquina ") + machineId;
    if (const std::optional<Machine> owner = ownerOf(*address, machines))
        return labelOf(*owner);
    // When the reported address belongs to no configured machine, the label shows the board id and
    // that address.
    return QStringLiteral("Máquina %1 (%2)").arg(machineId, *address);
}
