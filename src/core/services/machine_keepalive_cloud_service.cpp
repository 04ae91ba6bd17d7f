/*
 * Sends the keep-alive records of the agency's machines to the cloud backend on a fixed period.
 * start arms a single shared PeriodicTask that calls sendNow. sendNow uses the isSending flag so
 * uploads do not overlap, and it logs and swallows every exception. upload reads the agency and
 * consortium ids from settings and builds one entry per record that has a machine id, with its
 * firmware version, alias and ip. It posts all entries in one request and sends nothing without an
 * agency id or without any machine. Aliases are looked up by address among the configured
 * machines.
 */
#include "core/services/machine_keepalive_cloud_service.h"

#include "core/platform/json.h"
#include "core/platform/logger.h"
#include "core/platform/periodic_task.h"
#include "core/services/cloud_api.h"
#include "core/services/database_service.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"

namespace {

// Process-wide: start and resetForTests both act on this one task.
PeriodicTask keepAliveUploads;
bool isSending = false;

Logger& machineKeepaliveCloudLogger() {
    return Logger::get(QStringLiteral("MachineKeepAliveCloudService"));
}

Json trimmedOrNull(const std::optional<QString>& text) {
    const QString trimmed = text.value_or(QString()).trimmed();
    // Missing or blank text becomes JSON null instead of an empty string; "  v1.2 " is sent as
    // "v1.2".
    return trimmed.isEmpty() ? Json() : Json(toStd(trimmed));
}

// Builds the machines list; empty when there is nothing to report.
Json machinesOf(const std::vector<Json>& keepAlives) {
    Json machines = Json::array();
    for (const Json& row : keepAlives) {
        const QString machineId =
            MachineAlias::columnText(row, "machineId").value_or(QString()).trimmed();
        // A record without a usable machine id is dropped rather than sent with an empty id.
        if (machineId.isEmpty())
            continue;
        const auto ip = MachineAlias::columnText(row, "ip");
        // The ip is passed untrimmed; _aliasForMachine trims it and falls back to the machine's
        // own record when it is blank.
        const auto alias = MachineKeepAliveCloudService::_aliasForMachine(ip, machineId);
        machines.push_back(
            Json{{"machineId", toStd(machineId)},
                 {"firmversion", trimmedOrNull(MachineAlias::columnText(row, "firmversion"))},
                 {"alias", alias ? Json(toStd(*alias)) : Json()},
                 {"ip", trimmedOrNull(ip)}});
    }
    return machines;
}

QCoro::Task<void> upload() {
    const QString agenciaId = SettingsHandler::getAgenciaId().value_or(QString()).trimmed();
    if (agenciaId.isEmpty())
        co_return; // the agency is not set up yet
    const Json consorcioId = trimmedOrNull(SettingsHandler::getConsorcioId());
    const Json machines = machinesOf(DatabaseService::getAllKeepAlives());
    // Empty when no record had a machine id.
    if (machines.empty())
        co_return;
    const Json body{
        {"bancaId", toStd(agenciaId)}, {"consorcioId", consorcioId}, {"machines", machines}};
    const HttpResponse response = co_await CloudApi::send(CloudEndpoints::machineKeepAlives, body);
    // A refused upload is logged and dropped; the next period sends the records as they are then.
    if (!response.isSuccess()) {
        machineKeepaliveCloudLogger().warning(
            QStringLiteral("MachineKeepAliveCloudService: HTTP %1 %2")
                .arg(response.status)
                .arg(QString::fromUtf8(response.body)));
        co_return;
    }
    machineKeepaliveCloudLogger().info(
        QStringLiteral("MachineKeepAliveCloudService: OK (%1) %2 máquina(s)")
            .arg(response.status)
            .arg(machines.size()));
}

} // namespace

void MachineKeepAliveCloudService::resetForTests() {
    keepAliveUploads.resetForTests();
}

void MachineKeepAliveCloudService::start() {
    // Calls after the first are ignored until resetForTests.
    if (keepAliveUploads.isStarted())
        return;
    machineKeepaliveCloudLogger().info(
        QStringLiteral("MachineKeepAliveCloudService: Iniciando envío cada 5 min"));
    keepAliveUploads.start(sendNow, uploadPeriod);
}

QCoro::Task<void> MachineKeepAliveCloudService::sendNow() {
    // A call made while an upload is awaiting returns at once rather than starting a second
    // upload.
    if (isSending)
        co_return;
    isSending = true;
    try {
        co_await upload();
    } catch (const std::exception& error) {
        machineKeepaliveCloudLogger().warning(
            QStringLiteral("MachineKeepAliveCloudService: Error (ignorado): ") +
                QString::fromUtf8(error.what()),
            ErrorInfo::from(error));
    } catch (...) {
        machineKeepaliveCloudLogger().warning(
            QStringLiteral("MachineKeepAliveCloudService: Error (ignorado): error desconocido"));
    }
    // Reached after success and after every caught exception, so a failure never leaves the flag
    // set.
    isSending = false;
}

std::optional<QString>
MachineKeepAliveCloudService::_aliasForMachine(const std::optional<QString>& ip,
                                               const QString& machineId) {
    try {
        std::optional<QString> address = ip ? std::optional(ip->trimmed()) : std::nullopt;
        if (!address || address->isEmpty())
            address = MachineAlias::addressOf(machineId, DatabaseService::getAllKeepAlives());
        if (!address)
            return std::nullopt;
        return MachineAlias::nameForAddress(*address, SettingsHandler::getMachines());
    } catch (...) {
        return std::nullopt;
    }
}
