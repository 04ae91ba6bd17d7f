/*
 * Turns doubles, times and key-value lists into the fixed text forms used in messages and stored
 * rows, and reads ISO-style timestamps back into local QDateTime values. Both local forms go
 * through one helper that uses either a time's own wall clock or LocalOffset's cached offset. The
 * microsecond variants append or insert three extra digits after the millisecond text.
 * escapeControls rewrites control and format characters so that text from outside stays on one log
 * line.
 */
#include "core/platform/text_format.h"

#include "core/platform/local_offset.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace TextFormat {

// Non-finite values are named first, before any number formatting runs.
QString real(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    // Whole numbers below 1e21 print with no decimals plus ".0", so 100 gives "100.0". When a
    // negative zero's digits come out as "0", the sign bit turns them into "-0.0".
    if (value == std::trunc(value) && magnitude < 1e21) {
        const QString digits = QString::number(value, 'f', 0);
        return (std::signbit(value) && digits == QLatin1String("0") ? QStringLiteral("-0")
                                                                    : digits) +
               QStringLiteral(".0");
    }
    // Between 1e-6 and 1e21 the shortest fixed form that reads back as the same double is used, so
    // 250.5 stays "250.5". Anything smaller or larger falls through to the exponent form.
    if (magnitude >= 1e-6 && magnitude < 1e21)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    // 1e-07 -> 1e-7, 1e+21 stays
    static const QRegularExpression leadingZero(QStringLiteral("e([+-])0+(\\d)"));
    // Only the zeros right after the exponent sign are dropped, and the last digit is kept, so
    // "e-07" becomes "e-7" and "e+00" becomes "e+0".
    text.replace(leadingZero, QStringLiteral("e\\1\\2"));
    return text;
}

namespace {
// A local time already holds its wall clock; any other is placed by the
// cached offset rather than a zone lookup per call.
QString localText(const QDateTime& time, QChar separator) {
    // An invalid time yields an empty string.
    if (!time.isValid())
        return QString();
    // A time in the LocalTime spec is formatted from its own date and clock. UTC or offset times
    // are placed through their epoch milliseconds instead.
    if (time.timeSpec() == Qt::LocalTime)
        return LocalOffset::format(time.date(), time.time(), separator);
    return LocalOffset::format(time.toMSecsSinceEpoch(), separator);
}
} // namespace

QString isoLocal(const QDateTime& time) {
    return localText(time, u'T');
}

QString isoUtc(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

namespace {
// Zero microseconds add nothing, so a time without sub-millisecond detail keeps its plain form.
// Other values are zero-padded to three digits, so 7 gives "007".
QString microDigits(int microseconds) {
    return microseconds == 0 ? QString()
                             : QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
}
} // namespace

QString isoLocal(const QDateTime& time, int microseconds) {
    return isoLocal(time) + microDigits(microseconds);
}

QString isoUtc(const QDateTime& time, int microseconds) {
    QString text = isoUtc(time);
    // The digits go before the trailing "Z", so "…27.123Z" with 456 becomes "…27.123456Z".
    text.insert(text.size() - 1, microDigits(microseconds));
    return text;
}

std::optional<QDateTime> parseIso(const QString& text, bool* hasZone, int* microseconds) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"
                       "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
                       "\\s*(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    // Surrounding whitespace is trimmed first. The pattern is anchored at both ends, so any other
    // extra text rejects the whole input.
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    QString fraction = match.captured(7);
    // The first three fraction digits are the milliseconds, padded on the right: ".5" gives 500
    // and ".123456" gives 123.
    const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    // Digits four to six are padded the same way, so ".1234" gives 400 and ".123456" gives 456.
    // This value is written before the date and clock are checked, even when the call then returns
    // nullopt.
    if (microseconds)
        *microseconds = (fraction.mid(3) + QStringLiteral("000")).left(3).toInt();
    const QTime clock(match.captured(4).toInt(), match.captured(5).toInt(),
                      match.captured(6).toInt(), millis);
    // Out-of-range fields such as month 13 or hour 25 pass the pattern but are rejected here.
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (hasZone)
        *hasZone = !zone.isEmpty();
    // Without a designator the fields are taken as local wall-clock time.
    if (zone.isEmpty())
        return QDateTime(date, clock);
    int offsetSeconds = 0;
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // Hours and minutes are read from the digits with colons removed: "+05:30" gives 19800
        // seconds, and "+05" gives 18000 because the missing minutes read as 0.
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    // The fixed-offset time is converted to local time, so a zoned input also comes back in the
    // local spec.
    return QDateTime(date, clock, QTimeZone(offsetSeconds)).toLocalTime();
}

QString consoleTime(const QDateTime& time) {
    return localText(time, u' ');
}

// Entries keep their list order, and neither keys nor values are quoted. An empty list gives "{}".
QString mapText(const QList<QPair<QString, QString>>& entries) {
    QStringList parts;
    for (const auto& [key, value] : entries)
        parts << key + QStringLiteral(": ") + value;
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString escapeControls(QStringView text) {
    const auto needsEscape = [](QChar c) {
        return c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
               c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    };
    // Most lines have nothing to escape: no copy is built for them.
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text.toString();
    QString escaped;
    // The 16 extra characters leave room for a few escapes before the string must grow.
    escaped.reserve(text.size() + 16);
    // Each QChar is one UTF-16 unit. Surrogate halves are neither controls nor format characters,
    // so characters outside the Basic Multilingual Plane pass unchanged.
    for (const QChar c : text) {
        if (!needsEscape(c))
            escaped += c;
        else if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

} // namespace TextFormat
