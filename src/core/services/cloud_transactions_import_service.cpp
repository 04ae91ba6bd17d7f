/*
 * Imports the backend's transaction history for the configured agency into the local credits and
 * wins tables. importFromCloudAfterAgencySetup fetches and decodes the list, then hands it to the
 * database writer in jobs of itemsPerJob items. Each item goes through readItem, the duplicate
 * check and insertFromCloud inside its own savepoint, and its outcome is counted in a
 * CloudImportResult. A row whose id is taken locally becomes a conflict unless import_decisions
 * already holds a decision for it. takeConflict and keepOutConflict write that decision, so later
 * imports skip the row, and importFromCloud wraps the whole import with an audit record.
 */
#include "core/services/cloud_transactions_import_service.h"

#include "core/models/credit.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/audit_trail.h"
#include "core/services/cloud_api.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/transaction_updates.h"
#include "core/utils/settings_handler.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdint>
#include <limits>

namespace {

// The backend's type values. credito picks the credits table and debito picks the wins table; any
// other type is skipped.
const QString credito = QStringLiteral("CREDITO");
const QString debito = QStringLiteral("DEBITO");

Logger& cloudTransactionsImportLogger() {
    return Logger::get(QStringLiteral("CloudTransactionsImportService"));
}

// A failed import: success is false, no counts, and the message is passed on to the caller and to
// the audit trail.
CloudImportResult failed(const QString& message) {
    return CloudImportResult{0, 0, false, message, {}};
}

// One transaction of the backend's history; a member of the wrong type
// fails the item, an absent one reads as null.
struct CloudItem {
    // Every member is optional, so importItem can tell an absent or null member from a present one
    // and skip items that lack required fields.
    std::optional<QString> type;
    std::optional<qint64> localId;
    std::optional<QString> machineId;
    std::optional<Money> amount;
    bool isPaid = false;
    std::optional<QString> createdAt;
};

// Returns a reference either to the member or to one static null, so an absent member reads
// exactly like an explicit null. Callers only pass objects, because readItem checks is_object
// first.
const Json& member(const Json& item, const char* name) {
    static const Json null;
    const auto it = item.find(name);
    return it == item.end() ? null : *it;
}

// The error carries the member name and the JSON type it had. importItems catches it and logs it,
// and the item counts as skipped.
AppError wrongType(const char* name, const Json& value) {
    return AppError(QStringLiteral("el campo %1 tiene un tipo no válido (%2)")
                        .arg(QLatin1String(name), QLatin1String(value.type_name())));
}

// A string member or nullopt. A number or object here throws instead of being turned into text.
std::optional<QString> textMember(const Json& item, const char* name) {
    const Json& value = member(item, name);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw wrongType(name, value);
    return fromStd(value.get<std::string>());
}

CloudItem readItem(const Json& item) {
    if (!item.is_object())
        throw AppError(QStringLiteral("no es un objeto JSON: ") + jsonText(item));
    CloudItem read;
    read.type = textMember(item, "type");
    read.machineId = textMember(item, "machineId");
    read.createdAt = textMember(item, "createdAt");
    if (const Json& localId = member(item, "localId"); !localId.is_null()) {
        // Rejects non-integers and unsigned values past the qint64 range, so get<qint64> never
        // wraps. For example, 9223372036854775808 fails, while 9223372036854775807 is kept.
        if (!localId.is_number_integer() ||
            (localId.is_number_unsigned() &&
             localId.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
            throw wrongType("localId", localId);
        read.localId = localId.get<qint64>();
    }
    if (const Json& amount = member(item, "amount"); !amount.is_null()) {
        // Money only: finite, two decimals at most, within any till.
        read.amount = amount.is_number() ? Money::fromReal(amount.get<double>()) : std::nullopt;
        if (!read.amount)
            throw wrongType("amount", amount);
    }
    // An absent or null isPaid keeps the default false. Only credits-versus-wins routing later
    // reads it, for wins.
    if (const Json& isPaid = member(item, "isPaid"); !isPaid.is_null()) {
        if (!isPaid.is_boolean())
            throw wrongType("isPaid", isPaid);
        read.isPaid = isPaid.get<bool>();
    }
    return read;
}

// A time holds milliseconds; the three digits after them travel beside it.
struct CreatedAt {
    // Kept apart because the QDateTime carries only milliseconds. For example, "…12.345678" is
    // stored as .345 in the time and 678 in microseconds.
    QDateTime time;
    int microseconds = 0;
};

CreatedAt parseCreatedAt(const QString& text) {
    bool hasZone = false;
    CreatedAt createdAt;
    // An unparseable text throws, which fails only this item. A text with a zone is moved to UTC,
    // and one without a zone stays as it was parsed.
    const auto parsed = TextFormat::parseIso(text, &hasZone, &createdAt.microseconds);
    if (!parsed)
        throw AppError(QStringLiteral("fecha no válida: ") + text);
    createdAt.time = hasZone ? parsed->toUTC() : *parsed;
    return createdAt;
}

// The spec set by parseCreatedAt decides the stored form: UTC times are written in UTC, and others
// are written as local time. The same string is used as the decision key, so an insert and a later
// decision lookup match.
QString storedTime(const QDateTime& time, int microseconds) {
    return time.timeSpec() == Qt::UTC ? TextFormat::isoUtc(time, microseconds)
                                      : TextFormat::isoLocal(time, microseconds);
}

// Describes the two tables an item can land in. insertFromCloud builds its SQL from these names,
// and it also compares addresses with creditsTable to tell the kinds apart.
struct CloudTable {
    const char* table;
    // The column that differs between credits and prizes: status or paid.
    const char* stateColumn;
    const char* existsWarning;
};

const CloudTable creditsTable{"credits", "status",
                              "Crédito con ID %1 ya existe en la tabla credits, "
                              "se omite"};
const CloudTable winsTable{"wins", "paid", "Win con ID %1 ya existe en la tabla wins, se omite"};

// Inserted and Conflict are counted as such. Skipped also covers invalid, duplicate,
// already-decided and failed items.
enum class Outcome { Inserted, Skipped, Conflict };

// The decision texts stored in import_decisions. decisionAbout only checks that a row exists, and
// the text only appears in the log.
const QString takenDecision = QStringLiteral("tomado");
const QString keptOutDecision = QStringLiteral("dejado fuera");

// The kind column value. It keeps a credit and a prize that share an id, machine and time as
// separate decisions.
QString kindOf(bool isCredit) {
    return isCredit ? QStringLiteral("credito") : QStringLiteral("premio");
}

// What an administrator already decided about this backend row, if anything.
std::optional<QString> decisionAbout(bool isCredit, qint64 cloudId, const QString& machineId,
                                     const QString& createdAt) {
    // The key is kind, cloud id, machine and stored createdAt text. storeDecision writes under
    // that same key, and for a conflict the cloud id is the item's localId.
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT decision FROM import_decisions WHERE kind = ? AND cloudId = ? AND "
                       "machineId = ? AND createdAt = ?"),
        {kindOf(isCredit), cloudId, machineId, createdAt});
    return query.next() ? std::optional(query.value(0).toString()) : std::nullopt;
}

void storeDecision(const CloudImportConflict& conflict, const QString& decision,
                   std::optional<qint64> localId) {
    // INSERT OR REPLACE means a second decision for the same key replaces the first. A missing
    // localId is bound as a typed null, so the column gets SQL NULL.
    DatabaseService::exec(
        QStringLiteral("INSERT OR REPLACE INTO import_decisions (kind, cloudId, machineId, "
                       "createdAt, decision, localId, decidedAt) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {kindOf(conflict.isCredit), conflict.cloudId, conflict.machineId, conflict.createdAt,
         decision, localId ? QVariant(*localId) : QVariant(QMetaType::fromType<qlonglong>()),
         TextFormat::isoLocal(Clock::now())});
}

// The local row that holds an id, as the log shows it; none when it is free.
std::optional<QString> localRowText(const CloudTable& target, qint64 id) {
    // Looks only at the id, so any local row holding it counts, whatever its machine. The columns
    // are rendered as name/value text for the log and for the conflict's localRow.
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral(
            "SELECT id, machineId, amountCents, %1, createdAt FROM %2 WHERE id = ? LIMIT 1")
            .arg(QLatin1String(target.stateColumn), QLatin1String(target.table)),
        {id});
    if (!query.next())
        return std::nullopt;
    QList<QPair<QString, QString>> entries;
    const QSqlRecord record = query.record();
    for (int column = 0; column < record.count(); ++column)
        entries.append({record.fieldName(column), query.value(column).toString()});
    return TextFormat::mapText(entries);
}

