#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <compare>
#include <optional>

// An amount of money in integer cents. Sums and comparisons never go
// through floating point; a real number is taken in only at the edge, where
// anything that is not money (not finite, more than two decimals) is refused.
class Money {
public:
    // Past this no amount of this business is real money.
    static constexpr qint64 maxCents = 99'999'999'999; // $999,999,999.99

    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    static constexpr Money fromUnits(qint64 units) { return Money(units * 100); }

    // A real from the wire or a stored REAL: none unless it is finite, within
    // ±maxCents and has at most two decimals (within a rounding error of the
    // binary form).
    static std::optional<Money> fromReal(double value);
    // A stored or summed real that is money already: to the nearest cent.
    static Money fromStoredReal(double value);
    // Plain digits with an optional point and one or two decimals ("1234",
    // "1234.5", "1234.56"), optionally signed; none otherwise.
    static std::optional<Money> parse(QStringView text);

    constexpr qint64 cents() const { return m_cents; }
    // For a wire body or a REAL column: the number with two decimals.
    double toReal() const { return double(m_cents) / 100.0; }

    // The one form shown to people, on screen and paper: $1,234,567.80,
    // -$5.00.
    QString text() const;
    // Without the sign and grouping, for fields and files: 1234567.80
    QString plain() const;

    constexpr Money operator+(Money other) const { return Money(m_cents + other.m_cents); }
    constexpr Money operator-(Money other) const { return Money(m_cents - other.m_cents); }
    constexpr Money operator-() const { return Money(-m_cents); }
    Money& operator+=(Money other) {
        m_cents += other.m_cents;
        return *this;
    }
    Money& operator-=(Money other) {
        m_cents -= other.m_cents;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 cents)
        : m_cents(cents) {}
    qint64 m_cents = 0;
};
