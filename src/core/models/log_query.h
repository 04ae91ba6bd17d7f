#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What the log viewer asks for: every condition given must hold.
struct LogQuery {
    // Found in the message, the logger's name or the error, in any letter case.
    QString text;
    // Any of them in the message or the error, as a whole word: the
    // addresses, board ids and names one machine goes by.
    QStringList machineTerms;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    // None: every level.
    QStringList levels;

    bool operator==(const LogQuery&) const = default;
};

// Where a newest-first page ended: the next page starts after this row.
struct LogCursor {
    QString timestamp;
    qint64 id = 0;

    bool operator==(const LogCursor&) const = default;
};
