#pragma once

#include "core/services/database_reader.h"

#include <QCoro/QCoroTask>
#include <QSqlDatabase>
#include <QString>
#include <exception>
#include <utility>
#include <vector>

class Logger;
template <typename Value> struct TicketReadResult;

// What a ticket read found that the log must hear of. A read may run on the
// reading thread, where nothing is logged: the caller replays it. Also the
// one way a ticket read runs: its findings replayed, a failure logged under
// the caller's words and passed on.
class TicketReadLog {
public:
    void info(QString message) { m_entries.push_back({false, {}, std::move(message), {}}); }
    // Logged once per run for each key.
    void severeOnce(QString key, QString message) {
        m_entries.push_back({true, std::move(key), std::move(message), {}});
    }
    void severe(QString message, std::exception_ptr error) {
        m_entries.push_back({true, {}, std::move(message), std::move(error)});
    }

    // On the event-loop thread.
    void replay() const;

    // The tickets' own logger ("TicketsService").
    static Logger& logger();
    // Forgets what was logged once, as a new run would.
    static void forgetReported();

    // Runs work(); a failure is logged as failure + its text and passed on.
    template <typename Work>
    static auto failureLogged(const QString& failure, Work work) -> decltype(work()) {
        try {
            return work();
        } catch (const std::exception& error) {
            logFailure(failure, error);
            throw;
        }
    }

    // Runs read(db, log) on the event loop's connection; what it found is
    // logged whether it succeeds or fails.
    template <typename Read> static auto readHere(Read read) {
        TicketReadLog log;
        try {
            auto value = read(eventLoopConnection(), log);
            log.replay();
            return value;
        } catch (...) {
            log.replay();
            throw;
        }
    }

    // Runs read(db, log) on the reading thread and logs what it found here;
    // a failure is logged as failure + its text and passed on.
    template <typename Value, typename Read>
    static QCoro::Task<Value> readLogged(QString failure, Read read) {
        try {
            auto logged = [read = std::move(read)](QSqlDatabase& db) mutable {
                TicketReadResult<Value> found;
                try {
                    found.value = read(db, found.log);
                } catch (...) {
                    found.error = std::current_exception();
                }
                return found;
            };
            // Made before it is awaited (see DatabaseReader::read).
            auto task = DatabaseReader::read(std::move(logged));
            TicketReadResult<Value> result = co_await std::move(task);
            result.log.replay();
            if (result.error)
                std::rethrow_exception(result.error);
            co_return std::move(result.value);
        } catch (const std::exception& error) {
            logFailure(failure, error);
            throw;
        }
    }

private:
    struct Entry {
        bool severe;
        QString onceKey;
        QString message;
        std::exception_ptr error;
    };
    static void logFailure(const QString& failure, const std::exception& error);
    static QSqlDatabase eventLoopConnection();

    std::vector<Entry> m_entries;
};

// A read's result with what it has to log, and its failure if it failed.
template <typename Value> struct TicketReadResult {
    Value value{};
    TicketReadLog log;
    std::exception_ptr error;
};
