#pragma once

#include "core/platform/json.h"
#include "core/platform/log_record.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One stored log record: a row of the logs table.
struct LogEntry {
    std::optional<qint64> id;
    QString loggerName;
    QString level;
    QString message;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
    QDateTime timestamp;

    // Keys (and columns) id, loggerName, level, message, error, stackTrace,
    // timestamp; absent values are null.
    Json toMap() const;
    // Throws AppError when a required key is missing or not readable.
    static LogEntry fromMap(const Json& map);
    static LogEntry fromRecord(const LogRecord& record);

    bool operator==(const LogEntry&) const = default;
};
