#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// Boards call the program's server, so every board that sent a keep-alive is
// told the program's address, every five minutes and on request. A failed
// board is only counted; the next period tries them all again.
class LocalIpSyncService {
public:
    static constexpr std::chrono::seconds period{300};

    // Starts the periodic sync, the first one at once; a second call does nothing.
    static void start();
    // Not started and no timer, as in a process that has just started.
    static void resetForTests();
    // One full sync; never fails.
    static QCoro::Task<void> syncNow();

    static QCoro::Task<void> _sendLocalIpToAllMachines();
    // True when the board acknowledged; never throws.
    static QCoro::Task<bool> _sendLocalIpToMachine(QString localIp, QString machineIp);
    // None when there is no usable address or it could not be read.
    static std::optional<QString> _getLocalIp();
    // The board's error text, without prefix.
    static QString _getErrorMessage(qint64 code);
};
