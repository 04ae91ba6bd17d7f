/*
 * Points the program's clock source at the mock's stored time while it lives, and resets the
 * source on destruction.
 */
#include "support/mock_clock.h"

#include "core/platform/clock.h"

MockClock::MockClock(QDateTime start)
    : m_now(std::move(start)) {
    Clock::setSource([this] { return m_now; });
}

MockClock::~MockClock() {
    Clock::resetSource();
}
