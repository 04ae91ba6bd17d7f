#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <chrono>

// A service's task that runs at once and then every period, started once
// however often start() is called.
class PeriodicTask {
public:
    using Run = QCoro::Task<void> (*)();

    bool isStarted() const { return m_started; }
    // The timer belongs to parent; without one it lives as long as the process.
    void start(Run run, std::chrono::milliseconds period, QObject* parent = nullptr);
    // Back to a fresh process's state: the timer goes.
    void resetForTests();

private:
    bool m_started = false;
    QPointer<QTimer> m_timer;
};
