#include "core/platform/console.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <mutex>

namespace {

std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> instance;
    return instance;
}

// Beyond this much the lines go out at once, whatever the loop is doing.
constexpr qsizetype maxGatheredBytes = 64 * 1024;

struct Gathered {
    // Log lines come from the main thread; other threads may still print.
    std::recursive_mutex mutex;
    QByteArray bytes;
    bool flushQueued = false;
    // Lines still gathered when the program ends are not lost.
    ~Gathered() { write(); }
    void write() {
        const std::lock_guard lock(mutex);
        if (bytes.isEmpty())
            return;
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
        bytes.clear();
    }
};

Gathered& gathered() {
    static Gathered instance;
    return instance;
}

// Only on the main thread while its event loop runs: then a queued flush is
// sure to come within the current pass.
bool canDefer() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() &&
           QThread::currentThread()->loopLevel() > 0;
}

} // namespace

void Console::print(const QString& line) {
    if (sink()) {
        sink()(line);
        return;
    }
    Gathered& pending = gathered();
    const std::lock_guard lock(pending.mutex);
    pending.bytes += line.toUtf8();
    pending.bytes += '\n';
    if (!canDefer() || pending.bytes.size() >= maxGatheredBytes) {
        pending.write();
        return;
    }
    if (!pending.flushQueued) {
        pending.flushQueued = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                Gathered& queued = gathered();
                const std::lock_guard lock(queued.mutex);
                queued.flushQueued = false;
                queued.write();
            },
            Qt::QueuedConnection);
    }
}

void Console::flush() {
    gathered().write();
}

void Console::setSink(std::function<void(const QString&)> newSink) {
    sink() = std::move(newSink);
}

void Console::resetSink() {
    sink() = nullptr;
}
