/*
 * Turns credit and win rows into the JSON transactions the backend upload takes, and builds the
 * upload body. of converts each row with per-field helpers that throw on a bad amount or date. The
 * throw is caught per row, so one bad row lands in unreadable with its error and the others are
 * still sent. Credits come before wins, each in input order.
 */
#include "core/services/sync_batch.h"

#include "core/models/money.h"
#include "core/platform/app_error.h"
#include "core/platform/text_format.h"
#include "core/utils/machine_alias.h"

#include <cstdlib>

namespace {

// Stored times are local without zone; the backend gets UTC with Z, with
// the microseconds the stored text carries.
std::string uploadedCreatedAt(const Json& row) {
    const auto text = MachineAlias::columnText(row, "createdAt");
    int microseconds = 0;
    // parseIso also returns the microseconds present in the text, and isoUtc writes them back, so
    // precision finer than milliseconds is kept.
    const auto time = text ? TextFormat::parseIso(*text, nullptr, &microseconds) : std::nullopt;
    if (!time)
        throw AppError(QStringLiteral("fecha no válida: ") + text.value_or(QStringLiteral("null")));
    return toStd(TextFormat::isoUtc(*time, microseconds));
}

// Cents kept, a number with two decimals sent. A row without money (an
// older database's absurd amount) is not sent as if it had it.
double uploadedAmount(const Json& row) {
    const Json& cents = row.at("amountCents");
    // A non-integer such as 12.5, or a magnitude above Money::maxCents, is refused. Example: 1250
    // cents is sent as 12.5.
    if (!cents.is_number_integer() || std::llabs(cents.get<qint64>()) > Money::maxCents)
        throw AppError(QStringLiteral("monto no válido: ") + jsonText(cents));
    return Money::fromCents(cents.get<qint64>()).toReal();
}

Json uploadedAlias(const Json& row, const SyncBatch::AliasCache& aliases) {
    const auto it = aliases.find(fromStd(SyncBatch::machineIdOf(row)));
    // The alias is null both when the machine is not in the cache and when it is cached as none.
    return it != aliases.end() && it->second ? Json(toStd(*it->second)) : Json();
}

} // namespace

std::string SyncBatch::machineIdOf(const Json& row) {
    return toStd(MachineAlias::columnText(row, "machineId").value_or(QString()));
}

SyncBatch SyncBatch::of(const std::vector<Json>& credits, const std::vector<Json>& wins,
                        const SyncBatch::AliasCache& aliases) {
    SyncBatch batch;
    auto add = [&](const Json& row, bool isCredit, bool isPaid) {
        // The id is read outside the try, so a row without an integer id throws out of of instead
        // of being added to unreadable.
        const qint64 id = row.at("id").get<qint64>();
        try {
            batch.transactions.push_back({isCredit, id,
                                          Json{{"localId", id},
                                               {"machineId", machineIdOf(row)},
                                               {"alias", uploadedAlias(row, aliases)},
                                               {"type", isCredit ? "CREDITO" : "DEBITO"},
                                               {"isPaid", isPaid},
                                               {"amount", uploadedAmount(row)},
                                               {"createdAt", uploadedCreatedAt(row)}}});
        } catch (const std::exception& error) {
            // The row's id and kind are kept with the error, so the caller can mark exactly that
            // row.
            batch.unreadable.push_back({isCredit, id, ErrorInfo::from(error)});
        }
    };
    for (const Json& credit : credits)
        add(credit, true, false);
    for (const Json& win : wins) {
        const Json& paid = win.at("paid");
        // A win counts as paid only when paid is a number equal to 1.
        add(win, false, paid.is_number() && paid.get<double>() == 1.0);
    }
    return batch;
}

QByteArray SyncBatch::bodyOf(const std::string& agency, const std::string& consortium,
                             const std::vector<Transaction>& transactions) {
    Json list = Json::array();
    for (const Transaction& transaction : transactions)
        list.push_back(transaction.json);
    const Json body{{"bancaId", agency}, {"consorcioId", consortium}, {"transactions", list}};
    // dump produces compact JSON text.
    return QByteArray::fromStdString(body.dump());
}