Outcome insertFromCloud(const CloudTable& target, const QDateTime& createdAt, int microseconds,
                        std::optional<qint64> localId, const QString& machineId, Money amount,
                        const QVariant& state, QString* heldBy = nullptr) {
    const QString table = QLatin1String(target.table);
    const QString columns =
        QStringLiteral("machineId, amountCents, %1, createdAt, isSynced, syncStatus")
            .arg(QLatin1String(target.stateColumn));
    const QVariantList values{machineId, amount.cents(),
                              state,     storedTime(createdAt, microseconds),
                              1,         DatabaseService::syncSent};
    // With no id, or an id below 1, the database chooses the id. Such a row can never conflict.
    if (!localId || *localId < 1) {
        DatabaseService::exec(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?)").arg(table, columns),
            values);
        return Outcome::Inserted;
    }
    // The id is taken. A decision already stored for this backend row turns the conflict into a
    // skip, so it is not reported again. Otherwise both rows are logged and a Conflict is
    // returned.
    if (const std::optional<QString> held = localRowText(target, *localId)) {
        if (heldBy)
            *heldBy = *held;
        // Address comparison works because callers only ever pass the creditsTable or winsTable
        // constants.
        const bool isCredit = &target == &creditsTable;
        if (const auto decided =
                decisionAbout(isCredit, *localId, machineId, storedTime(createdAt, microseconds))) {
            cloudTransactionsImportLogger().info(
                QStringLiteral("%1 %2 en conflicto ya resuelto (%3), se omite")
                    .arg(isCredit ? QStringLiteral("Crédito") : QStringLiteral("Premio"))
                    .arg(*localId)
                    .arg(*decided));
            return Outcome::Skipped;
        }
        cloudTransactionsImportLogger().warning(
            QString::fromUtf8(target.existsWarning).arg(*localId));
        // Both rows, so the one that was not imported can be entered by hand.
        cloudTransactionsImportLogger().warning(
            QStringLiteral("Conflicto de ID en %1: nube={machineId: %2, amount: %3, "
                           "%4: %5, createdAt: %6}, local=%7")
                .arg(table, machineId, amount.plain(), QLatin1String(target.stateColumn),
                     state.toString(), storedTime(createdAt, microseconds), *held));
        return Outcome::Conflict;
    }
    // The free id is reused, so the row keeps the id it was uploaded with. That is why there are
    // seven placeholders: the id plus the six shared values.
    DatabaseService::exec(
        QStringLiteral("INSERT INTO %1 (id, %2) VALUES (?, ?, ?, ?, ?, ?, ?)").arg(table, columns),
        QVariantList{*localId} + values);
    return Outcome::Inserted;
}

