/*
 * Runs a task at once and then on a repeating timer; m_started makes later start() calls do
 * nothing until resetForTests.
 */
#include "core/platform/periodic_task.h"

#include "core/platform/async.h"

void PeriodicTask::start(Run run, std::chrono::milliseconds period, QObject* parent) {
    if (m_started)
        return;
    m_started = true;
    Async::fireAndForget(run());
    auto* timer = new QTimer(parent);
    m_timer = timer;
    QObject::connect(timer, &QTimer::timeout, [run] { Async::fireAndForget(run()); });
    timer->start(Async::scaled(period));
}

void PeriodicTask::resetForTests() {
    // m_timer is a QPointer: if the parent already deleted the timer, data() is null and the
    // delete does nothing.
    delete m_timer.data();
    m_started = false;
}
