#pragma once

#include "core/models/machine.h"
#include "core/platform/json.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The configured name of a machine, found through its board's address: the
// board's machineId reaches a configured machine only through the keep-alive
// record whose ip equals the machine's ipAddr.
class MachineAlias {
public:
    // The trimmed ip of the first keep-alive row whose machineId, as text,
    // equals machineId; none when there is no such row or its ip is empty.
    static std::optional<QString> addressOf(const QString& machineId,
                                            const std::vector<Json>& keepAlives);

    // The first machine, other than the one numbered exceptId, whose trimmed
    // ipAddr equals the trimmed address; none for a blank address. One board
    // answers one machine, so the settings refuse a second with its address.
    static std::optional<Machine> ownerOf(const QString& address,
                                          const std::vector<Machine>& machines,
                                          std::optional<qint64> exceptId = std::nullopt);
    // The first two machines of the list that share an address, if any.
    static std::optional<std::pair<Machine, Machine>>
    firstSharedAddress(const std::vector<Machine>& machines);

    // The trimmed name of the first machine whose trimmed ipAddr equals the
    // address; none when there is no such machine or its name is blank.
    static std::optional<QString> nameForAddress(const QString& address,
                                                 const std::vector<Machine>& machines);

    // How a ticket names a machine: the board id beside its configured name
    // ("7 Ruleta"); "Máquina 7" when no name is configured (blank, or the
    // look-up's own "Máquina " + id).
    static QString ticketLabel(const QString& machineId, const QString& name);

    // How a technician's screens name a machine: "Máquina 3 Ruleta (127.0.0.3)";
    // without an address "Máquina 3 Ruleta (sin IP)".
    static QString labelOf(const Machine& machine);
    // The same for a board id: the configured machine at the board's address;
    // "Máquina 7 (127.0.0.9)" for a board at an address no machine has;
    // "Máquina 7" when the board never sent a keep-alive.
    static QString boardLabel(const QString& machineId, const std::vector<Json>& keepAlives,
                              const std::vector<Machine>& machines);

    // A column value as text: texts as they are, numbers written out; none
    // for null or an absent member.
    static std::optional<QString> columnText(const Json& row, const char* column);
};