struct ItemOutcome {
    // The default is Skipped, so every early `return {}` in importItem counts as skipped.
    Outcome outcome = Outcome::Skipped;
    CloudImportConflict conflict; // for a conflict
};

// Inserts one item or says why not.
ItemOutcome importItem(const Json& item) {
    const CloudItem read = readItem(item);
    // Items missing any required field are logged and skipped rather than thrown. A missing
    // localId or type is allowed here.
    if (!read.machineId || !read.amount || !read.createdAt) {
        cloudTransactionsImportLogger().warning(
            QStringLiteral("Transacción inválida (faltan campos requeridos): ") + jsonText(item));
        return {};
    }
    const CreatedAt createdAt = parseCreatedAt(*read.createdAt);
    const QString type = read.type.value_or(credito);
    // The check looks up the table by the type defaulted to credito. A duplicate needs the same
    // id, machine and amount. A different row under the same id reaches insertFromCloud and
    // becomes a conflict there.
    if (CloudTransactionsImportService::_isDuplicateTransaction(read.localId, *read.machineId, type,
                                                                *read.amount)) {
        cloudTransactionsImportLogger().info(
            QStringLiteral("Transacción duplicada, se omite: localId=%1, machineId=%2, "
                           "amount=%3, type=%4")
                .arg(QString::number(*read.localId), *read.machineId, read.amount->plain(), type));
        return {};
    }
    if (read.type != credito && read.type != debito) {
        cloudTransactionsImportLogger().warning(
            QStringLiteral("Tipo de transacción desconocido: ") +
            read.type.value_or(QStringLiteral("null")) + QStringLiteral(", se omite"));
        return {};
    }
    const bool isCredit = read.type == credito;
    QString heldBy;
    // Credits always get the imported status. Wins take their paid flag from the item as 1 or 0.
    const Outcome outcome =
        isCredit ? insertFromCloud(creditsTable, createdAt.time, createdAt.microseconds,
                                   read.localId, *read.machineId, *read.amount,
                                   CreditLedger::importedStatus(), &heldBy)
                 : insertFromCloud(winsTable, createdAt.time, createdAt.microseconds, read.localId,
                                   *read.machineId, *read.amount, read.isPaid ? 1 : 0, &heldBy);
    if (outcome != Outcome::Conflict)
        return {outcome, {}};
    // Holds everything takeConflict needs to insert the row later, plus the local row's text. A
    // conflict only arises when localId is at least 1, so the fallback 0 is never used here.
    return {outcome, CloudImportConflict{
                         isCredit, read.localId.value_or(0), *read.machineId, *read.amount,
                         storedTime(createdAt.time, createdAt.microseconds), read.isPaid, heldBy}};
}

