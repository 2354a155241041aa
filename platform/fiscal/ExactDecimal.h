#pragma once
// An exact decimal with up to ten places, for the layout's unit values (vUnCom,
// vUnTrib) that carry more places than Money's four. A scaled 64-bit integer with
// its scale; no double anywhere. Value type; parse() answers nullopt for text that
// is no number or does not fit.

#include "platform/base/Money.h"

#include <QString>

#include <cstdint>
#include <optional>

class ExactDecimal final
{
public:
    static constexpr int MaxScale = 10;

    constexpr ExactDecimal() = default;
    static ExactDecimal fromMoney(Money m) { return ExactDecimal(m.units(), Money::Scale); }
    static ExactDecimal fromScaled(std::int64_t units, int scale) { return ExactDecimal(units, scale); }
    // "12.3456789" (a point, up to ten places); nullopt otherwise.
    static std::optional<ExactDecimal> parse(const QString& text);

    std::int64_t units() const { return m_units; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }

    // The value with exactly `decimals` places; nullopt when that would cut digits
    // that are not zero.
    std::optional<QString> toText(int decimals) const;
    // Rounded to Money's four places.
    Money toMoney(Rounding r = Rounding::HalfUp) const;

    bool operator==(const ExactDecimal& o) const;

private:
    constexpr ExactDecimal(std::int64_t units, int scale) : m_units(units), m_scale(scale) {}
    std::int64_t m_units = 0;
    int m_scale = 0;
};
