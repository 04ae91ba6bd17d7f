/*
 * Reads a stored keep-alive row leniently: a text column that is absent or not a string comes out
 * empty or none instead of throwing.
 */
#include "core/models/keep_alive_row.h"

#include "core/platform/text_format.h"

namespace {

std::optional<QString> storedText(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

} // namespace

KeepAliveRow KeepAliveRow::fromStored(const Json& row) {
    KeepAliveRow read;
    read.machineId = storedText(row, "machineId").value_or(QString());
    if (const std::optional<QString> seen = storedText(row, "lastSeen"))
        read.lastSeen = TextFormat::parseIso(*seen).value_or(QDateTime());
    read.firmversion = storedText(row, "firmversion");
    read.ip = storedText(row, "ip");
    return read;
}
