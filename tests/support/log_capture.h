/*
 * Declares the recorder of log records and console lines, whose query methods search messages by
 * exact, prefix or substring match.
 */
#pragma once

#include "core/platform/logger.h"

#include <QStringList>
#include <vector>

// Collects every log record (and console line) while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    const std::vector<LogRecord>& records() const { return m_records; }
    const QStringList& consoleLines() const { return m_console; }
    bool hasMessage(const QString& message) const;
    bool hasMessageStartingWith(const QString& prefix) const;
    bool hasMessageContaining(const QString& part) const;
    int count(const QString& message) const;

private:
    // Handle returned by Logger::addListener, needed to remove that same listener.
    int m_listener;
    // Records in arrival order.
    std::vector<LogRecord> m_records;
    // Console lines in the order the sink received them.
    QStringList m_console;
};
