/*
 * Caches the local UTC offset per thread, keyed by the minute of the instant asked about and by a
 * global generation counter, and builds local timestamps from it. secondsAt asks QDateTime only
 * when either key differs from the thread's cache. invalidate bumps the generation so that each
 * thread's next call asks again. format adds the offset to the instant and splits the result into
 * a date and a time of day itself, then writes the fixed 23-character form digit by digit.
 */
#include "core/platform/local_offset.h"

#include <atomic>
#include <limits>

namespace {

constexpr qint64 msPerMinute = 60 * 1000;
constexpr qint64 msPerDay = 24 * 60 * msPerMinute;
// Julian day of 1970-01-01, which turns a count of days since the Unix epoch into a QDate.
constexpr qint64 unixEpochJulianDay = 2440588;

// Relaxed ordering is enough: a thread only compares the number with its cached copy.
std::atomic<int> generation{0};

// Per thread: formatting may happen off the event loop, and a lookup is
// cheap enough to repeat there.
struct Cache {
    // Neither starting value matches a real lookup key, so each thread's first call always asks
    // the system.
    qint64 minute = std::numeric_limits<qint64>::min();
    int generation = -1;
    int offsetSeconds = 0;
};
thread_local Cache cache;

// Rounds toward negative infinity, so instants before 1970 fall into the right minute or day.
// Example: -1 ms / 60000 gives quotient 0 and remainder -1; the signs differ, so the result is -1.
qint64 floorDiv(qint64 value, qint64 divisor) {
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Writes value right-aligned and zero-padded in exactly width digits, so 7 in width 2 gives "07".
// Higher digits beyond the width are dropped, then the pointer moves past the field.
void putDigits(QChar*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

} // namespace

int LocalOffset::secondsAt(qint64 msecsSinceEpoch) {
    const qint64 minute = floorDiv(msecsSinceEpoch, msPerMinute);
    const int current = generation.load(std::memory_order_relaxed);
    // A new minute or an invalidate since the last lookup on this thread forces a fresh system
    // lookup.
    if (minute != cache.minute || cache.generation != current) {
        cache.offsetSeconds =
            QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc();
        cache.minute = minute;
        cache.generation = current;
    }
    return cache.offsetSeconds;
}

QDateTime LocalOffset::toLocal(qint64 msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC,
                                          secondsAt(msecsSinceEpoch));
}

QString LocalOffset::format(qint64 msecsSinceEpoch, QChar separator) {
    // The instant moved onto the local wall clock; from here on, no zone rules are involved.
    const qint64 local = msecsSinceEpoch + qint64(secondsAt(msecsSinceEpoch)) * 1000;
    // Example: local -1 ms gives day -1 and 86399999 ms into it, which is 1969-12-31 23:59:59.999.
    const qint64 day = floorDiv(local, msPerDay);
    return format(QDate::fromJulianDay(unixEpochJulianDay + day),
                  QTime::fromMSecsSinceStartOfDay(int(local - day * msPerDay)), separator);
}

QString LocalOffset::format(QDate date, QTime time, QChar separator) {
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // A year that four digits cannot hold, or an invalid time, goes through QDateTime's own
    // formatting instead.
    if (year < 0 || year > 9999 || !time.isValid())
        return QDateTime(date, time)
            .toString(QStringLiteral("yyyy-MM-dd") + separator + QStringLiteral("HH:mm:ss.zzz"));
    // 23 characters: 10 for the date, 1 separator, and 12 for HH:mm:ss.zzz.
    QString text(23, Qt::Uninitialized);
    QChar* out = text.data();
    putDigits(out, year, 4);
    *out++ = u'-';
    putDigits(out, month, 2);
    *out++ = u'-';
    putDigits(out, day, 2);
    *out++ = separator;
    putDigits(out, time.hour(), 2);
    *out++ = u':';
    putDigits(out, time.minute(), 2);
    *out++ = u':';
    putDigits(out, time.second(), 2);
    *out++ = u'.';
    putDigits(out, time.msec(), 3);
    return text;
}

void LocalOffset::invalidate() {
    generation.fetch_add(1, std::memory_order_relaxed);
}
