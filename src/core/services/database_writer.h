#pragma once

#include "core/platform/deferred_effects.h"
#include "core/platform/off_thread.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

// Every durable write of the program runs here: on one thread of its own
// that owns the writing connection, in the order the writes were asked for. A
// write is a job its caller awaits, and the caller resumes on its own thread
// once the job's commit is on disk: a board hears 200 for a prize, and a credit
// goes out to its board, only after its row is stored. The event loop never
// waits for SQLite or the disk.
//
// Jobs that arrive together share one transaction and one commit, one flush
// to disk for all (group commit). Each runs in a savepoint of its own, so a
// job that fails undoes only its own statements and its caller alone gets the
// error; a commit that fails (a full disk, a locked database) reaches every
// job it held, and none of them is reported done.
//
// A job's statements go through DatabaseService as anywhere else: on the
// writer's thread, DatabaseService::database() is the writing connection. What
// a job logs or notifies happens on its caller's loop after the commit, and
// not at all for a job that did not commit (DeferredEffects).
class DatabaseWriter {
public:
    // Durable: the commit is flushed to disk before the caller resumes.
    // Relaxed: log lines and last-seen times, which a power cut may lose but
    // never corrupt; a batch of relaxed jobs only commits without the flush.
    enum class Durability { Durable, Relaxed };

    // Jobs taken into one transaction at most.
    static constexpr int maxBatch = 256;

    // Runs work() on the writer's thread; its result, or its failure
    // (DatabaseError, or any exception of the work), reaches the caller.
    template <typename Work>
    static auto write(Work work, Durability durability = Durability::Durable)
        -> QCoro::Task<decltype(work())>;

    // True on the writer's thread.
    static bool onWriterThread();
    static QString connectionName();

    // Blocks until every job asked for so far is done (at exit, and for readers
    // that must see them). Never from a job.
    static void waitForIdle();
    // Closes the writing connection once the jobs asked for so far are done;
    // the next job opens it again.
    static void close();

    // Test seams: commits made so far (a batch is one), and a writer held
    // before its next batch, so that jobs pile up as they do under load.
    static quint64 commitCount();
    static void holdForTests(bool hold);
    static int queuedForTests();

    // One job as the writer's thread sees it.
    struct Job {
        QString path;
        Durability durability = Durability::Durable;
        // Runs the work in the open transaction; what it returns tells the
        // caller, with the job's effects, once the commit is done.
        std::function<std::function<void(std::vector<DeferredEffects::Effect>)>()> run;
        std::function<void(std::exception_ptr)> fail;
    };

private:
    template <typename Result> struct Done {
        std::conditional_t<std::is_void_v<Result>, std::monostate, std::optional<Result>> value;
        std::vector<DeferredEffects::Effect> effects;
    };

    static void _enqueue(Job job);
    // The database file, created or migrated first by the event loop's connection.
    static QString _prepare();
};

template <typename Work>
auto DatabaseWriter::write(Work work, Durability durability) -> QCoro::Task<decltype(work())> {
    using Result = decltype(work());
    using Outcome = std::shared_ptr<Done<Result>>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    Job job;
    job.path = _prepare();
    job.durability = durability;
    job.run = [work = std::move(work),
               promise]() mutable -> std::function<void(std::vector<DeferredEffects::Effect>)> {
        auto done = std::make_shared<Done<Result>>();
        if constexpr (std::is_void_v<Result>)
            work();
        else
            done->value.emplace(work());
        return [promise, done](std::vector<DeferredEffects::Effect> effects) {
            done->effects = std::move(effects);
            promise->addResult(done);
            promise->finish();
        };
    };
    job.fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    _enqueue(std::move(job));
    OffThread::ResumedByEvent<Outcome> committed(future);
    const Outcome done = co_await committed;
    for (const DeferredEffects::Effect& effect : done->effects)
        effect();
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*done->value);
}
