/*
 * Declares a settable time that the program's clock reports while the mock exists.
 */
#pragma once

#include <QDateTime>

// Replaces the program's clock while alive.
class MockClock {
public:
    explicit MockClock(QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27, 123)));
    ~MockClock();

    QDateTime now() const { return m_now; }
    void set(const QDateTime& time) { m_now = time; }
    // A negative value moves the time back.
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
