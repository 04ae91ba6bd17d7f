#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <algorithm>

// Times every event the main loop delivers: the longest one is the longest
// stall. Events of other threads (a simulated peer) are not the program's.
// Events for the object named watchedName are also timed on their own.
// Base is QCoreApplication, or QApplication for benchmarks of screens.
template <typename Base> class TimedApplicationOf : public Base {
public:
    using Base::Base;

    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer timer;
        timer.start();
        const bool result = Base::notify(receiver, event);
        if (QThread::currentThread() != this->thread())
            return result;
        const qint64 ns = timer.nsecsElapsed();
        longestEventNs = std::max(longestEventNs, ns);
        if (!watchedName.isEmpty() && receiver->objectName() == watchedName)
            longestWatchedNs = std::max(longestWatchedNs, ns);
        return result;
    }

    qint64 longestEventNs = 0;
    QString watchedName;
    qint64 longestWatchedNs = 0;
};

using TimedApplication = TimedApplicationOf<QCoreApplication>;
