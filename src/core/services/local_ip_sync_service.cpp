/*
 * Sends the program's local address to every board address found in the keep-alive rows, on a
 * timer and on demand. start hands _sendLocalIpToAllMachines to a PeriodicTask, and syncNow runs
 * the same pass once. Each pass resolves the address, reads the keep-alive rows, collects the
 * distinct addresses and posts to each board in turn, awaiting one before the next. Failures are
 * logged and counted per board; lastLocalIp is the only state kept between passes, and it is used
 * only to log a change of address.
 */
#include "core/services/local_ip_sync_service.h"

#include "core/platform/logger.h"
#include "core/platform/periodic_task.h"
#include "core/services/database_service.h"
#include "core/services/machine_board.h"
#include "core/utils/local_ip_resolver.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// isStarted on this object is what makes a second call to start return early.
PeriodicTask localIpSyncRuns;
// Empty until the first pass that resolves an address; resetForTests leaves it as it is.
std::optional<QString> lastLocalIp;

Logger& localIpSyncLogger() {
    return Logger::get(QStringLiteral("LocalIpSyncService"));
}

// The distinct non-empty addresses of the rows, first occurrence first.
QStringList targetsOf(const std::vector<Json>& rows) {
    QStringList targets;
    for (const Json& row : rows) {
        const auto ip = row.find("ip");
        // Rows with no "ip" key, or with a JSON null from an address stored as NULL, are skipped
        // rather than sent to.
        if (ip == row.end() || !ip->is_string())
            continue;
        const QString text = fromStd(ip->get<std::string>());
        if (!text.isEmpty() && !targets.contains(text))
            targets << text;
    }
    return targets;
}

} // namespace

void LocalIpSyncService::resetForTests() {
    localIpSyncRuns.resetForTests();
}

void LocalIpSyncService::start() {
    if (localIpSyncRuns.isStarted())
        return;
    // The log text says five minutes; the interval actually used is period.
    localIpSyncLogger().info(
        QStringLiteral("LocalIpSyncService: Iniciando sincronización periódica cada 5 minutos"));
    // Runs for the rest of the program; the application owns it.
    localIpSyncRuns.start(_sendLocalIpToAllMachines, period, QCoreApplication::instance());
}

QCoro::Task<void> LocalIpSyncService::syncNow() {
    co_await _sendLocalIpToAllMachines();
}

QCoro::Task<void> LocalIpSyncService::_sendLocalIpToAllMachines() {
    try {
        const std::optional<QString> localIp = _getLocalIp();
        // When resolution fails or gives an empty string, nothing is sent and lastLocalIp keeps
        // its earlier value.
        if (!localIp || localIp->isEmpty()) {
            localIpSyncLogger().warning(
                QStringLiteral("No se pudo obtener la IP local, se omite el envío"));
            co_return;
        }
        // The first successful pass only records the address; a change is logged from the second
        // pass on.
        if (lastLocalIp && *lastLocalIp != *localIp)
            localIpSyncLogger().info(QStringLiteral("CAMBIO DE IP DETECTADO: ") + *lastLocalIp +
                                     QStringLiteral(" -> ") + *localIp);
        lastLocalIp = localIp;
        localIpSyncLogger().info(QStringLiteral("LocalIpSyncService: Obtenida IP local: ") +
                                 *localIp);

        // This read runs synchronously inside the coroutine, and the rows include the reports
        // KeepAliveWriter still holds.
        const std::vector<Json> rows = DatabaseService::getAllKeepAlives();
        if (rows.empty()) {
            localIpSyncLogger().info(
                QStringLiteral("LocalIpSyncService: No hay máquinas registradas en keepalives"));
            co_return;
        }
        localIpSyncLogger().info(
            QStringLiteral("LocalIpSyncService: Encontradas %1 máquinas registradas")
                .arg(rows.size()));

        // The count logged above is of rows; targets can be fewer when rows share an address or
        // have none.
        const QStringList targets = targetsOf(rows);
        if (targets.isEmpty()) {
            localIpSyncLogger().warning(
                QStringLiteral("LocalIpSyncService: No se encontraron IPs válidas en keepalives"));
            co_return;
        }
        localIpSyncLogger().info(
            QStringLiteral("LocalIpSyncService: Enviando IP local a %1 máquinas")
                .arg(targets.size()));

        int successes = 0;
        int failures = 0;
        // Boards are contacted one after another, so each slow board delays the rest by up to
        // hostIpTimeout.
        for (const QString& target : targets) {
            // _sendLocalIpToMachine already catches everything; this catch is a second guard so
            // that one board can never end the loop.
            try {
                if (co_await _sendLocalIpToMachine(*localIp, target))
                    ++successes;
                else
                    ++failures;
            } catch (...) {
                const ErrorInfo error = ErrorInfo::from(std::current_exception());
                localIpSyncLogger().warning(QStringLiteral("Error al procesar máquina ") + target +
                                                QStringLiteral(": ") + error.text,
                                            error);
                ++failures;
            }
        }
        localIpSyncLogger().info(
            QStringLiteral("LocalIpSyncService: Sincronización completada. Exitosas: "
                           "%1, Fallidas: %2, IP enviada: ")
                .arg(successes)
                .arg(failures) +
            *localIp);
    } catch (...) {
        // Any error outside the per-board loop ends the pass with a severe log, and the task still
        // completes normally, which is what backs syncNow's promise never to fail.
        const ErrorInfo error = ErrorInfo::from(std::current_exception());
        localIpSyncLogger().severe(
            QStringLiteral("Error crítico en LocalIpSyncService: ") + error.text, error);
    }
}

