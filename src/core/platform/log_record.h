#pragma once

#include "core/platform/log_level.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What a failure attached to a log record carries: its text, the name of its
// runtime type and, when known, the stack where it was raised.
struct ErrorInfo {
    QString text;
    QString typeName;
    std::optional<QString> stackTrace;

    static ErrorInfo from(const std::exception& error);
    static ErrorInfo from(std::exception_ptr error);
    // The text alone, without reading the stack (naming it is costly).
    static QString textOf(std::exception_ptr error);
    static QString textOf(const std::exception& error);
    // What a screen shows: the program's own failures as a sentence for
    // people (a database failure never shows its statement or SQLite's
    // English). When the sentence leaves the text out, the text is logged.
    static QString screenTextOf(std::exception_ptr error);
    static QString screenTextOf(const std::exception& error);
    // The same sentence without logging, for callers that log the full text.
    static QString peopleTextOf(std::exception_ptr error);
};

struct LogRecord {
    LogLevel level = LogLevel::INFO;
    QString loggerName;
    QString message;
    QDateTime time;
    std::optional<ErrorInfo> error;
    std::optional<QString> stackTrace;
};
