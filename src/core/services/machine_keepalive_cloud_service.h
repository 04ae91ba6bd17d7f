#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// Forwards the machines' keep-alive records to the cloud backend every five
// minutes, so it knows which machines of the agency are alive. Failures are
// logged and otherwise ignored; the next upload sends the records as they are.
class MachineKeepAliveCloudService {
public:
    static constexpr std::chrono::seconds uploadPeriod{300};

    // First call only: one upload now, then one every uploadPeriod.
    static void start();
    // Not started and no timer, as in a process that has just started.
    static void resetForTests();
    // One upload; returns at once when one is running. Never fails.
    static QCoro::Task<void> sendNow();

    // The configured name of the machine at this address (or, without an
    // address, at the one its keep-alive record reports), or none.
    static std::optional<QString> _aliasForMachine(const std::optional<QString>& ip,
                                                   const QString& machineId);
};
