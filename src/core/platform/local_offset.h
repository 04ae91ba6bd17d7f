#pragma once

#include <QDateTime>
#include <QString>

// The local zone's offset from UTC, looked up once per minute of the instants
// asked about. A zone lookup costs a system call or a zone-file read, and
// every log line needs its local time twice. Zones change their offset only
// on whole minutes, so one lookup holds for the whole minute; a zone the user
// switches to is followed from the next minute on.
class LocalOffset {
public:
    // Seconds east of UTC at the instant.
    static int secondsAt(qint64 msecsSinceEpoch);
    // The instant with the local offset of its minute: its date and time read
    // as the local wall clock, and formatting it needs no zone lookup.
    static QDateTime toLocal(qint64 msecsSinceEpoch);
    // Local wall-clock time, 2024-05-01T14:03:27.123 with separator 'T'.
    static QString format(qint64 msecsSinceEpoch, QChar separator);
    // Date and time fields as they are, in the same form.
    static QString format(QDate date, QTime time, QChar separator);
    // The next lookup asks the system again (the zone was changed).
    static void invalidate();
};
