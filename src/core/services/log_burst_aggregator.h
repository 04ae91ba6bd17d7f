#pragma once

#include "core/platform/log_record.h"

#include <QHash>
#include <chrono>

// Keeps repeated records out of the log store: within one window at most
// maxPerWindow records of a signature are stored, and summary records say how
// many were held back (at WARNING for warnings and worse, else at INFO). Holding back affects the
// store only, never the console.
class LogBurstAggregator {
public:
    // Times in milliseconds since the epoch: compared on every record, and a
    // local date-time costs a time-zone conversion per comparison.
    struct _BurstState {
        qint64 windowStart = 0;
        qint64 lastSummaryAt = 0; // the epoch: no summary yet
        int totalCount = 0;
        int windowCount = 0;
        // Records below WARNING: their summary is no warning either, so
        // routine repeats do not bury real warnings.
        bool routine = false;

        void reset(qint64 now);
    };

    // Signatures followed at once. When full, those idle for a window are
    // dropped (at most once per window); new ones beyond that share one state
    // per level and logger, so a flood of distinct messages stores at most
    // maxPerWindow of them per window and memory stays bounded.
    static constexpr int maxSignatures = 500;

    LogBurstAggregator(std::chrono::milliseconds burstWindow,
                       std::chrono::milliseconds summaryInterval, int maxPerWindow);

    // True when the record is to be stored. May write a summary record
    // through the logger "LogBurstAggregator".
    bool shouldPassThrough(const LogRecord& record);

    static QString _signature(const LogRecord& record);
    static QString _normalize(const QString& message);

    const QHash<QString, _BurstState>& burstStates() const { return m_burstStates; }

private:
    QHash<QString, _BurstState>::iterator stateFor(const QString& signature,
                                                   const LogRecord& record, qint64 now);
    void dropIdle(qint64 now);
    void _emitSummaryIfNeeded(const QString& signature, _BurstState& state, qint64 now,
                              bool force = false);

    std::chrono::milliseconds m_burstWindow;
    std::chrono::milliseconds m_summaryInterval;
    int m_maxPerWindow;
    QHash<QString, _BurstState> m_burstStates;
    qint64 m_lastDropAt = 0;
};
