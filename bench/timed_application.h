#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <algorithm>

// Times every event the main loop delivers: the longest one is the longest
// stall. Events of other threads (a simulated peer) are not the program's.
// Events for the object named watchedName are also timed on their own.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer timer;
        timer.start();
        const bool result = QCoreApplication::notify(receiver, event);
        if (QThread::currentThread() != thread())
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
