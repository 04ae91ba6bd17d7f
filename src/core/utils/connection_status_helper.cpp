/*
 * Decides whether a board is present from two sources. The first is the keep-alive rows from
 * DatabaseService, matched by machine id and otherwise by trimmed address. The second is a direct
 * TCP connect to MachineBoard::port. The lookups read the whole keep-alive list on each call and
 * turn any exception into a negative answer. The probe is a coroutine that waits on one
 * single-shot timer, which either the probe limit or the socket's first final state fires.
 */
#include "core/utils/connection_status_helper.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/machine_board.h"

#include <QCoro/QCoroTimer>
#include <QTcpSocket>
#include <QTimer>
#include <vector>

namespace {

// A missing key and a non-string value both read as empty text, so a numeric or null column never
// matches a non-empty wanted value.
QString textOf(const Json& row, const char* key) {
    const auto value = row.find(key);
    return value != row.end() && value->is_string() ? fromStd(value->get<std::string>())
                                                    : QString();
}

// Returns the first row in list order whose trimmed ip equals the trimmed address, or nullptr when
// none does.
const Json* rowWithIp(const std::vector<Json>& rows, const QString& ip) {
    const QString wanted = ip.trimmed();
    for (const Json& row : rows) {
        if (textOf(row, "ip").trimmed() == wanted)
            return &row;
    }
    return nullptr;
}

} // namespace

bool ConnectionStatusHelper::isMachineConnected(const QString& machineId,
                                                const std::optional<QString>& ip) {
    try {
        const std::vector<Json> rows = DatabaseService::getAllKeepAlives();
        const Json* found = nullptr;
        for (const Json& row : rows) {
            // machineId is compared exactly, without trimming, and the first matching row wins.
            if (textOf(row, "machineId") == machineId) {
                found = &row;
                break;
            }
        }
        // The address is only used when no row carries the machine id.
        if (!found && ip && !ip->trimmed().isEmpty())
            found = rowWithIp(rows, *ip);
        if (!found)
            return false;
        const QString lastSeenText = textOf(*found, "lastSeen");
        if (lastSeenText.isEmpty())
            return false;
        // With keepAliveWindow at 60000 ms, a lastSeen exactly 60 s before now still counts and
        // one 60.001 s before does not. A lastSeen text that does not parse gives false.
        const auto lastSeen = TextFormat::parseIso(lastSeenText);
        if (!lastSeen)
            return false;
        // A keep-alive from the future also counts.
        return lastSeen->msecsTo(Clock::now()) <= keepAliveWindow.count();
    } catch (...) {
        return false;
    }
}

std::optional<QString> ConnectionStatusHelper::getMachineIdFromIp(const QString& ip) {
    if (ip.trimmed().isEmpty())
        return std::nullopt;
    try {
        const std::vector<Json> rows = DatabaseService::getAllKeepAlives();
        if (const Json* row = rowWithIp(rows, ip))
            return textOf(*row, "machineId");
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<bool> ConnectionStatusHelper::pingMachine(std::optional<QString> ip) {
    if (!ip || ip->trimmed().isEmpty())
        co_return false;
    try {
        // Awaiting the socket's own connect waits out the whole limit when the
        // connection is refused, so the state changes end the wait instead.
        QTcpSocket socket;
        QTimer wait;
        wait.setSingleShot(true);
        // This stays empty until the socket reaches a final state; if it is still empty when the
        // limit fires, the answer is false.
        std::optional<bool> opened;
        QObject::connect(&socket, &QAbstractSocket::stateChanged, &wait,
                         [&opened, &wait](QAbstractSocket::SocketState state) {
                             // Only the first final state counts, so the UnconnectedState that
                             // abort() emits after a success cannot overwrite true.
                             if (opened)
                                 return;
                             if (state == QAbstractSocket::ConnectedState)
                                 opened = true;
                             else if (state == QAbstractSocket::UnconnectedState)
                                 opened = false;
                             else
                                 return;
                             // Restarting with 0 makes the timer fire on the next pass of the
                             // event loop, which ends the co_await early.
                             wait.start(0);
                         });
        wait.start(Async::scaled(probeTimeout));
        // The address is trimmed here as well, matching the emptiness check above.
        socket.connectToHost(ip->trimmed(), MachineBoard::port);
        co_await wait;
        // The connection is dropped right away in every outcome, before the socket and timer leave
        // scope.
        socket.abort();
        co_return opened.value_or(false);
    } catch (...) {
        co_return false;
    }
}
