#include "core/services/transaction_sync_service.h"

#include "core/platform/async.h"
#include "core/platform/text_format.h"
#include "core/services/clock_guard_service.h"
#include "core/services/cloud_api.h"
#include "core/services/database_service.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"

#include <QTimer>
#include <map>

namespace {

bool started = false;
bool isSyncing = false;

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

// Stored times are local without zone; the backend gets UTC with Z.
std::string createdAtUtc(const Json& row) {
    const auto text = MachineAlias::columnText(row, "createdAt");
    const auto time = text ? TextFormat::parseIso(*text) : std::nullopt;
    if (!time)
        throw AppError(QStringLiteral("Fecha no válida en la fila %1: %2")
                           .arg(MachineAlias::columnText(row, "id").value_or(QStringLiteral("?")),
                                text.value_or(QStringLiteral("null"))));
    return toStd(TextFormat::isoUtc(*time));
}

Json uploadBody(const std::vector<Json>& credits, const std::vector<Json>& wins) {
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
                    {"amount", row.at("amount").get<double>()},
                    {"createdAt", createdAtUtc(row)}};
    };
    Json transactions = Json::array();
    for (const Json& credit : credits)
        transactions.push_back(transaction(credit, "CREDITO", false));
    for (const Json& win : wins) {
        const Json& paid = win.at("paid");
        transactions.push_back(
            transaction(win, "DEBITO", paid.is_number() && paid.get<double>() == 1.0));
    }
    return Json{{"bancaId", bancaId()},
                {"consorcioId", consorcioId()},
                {"transactions", std::move(transactions)}};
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

} // namespace

void TransactionSyncService::start() {
    if (started)
        return;
    started = true;
    Async::fireAndForget(_syncPendingTransactions());
    // Lives as long as the process.
    auto* timer = new QTimer();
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
            const HttpResponse response = co_await CloudApi::send(CloudEndpoints::syncTransactions,
                                                                  uploadBody(credits, wins));
            if (confirmed(response, CloudApi::decodeObject(response.body))) {
                DatabaseService::markCreditsAsSynced(idsOf(credits));
                DatabaseService::markWinsAsSynced(idsOf(wins));
            } else {
                DatabaseService::markCreditsAsSyncError(idsOf(credits));
                DatabaseService::markWinsAsSyncError(idsOf(wins));
            }
        }
    } catch (...) {
        markEveryPendingRowAsError();
    }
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
    try {
        const Json body{{"bancaId", bancaId()},
                        {"consorcioId", consorcioId()},
                        {"machineId", toStd(machineId)},
                        {"localId", localId},
                        {"isPaid", true}};
        const HttpResponse response = co_await CloudApi::send(CloudEndpoints::updatePaid, body);
        CloudApi::decodeObject(response.body);
    } catch (...) {
        // Ignored: the paid state stays in the local row and is never re-sent.
    }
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
