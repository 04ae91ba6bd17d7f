#include "core/platform/stack_trace.h"

#include <QCoreApplication>
#include <QPromise>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <mutex>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

struct StackTrace::Data {
    QList<const void*> frames;
    std::once_flag named;
    QString text;
};

namespace {

// Naming frames reads the symbol and line tables of every loaded library,
// once per thread that names (hundreds of milliseconds, and megabytes each
// time). One thread does all the naming, so they are read once, and never
// on the event loop.
QThreadPool& namingPool() {
    // Never destroyed, so its thread keeps the tables for the whole run.
    static auto* pool = [] {
        auto* made = new QThreadPool();
        made->setObjectName(QStringLiteral("StackTraceNaming"));
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

std::atomic<bool> namingReady{false};
std::once_flag preparing;
QFuture<QString> preparation;

template <typename Work> QFuture<QString> onNamingThread(Work work) {
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    namingPool().start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

QString namedText(const QList<const void*>& frames) {
    QStringList lines;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // Each frame is a return address, which can lie past the end of its
        // call's function: the byte before it is still in the call.
        const auto* address = static_cast<const char*>(frames[i]);
        const boost::stacktrace::frame frame(address ? address - 1 : address);
        lines << QStringLiteral("#%1 %2").arg(i).arg(
            QString::fromStdString(boost::stacktrace::to_string(frame)));
    }
    return lines.join(QLatin1Char('\n'));
}

// Without the tables: each frame's exported name where it has one, its
// address and library; enough to name it later from the same build.
QString addressText(const QList<const void*>& frames) {
    QStringList lines;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QString line =
            QStringLiteral("#%1 0x%2").arg(i).arg(reinterpret_cast<quintptr>(frames[i]), 0, 16);
#ifndef Q_OS_WIN
        Dl_info info{};
        if (frames[i] && dladdr(frames[i], &info) && info.dli_fname) {
            if (info.dli_sname)
                line += QLatin1Char(' ') +
                        QString::fromStdString(boost::core::demangle(info.dli_sname));
            line += QStringLiteral(" in %1 (+0x%2)")
                        .arg(QString::fromLocal8Bit(info.dli_fname))
                        .arg(reinterpret_cast<quintptr>(frames[i]) -
                                 reinterpret_cast<quintptr>(info.dli_fbase),
                             0, 16);
        }
#endif
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

bool onEventLoopThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

StackTrace StackTrace::capture(int skip) {
    StackTrace trace;
    try {
        // One more frame: this function itself.
        const boost::stacktrace::stacktrace stack(static_cast<std::size_t>(skip) + 1, maxFrames);
        auto data = std::make_shared<Data>();
        data->frames.reserve(static_cast<qsizetype>(stack.size()));
        for (const boost::stacktrace::frame& frame : stack)
            data->frames.append(frame.address());
        trace.m_data = std::move(data);
    } catch (...) {
        // Without memory there is no trace; the failure itself still counts.
    }
    return trace;
}

QFuture<QString> StackTrace::prepareNaming() {
    std::call_once(preparing, [] {
        const StackTrace here = capture();
        preparation =
            onNamingThread([frames = here.m_data ? here.m_data->frames : QList<const void*>()] {
                QString text = namedText(frames);
                namingReady = true;
                return text;
            });
    });
    return preparation;
}

bool StackTrace::isEmpty() const {
    return !m_data || m_data->frames.isEmpty();
}

QString StackTrace::text(Naming naming) const {
    if (!m_data)
        return {};
    Data& data = *m_data;
    std::call_once(data.named, [&data, naming] {
        // The event loop does not wait for the tables to be read. They are
        // read after the first failure only: held for the rest of the run,
        // they are a third of a resting program's memory.
        if (naming != Naming::always && onEventLoopThread() && !namingReady) {
            data.text = addressText(data.frames);
            StackTrace::prepareNaming();
            return;
        }
        data.text = onNamingThread([frames = data.frames] { return namedText(frames); }).result();
    });
    return data.text;
}