QCoro::Task<bool> LocalIpSyncService::_sendLocalIpToMachine(QString localIp, QString machineIp) {
    try {
        localIpSyncLogger().info(QStringLiteral("Enviando IP local a máquina: ") + machineIp +
                                 QStringLiteral(" -> ") + localIp);
        Json body = Json::object();
        body["host"] = toStd(localIp);
        const HttpResponse response = co_await MachineBoard::post(
            machineIp, MachineBoard::hostIpPath, std::move(body), MachineBoard::hostIpTimeout);
        // Any status other than exactly 200, including other 2xx codes, counts as a failure, and
        // the body is logged as text.
        if (response.status != 200) {
            localIpSyncLogger().warning(QStringLiteral("Error HTTP al enviar IP local a ") +
                                        machineIp + QStringLiteral(": ") +
                                        QString::number(response.status) + QStringLiteral(" - ") +
                                        QString::fromUtf8(response.body));
            co_return false;
        }
        const BoardReading reading = MachineBoard::read(response.body);
        localIpSyncLogger().info(QStringLiteral("Respuesta de máquina ") + machineIp +
                                 QStringLiteral(": ack=") +
                                 (reading.ack ? QStringLiteral("true") : QStringLiteral("false")) +
                                 QStringLiteral(", error=") + QString::number(reading.code));
        // A non-zero board error code fails the send even when ack is true.
        if (reading.code != 0) {
            localIpSyncLogger().warning(QStringLiteral("Error recibido de máquina ") + machineIp +
                                        QStringLiteral(": código ") +
                                        QString::number(reading.code) + QStringLiteral(" - ") +
                                        _getErrorMessage(reading.code));
            co_return false;
        }
        // Code 0 with ack false is the one remaining failure case.
        if (reading.ack) {
            localIpSyncLogger().info(QStringLiteral("IP local enviada exitosamente a máquina ") +
                                     machineIp);
            co_return true;
        }
        localIpSyncLogger().warning(QStringLiteral("Máquina ") + machineIp +
                                    QStringLiteral(" no confirmó recepción (ack=false)"));
        co_return false;
    } catch (...) {
        const ErrorInfo error = ErrorInfo::from(std::current_exception());
        localIpSyncLogger().warning(QStringLiteral("Error de comunicación al enviar IP local a ") +
                                        machineIp + QStringLiteral(": ") + error.text,
                                    error);
        co_return false;
    }
}

std::optional<QString> LocalIpSyncService::_getLocalIp() {
    try {
        // A nullopt returned by the resolver passes through unchanged; only an exception is turned
        // into nullopt by the catch below.
        return LocalIpResolver::resolveEffectiveLocalIp();
    } catch (...) {
        const ErrorInfo error = ErrorInfo::from(std::current_exception());
        localIpSyncLogger().severe(QStringLiteral("Error al obtener IP local: ") + error.text,
                                   error);
        return std::nullopt;
    }
}

QString LocalIpSyncService::_getErrorMessage(qint64 code) {
    return MachineBoard::errorText(code);
}
