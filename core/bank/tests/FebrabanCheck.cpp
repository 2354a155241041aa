/*
 * Takes a bar code and its digitable line apart by position and recomputes their check digits.
 * Each text is first reduced to digits and its length tested, because the fixed offsets that
 * follow count on 44 and 47 digits; a wrong length ends the reading early with the fields filled
 * so far. Other problems are gathered and the reading goes on.
 */
#include "core/bank/tests/FebrabanCheck.h"

#include <string>

namespace {

std::string digitsOf(const QString& s)
{
    std::string out;
    for (QChar c : s)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            out.push_back(char(c.unicode()));
    return out;
}

// Position p (1-based) of the code.
int at(const std::string& s, int p)
{
    return s[size_t(p - 1)] - '0';
}

// Modulo 11 of the bar code over positions 1-4 and 6-44: weights 2..9 from the right.
int generalDigit(const std::string& code)
{
    // Leaves out position 5, which is the check digit itself; 43 digits remain.
    std::string body = code.substr(0, 4) + code.substr(5);
    static const int weights[] = {2, 3, 4, 5, 6, 7, 8, 9};
    int total = 0;
    int k = 0;
    for (auto it = body.rbegin(); it != body.rend(); ++it, ++k)
        total += (*it - '0') * weights[k % 8];
    // A rest of 4 gives 7; rests of 0, 1 and 10 all give 1, so the digit is never 0.
    const int r = 11 - total % 11;
    return (r == 0 || r == 10 || r == 11) ? 1 : r;
}

// Modulo 10 of a field: 2, 1, 2 ... from the right, the digits of each product.
int fieldDigit(const std::string& field)
{
    int total = 0;
    bool two = true;
    for (auto it = field.rbegin(); it != field.rend(); ++it, two = !two) {
        const int p = (*it - '0') * (two ? 2 : 1);
        // For "123": 3x2 + 2x1 + 1x2 = 10, and the digit is 0. A product of 14 counts as 1 + 4 =
        // 5.
        total += p >= 10 ? 1 + (p - 10) : p;
    }
    return (10 - total % 10) % 10;
}

} // namespace

int FebrabanFactor(const QDate& due)
{
    static const QDate base(1997, 10, 7);
    static const QDate restart(2025, 2, 22);
    if (due < restart)
        return int(base.daysTo(due));
    return 1000 + int(restart.daysTo(due));
}

FebrabanReading ReadBoleto(const QString& barCode, const QString& digitableLine)
{
    FebrabanReading r;
    const std::string code = digitsOf(barCode);
    // The raw length is tested too, so 44 digits with any other character among them are refused.
    if (code.size() != 44 || barCode.size() != 44) {
        r.problems << QStringLiteral("bar code of %1 characters").arg(barCode.size());
        return r;
    }
    r.bank = std::stoi(code.substr(0, 3));
    if (at(code, 4) != 9)
        r.problems << QStringLiteral("currency is not 9");
    if (at(code, 5) != generalDigit(code))
        r.problems << QStringLiteral("general check digit %1, expected %2").arg(at(code, 5)).arg(generalDigit(code));
    r.factor = std::stoi(code.substr(5, 4));
    // Ten digits can exceed an int, hence stoll.
    r.cents = std::stoll(code.substr(9, 10));
    r.freeField = QString::fromStdString(code.substr(19, 25));

    const std::string line = digitsOf(digitableLine);
    if (line.size() != 47) {
        r.problems << QStringLiteral("digitable line of %1 digits").arg(line.size());
        return r;
    }
    const std::string f1 = line.substr(0, 9), f2 = line.substr(10, 10), f3 = line.substr(21, 10);
    if (line[9] - '0' != fieldDigit(f1))
        r.problems << QStringLiteral("field 1 check digit");
    if (line[20] - '0' != fieldDigit(f2))
        r.problems << QStringLiteral("field 2 check digit");
    if (line[31] - '0' != fieldDigit(f3))
        r.problems << QStringLiteral("field 3 check digit");
    // The line holds the code in another order: bank and currency, general digit, factor with
    // value, then the free field as 5 + 10 + 10 digits.
    const std::string rebuilt = f1.substr(0, 4) + line.substr(32, 1) + line.substr(33, 14) + f1.substr(4, 5) + f2 + f3;
    if (rebuilt != code)
        r.problems << QStringLiteral("the line gives the bar code %1").arg(QString::fromStdString(rebuilt));
    // The printed form: AAAAA.AAAAA BBBBB.BBBBBB CCCCC.CCCCCC D EEEEEEEEEEEEEE
    const QStringList parts = digitableLine.split(QLatin1Char(' '));
    // digitsOf dropped the separators, so the layout is tested on the text itself. The sizes come
    // first, so that index 5 exists when it is read.
    if (parts.size() != 5 || parts[0].size() != 11 || parts[1].size() != 12 || parts[2].size() != 12 || parts[3].size() != 1
        || parts[4].size() != 14 || parts[0][5] != QLatin1Char('.') || parts[1][5] != QLatin1Char('.') || parts[2][5] != QLatin1Char('.'))
        r.problems << QStringLiteral("digitable line not in five fields: %1").arg(digitableLine);
    return r;
}
