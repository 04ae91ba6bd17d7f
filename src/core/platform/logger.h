#pragma once

#include "core/platform/log_record.h"

#include <QString>
#include <functional>

// Named loggers that all feed one root record feed. Records logged before a
// listener is attached are dropped. Listeners are never re-entered: records
// written while a listener runs are delivered after it returns.
class Logger {
public:
    using Listener = std::function<void(const LogRecord&)>;

    static Logger& get(const QString& name);
    static Logger& root();

    const QString& name() const { return m_name; }

    void log(const LogLevel& level, const QString& message,
             std::optional<ErrorInfo> error = std::nullopt);
    void fine(const QString& message) { log(LogLevel::FINE, message); }
    void info(const QString& message) { log(LogLevel::INFO, message); }
    void warning(const QString& message, std::optional<ErrorInfo> error = std::nullopt);
    void severe(const QString& message, std::optional<ErrorInfo> error = std::nullopt);
    void shout(const QString& message, std::optional<ErrorInfo> error = std::nullopt);

    static void setRootLevel(const LogLevel& level);
    static LogLevel rootLevel();
    static int addListener(Listener listener);
    static void removeListener(int id);
    // True while listeners are handling records.
    static bool isDelivering();

private:
    explicit Logger(QString name);
    void write(const LogLevel& level, const QString& message, std::optional<ErrorInfo> error,
               qint64 msecsSinceEpoch);
    QString m_name;
};
