#include "core/platform/clock.h"

namespace {
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> instance;
    return instance;
}
} // namespace

QDateTime Clock::now() {
    if (source())
        return source()().toLocalTime();
    return QDateTime::currentDateTime();
}

QDateTime Clock::nowUtc() { return now().toUTC(); }

qint64 Clock::msecsSinceEpoch() {
    // No local-time round trip: it costs a time-zone lookup on every call.
    if (!source())
        return QDateTime::currentMSecsSinceEpoch();
    return source()().toMSecsSinceEpoch();
}

void Clock::setSource(std::function<QDateTime()> newSource) { source() = std::move(newSource); }

void Clock::resetSource() { source() = nullptr; }
