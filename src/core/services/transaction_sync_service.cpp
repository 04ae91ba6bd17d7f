#include "core/services/transaction_sync_service.h"

#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/clock_guard_service.h"
#include "core/services/cloud_api.h"
#include "core/services/database_service.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"

#include <QPointer>
#include <QTimer>
#include <map>
#include <set>

namespace {

bool started = false;
QPointer<QTimer> periodicTimer;
bool isSyncing = false;
// Prizes whose paid notice is on its way, so that a pass does not send it
// a second time meanwhile.
std::set<qint64> noticesInFlight;

Logger& logger() {
    return Logger::get(QStringLiteral("TransactionSyncService"));
}

const QString pendingAgency = QStringLiteral("PEND-ASIG");

// Until the agency is set up the backend files uploads under this marker;
// an empty setting is sent as it is.
std::string bancaId() {
    return toStd(SettingsHandler::getAgenciaId().value_or(pendingAgency));
}

std::string consorcioId() {
    return toStd(SettingsHandler::getConsorcioId().value_or(pendingAgency));
}

std::vector<qint64> idsOf(const std::vector<Json>& rows) {
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const Json& row : rows)
        ids.push_back(row.at("id").get<qint64>());
    return ids;
}

std::string machineIdOf(const Json& row) {
    return toStd(MachineAlias::columnText(row, "machineId").value_or(QString()));
}

// Stored times are local without zone; the backend gets UTC with Z, with
// the microseconds the stored text carries.
std::string createdAtUtc(const Json& row) {
    const auto text = MachineAlias::columnText(row, "createdAt");
    int microseconds = 0;
    const auto time = text ? TextFormat::parseIso(*text, nullptr, &microseconds) : std::nullopt;
    if (!time)
        throw AppError(QStringLiteral("fecha no válida: ") + text.value_or(QStringLiteral("null")));
    return toStd(TextFormat::isoUtc(*time, microseconds));
}

double amountOf(const Json& row) {
    const Json& amount = row.at("amount");
    if (!amount.is_number())
        throw AppError(QStringLiteral("monto no válido: ") + jsonText(amount));
    return amount.get<double>();
}

// What one pass uploads: the rows that could be read, by id, and those
// that could not, which must not hold the others back.
struct Upload {
    Json body;
    std::vector<qint64> creditIds;
    std::vector<qint64> winIds;
    std::vector<qint64> unreadableCreditIds;
    std::vector<qint64> unreadableWinIds;

    bool empty() const { return creditIds.empty() && winIds.empty(); }
};

Upload uploadOf(const std::vector<Json>& credits, const std::vector<Json>& wins) {
    // One lookup per machine, not per row.
    std::map<QString, std::optional<QString>> aliases;
    auto aliasOf = [&aliases](const Json& row) {
        const QString machineId = fromStd(machineIdOf(row));
        auto it = aliases.find(machineId);
        if (it == aliases.end())
            it = aliases.emplace(machineId, TransactionSyncService::_aliasForMachine(machineId))
                     .first;
        return it->second ? Json(toStd(*it->second)) : Json();
    };
    auto transaction = [&aliasOf](const Json& row, const char* type, bool isPaid) {
        return Json{{"localId", row.at("id").get<qint64>()},
                    {"machineId", machineIdOf(row)},
                    {"alias", aliasOf(row)},
                    {"type", type},
                    {"isPaid", isPaid},
                    {"amount", amountOf(row)},
                    {"createdAt", createdAtUtc(row)}};
    };
    Upload upload;
    Json transactions = Json::array();
    auto add = [&](const Json& row, const char* table, const char* type, bool isPaid,
                   std::vector<qint64>& ids, std::vector<qint64>& unreadable) {
        const qint64 id = row.at("id").get<qint64>();
        try {
            transactions.push_back(transaction(row, type, isPaid));
            ids.push_back(id);
        } catch (const std::exception& error) {
            const ErrorInfo info = ErrorInfo::from(error);
            logger().severe(QStringLiteral("Fila ilegible en %1 id=%2, se marca ERROR: ")
                                    .arg(QLatin1String(table))
                                    .arg(id) +
                                info.text,
                            info);
            unreadable.push_back(id);
        }
    };
    for (const Json& credit : credits)
        add(credit, "credits", "CREDITO", false, upload.creditIds, upload.unreadableCreditIds);
    for (const Json& win : wins) {
        const Json& paid = win.at("paid");
        add(win, "wins", "DEBITO", paid.is_number() && paid.get<double>() == 1.0, upload.winIds,
            upload.unreadableWinIds);
    }
    upload.body = Json{{"bancaId", bancaId()},
                       {"consorcioId", consorcioId()},
                       {"transactions", std::move(transactions)}};
    return upload;
}

