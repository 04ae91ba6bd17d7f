#pragma once

#include <QDateTime>
#include <functional>

// The one place "now" is read, so rules that depend on time can be tested
// with a mock clock instead of sleeps.
class Clock {
public:
    static QDateTime now();
    static QDateTime nowUtc();
    static qint64 msecsSinceEpoch();

    static void setSource(std::function<QDateTime()> source);
    static void resetSource();
};
