/*
 * Checks numbers by recomputing their check digits from weighted digit sums and comparing them
 * with the digits given. Each validator tests length and IsAllDigits() first, because DigitValue()
 * converts any character without checking it.
 */
#include "core/helpers/DocumentChecks.h"

#include "core/helpers/TextLayout.h"

namespace {

// Only ASCII digits count; QChar::isDigit() would also accept those of other scripts.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Remainders 0 and 1 give 0, so the result is one digit: 162 leaves 8 and gives 3, 12 leaves 1 and
// gives 0.
int modulus11(int sum)
{
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

} // namespace

bool ValidateCPF(const QString& text)
{
    if (text.size() != 11 || !IsAllDigits(text))
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += DigitValue(text.at(i)) * (10 - i);
    const int d1 = modulus11(sum);
    // The first check digit is the tenth digit of the second sum, with weight 2; the loop adds
    // weights 11 down to 3.
    sum = d1 * 2;
    for (int i = 0; i < 9; ++i)
        sum += DigitValue(text.at(i)) * (11 - i);
    const int d2 = modulus11(sum);
    return d1 == DigitValue(text.at(9)) && d2 == DigitValue(text.at(10));
}

bool ValidateCNPJ(const QString& text)
{
    if (text.size() != 14 || !IsAllDigits(text))
        return false;
    static const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += DigitValue(text.at(i)) * w1[i];
    if (modulus11(sum) != DigitValue(text.at(12)))
        return false;
    sum = 0;
    for (int i = 0; i < 13; ++i)
        sum += DigitValue(text.at(i)) * w2[i];
    return modulus11(sum) == DigitValue(text.at(13));
}

bool ValidateEan(const QString& code)
{
    const QString t = code.trimmed();
    if (t.isEmpty())
        return true;
    if ((t.size() != 13 && t.size() != 8) || !IsAllDigits(t))
        return false;
    // Five leading zeros add nothing to the sum but shift an 8-digit code so that its first digit
    // gets weight 3. For 96385074 the sum is 86, l is 6 and the last digit must be 4.
    const QString body = t.size() == 8 ? QStringLiteral("00000") + t.left(7) : t.left(12);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += DigitValue(body.at(i)) * (i % 2 == 0 ? 1 : 3);
    const int l = sum % 10;
    const int last = DigitValue(t.back());
    return l == 0 ? last == 0 : last == 10 - l;
}

QString EanCheckDigit(const QString& first12)
{
    if (first12.size() < 12 || !IsAllDigits(first12.left(12)))
        return QString();
    int sum = 0;
    for (int i = 11; i >= 0; --i)
        sum += DigitValue(first12.at(i)) * ((11 - i) % 2 == 0 ? 3 : 1);
    // Distance to the next ten: 86 gives 90 - 86 = 4. A sum of 90 gives 10, which becomes 0.
    int digit = (sum / 10 + 1) * 10 - sum;
    if (digit == 10)
        digit = 0;
    return QString(DigitChar(digit));
}

QString OnlyDigits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (isDigit(c))
            out += c;
    return out;
}

bool IsAllDigits(const QString& text)
{
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

int DigitValue(QChar c)
{
    return int(c.unicode()) - 48;
}

QChar DigitChar(int n)
{
    return QChar(char16_t(n + 48));
}