// Items a writer's job imports at most: a long history does not hold the
// writer, and the prizes waiting behind it, for long.
constexpr std::size_t itemsPerJob = 500;

// Imports items [from, to) into the result, each in a savepoint of its own:
// one that fails is left out, the others stay.
void importItems(const Json& items, std::size_t from, std::size_t to, CloudImportResult& result) {
    for (std::size_t i = from; i < to; ++i) {
        // The outcome starts as Skipped, so an item whose savepoint throws is counted as skipped.
        ItemOutcome done;
        try {
            DatabaseService::withSavepoint(QStringLiteral("import_item"),
                                           [&] { done = importItem(items[i]); });
        } catch (const std::exception& error) {
            cloudTransactionsImportLogger().warning(
                QStringLiteral("Error al procesar transacción: ") + QString::fromUtf8(error.what()),
                ErrorInfo::from(error));
        }
        if (done.outcome == Outcome::Inserted)
            ++result.inserted;
        else if (done.outcome == Outcome::Conflict)
            result.conflicts.push_back(done.conflict);
        else
            ++result.skipped;
    }
}

} // namespace

QCoro::Task<CloudImportResult> CloudTransactionsImportService::importFromCloudAfterAgencySetup() {
    try {
        cloudTransactionsImportLogger().info(
            QStringLiteral("Iniciando importación de transacciones desde la nube"));
        // An absent id and an empty id are both treated as missing, and the import stops before
        // any request.
        const QString agenciaId = SettingsHandler::getAgenciaId().value_or(QString());
        if (agenciaId.isEmpty()) {
            const QString message = QStringLiteral(
                "No se encontró bancaId en la configuración. Configure la agencia primero.");
            cloudTransactionsImportLogger().warning(message);
            co_return failed(message);
        }
        const CloudEndpoint& endpoint = CloudEndpoints::bancaTransactions;
        cloudTransactionsImportLogger().info(
            QStringLiteral("Consultando transacciones en: ") +
            CloudApi::request(endpoint, std::nullopt, agenciaId).url.toString());
        const HttpResponse response = co_await CloudApi::send(endpoint, std::nullopt, agenciaId);
        // Any status but 200 fails the whole import, with the status and body in the message.
        if (response.status != 200) {
            const QString message = QStringLiteral("Error al obtener transacciones: %1 - %2")
                                        .arg(response.status)
                                        .arg(QString::fromUtf8(response.body));
            cloudTransactionsImportLogger().warning(message);
            co_return failed(message);
        }
        Json items;
        try {
            items = CloudApi::decode(response.body);
            // Valid JSON that is not an array goes through the same CloudError path as undecodable
            // text.
            if (!items.is_array())
                throw CloudError(QStringLiteral("se esperaba una lista JSON y llegó: ") +
                                 QLatin1String(items.type_name()));
        } catch (const CloudError& error) {
            const QString message =
                QStringLiteral("Error al parsear respuesta JSON: ") + error.message();
            cloudTransactionsImportLogger().warning(message, ErrorInfo::from(error));
            co_return failed(message);
        }
        // An empty list succeeds with zero counts and never touches the database.
        if (items.empty()) {
            cloudTransactionsImportLogger().info(
                QStringLiteral("No hay transacciones para importar"));
            co_return CloudImportResult{0, 0, true, std::nullopt, {}};
        }
        cloudTransactionsImportLogger().info(
            QStringLiteral("Se encontraron %1 transacciones para procesar").arg(items.size()));
        CloudImportResult result{0, 0, true, std::nullopt, {}};
        // Each job captures this pointer, so the list is shared and never copied for each chunk.
        const auto shared = std::make_shared<const Json>(std::move(items));
        // For example, 1200 items run as the jobs [0,500), [500,1000) and [1000,1200). Other
        // writer jobs can run between them.
        for (std::size_t from = 0; from < shared->size(); from += itemsPerJob) {
            const std::size_t to = std::min(shared->size(), from + itemsPerJob);
            // The job gets its own copy of the running result. The awaited copy replaces result
            // before the next chunk starts, so counts and conflicts build up in order.
            auto written = DatabaseWriter::write([shared, from, to, result]() mutable {
                importItems(*shared, from, to, result);
                return result;
            });
            result = co_await std::move(written);
        }
        // Listeners hear about changes only if something was inserted, and then both tables are
        // announced.
        if (result.inserted > 0) {
            TransactionUpdates::notifyCreditsChanged();
            TransactionUpdates::notifyWinsChanged();
        }
        QString summary = QStringLiteral("Importación completada: %1 insertadas, %2 omitidas")
                              .arg(result.inserted)
                              .arg(result.skipped);
        if (!result.conflicts.empty())
            summary += QStringLiteral(", %1 en conflicto").arg(result.conflicts.size());
        cloudTransactionsImportLogger().info(summary);
        co_return result;
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("Error inesperado al importar transacciones: ") +
                                ErrorInfo::peopleTextOf(std::current_exception());
        cloudTransactionsImportLogger().severe(
            QStringLiteral("Error inesperado al importar transacciones: ") +
                QString::fromUtf8(error.what()),
            ErrorInfo::from(error));
        co_return failed(message);
    }
}

