/*
 * Defines the log levels and a process-wide feed that holds the threshold, the listeners, a queue
 * of undelivered records and the loggers by name. Logger::log either hands the write to
 * DeferredEffects or writes at once. write drops the record below the threshold or when no
 * listener is attached, otherwise queues it and calls deliverPending, which drains the queue to
 * the listeners in id order. A record logged from inside a listener is only queued and is
 * delivered by the outer drain afterwards, so listeners see records in the order they were
 * written. ErrorInfo turns exceptions into text, a type name and, for AppError, a stack.
 */
#include "core/platform/logger.h"

#include "core/platform/app_error.h"
#include "core/platform/clock.h"
#include "core/platform/deferred_effects.h"
#include "core/platform/local_offset.h"

#include <deque>
#include <map>
#include <memory>

const LogLevel LogLevel::ALL{"ALL", 0};
const LogLevel LogLevel::FINEST{"FINEST", 300};
const LogLevel LogLevel::FINER{"FINER", 400};
const LogLevel LogLevel::FINE{"FINE", 500};
const LogLevel LogLevel::CONFIG{"CONFIG", 700};
const LogLevel LogLevel::INFO{"INFO", 800};
const LogLevel LogLevel::WARNING{"WARNING", 900};
const LogLevel LogLevel::SEVERE{"SEVERE", 1000};
const LogLevel LogLevel::SHOUT{"SHOUT", 1200};
const LogLevel LogLevel::OFF{"OFF", 2000};

namespace {

// nextId only grows, so an id that was removed is never handed out again. unique_ptr keeps each
// Logger at a fixed address for references returned by get.
struct Feed {
    LogLevel level = LogLevel::INFO;
    std::map<int, Logger::Listener> listeners;
    int nextId = 1;
    std::deque<LogRecord> pending;
    bool delivering = false;
    std::map<QString, std::unique_ptr<Logger>> loggers;
};

Feed& feed() {
    // Built on first use, from whichever call reaches it first.
    static Feed instance;
    return instance;
}

void deliverPending() {
    Feed& f = feed();
    // A call made while a drain is running only leaves its record queued; the running drain picks
    // it up.
    if (f.delivering)
        return;
    f.delivering = true;
    while (!f.pending.empty()) {
        // Taken out of the queue before any listener runs, so records a listener logs join behind
        // it.
        const LogRecord record = std::move(f.pending.front());
        f.pending.pop_front();
        // Not a copy of the whole list (this runs for every record), but of
        // each listener, stepping by id: a listener may detach itself or
        // another one while it runs.
        for (auto it = f.listeners.begin(); it != f.listeners.end();) {
            const int id = it->first;
            // A copy, so the callable stays alive even if the listener erases its own map entry
            // while it runs.
            const Logger::Listener listener = it->second;
            try {
                listener(record);
            } catch (...) {
                // A failing listener must never take the caller down with it.
            }
            // Continues after the current id whether or not that entry still exists. A listener
            // added during delivery, with a higher id, also gets this record.
            it = f.listeners.upper_bound(id);
        }
    }
    f.delivering = false;
}

} // namespace

ErrorInfo ErrorInfo::from(const std::exception& error) {
    ErrorInfo info{QString::fromUtf8(error.what()), demangledTypeName(error), std::nullopt};
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        info.stackTrace = appError->stackTrace();
    return info;
}

// A null pointer skips the rethrow and, like a non-std exception, ends in the generic "unknown"
// info.
ErrorInfo ErrorInfo::from(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return from(e);
    } catch (...) {
    }
    return ErrorInfo{QStringLiteral("error desconocido"), QStringLiteral("unknown"), std::nullopt};
}

QString ErrorInfo::textOf(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

namespace {

// What text(e) gives for the failure held; "error desconocido" for one that
// is no exception of ours or the library's.
template <typename Text> QString textOfHeld(std::exception_ptr error, Text text) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return text(e);
    } catch (...) {
    }
    return QStringLiteral("error desconocido");
}

} // namespace

