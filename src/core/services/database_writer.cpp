#include "core/services/database_writer.h"

#include "core/services/database_service.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

const QString writerConnection = QStringLiteral("veltranapos-write");

thread_local bool isWriterThread = false;

struct Queue {
    std::mutex mutex;
    // New jobs, a close asked for, or the hold let go.
    std::condition_variable wake;
    // A batch or a close finished.
    std::condition_variable progress;
    std::deque<DatabaseWriter::Job> jobs;
    bool busy = false;
    bool closeAsked = false;
    bool held = false;
    quint64 commits = 0;
    bool started = false;
};

// Never destroyed: the thread may still wait for jobs when the program ends,
// and a thread object destroyed while it runs would end the program. A
// process forked from this one (a test's death test) has no writer thread
// of its own yet: it starts afresh.
Queue& queue() {
    static Queue* instance = nullptr;
    static qint64 owner = 0;
    const qint64 process = QCoreApplication::applicationPid();
    if (!instance || owner != process) {
        instance = new Queue();
        owner = process;
    }
    return *instance;
}

void execute(QSqlDatabase& db, const QString& sql) {
    DatabaseService::select(db, sql);
}

bool tryExecute(QSqlDatabase& db, const QString& sql) {
    try {
        execute(db, sql);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

// The writing connection, on the writer's thread only.
class Connection {
public:
    QSqlDatabase& openFor(const QString& path) {
        if (m_path == path && m_db.isOpen())
            return m_db;
        close();
        m_db = DatabaseService::_openConnection(writerConnection, path);
        m_path = path;
        return m_db;
    }

    void close() {
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        if (QSqlDatabase::contains(writerConnection))
            QSqlDatabase::removeDatabase(writerConnection);
        m_path.clear();
    }

private:
    QSqlDatabase m_db;
    QString m_path;
};

struct Finished {
    std::function<void(std::vector<DeferredEffects::Effect>)> tell;
    std::vector<DeferredEffects::Effect> effects;
};

// One job in its own savepoint: its failure undoes its statements only.
std::exception_ptr runJob(QSqlDatabase& db, DatabaseWriter::Job& job,
                          std::vector<Finished>& finished) {
    try {
        execute(db, QStringLiteral("SAVEPOINT job"));
    } catch (...) {
        return std::current_exception();
    }
    try {
        Finished done;
        {
            const DeferredEffects::Collecting collecting(done.effects);
            done.tell = job.run();
        }
        execute(db, QStringLiteral("RELEASE job"));
        finished.push_back(std::move(done));
        return nullptr;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        tryExecute(db, QStringLiteral("ROLLBACK TO job"));
        tryExecute(db, QStringLiteral("RELEASE job"));
        return error;
    }
}

// One transaction and one commit for the whole batch.
void runBatch(Connection& connection, std::vector<DatabaseWriter::Job>& batch) {
    std::vector<Finished> finished;
    std::vector<std::pair<DatabaseWriter::Job*, std::exception_ptr>> failed;
    try {
        QSqlDatabase& db = connection.openFor(batch.front().path);
        const bool durable = std::any_of(batch.begin(), batch.end(), [](const auto& job) {
            return job.durability == DatabaseWriter::Durability::Durable;
        });
        // The commit's flush to disk: set for each batch, outside its transaction.
        execute(db, durable ? QStringLiteral("PRAGMA synchronous=FULL")
                            : QStringLiteral("PRAGMA synchronous=NORMAL"));
        execute(db, QStringLiteral("BEGIN IMMEDIATE"));
        for (DatabaseWriter::Job& job : batch) {
            if (const std::exception_ptr error = runJob(db, job, finished))
                failed.emplace_back(&job, error);
        }
        try {
            execute(db, QStringLiteral("COMMIT"));
        } catch (...) {
            tryExecute(db, QStringLiteral("ROLLBACK"));
            throw;
        }
    } catch (...) {
        // Nothing of the batch is stored: every job hears why.
        const std::exception_ptr error = std::current_exception();
        for (DatabaseWriter::Job& job : batch)
            job.fail(error);
        return;
    }
    for (Finished& done : finished)
        done.tell(std::move(done.effects));
    for (const auto& [job, error] : failed)
        job->fail(error);
}

void writerLoop() {
    isWriterThread = true;
    Connection connection;
    Queue& q = queue();
    std::unique_lock lock(q.mutex);
    while (true) {
        q.wake.wait(lock, [&q] { return (!q.jobs.empty() && !q.held) || q.closeAsked; });
        if (q.jobs.empty() || q.held) {
            connection.close();
            q.closeAsked = false;
            q.progress.notify_all();
            continue;
        }
        // Jobs of one database file only: a test may switch files between jobs.
        std::vector<DatabaseWriter::Job> batch;
        const QString path = q.jobs.front().path;
        while (!q.jobs.empty() && q.jobs.front().path == path &&
               int(batch.size()) < DatabaseWriter::maxBatch) {
            batch.push_back(std::move(q.jobs.front()));
            q.jobs.pop_front();
        }
        q.busy = true;
        lock.unlock();
        runBatch(connection, batch);
        batch.clear();
        lock.lock();
        q.busy = false;
        ++q.commits;
        q.progress.notify_all();
    }
}

} // namespace

void DatabaseWriter::_enqueue(Job job) {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    if (!q.started) {
        q.started = true;
        std::thread(writerLoop).detach();
    }
    q.jobs.push_back(std::move(job));
    q.wake.notify_one();
}

QString DatabaseWriter::_prepare() {
    DatabaseService::database();
    return DatabaseService::_getDatabasePath();
}

bool DatabaseWriter::onWriterThread() {
    return isWriterThread;
}

QString DatabaseWriter::connectionName() {
    return writerConnection;
}

void DatabaseWriter::waitForIdle() {
    Queue& q = queue();
    std::unique_lock lock(q.mutex);
    q.progress.wait(lock, [&q] { return (q.jobs.empty() || q.held) && !q.busy; });
}

void DatabaseWriter::close() {
    Queue& q = queue();
    std::unique_lock lock(q.mutex);
    if (!q.started)
        return;
    q.closeAsked = true;
    q.wake.notify_one();
    q.progress.wait(lock, [&q] { return !q.closeAsked; });
}

quint64 DatabaseWriter::commitCount() {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    return q.commits;
}

void DatabaseWriter::holdForTests(bool hold) {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    q.held = hold;
    q.wake.notify_one();
}

int DatabaseWriter::queuedForTests() {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    return int(q.jobs.size());
}