bool confirmed(const HttpResponse& response, const Json& answer) {
    const auto success = answer.find("success");
    return response.status == 200 && success != answer.end() && success->is_boolean() &&
           success->get<bool>();
}

// After a failed call nobody knows what the backend kept: every row pending
// now, also one stored while the call ran, goes again on the next pass.
void markEveryPendingRowAsError() {
    try {
        DatabaseService::markCreditsAsSyncError(idsOf(DatabaseService::getPendingSyncCredits()));
        DatabaseService::markWinsAsSyncError(idsOf(DatabaseService::getPendingSyncWins()));
    } catch (...) {
        // The rows stay pending, which retries them just the same.
    }
}

// True when the backend took the notice, which is then forgotten. Throws
// when no answer came.
QCoro::Task<bool> sendPaidNotice(qint64 localId, QString machineId) {
    const Json body{{"bancaId", bancaId()},
                    {"consorcioId", consorcioId()},
                    {"machineId", toStd(machineId)},
                    {"localId", localId},
                    {"isPaid", true}};
    const HttpResponse response = co_await CloudApi::send(CloudEndpoints::updatePaid, body);
    if (!response.isSuccess())
        co_return false;
    DatabaseService::removePaidNotice(localId);
    co_return true;
}

// Notices kept from earlier failures, oldest prize first. A backend that
// does not answer one will not answer the next: the rest wait for the next pass.
QCoro::Task<void> resendPaidNotices() {
    std::vector<Json> notices;
    try {
        notices = DatabaseService::getQueuedPaidNotices();
    } catch (const std::exception& error) {
        logger().severe(QStringLiteral("Error al leer avisos de pago pendientes: ") +
                            ErrorInfo::from(error).text,
                        ErrorInfo::from(error));
        co_return;
    }
    for (const Json& notice : notices) {
        const qint64 winId = notice.at("winId").get<qint64>();
        if (noticesInFlight.count(winId) != 0)
            continue;
        const QString machineId = MachineAlias::columnText(notice, "machineId").value_or(QString());
        noticesInFlight.insert(winId);
        bool answered = true;
        try {
            // A prize deleted here has nothing left to tell.
            if (!DatabaseService::getWinById(winId))
                DatabaseService::removePaidNotice(winId);
            else if (co_await sendPaidNotice(winId, machineId))
                logger().info(QStringLiteral("Aviso de pago entregado: premio %1").arg(winId));
        } catch (const std::exception& error) {
            logger().warning(
                QStringLiteral("Aviso de pago del premio %1 no entregado, se reintenta en la "
                               "próxima sincronización: ")
                        .arg(winId) +
                    ErrorInfo::from(error).text,
                ErrorInfo::from(error));
            answered = false;
        }
        noticesInFlight.erase(winId);
        if (!answered)
            break;
    }
}

} // namespace

void TransactionSyncService::resetForTests() {
    delete periodicTimer.data();
    started = false;
}

void TransactionSyncService::start() {
    if (started)
        return;
    started = true;
    Async::fireAndForget(_syncPendingTransactions());
    // Lives as long as the process.
    auto* timer = new QTimer();
    periodicTimer = timer;
    QObject::connect(timer, &QTimer::timeout,
                     [] { Async::fireAndForget(_syncPendingTransactions()); });
    timer->start(Async::scaled(syncPeriod));
}

