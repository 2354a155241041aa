/*
 * Adds the interest to the total, splits the result into rounded shares and lets the last
 * instalment absorb the difference. InstalmentsRefusal() and SplitInstalments() share the same
 * count and interest helpers, so both judge the same amount.
 */
#include "core/helpers/Instalments.h"

#include "core/helpers/MoneyText.h"
#include "core/helpers/Numbers.h"

namespace {

const Money kHundred = Money::fromInt(100);

Money percentOf(Money value, Money percent)
{
    return value.mul(percent).div(kHundred);
}

// A negative count passes through, and SplitInstalments() answers it with an empty list.
int instalmentCount(const InstalmentTerms& terms)
{
    return terms.count == 0 ? 1 : terms.count;
}

Money withInterest(Money total, const InstalmentTerms& terms)
{
    return terms.interestPercent > Money() ? RoundDecimals(total + percentOf(total, terms.interestPercent), 2)
                                           : RoundDecimals(total, 2);
}

} // namespace

QString InstalmentsRefusal(Money total, const InstalmentTerms& terms)
{
    const int n = instalmentCount(terms);
    const Money value = withInterest(total, terms);
    // Money counts ten-thousandths, so 100 units are one centavo. A total of 0,05 in 6 parts is
    // below 0,06 and refused; 0,06 passes.
    const Money cent = Money::fromUnits(100);
    if (n <= 1 || value <= Money() || value >= cent.mul(Money::fromInt(n)))
        return QString();
    return QStringLiteral("O valor %1 não pode ser dividido em %2 parcelas: cada parcela deve ser de no mínimo R$0,01!")
        .arg(FormatCurrency(value))
        .arg(n);
}

QList<Instalment> SplitInstalments(Money total, const QDate& firstDue, const InstalmentTerms& terms)
{
    QList<Instalment> out;
    const int n = instalmentCount(terms);
    if (n < 0)
        return out;
    const Money whole = withInterest(total, terms);
    Money share = RoundDecimals(whole.div(n), 2);
    // Rounded up, n - 1 shares can reach the whole (0.18 in 12 gave -0.04 last): they
    // are rounded down then. A whole below a centavo each has no such share; its last
    // is left with nothing or less, which the callers refuse.
    if (n > 1 && whole > Money() && share.mul(Money::fromInt(n - 1)) >= whole) {
        const Money down = whole.div(n).rounded(2, Rounding::Truncate);
        if (down > Money())
            share = down;
    }
    Money given;
    QDate due = firstDue;
    for (int i = 1; i <= n; ++i) {
        Instalment p;
        p.number = i;
        // 100,00 in 3 gives 33,33 twice and 33,34 last.
        p.value = i < n ? share : whole - given;
        given += p.value;
        // The fee is only recorded beside the value, not deducted from it.
        p.cardFee = terms.card ? RoundDecimals(percentOf(p.value, terms.cardFeePercent), 2) : Money();
        p.dueDate = due;
        due = due.addDays(terms.daysBetween);
        out.append(p);
    }
    return out;
}

Outcome CheckFirstDueDate(const QDate& firstDue, const QDate& documentDate, const QString& field)
{
    if (!firstDue.isValid() || !documentDate.isValid() || firstDue >= documentDate)
        return Outcome::Success();
    return Outcome::Refusal(field, QStringLiteral("A Data do 1º Vencto não pode ser menor que a data da Venda"));
}
