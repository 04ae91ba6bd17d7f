#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// Whether a board is there: its latest keep-alive in the local table, or a
// direct connection to its port. Nothing here throws.
class ConnectionStatusHelper {
public:
    // A keep-alive at most this old counts as connected.
    static constexpr std::chrono::milliseconds keepAliveWindow{60000};
    static constexpr std::chrono::milliseconds probeTimeout{1500};

    // The newest keep-alive row of the machine id, else of the address
    // (trimmed); false without a row or on any error.
    static bool isMachineConnected(const QString& machineId, const std::optional<QString>& ip);
    // The board's machineId behind an address (trimmed), or none.
    static std::optional<QString> getMachineIdFromIp(const QString& ip);

    // True when a TCP connection to the board's port opens within the probe
    // limit; it is closed at once. False without an address.
    static QCoro::Task<bool> pingMachine(std::optional<QString> ip);
};
