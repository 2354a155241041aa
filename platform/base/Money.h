#pragma once
// Exact amount with four decimals held as a scaled 64-bit integer (1 unit = 0.0001),
// the way the database's DECIMAL and NUMERIC columns travel. There is deliberately no
// constructor from or conversion to double in the arithmetic: double enters only
// through fromDoubleRounded(), where a caller names the rounding. Value type; no throws
// except on unparsable text in fromString(strict).

#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

enum class Rounding {
    HalfUp,      // halves away from zero (0.005 -> 0.01, -0.005 -> -0.01)
    HalfEven,    // halves to the even neighbour (banker's rounding)
    Truncate,    // towards zero
    Up,          // away from zero when anything is cut
};

class Money final
{
public:
    static constexpr int Scale = 4;
    static constexpr std::int64_t UnitsPerOne = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { Money m; m.m_units = units; return m; }
    static constexpr Money fromInt(std::int64_t whole) { return fromUnits(whole * UnitsPerOne); }
    // value * 10^-scale, rounded to four decimals when scale > 4.
    static Money fromScaled(std::int64_t value, int scale, Rounding r = Rounding::HalfUp);
    // "123.45", "-0,5", "1.234,56" (pt-BR with thousands points) are all accepted;
    // nullopt when the text is no number.
    static std::optional<Money> parse(const QString& text);
    static Money fromDoubleRounded(double v, Rounding r = Rounding::HalfUp);

    constexpr std::int64_t units() const { return m_units; }
    // The value scaled to `scale` decimals (rounded when scale < 4).
    std::int64_t toScaled(int scale, Rounding r = Rounding::HalfUp) const;
    double toDouble() const { return double(m_units) / UnitsPerOne; }

    // Rounded to `decimals` (0..4) decimals.
    Money rounded(int decimals, Rounding r = Rounding::HalfUp) const;

    // "1234.5000"-style text with a point and `decimals` digits (rounded HalfUp).
    QString toPlain(int decimals = 4) const;

    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr Money abs() const { return fromUnits(m_units < 0 ? -m_units : m_units); }

    constexpr Money operator-() const { return fromUnits(-m_units); }
    constexpr Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    Money& operator+=(Money o) { m_units += o.m_units; return *this; }
    Money& operator-=(Money o) { m_units -= o.m_units; return *this; }
    constexpr Money operator*(std::int64_t k) const { return fromUnits(m_units * k); }

    // Product of two amounts (price x quantity), rounded back to four decimals.
    Money mul(Money o, Rounding r = Rounding::HalfUp) const;
    // Quotient, rounded to four decimals; a zero divisor gives zero.
    Money div(Money o, Rounding r = Rounding::HalfUp) const;
    Money div(std::int64_t k, Rounding r = Rounding::HalfUp) const;

    constexpr auto operator<=>(const Money&) const = default;

private:
    std::int64_t m_units = 0;
};

Q_DECLARE_METATYPE(Money)
