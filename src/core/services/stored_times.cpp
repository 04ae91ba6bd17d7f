/*
 * Parses stored timestamp text into QDateTime. The program's own fixed-width form takes a fast
 * path, and a per-day cache of UTC offsets lets a query's rows on the same day share one zone
 * lookup. Text in any other form, or with a non-digit where a digit belongs, goes to
 * TextFormat::parseIso.
 */
#include "core/services/stored_times.h"

#include "core/platform/text_format.h"

namespace {

int storedDigitsAt(const QString& text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        // Returning -1 makes the QDate or QTime invalid, so the text then falls through to the
        // general reader.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> StoredTimes::parse(const QString& text) {
    // "2024-05-01T14:03:27.123", as the program stores it, is read
    // directly; anything else by the general reader.
    if (text.size() == 23 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' &&
        text[13] == u':' && text[16] == u':' && text[19] == u'.') {
        const QDate date(storedDigitsAt(text, 0, 4), storedDigitsAt(text, 5, 2),
                         storedDigitsAt(text, 8, 2));
        const QTime clock(storedDigitsAt(text, 11, 2), storedDigitsAt(text, 14, 2),
                          storedDigitsAt(text, 17, 2), storedDigitsAt(text, 20, 3));
        if (date.isValid() && clock.isValid()) {
            // A day with a cached fixed offset gets a QDateTime at that offset: the same clock
            // digits and the same instant as local time, without a zone lookup.
            if (const std::optional<int> offset = fixedOffset(date))
                return QDateTime(date, clock, Qt::OffsetFromUTC, *offset);
            // Only a day whose offset changes reaches this line, and it is built as local time.
            return QDateTime(date, clock);
        }
    }
    return TextFormat::parseIso(text);
}

std::optional<int> StoredTimes::fixedOffset(const QDate& date) {
    const auto known = m_offsets.constFind(date.toJulianDay());
    if (known != m_offsets.cend())
        return *known;
    // Comparing the first and last millisecond of the day detects a transition. For such a day
    // nullopt is cached as well, so the check is not repeated.
    const int first = QDateTime(date, QTime(0, 0)).offsetFromUtc();
    const int last = QDateTime(date, QTime(23, 59, 59, 999)).offsetFromUtc();
    const std::optional<int> offset = first == last ? std::optional<int>(first) : std::nullopt;
    m_offsets.insert(date.toJulianDay(), offset);
    return offset;
}
