/*
 * Checks LocalOffset's conversion of UTC instants to local wall-clock text against the system
 * zone. It uses POSIX TZ rule strings, so no zone files are needed. ZoneGuard sets TZ and calls
 * tzset; when it is destroyed it restores the previous TZ or unsets it, then invalidates
 * LocalOffset so later tests start afresh. The first test walks the spring and autumn clock
 * changes, a year end and an instant before 1970. The second moves the process to another zone
 * mid-test and expects the change to show a minute later, or at once after invalidate().
 */
#include "core/platform/local_offset.h"
#include "core/platform/text_format.h"

#include <QDateTime>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Puts the process in another zone for the life of the guard.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ")) {
        set(zone);
    }
    ~ZoneGuard() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // tzset makes the C library read TZ again; without it the old zone would stay in effect.
        tzset();
        // Drops whatever LocalOffset has worked out, so the restored zone is used from the next
        // call.
        LocalOffset::invalidate();
    }
    static void set(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Milliseconds since the epoch for a UTC wall time; the value is negative before 1970, as in the
// last case below.
qint64 utcMs(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC)
        .toMSecsSinceEpoch();
}

} // namespace

// POSIX zone rules: the test needs no zone files.
TEST(LocalOffset, FormatsAsTheSystemZoneDoesAcrossDaylightSavingAndDates) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    LocalOffset::invalidate();
    struct Case {
        qint64 instant;
        const char* local;
    };
    // The first two cases are one millisecond apart around the spring change: 00:59:59.999 UTC
    // reads 01:59:59.999 at +1, and 01:00 UTC reads 03:00 at +2, so 02:xx never appears. In
    // October the later case reads 02:00 again, the repeated hour.
    const Case cases[] = {
        {utcMs(2024, 3, 31, 0, 59, 59, 999), "2024-03-31T01:59:59.999"},
        {utcMs(2024, 3, 31, 1, 0), "2024-03-31T03:00:00.000"}, // clocks go forward
        {utcMs(2024, 10, 27, 0, 59, 59, 999), "2024-10-27T02:59:59.999"},
        {utcMs(2024, 10, 27, 1, 0), "2024-10-27T02:00:00.000"}, // and back
        {utcMs(2024, 12, 31, 23, 30), "2025-01-01T00:30:00.000"},
        {utcMs(1969, 12, 31, 23, 59, 59, 1), "1970-01-01T00:59:59.001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalOffset::format(c.instant, u'T'), c.local) << c.local;
        EXPECT_EQ(TextFormat::isoLocal(LocalOffset::toLocal(c.instant)), c.local) << c.local;
        // toLocal must keep the same instant and not only produce the same wall-clock text.
        EXPECT_EQ(LocalOffset::toLocal(c.instant).toMSecsSinceEpoch(), c.instant) << c.local;
        const QDateTime system = QDateTime::fromMSecsSinceEpoch(c.instant, Qt::LocalTime);
        EXPECT_EQ(TextFormat::isoLocal(system), c.local) << c.local;
        // A UTC QDateTime still formats as local wall time, so isoLocal converts to local before
        // writing.
        EXPECT_EQ(TextFormat::isoLocal(system.toUTC()), c.local) << c.local;
    }
    // consoleTime writes the same local time with a space between date and time.
    EXPECT_EQ(TextFormat::consoleTime(LocalOffset::toLocal(cases[0].instant)),
              "2024-03-31 01:59:59.999");
}

TEST(LocalOffset, FollowsAZoneChangeFromTheNextMinuteOrAtOnceWhenTold) {
    ZoneGuard zone("UTC0");
    LocalOffset::invalidate();
    const qint64 noon = utcMs(2024, 5, 1, 12, 0);
    EXPECT_EQ(LocalOffset::format(noon, u'T'), "2024-05-01T12:00:00.000");

    // No invalidate here: one minute later the new zone is used, so 12:01 UTC reads 08:01 at four
    // hours behind.
    ZoneGuard::set("AST4"); // the PC is moved to another zone
    EXPECT_EQ(LocalOffset::format(noon + 60 * 1000, u'T'), "2024-05-01T08:01:00.000");
    // The offset is in seconds, -4 * 3600 = -14400.
    EXPECT_EQ(LocalOffset::secondsAt(noon + 61 * 1000), -4 * 3600);

    ZoneGuard::set("UTC0");
    // After invalidate, the return to UTC shows only two seconds later.
    LocalOffset::invalidate();
    EXPECT_EQ(LocalOffset::format(noon + 62 * 1000, u'T'), "2024-05-01T12:01:02.000");
}