QString ErrorInfo::textOf(std::exception_ptr error) {
    return textOfHeld(error, [](const std::exception& e) { return textOf(e); });
}

QString ErrorInfo::screenTextOf(const std::exception& error) {
    const auto* own = dynamic_cast<const AppError*>(&error);
    // Without an AppError, or when its people text equals its message, the raw text is shown and
    // nothing is logged.
    if (!own || own->peopleText() == own->message())
        return textOf(error);
    // What the screen leaves out is kept for the technician.
    Logger::get(QStringLiteral("Pantalla"))
        .severe(QStringLiteral("Error mostrado en pantalla como \"%1\": %2")
                    .arg(own->peopleText(), own->message()),
                from(error));
    return own->peopleText();
}

QString ErrorInfo::screenTextOf(std::exception_ptr error) {
    return textOfHeld(error, [](const std::exception& e) { return screenTextOf(e); });
}

QString ErrorInfo::peopleTextOf(std::exception_ptr error) {
    return textOfHeld(error, [](const std::exception& e) {
        const auto* own = dynamic_cast<const AppError*>(&e);
        // The same choice as screenTextOf, but without writing to the log.
        return own ? own->peopleText() : textOf(e);
    });
}

Logger::Logger(QString name)
    : m_name(std::move(name)) {}

// Created on first request and never removed, so the returned reference stays valid. The empty
// name is the root logger.
Logger& Logger::get(const QString& name) {
    auto& loggers = feed().loggers;
    auto it = loggers.find(name);
    if (it == loggers.end())
        it = loggers.emplace(name, std::unique_ptr<Logger>(new Logger(name))).first;
    return *it->second;
}

Logger& Logger::root() {
    return get(QString());
}

void Logger::log(const LogLevel& level, const QString& message, std::optional<ErrorInfo> error) {
    // The time is read now, before any deferral, so a deferred record carries the moment of the
    // call.
    const qint64 now = Clock::msecsSinceEpoch();
    // Written inside a database write off the event loop: delivered on the
    // loop once the write is committed, with the time it was written.
    if (DeferredEffects::defer(
            [this, level, message, error, now] { write(level, message, error, now); }))
        return;
    write(level, message, std::move(error), now);
}

void Logger::write(const LogLevel& level, const QString& message, std::optional<ErrorInfo> error,
                   qint64 msecsSinceEpoch) {
    Feed& f = feed();
    // Kept when the level is at or above the threshold, which is read at write time and so also
    // applies to deferred records. With no listeners, no record is built.
    if (level.value < f.level.value || f.listeners.empty())
        return;
    LogRecord record;
    record.level = level;
    record.loggerName = m_name;
    record.message = message;
    record.time = LocalOffset::toLocal(msecsSinceEpoch);
    if (error) {
        // The stack is copied onto the record itself as well as staying inside its error info.
        record.stackTrace = error->stackTrace;
        record.error = std::move(error);
    }
    f.pending.push_back(std::move(record));
    deliverPending();
}

void Logger::warning(const QString& message, std::optional<ErrorInfo> error) {
    log(LogLevel::WARNING, message, std::move(error));
}

void Logger::severe(const QString& message, std::optional<ErrorInfo> error) {
    log(LogLevel::SEVERE, message, std::move(error));
}

void Logger::shout(const QString& message, std::optional<ErrorInfo> error) {
    log(LogLevel::SHOUT, message, std::move(error));
}

void Logger::setRootLevel(const LogLevel& level) {
    feed().level = level;
}

LogLevel Logger::rootLevel() {
    return feed().level;
}

int Logger::addListener(Listener listener) {
    Feed& f = feed();
    // Ids start at 1 and increase by one per listener; removeListener needs the returned id.
    const int id = f.nextId++;
    f.listeners.emplace(id, std::move(listener));
    return id;
}

void Logger::removeListener(int id) {
    // Erasing by key: an unknown or already removed id does nothing.
    feed().listeners.erase(id);
}

bool Logger::isDelivering() {
    // True only while deliverPending is draining, including during each listener call.
    return feed().delivering;
}
