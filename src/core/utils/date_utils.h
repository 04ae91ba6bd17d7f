#pragma once

#include <QDate>
#include <QDateTime>

class DateUtils {
public:
    // The last whole second of the day, local time: 23:59:59.000. A row stored
    // later within that second falls outside a range ending on that day.
    static QDateTime getEndOfDay(const QDate& date);
    static QDateTime getEndOfDay(const QDateTime& time) {
        return getEndOfDay(time.toLocalTime().date());
    }
};
