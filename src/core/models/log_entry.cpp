/*
 * Converts log entries between the logs table's map form, in-memory log records and LogEntry.
 * fromMap throws AppError naming the first key that is missing or of the wrong type. toMap writes
 * absent values as null, which fromMap reads back as absent.
 */
#include "core/models/log_entry.h"

#include "core/platform/app_error.h"
#include "core/platform/text_format.h"

namespace {

Json optionalText(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json(nullptr);
}

// Required text must be present and a string; a null counts as missing here.
QString requiredText(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        throw AppError(QStringLiteral("Entrada de log sin \"%1\"").arg(QLatin1String(key)));
    return fromStd(it->get<std::string>());
}

// An absent or null key gives none, but a non-string value throws instead of being dropped.
std::optional<QString> optionalText(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw AppError(
            QStringLiteral("Entrada de log con \"%1\" inválido").arg(QLatin1String(key)));
    return fromStd(it->get<std::string>());
}

} // namespace

Json LogEntry::toMap() const {
    Json map = Json::object();
    map["id"] = id ? Json(*id) : Json(nullptr);
    map["loggerName"] = toStd(loggerName);
    map["level"] = toStd(level);
    map["message"] = toStd(message);
    map["error"] = optionalText(error);
    map["stackTrace"] = optionalText(stackTrace);
    map["timestamp"] = toStd(TextFormat::isoLocal(timestamp));
    return map;
}

LogEntry LogEntry::fromMap(const Json& map) {
    if (!map.is_object())
        throw AppError(QStringLiteral("Entrada de log inválida"));
    LogEntry entry;
    // The id is optional, but when it is given it must be a JSON integer.
    if (const auto it = map.find("id"); it != map.end() && !it->is_null()) {
        if (!it->is_number_integer())
            throw AppError(QStringLiteral("Entrada de log con \"id\" inválido"));
        entry.id = it->get<qint64>();
    }
    entry.loggerName = requiredText(map, "loggerName");
    entry.level = requiredText(map, "level");
    entry.message = requiredText(map, "message");
    entry.error = optionalText(map, "error");
    entry.stackTrace = optionalText(map, "stackTrace");
    // A timestamp that is text but not ISO 8601 fails with its own message, after requiredText has
    // checked that the key is present.
    const auto timestamp = TextFormat::parseIso(requiredText(map, "timestamp"));
    if (!timestamp)
        throw AppError(QStringLiteral("Entrada de log con \"timestamp\" inválido"));
    entry.timestamp = *timestamp;
    return entry;
}

// Builds an entry not yet stored: the id stays empty, the level becomes its name text, and only
// the error's text is kept, which is none when there is no error.
LogEntry LogEntry::fromRecord(const LogRecord& record) {
    LogEntry entry;
    entry.loggerName = record.loggerName;
    entry.level = record.level.nameText();
    entry.message = record.message;
    if (record.error)
        entry.error = record.error->text;
    entry.stackTrace = record.stackTrace;
    entry.timestamp = record.time;
    return entry;
}
