/*
 * Reads the credits table for the panels: lists by status with the newest first, one credit by id,
 * and the counts behind the send figures; open orders and the latest failed credit come from
 * CreditOrders and CreditLedger. Each public call catches any exception, logs it through
 * CreditSend::logFailure with a Spanish prefix, and gives an empty list, nullopt or an empty JSON
 * object instead, so no caller sees a throw. Rows pass through creditFromRow so the stored sync
 * flag reaches Credit::fromJson as a boolean.
 */
#include "core/services/credit_sending_service.h"

#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/credit_orders.h"
#include "core/services/credit_sending_support.h"
#include "core/services/database_service.h"

// What the panels list: credits by status, their figures, and what a
// machine still owes.

namespace {

// Stored flags read as true exactly when they hold 1.
Credit creditFromRow(Json row) {
    // The flag is rewritten in place before parsing: a non-numeric value or any number but 1
    // becomes false, and 1.0 matches whether the driver hands back an integer or a real.
    Json& synced = row["isSynced"];
    synced = synced.is_number() && synced.get<double>() == 1.0;
    return Credit::fromJson(row);
}

// The status is a bound parameter, and sorting on createdAt DESC gives the newest-first order that
// the pending, failed and unconfirmed lists promise.
std::vector<Credit> creditsWithStatus(const QString& status) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT * FROM credits WHERE status = ? ORDER BY createdAt DESC"), {status});
    std::vector<Credit> credits;
    for (Json& row : DatabaseService::rows(query))
        credits.push_back(creditFromRow(std::move(row)));
    return credits;
}

// A list for the panel; a database error is logged and gives none.
std::vector<Credit> listOrEmpty(const QString& status, const QString& which) {
    // Any exception while querying or converting rows lands here, so one row that fails to convert
    // empties the whole list; `which` only labels the log line.
    try {
        return creditsWithStatus(status);
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al obtener créditos %1: ").arg(which),
                               std::current_exception());
        return {};
    }
}

qint64 countWithStatus(const QString& status) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT COUNT(*) as count FROM credits WHERE status = ?"), {status});
    const auto rows = DatabaseService::rows(query);
    // A COUNT query yields one row, so the empty branch only guards the helper; the value is read
    // through the alias "count".
    return rows.empty() ? 0 : rows.front()["count"].get<qint64>();
}

} // namespace

std::vector<Credit> CreditSendingService::getPendingCredits() {
    return listOrEmpty(Credit::pendiente, QStringLiteral("pendientes"));
}

std::vector<Credit> CreditSendingService::getFailedCredits() {
    return listOrEmpty(Credit::fallido, QStringLiteral("fallidos"));
}

std::vector<Credit> CreditSendingService::getUnconfirmedCredits() {
    return listOrEmpty(Credit::sinConfirmar, QStringLiteral("sin confirmar"));
}

// An unknown id and a database error both give nullopt, so a caller cannot tell them apart.
std::optional<Credit> CreditSendingService::_getCreditById(qint64 creditId) {
    try {
        QSqlQuery query =
            DatabaseService::exec(QStringLiteral("SELECT * FROM credits WHERE id = ?"), {creditId});
        auto rows = DatabaseService::rows(query);
        if (rows.empty())
            return std::nullopt;
        return creditFromRow(std::move(rows.front()));
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al obtener crédito por ID: "),
                               std::current_exception());
        return std::nullopt;
    }
}

Json CreditSendingService::getCreditSendingStats() {
    try {
        const qint64 pending = countWithStatus(Credit::pendiente);
        const qint64 delivered = countWithStatus(Credit::entregado);
        const qint64 failedCount = countWithStatus(Credit::fallido);
        // "sin_confirmar" rows count nowhere.
        const qint64 total = pending + delivered + failedCount;
        // The rates are percentages of these three counts only; for 2 pending, 6 delivered and 2
        // failed, the total is 10, successRate is 60.0 and failureRate is 20.0. A total of zero
        // gives 0.0 for both, not a division by zero.
        const double successRate = total == 0 ? 0.0 : double(delivered) / double(total) * 100.0;
        const double failureRate = total == 0 ? 0.0 : double(failedCount) / double(total) * 100.0;
        const Json stats{{"totalCredits", total},         {"pendingCredits", pending},
                         {"deliveredCredits", delivered}, {"failedCredits", failedCount},
                         {"successRate", successRate},    {"failureRate", failureRate}};
        // The log line repeats the same figures as the returned object, formatted as text.
        CreditSend::logger().info(
            QStringLiteral("Estadísticas de envío de créditos: ") +
            TextFormat::mapText({{"totalCredits", QString::number(total)},
                                 {"pendingCredits", QString::number(pending)},
                                 {"deliveredCredits", QString::number(delivered)},
                                 {"failedCredits", QString::number(failedCount)},
                                 {"successRate", TextFormat::real(successRate)},
                                 {"failureRate", TextFormat::real(failureRate)}}));
        return stats;
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al obtener estadísticas de envío: "),
                               std::current_exception());
        return Json::object();
    }
}

// With no machineId, unfinished orders of all machines are returned.
std::vector<CreditOrderProgress>
CreditSendingService::unfinishedOrders(std::optional<QString> machineId) {
    try {
        return CreditOrders::unfinished(machineId);
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al obtener órdenes sin terminar: "),
                               std::current_exception());
        return {};
    }
}

std::optional<Credit> CreditSendingService::latestFailedCredit(const QString& machineId) {
    try {
        const std::optional<CreditLedger::Entry> entry = CreditLedger::latestFailed(machineId);
        if (!entry)
            return std::nullopt;
        // The entry is rebuilt as a Credit with status fallido set outright, not read from a table
        // row, and false in its last field.
        return Credit{entry->id,       entry->machineId, entry->amount,
                      Credit::fallido, entry->createdAt, false};
    } catch (...) {
        CreditSend::logFailure(QStringLiteral("Error al obtener créditos fallidos: "),
                               std::current_exception());
        return std::nullopt;
    }
}
