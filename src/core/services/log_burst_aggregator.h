#pragma once

#include "core/platform/log_record.h"

#include <QDateTime>
#include <QHash>
#include <chrono>

// Keeps repeated records out of the log store: within one window at most
// maxPerWindow records of a signature are stored, and summary records say how
// many were held back. Holding back affects the store only, never the console.
class LogBurstAggregator {
public:
    struct _BurstState {
        QDateTime windowStart;
        QDateTime lastSummaryAt;
        int totalCount = 0;
        int windowCount = 0;

        void reset(const QDateTime& now);
    };

    LogBurstAggregator(std::chrono::milliseconds burstWindow,
                       std::chrono::milliseconds summaryInterval, int maxPerWindow);

    // True when the record is to be stored. May write a summary record
    // through the logger "LogBurstAggregator".
    bool shouldPassThrough(const LogRecord& record);

    static QString _signature(const LogRecord& record);
    static QString _normalize(const QString& message);

    const QHash<QString, _BurstState>& burstStates() const { return m_burstStates; }

private:
    void _emitSummaryIfNeeded(const QString& signature, _BurstState& state, const QDateTime& now,
                              bool force = false);

    std::chrono::milliseconds m_burstWindow;
    std::chrono::milliseconds m_summaryInterval;
    int m_maxPerWindow;
    QHash<QString, _BurstState> m_burstStates;
};
