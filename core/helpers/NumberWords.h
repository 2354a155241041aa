#pragma once
// Amounts in Portuguese words for receipts and promissory texts. The joining texts keep
// their own blanks (" mil ", " e ", " reais "), so blanks double where two meet and the
// callers trim or print the text as it comes. Pure functions.

#include "platform/base/Money.h"

#include <QString>

#include <cstdint>

// The number in words; empty for 0.
QString NumberToWords(std::uint32_t n);

// Reais and centavos in words, the amount first rounded to whole centavos (halves to
// even). Throws HelperError (Kind::Range) "<amount> Valor fora da faixa 0,01..4294967295,99"
// for an amount below 0.01 or above 4294967295.99.
QString MoneyToWords(Money amount);
