#pragma once

#include "core/models/credit.h"
#include "core/models/keep_alive_row.h"
#include "core/models/machine.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One machine as the technician sees it: the configured machine, its board's
// latest keep-alive, its latest credits with their state and reason, and how
// many of its credits failed or are in doubt.
struct MachineReport {
    static constexpr int creditsShown = 10;

    Machine machine;
    // None when no board at the machine's address ever sent a keep-alive.
    std::optional<KeepAliveRow> keepAlive;
    std::vector<Credit> lastCredits; // newest first
    int failedCount = 0;
    int inDoubtCount = 0;

    // The board's id, when a keep-alive tells it.
    std::optional<QString> boardId() const;
    // Silent for longer than the presence window of the machine indicator.
    bool isQuiet(const QDateTime& now) const;
    // "hace 45 s", "hace 2 min", "hace 3 h", "hace 2 días"; "nunca" without one.
    QString keepAliveAge(const QDateTime& now) const;
    static QString ageText(qint64 seconds);
};
