#include "core/services/transaction_sync_service.h"

#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/platform/off_thread.h"
#include "core/platform/periodic_task.h"
#include "core/platform/text_format.h"
#include "core/services/clock_guard_service.h"
#include "core/services/cloud_api.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/sync_batch.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"

#include <set>

namespace {

PeriodicTask transactionSyncRuns;
bool isSyncing = false;
// Prizes whose paid notice is on its way, so that a pass does not send it
// a second time meanwhile.
std::set<qint64> noticesInFlight;
// Rows the backend refused (credit or not, id): they go alone on later
// passes, so they never spoil a batch of good rows again.
std::set<std::pair<bool, qint64>> refusedRows;
// Requests a pass may spend on splitting refused batches: a backend that
// refuses everything costs one batch's worth, not one request per row.
int splitRequestsLeft = 0;

Logger& transactionSyncLogger() {
    return Logger::get(QStringLiteral("TransactionSyncService"));
}

const QString pendingAgency = QStringLiteral("PEND-ASIG");

using Transaction = SyncBatch::Transaction;
using UnreadableRow = SyncBatch::UnreadableRow;
using AliasCache = SyncBatch::AliasCache;

// Until the agency is set up the backend files uploads under this marker;
// an empty setting is sent as it is.
std::string bancaId() {
    return toStd(SettingsHandler::getAgenciaId().value_or(pendingAgency));
}

std::string consorcioId() {
    return toStd(SettingsHandler::getConsorcioId().value_or(pendingAgency));
}

// Looks up, on the event loop, the machines of a page not seen yet in the pass.
void learnAliases(const std::vector<Json>& rows, AliasCache& aliases) {
    for (const Json& row : rows) {
        const QString machineId = fromStd(SyncBatch::machineIdOf(row));
        if (aliases.count(machineId) == 0)
            aliases.emplace(machineId, TransactionSyncService::_aliasForMachine(machineId));
    }
}

QCoro::Task<void> markUnreadable(std::vector<UnreadableRow> rows) {
    if (rows.empty())
        co_return;
    std::vector<qint64> creditIds;
    std::vector<qint64> winIds;
    for (const UnreadableRow& row : rows) {
        transactionSyncLogger().severe(
            QStringLiteral("Fila ilegible en %1 id=%2, se marca ERROR: ")
                    .arg(QLatin1String(row.isCredit ? "credits" : "wins"))
                    .arg(row.id) +
                row.error.text,
            row.error);
        (row.isCredit ? creditIds : winIds).push_back(row.id);
    }
    auto written = DatabaseWriter::write([creditIds, winIds] {
        DatabaseService::markCreditsAsSyncError(creditIds);
        DatabaseService::markWinsAsSyncError(winIds);
    });
    co_await std::move(written);
}

QCoro::Task<void> markSynced(const std::vector<Transaction>& transactions, bool sent) {
    std::vector<qint64> creditIds;
    std::vector<qint64> winIds;
    for (const Transaction& transaction : transactions)
        (transaction.isCredit ? creditIds : winIds).push_back(transaction.id);
    return DatabaseWriter::write([creditIds, winIds, sent] {
        if (sent) {
            DatabaseService::markCreditsAsSynced(creditIds);
            DatabaseService::markWinsAsSynced(winIds);
        } else {
            DatabaseService::markCreditsAsSyncError(creditIds);
            DatabaseService::markWinsAsSyncError(winIds);
        }
    });
}

bool confirmed(const HttpResponse& response, const Json& answer) {
    const auto success = answer.find("success");
    return response.status == 200 && success != answer.end() && success->is_boolean() &&
           success->get<bool>();
}

// An answer that judges the rows rather than the call: splitting the batch
// finds the rows it is about. Other statuses (token, server trouble) would
// refuse any part just the same.
bool refusesRows(const HttpResponse& response) {
    return response.status == 200 || response.status == 400 || response.status == 409 ||
           response.status == 422;
}

QString backendMessage(const Json& answer) {
    for (const char* key : {"message", "error"}) {
        const auto it = answer.find(key);
        if (it != answer.end() && it->is_string())
            return fromStd(it->get<std::string>());
    }
    return fromStd(answer.dump());
}

// Uploads the rows and stores each outcome as it comes. A refused batch is
// halved until each refused row stands alone: it is marked ERROR with the
// backend's reason and goes again with the next pass. Throws when no usable
// answer came; the caller then marks what is pending.
QCoro::Task<void> upload(std::vector<Transaction> transactions) {
    // Encoded off the event loop: the text is the part of a batch that grows
    // with its rows' content. The rows travel there and back, not copied.
    auto encode = [agency = bancaId(), consortium = consorcioId(),
                   rows = std::move(transactions)]() mutable {
        QByteArray text = SyncBatch::bodyOf(agency, consortium, rows);
        return std::make_pair(std::move(text), std::move(rows));
    };
    auto [body, encoded] = co_await OffThread::run(std::move(encode));
    transactions = std::move(encoded);
    const HttpResponse response =
        co_await CloudApi::sendEncoded(CloudEndpoints::syncTransactions, body);
    const Json answer = CloudApi::decodeObject(response.body);
    if (confirmed(response, answer)) {
        co_await markSynced(transactions, true);
        for (const Transaction& transaction : transactions)
            refusedRows.erase({transaction.isCredit, transaction.id});
        co_return;
    }
    if (!refusesRows(response))
        throw CloudError(QStringLiteral("Sincronización no aceptada (estado %1): %2")
                             .arg(response.status)
                             .arg(TextFormat::escapeControls(backendMessage(answer))));
    if (transactions.size() == 1) {
        const Transaction& refused = transactions.front();
        co_await markSynced(transactions, false);
        refusedRows.insert({refused.isCredit, refused.id});
        transactionSyncLogger().warning(
            QStringLiteral("Transacción rechazada por el servidor: %1 id=%2, se "
                           "reintenta en la próxima sincronización: %3")
                .arg(QLatin1String(refused.isCredit ? "credits" : "wins"))
                .arg(refused.id)
                .arg(TextFormat::escapeControls(backendMessage(answer))));
        co_return;
    }
    splitRequestsLeft -= 2;
    if (splitRequestsLeft < 0)
        throw CloudError(QStringLiteral("El servidor rechaza demasiadas transacciones: ") +
                         TextFormat::escapeControls(backendMessage(answer)));
    const auto middle = transactions.begin() + qsizetype(transactions.size() / 2);
    std::vector<Transaction> second(std::make_move_iterator(middle),
                                    std::make_move_iterator(transactions.end()));
    transactions.erase(middle, transactions.end());
    co_await upload(std::move(transactions));
    co_await upload(std::move(second));
}

DatabaseService::SyncCursor cursorAfter(const Json& row) {
    return {MachineAlias::columnText(row, "createdAt").value_or(QString()),
            row.at("id").get<qint64>()};
}

// Every pending row, a batch at a time: credits first, then prizes, each
// oldest first. Rows stored meanwhile join the pass when they sort later.
QCoro::Task<void> uploadPending() {
    splitRequestsLeft = TransactionSyncService::batchSize;
    AliasCache aliases;
    DatabaseService::SyncCursor creditCursor;
    DatabaseService::SyncCursor winCursor;
    const int batchSize = TransactionSyncService::batchSize;
    for (bool more = true; more;) {
        std::vector<Json> credits = DatabaseService::getPendingSyncCredits(creditCursor, batchSize);
        std::vector<Json> wins;
        if (int(credits.size()) < batchSize)
            wins = DatabaseService::getPendingSyncWins(winCursor, batchSize - int(credits.size()));
        more = int(credits.size() + wins.size()) == batchSize;
        if (!credits.empty())
            creditCursor = cursorAfter(credits.back());
        if (!wins.empty())
            winCursor = cursorAfter(wins.back());
        learnAliases(credits, aliases);
        learnAliases(wins, aliases);
        // Built off the event loop: a page's dates and objects cost more than
        // its read.
        auto build = [credits = std::move(credits), wins = std::move(wins), aliases] {
            return SyncBatch::of(credits, wins, aliases);
        };
        SyncBatch batch = co_await OffThread::run(std::move(build));
        co_await markUnreadable(std::move(batch.unreadable));
        // Rows refused before go alone, after the others.
        std::vector<Transaction> alone;
        std::erase_if(batch.transactions, [&alone](Transaction& transaction) {
            if (refusedRows.count({transaction.isCredit, transaction.id}) == 0)
                return false;
            alone.push_back(std::move(transaction));
            return true;
        });
        if (!batch.transactions.empty())
            co_await upload(std::move(batch.transactions));
        for (Transaction& transaction : alone) {
            std::vector<Transaction> single;
            single.push_back(std::move(transaction));
            co_await upload(std::move(single));
        }
        // The next page is read in an event of its own, not in the one that
        // stored this page's outcome with its wait for the disk.
        if (more)
            co_await Async::delay(std::chrono::milliseconds(0));
    }
}

// After a failed call nobody knows what the backend kept: every row pending
// now, also one stored while the call ran, goes again on the next pass.
QCoro::Task<void> markEveryPendingRowAsError() {
    try {
        auto written = DatabaseWriter::write([] { DatabaseService::markPendingSyncAsError(); });
        co_await std::move(written);
    } catch (...) {
        // The rows stay pending, which retries them just the same.
    }
}

QCoro::Task<void> removePaidNotice(qint64 winId) {
    return DatabaseWriter::write([winId] { DatabaseService::removePaidNotice(winId); });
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
    co_await removePaidNotice(localId);
    co_return true;
}

// Notices kept from earlier failures, oldest prize first. A backend that
// does not answer one will not answer the next: the rest wait for the next pass.
QCoro::Task<void> resendPaidNotices() {
    std::vector<Json> notices;
    try {
        notices = DatabaseService::getQueuedPaidNotices();
    } catch (const std::exception& error) {
        transactionSyncLogger().severe(QStringLiteral("Error al leer avisos de pago pendientes: ") +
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
                co_await removePaidNotice(winId);
            else if (co_await sendPaidNotice(winId, machineId))
                transactionSyncLogger().info(
                    QStringLiteral("Aviso de pago entregado: premio %1").arg(winId));
        } catch (const std::exception& error) {
            transactionSyncLogger().warning(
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
    transactionSyncRuns.resetForTests();
}

void TransactionSyncService::start() {
    transactionSyncRuns.start(_syncPendingTransactions, syncPeriod);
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
    bool uploaded = true;
    try {
        co_await uploadPending();
    } catch (...) {
        uploaded = false;
    }
    if (!uploaded)
        co_await markEveryPendingRowAsError();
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
        auto written = DatabaseWriter::write(
            [localId, machineId] { DatabaseService::queuePaidNotice(localId, machineId); });
        co_await std::move(written);
    } catch (const std::exception& error) {
        transactionSyncLogger().severe(
            QStringLiteral("Error al guardar el aviso de pago del premio %1: ").arg(localId) +
                ErrorInfo::from(error).text,
            ErrorInfo::from(error));
    }
    auto send = sendQueuedPaidNotice(localId, std::move(machineId));
    co_await std::move(send);
}

QCoro::Task<void> TransactionSyncService::sendQueuedPaidNotice(qint64 localId, QString machineId) {
    noticesInFlight.insert(localId);
    try {
        if (!co_await sendPaidNotice(localId, machineId))
            transactionSyncLogger().warning(
                QStringLiteral("Aviso de pago del premio %1 no aceptado, se reintenta "
                               "en la próxima sincronización")
                    .arg(localId));
    } catch (const std::exception& error) {
        transactionSyncLogger().warning(
            QStringLiteral("Aviso de pago del premio %1 no entregado, se reintenta "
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
                                            {"machineId", SyncBatch::machineIdOf(row)},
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