bool TransactionSyncService::tryPause() {
    if (isSyncing)
        return false;
    isSyncing = true;
    return true;
}

void TransactionSyncService::resume() {
    isSyncing = false;
}

QCoro::Task<void> TransactionSyncService::syncNow() {
    co_await _syncPendingTransactions();
}

QCoro::Task<void> TransactionSyncService::_syncPendingTransactions() {
    if (const auto* guard = ClockGuardService::to(); guard && guard->isBlocked())
        co_return;
    if (isSyncing)
        co_return;
    isSyncing = true;
    try {
        const std::vector<Json> credits = DatabaseService::getPendingSyncCredits();
        const std::vector<Json> wins = DatabaseService::getPendingSyncWins();
        if (!credits.empty() || !wins.empty()) {
            const Upload upload = uploadOf(credits, wins);
            DatabaseService::markCreditsAsSyncError(upload.unreadableCreditIds);
            DatabaseService::markWinsAsSyncError(upload.unreadableWinIds);
            if (!upload.empty()) {
                const HttpResponse response =
                    co_await CloudApi::send(CloudEndpoints::syncTransactions, upload.body);
                if (confirmed(response, CloudApi::decodeObject(response.body))) {
                    DatabaseService::markCreditsAsSynced(upload.creditIds);
                    DatabaseService::markWinsAsSynced(upload.winIds);
                } else {
                    DatabaseService::markCreditsAsSyncError(upload.creditIds);
                    DatabaseService::markWinsAsSyncError(upload.winIds);
                }
            }
        }
    } catch (...) {
        markEveryPendingRowAsError();
    }
    co_await resendPaidNotices();
    isSyncing = false;
}

std::optional<QString> TransactionSyncService::_aliasForMachine(const QString& machineId) {
    try {
        const auto address =
            MachineAlias::addressOf(machineId, DatabaseService::getAllKeepAlives());
        if (!address)
            return std::nullopt;
        return MachineAlias::nameForAddress(*address, SettingsHandler::getMachines());
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<void> TransactionSyncService::notifyTransactionPaid(qint64 localId, QString machineId) {
    // Kept before it is sent: a notice lost to a crash or a dead backend
    // would leave the prize unpaid there for good.
    try {
        DatabaseService::queuePaidNotice(localId, machineId);
    } catch (const std::exception& error) {
        logger().severe(
            QStringLiteral("Error al guardar el aviso de pago del premio %1: ").arg(localId) +
                ErrorInfo::from(error).text,
            ErrorInfo::from(error));
    }
    noticesInFlight.insert(localId);
    try {
        if (!co_await sendPaidNotice(localId, machineId))
            logger().warning(QStringLiteral("Aviso de pago del premio %1 no aceptado, se reintenta "
                                            "en la próxima sincronización")
                                 .arg(localId));
    } catch (const std::exception& error) {
        logger().warning(QStringLiteral("Aviso de pago del premio %1 no entregado, se reintenta "
                                        "en la próxima sincronización: ")
                                 .arg(localId) +
                             ErrorInfo::from(error).text,
                         ErrorInfo::from(error));
    }
    noticesInFlight.erase(localId);
}

QCoro::Task<bool> TransactionSyncService::deleteSyncedTransactions(std::vector<Json> credits,
                                                                   std::vector<Json> wins) {
    if (credits.empty() && wins.empty())
        co_return true;
    try {
        Json transactions = Json::array();
        auto add = [&transactions](const std::vector<Json>& rows, const char* type) {
            for (const Json& row : rows)
                transactions.push_back(Json{{"localId", row.at("id").get<qint64>()},
                                            {"machineId", machineIdOf(row)},
                                            {"type", type}});
        };
        add(credits, "CREDITO");
        add(wins, "DEBITO");
        const Json body{{"bancaId", bancaId()},
                        {"consorcioId", consorcioId()},
                        {"transactions", std::move(transactions)}};
        const HttpResponse response =
            co_await CloudApi::send(CloudEndpoints::deleteTransactions, body);
        co_return confirmed(response, CloudApi::decodeObject(response.body));
    } catch (...) {
        co_return false;
    }
}
