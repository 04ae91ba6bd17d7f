#pragma once

#include "core/platform/json.h"
#include "core/platform/log_record.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One page of credits and prizes as the backend takes them: the rows that
// could be read, credits first, and those that could not, which must not
// hold the others back. Pure work on values (no database, no settings, no
// logging): it runs off the event loop.
struct SyncBatch {
    // One row as uploaded, with where it came from.
    struct Transaction {
        bool isCredit;
        qint64 id;
        Json json;
    };
    // A row that could not be turned into a transaction, and why.
    struct UnreadableRow {
        bool isCredit;
        qint64 id;
        ErrorInfo error;
    };
    // Each machine's configured name, or none; one lookup per machine and pass.
    using AliasCache = std::map<QString, std::optional<QString>>;

    std::vector<Transaction> transactions;
    std::vector<UnreadableRow> unreadable;

    static SyncBatch of(const std::vector<Json>& credits, const std::vector<Json>& wins,
                        const AliasCache& aliases);
    // The upload body as text.
    static QByteArray bodyOf(const std::string& agency, const std::string& consortium,
                             const std::vector<Transaction>& transactions);
    static std::string machineIdOf(const Json& row);
};
