/*
 * Turns the ISS figures of a service item and the company's city code into the ISSQN group of the
 * fiscal document, with the amounts rounded to centavos and the withheld value added last, when it
 * is above zero.
 */
#include "invoicing/ServiceTaxGroup.h"

NfeTaxGroup ServiceIssqnGroup(Money base, Money rate, Money value, const QString& cityIbge)
{
    bool numeric = false;
    // Going through a number drops leading zeros; blank text fails the conversion and so ends up
    // as "0".
    const qlonglong city = cityIbge.trimmed().toLongLong(&numeric);
    NfeTaxGroup group = NfeTaxGroup(QStringLiteral("ISSQN"))
        .set(QStringLiteral("vBC"), base.rounded(2, Rounding::HalfEven))
        .set(QStringLiteral("vAliq"), rate)
        .set(QStringLiteral("vISSQN"), value.rounded(2, Rounding::HalfEven))
        .set(QStringLiteral("cMunFG"), numeric ? QString::number(city) : QStringLiteral("0"))
        .set(QStringLiteral("cListServ"), kServiceListItem)
        .set(QStringLiteral("indISS"), QStringLiteral("1"))
        .set(QStringLiteral("indIncentivo"), QStringLiteral("2"));
    // The layout takes no withheld value of zero (the companion row of a service).
    if (const Money withheld = value.rounded(2, Rounding::HalfEven); withheld > Money())
        group.set(QStringLiteral("vISSRet"), withheld);
    return group;
}
