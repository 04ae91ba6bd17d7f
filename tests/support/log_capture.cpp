/*
 * Sets the root log level to ALL and routes log records and console lines into the object's own
 * lists. The destructor removes the listener and resets the sink, so neither callback runs after
 * the object is gone.
 */
#include "support/log_capture.h"

#include "core/platform/console.h"

LogCapture::LogCapture() {
    Logger::setRootLevel(LogLevel::ALL);
    m_listener =
        Logger::addListener([this](const LogRecord& record) { m_records.push_back(record); });
    Console::setSink([this](const QString& line) { m_console << line; });
}

LogCapture::~LogCapture() {
    Logger::removeListener(m_listener);
    Console::resetSink();
}

bool LogCapture::hasMessage(const QString& message) const {
    // Exact equality on the whole message text.
    return count(message) > 0;
}

bool LogCapture::hasMessageStartingWith(const QString& prefix) const {
    for (const auto& record : m_records) {
        if (record.message.startsWith(prefix))
            return true;
    }
    return false;
}

bool LogCapture::hasMessageContaining(const QString& part) const {
    for (const auto& record : m_records) {
        if (record.message.contains(part))
            return true;
    }
    return false;
}

// Only exact matches count; a message with more text after the given one is not counted.
int LogCapture::count(const QString& message) const {
    int n = 0;
    for (const auto& record : m_records)
        n += record.message == message ? 1 : 0;
    return n;
}
