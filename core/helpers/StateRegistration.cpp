/*
 * Checks state registrations and lays them into display masks. ValidateStateRegistration cleans
 * the text, lets empty and exempt ones pass, finds the state's row through findState and calls the
 * check held there. The checks share a few helpers: weighted builds a sum of digits times weights,
 * and modulus11, minusTen, timesTen or spDigit turns it into the expected check digit. A check
 * must confirm the length before it reads digits, since dg does not test its position.
 * FormatStateRegistration uses the same table for the mask.
 */
#include "core/helpers/StateRegistration.h"

#include "core/helpers/DocumentChecks.h"
#include "core/helpers/TextLayout.h"

#include <initializer_list>

namespace {

// Digit i (1-based, from the left).
int dg(const QString& t, int i)
{
    // The position must lie within the text, so callers test the length first or pad the number.
    return DigitValue(t.at(i - 1));
}

// Digits first, first+1, ... times the weights in order.
int weighted(const QString& t, int first, std::initializer_list<int> weights)
{
    // The number of weights decides how many digits are read, starting at first; a weight too many
    // would run past the end.
    int sum = 0;
    int i = first;
    for (int w : weights)
        sum += dg(t, i++) * w;
    return sum;
}

// A sum of 24 leaves 2 and gives 9. Remainders 0 and 1 would give 11 and 10, which are not single
// digits, so both become 0.
int modulus11(int sum)
{
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// Differs from modulus11 at remainder 0 alone: 11 becomes 1 here instead of 0, while remainder 1
// gives 0 in both.
int minusTen(int sum)
{
    const int d = 11 - sum % 11;
    return d >= 10 ? d - 10 : d;
}

// Reaches the same digit as modulus11 by another route: for 24, 240 % 11 is 9, and a result of 10
// becomes 0.
int timesTen(int sum)
{
    const int r = (sum * 10) % 11;
    return r == 10 ? 0 : r;
}

// Placed first in an && chain, this keeps the digit reads behind it from running on a short or
// non-numeric text.
bool digitsOf(const QString& t, int length)
{
    return t.size() == length && IsAllDigits(t);
}

// Nine digits, the ninth by modulus 11 over weights 9..2 (ES and the states alike).
bool nineDigitsModulus11(const QString& t)
{
    // 12345678 sums to 156, which leaves 2, so the ninth digit must be 9 and 123456789 passes.
    return digitsOf(t, 9) && modulus11(weighted(t, 1, {9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 9);
}

// Thirteen digits with two modulus-11 digits (AC and DF).
bool thirteenDigitsTwoChecks(const QString& t)
{
    // The second sum runs over twelve digits, so it includes the first check digit.
    return digitsOf(t, 13)
        && modulus11(weighted(t, 1, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 12)
        && modulus11(weighted(t, 1, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 13);
}

int leadingNumber(const QString& t, int digits)
{
    return t.left(digits).toInt();
}

// São Paulo's digit: the remainder of 11 with 10 counting as 0.
int spDigit(int sum)
{
    // For 12345678 under the first set of São Paulo weights the sum is 247, which leaves 5, and
    // that is the digit itself.
    return (sum % 11) % 10;
}

// One row per state: the code, the check to call and the display mask, in which each * takes one
// character of the registration.
struct StateCheck {
    const char16_t* state;
    bool (*check)(const QString&);
    const char16_t* mask;
};

bool ValidateIE_RO(const QString& t)
{
    // A number of the nine-digit form answers to that form's rule alone: padded to
    // fourteen it would pass the other rule by the chance of its check digit.
    if (digitsOf(t, 9))
        return ValidateIE_RO9(t);
    return ValidateIE_RO14(t);
}

const StateCheck states[] = {
    {u"AC", ValidateIE_AC, u"**.***.***/***-**"},
    {u"AL", ValidateIE_AL, u"*********"},
    {u"AM", ValidateIE_AM, u"**.***.***-*"},
    {u"AP", ValidateIE_AP, u"*********"},
    {u"BA", ValidateIE_BA, u"******-**"},
    {u"CE", ValidateIE_CE, u"********-*"},
    {u"DF", ValidateIE_DF, u"***********-**"},
    {u"ES", ValidateIE_ES, u"*********"},
    {u"GO", ValidateIE_GO, u"**.***.***-*"},
    {u"MA", ValidateIE_MA, u"*********"},
    {u"MG", ValidateIE_MG, u"***.***.***/****"},
    {u"MS", ValidateIE_MS, u"*********"},
    {u"MT", ValidateIE_MT, u"**********-*"},
    {u"PA", ValidateIE_PA, u"**-******-*"},
    {u"PB", ValidateIE_PB, u"********-*"},
    {u"PE", ValidateIE_PE, u"**.*.***.*******-*"},
    {u"PI", ValidateIE_PI, u"*********"},
    {u"PR", ValidateIE_PR, u"********-**"},
    {u"RJ", ValidateIE_RJ, u"**.***.**-*"},
    {u"RN", ValidateIE_RN, u"**.***.***-*"},
    {u"RO", ValidateIE_RO, u"***.*****-*"},
    {u"RR", ValidateIE_RR, u"********-*"},
    {u"RS", ValidateIE_RS, u"***/*******"},
    {u"SC", ValidateIE_SC, u"***.***.***"},
    {u"SE", ValidateIE_SE, u"*********-*"},
    {u"SP", ValidateIE_SP, u"***.***.***.***"},
    {u"TO", ValidateIE_TO, u"***********"},
};

// Case is ignored but blanks are not trimmed. The pointer refers to the static table, so callers
// need not free it; nullptr means an unknown state.
const StateCheck* findState(const QString& state)
{
    const QString uf = state.toUpper();
    for (const StateCheck& s : states)
        if (uf == QStringView(s.state))
            return &s;
    return nullptr;
}

} // namespace

bool ValidateStateRegistration(const QString& registration, const QString& state)
{
    if (registration.trimmed() == u".")
        return false;
    const QString t = TrimText(registration).toUpper();
    // Decided before the state is looked up, so an empty or exempt registration is valid even with
    // an unknown state.
    if (t.isEmpty() || t.startsWith(u"ISENT"))
        return true;
    const StateCheck* s = findState(state);
    return s != nullptr && s->check(t);
}

bool ValidateIE_AC(const QString& t)
{
    return thirteenDigitsTwoChecks(t);
}

bool ValidateIE_AL(const QString& t)
{
    return digitsOf(t, 9) && t.startsWith(u"24")
        && timesTen(weighted(t, 1, {9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 9);
}

bool ValidateIE_AM(const QString& t)
{
    if (!digitsOf(t, 9))
        return false;
    const int sum = weighted(t, 1, {9, 8, 7, 6, 5, 4, 3, 2});
    // The small-sum branch matters for a sum of 0: it gives 11, which no digit equals, so nine
    // zeros fail where modulus11 would accept them.
    const int digit = sum <= 10 ? 11 - sum : modulus11(sum);
    return digit == dg(t, 9);
}

bool ValidateIE_AP(const QString& t)
{
    if (!digitsOf(t, 9))
        return false;
    // The first eight digits, read as a number, choose what is added to the sum (p) and the digit
    // used at remainder 0 (d). For 03012345, p is 5 and the sum 74 + 5 = 79 leaves 2, so the ninth
    // digit must be 9.
    const int n = leadingNumber(t, 8);
    int p = 0;
    int d = 0;
    if (n >= 3000001 && n <= 3017000) {
        p = 5;
    } else if (n >= 3017001 && n <= 3019022) {
        p = 9;
        d = 1;
    }
    const int r = (p + weighted(t, 1, {9, 8, 7, 6, 5, 4, 3, 2})) % 11;
    const int digit = r == 1 ? 0 : r == 0 ? d : 11 - r;
    return digit == dg(t, 9);
}

bool ValidateIE_BA(const QString& t)
{
    if (!digitsOf(t, 8))
        return false;
    const int first = dg(t, 1);
    // The first digit picks the rule: 0 to 5 and 8 use modulus 10, while 6, 7 and 9 use modulus
    // 11.
    const bool byTen = first <= 5 || first == 8;
    auto rule = [byTen](int sum) {
        if (!byTen)
            return modulus11(sum);
        const int r = sum % 10;
        return r == 0 ? 0 : 10 - r;
    };
    // The last digit comes first, because it enters the seventh digit's sum with weight 2. For
    // 123456 the sum 77 gives 3, then 98 + 3 x 2 = 104 gives 6, so 12345663 passes.
    return rule(weighted(t, 1, {7, 6, 5, 4, 3, 2})) == dg(t, 8)
        && rule(weighted(t, 1, {8, 7, 6, 5, 4, 3}) + dg(t, 8) * 2) == dg(t, 7);
}

bool ValidateIE_CE(const QString& t)
{
    // An empty text must stop here: padded to nine zeros it would satisfy the check digit.
    if (t.isEmpty() || t.size() > 9 || !IsAllDigits(t))
        return false;
    return nineDigitsModulus11(ZeroPadLeft(t, 9));
}

bool ValidateIE_DF(const QString& t)
{
    return thirteenDigitsTwoChecks(t);
}

bool ValidateIE_ES(const QString& t)
{
    return nineDigitsModulus11(t);
}

bool ValidateIE_GO(const QString& t)
{
    if (!digitsOf(t, 9) || !(t.startsWith(u"10") || t.startsWith(u"11") || t.startsWith(u"15")))
        return false;
    const int n = leadingNumber(t, 8);
    const int last = dg(t, 9);
    // This number leaves remainder 1 and lies outside the range below, so without the exception it
    // would pass with 0 but not with 1.
    if (n == 11094402 && (last == 0 || last == 1))
        return true;
    const int r = weighted(t, 1, {9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    int digit;
    if (r == 0)
        digit = 0;
    else if (r == 1)
        digit = n >= 10103105 && n <= 10119997 ? 1 : 0;
    else
        digit = 11 - r;
    return digit == last;
}

bool ValidateIE_MA(const QString& t)
{
    return nineDigitsModulus11(t);
}

bool ValidateIE_MG(const QString& t)
{
    // A rural producer's registration carries no check digits.
    if (t.startsWith(u"PR"))
        return true;
    if (!digitsOf(t, 13))
        return false;
    // A zero goes in after the third digit, so 1234567890123 gives the body 123045678901. It
    // shifts the later digits by one place and so changes which ones are doubled.
    const QString body = t.left(3) + u'0' + t.mid(3, 8);
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const int product = DigitValue(body.at(i)) * (i % 2 == 0 ? 1 : 2);
        // Subtracting 9 from a two-digit product adds its digits: 14 gives 5, the same as 1 + 4.
        sum += product >= 10 ? product - 9 : product;
    }
    // The digit that lifts the sum to the next multiple of ten: 41 needs 9.
    const int d12 = sum % 10 == 0 ? 0 : 10 - sum % 10;
    return d12 == dg(t, 12)
        && modulus11(weighted(t, 1, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 13);
}

bool ValidateIE_MS(const QString& t)
{
    return t.startsWith(u"28") && nineDigitsModulus11(t);
}

bool ValidateIE_MT(const QString& t)
{
    if (t.size() < 9 || t.size() > 11 || !IsAllDigits(t))
        return false;
    // Nine or ten digits are accepted too; the leading zeros add nothing to the sum but keep the
    // weights lined up with the right digits.
    const QString p = ZeroPadLeft(t, 11);
    return modulus11(weighted(p, 1, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(p, 11);
}

bool ValidateIE_PA(const QString& t)
{
    return t.startsWith(u"15") && nineDigitsModulus11(t);
}

bool ValidateIE_PB(const QString& t)
{
    return nineDigitsModulus11(t);
}

bool ValidateIE_PE(const QString& t)
{
    return digitsOf(t, 14)
        && minusTen(weighted(t, 1, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 14);
}

bool ValidateIE_PI(const QString& t)
{
    return nineDigitsModulus11(t);
}

bool ValidateIE_PR(const QString& t)
{
    return digitsOf(t, 10)
        && modulus11(weighted(t, 1, {3, 2, 7, 6, 5, 4, 3, 2})) == dg(t, 9)
        && modulus11(weighted(t, 1, {4, 3, 2, 7, 6, 5, 4, 3, 2})) == dg(t, 10);
}

bool ValidateIE_RJ(const QString& t)
{
    return digitsOf(t, 8) && modulus11(weighted(t, 1, {2, 7, 6, 5, 4, 3, 2})) == dg(t, 8);
}

bool ValidateIE_RN(const QString& t)
{
    return digitsOf(t, 9) && timesTen(weighted(t, 1, {9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 9);
}

bool ValidateIE_RO9(const QString& t)
{
    // The sum starts at the fourth digit, so the first three must be digits but do not affect the
    // check.
    return digitsOf(t, 9) && minusTen(weighted(t, 4, {6, 5, 4, 3, 2})) == dg(t, 9);
}

bool ValidateIE_RO14(const QString& t)
{
    const QString digits = OnlyDigits(t);
    if (digits.size() > 14)
        return false;
    // A text without digits becomes fourteen zeros and still fails, because minusTen gives 1 for a
    // sum of 0.
    const QString p = ZeroPadLeft(digits, 14);
    return minusTen(weighted(p, 1, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(p, 14);
}

bool ValidateIE_RR(const QString& t)
{
    // The remainder of 9 is the check digit itself: 24000000 sums to 2 + 8 = 10, so 240000001
    // passes.
    return digitsOf(t, 9) && t.startsWith(u"24")
        && weighted(t, 1, {1, 2, 3, 4, 5, 6, 7, 8}) % 9 == dg(t, 9);
}

bool ValidateIE_RS(const QString& t)
{
    if (!digitsOf(t, 10))
        return false;
    // The first three digits must lie between 001 and 467; outside that range the check digit no
    // longer matters.
    const int city = leadingNumber(t, 3);
    return city >= 1 && city <= 467
        && modulus11(weighted(t, 1, {2, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 10);
}

bool ValidateIE_SC(const QString& t)
{
    return nineDigitsModulus11(t);
}

bool ValidateIE_SE(const QString& t)
{
    return nineDigitsModulus11(t);
}

bool ValidateIE_SP(const QString& t)
{
    // Rural producer: "P", eight digits, the check digit, three digits.
    if (t.startsWith(u'P')) {
        // Without the P, the check digit sits at position 9 as in the ordinary form. The last
        // three characters must be digits but enter no sum.
        const QString digits = t.mid(1);
        return digitsOf(digits, 12) && spDigit(weighted(digits, 1, {1, 3, 4, 5, 6, 7, 8, 10})) == dg(digits, 9);
    }
    return digitsOf(t, 12)
        && spDigit(weighted(t, 1, {1, 3, 4, 5, 6, 7, 8, 10})) == dg(t, 9)
        && spDigit(weighted(t, 1, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2})) == dg(t, 12);
}

bool ValidateIE_TO(const QString& t)
{
    if (!digitsOf(t, 11))
        return false;
    const QString kind = t.mid(2, 2);
    if (kind != u"01" && kind != u"02" && kind != u"03" && kind != u"99")
        return false;
    // Digits 3 and 4 hold the kind tested above and stay out of the sum, so the weights jump from
    // digit 2 to digit 5.
    const int sum = dg(t, 1) * 9 + dg(t, 2) * 8 + weighted(t, 5, {7, 6, 5, 4, 3, 2});
    return modulus11(sum) == dg(t, 11);
}

QString FormatStateRegistration(const QString& registration, const QString& state)
{
    const StateCheck* s = findState(state);
    QString mask = s != nullptr ? QString::fromUtf16(s->mask) : QString();
    // Rondônia's registrations of the fourteen-digit form have a mask of their own:
    // the nine-digit one would cut their last digit.
    if (s != nullptr && QStringView(s->state) == u"RO" && registration.size() > 9)
        mask = QStringLiteral("*************-*");
    // Four spare places let a registration somewhat longer than the mask show its tail instead of
    // losing it.
    mask += QStringLiteral("****");
    QString out;
    out.reserve(mask.size());
    qsizetype next = 0;
    // Separators are copied without using up input, so for RS 1234567890 becomes 123/4567890. Once
    // the input runs out, the remaining places add nothing.
    for (QChar m : mask) {
        if (m != u'*')
            out += m;
        else if (next < registration.size())
            out += registration.at(next++);
    }
    return TrimText(out);
}