QCoro::Task<CloudImportResult> CloudTransactionsImportService::importFromCloud() {
    auto run = importFromCloudAfterAgencySetup();
    const CloudImportResult result = co_await std::move(run);
    const QString what = QStringLiteral("Importación de transacciones desde la nube");
    // A failure is recorded as refused, using its message or "sin respuesta" when there is none.
    if (!result.success) {
        AuditTrail::refused(what, result.message.value_or(QStringLiteral("sin respuesta")));
        co_return result;
    }
    QString after =
        QStringLiteral("%1 nuevas, %2 ya existían").arg(result.inserted).arg(result.skipped);
    if (!result.conflicts.empty())
        after += QStringLiteral(", %1 en conflicto").arg(result.conflicts.size());
    AuditTrail::record(what, {}, after);
    co_return result;
}

QCoro::Task<qint64> CloudTransactionsImportService::takeConflict(CloudImportConflict conflict) {
    // The insert and the decision are written in one writer job.
    auto written = DatabaseWriter::write([conflict] {
        const CloudTable& target = conflict.isCredit ? creditsTable : winsTable;
        const QString columns =
            QStringLiteral("machineId, amountCents, %1, createdAt, isSynced, syncStatus")
                .arg(QLatin1String(target.stateColumn));
        const QVariant state = conflict.isCredit ? QVariant(CreditLedger::importedStatus())
                                                 : QVariant(conflict.paid ? 1 : 0);
        // The id column is left out, so the row gets a fresh id from the database. isSynced is
        // literal 1 and syncStatus is sent, so the sync does not upload the row again.
        const QSqlQuery inserted =
            DatabaseService::exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, 1, ?)")
                                      .arg(QLatin1String(target.table), columns),
                                  {conflict.machineId, conflict.amount.cents(), state,
                                   conflict.createdAt, DatabaseService::syncSent});
        const qint64 id = inserted.lastInsertId().toLongLong();
        // Stores the decision under the conflict's cloud id and time, so the next import finds it
        // in decisionAbout and skips the row.
        storeDecision(conflict, takenDecision, id);
        return id;
    });
    const qint64 id = co_await std::move(written);
    // Listeners are told only about the table that actually changed, after the job has finished.
    conflict.isCredit ? TransactionUpdates::notifyCreditsChanged()
                      : TransactionUpdates::notifyWinsChanged();
    AuditTrail::record(QStringLiteral("Conflicto de importación: ") + conflict.description(),
                       QStringLiteral("fuera de esta PC (el ID %1 es de %2)")
                           .arg(conflict.cloudId)
                           .arg(conflict.localRow),
                       QStringLiteral("tomado con el nuevo ID local %1").arg(id));
    co_return id;
}

