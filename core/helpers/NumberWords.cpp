/*
 * Spells a number by splitting off its largest group (billions, millions, thousands, hundreds,
 * tens) and recursing on the parts. MoneyToWords() checks the range, rounds to centavos and spells
 * reais and centavos separately with the same routine.
 */
#include "core/helpers/NumberWords.h"

#include "core/helpers/HelperError.h"
#include "platform/base/ScaledMath.h"

namespace {

const char16_t* const units[] = {
    u"", u"um", u"dois", u"três", u"quatro", u"cinco", u"seis", u"sete", u"oito", u"nove",
    u"dez", u"onze", u"doze", u"treze", u"quatorze", u"quinze", u"dezesseis", u"dezessete",
    u"dezoito", u"dezenove",
};
const char16_t* const tens[] = {
    u"", u"", u"vinte", u"trinta", u"quarenta", u"cinqüenta", u"sessenta", u"setenta", u"oitenta",
    u"noventa",
};
// Entry 1 is used for exactly 100; 101 to 199 take "cento" in appendWords().
const char16_t* const hundreds[] = {
    u"", u"cem", u"duzentos", u"trezentos", u"quatrocentos", u"quinhentos", u"seiscentos",
    u"setecentos", u"oitocentos", u"novecentos",
};

// Appends to out, and zero appends nothing, so a round thousand ends after " mil ". 1234 becomes
// "um", " mil ", then 234 as "duzentos e trinta e quatro".
void appendWords(QString& out, std::uint32_t n)
{
    if (n == 0)
        return;
    if (n < 20) {
        out += QStringView(units[n]);
    } else if (n < 100) {
        out += QStringView(tens[n / 10]);
        if (n % 10 == 0) {
            out += u' ';
        } else {
            out += u" e ";
            appendWords(out, n % 10);
        }
    } else if (n < 1000) {
        // This joining text starts with a blank, so 115 alone gives " cento e quinze".
        if (n > 100 && n < 200) {
            out += u" cento e ";
            appendWords(out, n % 100);
        } else {
            out += QStringView(hundreds[n / 100]);
            if (n % 100 == 0) {
                out += u' ';
            } else {
                out += u" e ";
                appendWords(out, n % 100);
            }
        }
    } else if (n < 1000000) {
        appendWords(out, n / 1000);
        out += u" mil ";
        appendWords(out, n % 1000);
    } else if (n < 1000000000) {
        appendWords(out, n / 1000000);
        // The singular covers the whole range from one million up to 1999999, since the group in
        // front is then 1.
        out += n < 2000000 ? u" milhão " : u" milhões ";
        appendWords(out, n % 1000000);
    } else {
        appendWords(out, n / 1000000000);
        out += n < 2000000000u ? u" bilhão " : u" bilhões ";
        appendWords(out, n % 1000000000);
    }
}

// The amount as a general number of at most 15 significant digits with a decimal
// comma and no trailing zeros, the way the range message has always shown it.
QString generalNumber(Money amount)
{
    using scaled::Wide;
    // Held in the wide type, so negating the lowest 64-bit value cannot overflow.
    Wide units = amount.units();
    const bool neg = units < 0;
    if (neg)
        units = -units;
    int intDigits = 0;
    for (Wide whole = units / Money::UnitsPerOne; whole > 0; whole /= 10)
        ++intDigits;
    int decimals = Money::Scale;
    // Large amounts give up decimals to stay within 15 digits: 12 whole digits leave room for 3.
    if (intDigits + decimals > 15)
        decimals = 15 - intDigits;
    units = scaled::divRound(units, scaled::pow10(Money::Scale - decimals), Rounding::HalfUp);
    const Wide p = scaled::pow10(decimals);
    QString text = QString::number(qint64(units / p));
    Wide frac = units % p;
    if (frac != 0) {
        // Padding comes before the trimming: 500 units have the fraction "0500", which is
        // shortened to "05".
        QString digits = QString::number(qint64(frac)).rightJustified(decimals, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u',' + digits;
    }
    return neg && units != 0 ? u'-' + text : text;
}

} // namespace

QString NumberToWords(std::uint32_t n)
{
    QString out;
    appendWords(out, n);
    return out;
}

QString MoneyToWords(Money amount)
{
    static const Money lowest = Money::fromUnits(100);
    // The largest 32-bit number of reais plus 99 centavos. As this is a whole number of centavos,
    // rounding an accepted amount cannot pass it, and the cast to 32 bits below holds.
    static const Money highest = Money::fromUnits(42949672959900);
    // Tested before rounding, so 0,0099 is refused although it would round to 0,01.
    if (amount < lowest || amount > highest)
        throw HelperError(HelperError::Kind::Range,
                          QStringLiteral("%1 Valor fora da faixa %2..%3")
                              .arg(generalNumber(amount), generalNumber(lowest), generalNumber(highest)));

    // Rounding the whole amount (not the centavos alone) lets 1,995 become "dois reais"
    // instead of "um real e cem centavos".
    const Money r = amount.rounded(2, Rounding::HalfEven);
    const auto reais = std::uint32_t(r.units() / Money::UnitsPerOne);
    // For 1,50 the remainder is 5000 units, which makes 50 centavos.
    const auto centavos = std::uint32_t((r.units() % Money::UnitsPerOne) / 100);

    QString out = NumberToWords(reais);
    if (reais == 1)
        out += u" real ";
    else if (reais > 1)
        out += u" reais ";
    // The joining " e " appears only when both parts exist: 0,05 gives "cinco centavos " alone,
    // and 2,00 ends after " reais ".
    if (centavos != 0) {
        if (reais != 0)
            out += u" e ";
        out += NumberToWords(centavos);
        out += centavos == 1 ? u" centavo " : u" centavos ";
    }
    return out;
}
