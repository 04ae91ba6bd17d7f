/*
 * Converts money between integer cents and its outside forms: reals from the wire or from storage,
 * typed text, and the two text forms, one shown to people and one written to fields and files.
 */
#include "core/models/money.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdlib>

std::optional<Money> Money::fromReal(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double scaled = value * 100.0;
    // Checked before rounding, so a value far past maxCents never reaches the qint64 conversion.
    if (std::fabs(scaled) > double(maxCents))
        return std::nullopt;
    const double rounded = std::round(scaled);
    // A binary real of two decimals lies within a tiny fraction of a cent of
    // its cents; a third decimal lies a thousandth or more away.
    if (std::fabs(scaled - rounded) > 1e-6 * std::max(1.0, std::fabs(scaled)))
        return std::nullopt;
    return Money(qint64(rounded));
}

// Never refuses: a value that is not finite becomes zero, and any other is rounded to the nearest
// cent, with halves going away from zero.
Money Money::fromStoredReal(double value) {
    if (!std::isfinite(value))
        return Money();
    return Money(qint64(std::llround(value * 100.0)));
}

std::optional<Money> Money::parse(QStringView text) {
    static const QRegularExpression form(
        QStringLiteral("^([+-]?)([0-9]{1,12})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 units = match.capturedView(2).toLongLong();
    // A single decimal is padded on the right, so "1234.5" gives 50 cents and 123450 cents in all.
    const QString fraction = match.captured(3).leftJustified(2, QLatin1Char('0'));
    const qint64 cents = units * 100 + fraction.toLongLong();
    // Twelve digits can exceed maxCents, for example 999999999999 units, so the total is checked;
    // the sign is applied afterwards.
    if (cents > maxCents)
        return std::nullopt;
    return Money(match.capturedView(1) == QLatin1String("-") ? -cents : cents);
}

QString Money::plain() const {
    const qint64 magnitude = std::llabs(m_cents);
    return (m_cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString Money::text() const {
    const qint64 magnitude = std::llabs(m_cents);
    QString units = QString::number(magnitude / 100);
    // Commas go in every three digits counting from the right, so 1234567 becomes 1,234,567.
    for (qsizetype at = units.size() - 3; at > 0; at -= 3)
        units.insert(at, QLatin1Char(','));
    return (m_cents < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + units + QLatin1Char('.') +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}
