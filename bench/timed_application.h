#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>

// Times every event the main loop delivers: the longest one is the longest
// stall. Events of other threads (a simulated peer) are not the program's.
// Events for the object named watchedName are also timed on their own.
// The thread's CPU time per event is kept too: on a busy machine the wall
// time of an event also counts the time the thread waited for a core.
// BENCH_TRACE_MS=n prints every event of the loop that took longer than n ms.
// Base is QCoreApplication, or QApplication for benchmarks of screens.
template <typename Base> class TimedApplicationOf : public Base {
public:
    using Base::Base;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing)
            return Base::notify(receiver, event);
        // Read before the event: it may delete its receiver (and itself).
        const bool ours = QThread::currentThread() == this->thread();
        const bool watched =
            ours && !watchedName.isEmpty() && receiver->objectName() == watchedName;
        const int type = int(event->type());
        const QByteArray name = ours && traceNs > 0 ? describe(receiver) : QByteArray();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = ours ? threadCpuNs() : 0;
        const bool result = Base::notify(receiver, event);
        if (!ours)
            return result;
        const qint64 ns = timer.nsecsElapsed();
        longestEventNs = std::max(longestEventNs, ns);
        const qint64 cpuNs = threadCpuNs() - cpuStart;
        longestEventCpuNs = std::max(longestEventCpuNs, cpuNs);
        if (traceNs > 0 && ns > traceNs)
            std::fprintf(stderr, "long event: %.1f ms (CPU %.1f ms), type %d, %s\n", ns / 1e6,
                         cpuNs / 1e6, type, name.constData());
        if (watched)
            longestWatchedNs = std::max(longestWatchedNs, ns);
        return result;
    }

    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    // The receiver, and its parent's class (a timer is known by its owner).
    static QByteArray describe(const QObject* receiver) {
        QByteArray text = QByteArray(receiver->metaObject()->className()) + " \"" +
                          receiver->objectName().toUtf8() + '"';
        if (const QObject* parent = receiver->parent())
            text += QByteArray(" of ") + parent->metaObject()->className() + " \"" +
                    parent->objectName().toUtf8() + '"';
        return text;
    }

    // Off, events cost what they cost without the timing (a load bench
    // compares throughput with servers that time nothing).
    bool timing = true;
    qint64 longestEventNs = 0;
    qint64 longestEventCpuNs = 0;
    const qint64 traceNs = qEnvironmentVariableIntValue("BENCH_TRACE_MS") * 1'000'000LL;
    QString watchedName;
    qint64 longestWatchedNs = 0;
};

using TimedApplication = TimedApplicationOf<QCoreApplication>;
