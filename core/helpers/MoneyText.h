#pragma once
// Amounts on the screen, in the shop's fixed locale: "R$" before the amount without a
// blank, thousands point, decimal comma, two decimals, negatives in parentheses
// ("R$1.234,56", "(R$1,00)"); plain numbers with a minus sign. Display rounds halves
// away from zero; parsing rounds extra decimals half to even. Pure functions; no throws.

#include "platform/base/Money.h"

#include <QString>
#include <QStringView>

#include <optional>

QString FormatCurrency(Money value);
// Thousands points and `decimals` (0..4) decimals after a comma: "-1.234,50".
QString FormatNumber(Money value, int decimals);

// Reads what the screens show and what users type: an optional "R$" (with or without
// a blank), "." as thousands point anywhere in the whole part, "," as the decimal mark,
// a leading "-" or "+" or the whole amount in parentheses for a negative. nullopt for
// anything else, for no digits at all and for amounts Money cannot hold.
std::optional<Money> ParseCurrency(const QString& text);
std::optional<Money> ParseCurrency(QStringView text);