QCoro::Task<void> CloudTransactionsImportService::keepOutConflict(CloudImportConflict conflict) {
    // Nothing is inserted, and only the decision row is written.
    auto written = DatabaseWriter::write(
        [conflict] { storeDecision(conflict, keptOutDecision, std::nullopt); });
    co_await std::move(written);
    AuditTrail::record(QStringLiteral("Conflicto de importación: ") + conflict.description(),
                       QStringLiteral("fuera de esta PC (el ID %1 es de %2)")
                           .arg(conflict.cloudId)
                           .arg(conflict.localRow),
                       QStringLiteral("dejado fuera a propósito"));
}

bool CloudTransactionsImportService::_isDuplicateTransaction(std::optional<qint64> localId,
                                                             const QString& machineId,
                                                             const QString& type, Money amount) {
    // Without an id, or for an unknown type, nothing counts as a duplicate.
    if (!localId)
        return false;
    const char* table = type == credito ? "credits" : type == debito ? "wins" : nullptr;
    if (!table)
        return false;
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral(
            "SELECT 1 FROM %1 WHERE id = ? AND machineId = ? AND amountCents = ? LIMIT 1")
            .arg(QLatin1String(table)),
        {*localId, machineId, amount.cents()});
    return query.next();
}

bool CloudTransactionsImportService::_insertCreditFromCloud(const QDateTime& createdAt,
                                                            std::optional<qint64> localId,
                                                            const QString& machineId, Money amount,
                                                            int microseconds) {
    // True only for Inserted. A conflict, or a row skipped by a stored decision, returns false.
    return insertFromCloud(creditsTable, createdAt, microseconds, localId, machineId, amount,
                           CreditLedger::importedStatus()) == Outcome::Inserted;
}

bool CloudTransactionsImportService::_insertWinFromCloud(const QDateTime& createdAt, bool paid,
                                                         std::optional<qint64> localId,
                                                         const QString& machineId, Money amount,
                                                         int microseconds) {
    return insertFromCloud(winsTable, createdAt, microseconds, localId, machineId, amount,
                           paid ? 1 : 0) == Outcome::Inserted;
}
