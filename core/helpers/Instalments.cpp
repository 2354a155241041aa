#include "core/helpers/Instalments.h"

#include "core/helpers/Numbers.h"

namespace {

const Money kHundred = Money::fromInt(100);

Money percentOf(Money value, Money percent)
{
    return value.mul(percent).div(kHundred);
}

} // namespace

QList<Instalment> SplitInstalments(Money total, const QDate& firstDue, const InstalmentTerms& terms)
{
    QList<Instalment> out;
    const int n = terms.count == 0 ? 1 : terms.count;
    if (n < 0)
        return out;
    const Money withInterest = terms.interestPercent > Money()
                                   ? RoundDecimals(total + percentOf(total, terms.interestPercent), 2)
                                   : RoundDecimals(total, 2);
    const Money share = RoundDecimals(withInterest.div(n), 2);
    Money given;
    QDate due = firstDue;
    for (int i = 1; i <= n; ++i) {
        Instalment p;
        p.number = i;
        p.value = i < n ? share : withInterest - given;
        given += p.value;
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
