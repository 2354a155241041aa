#include "invoicing/ServiceTaxGroup.h"

NfeTaxGroup ServiceIssqnGroup(Money base, Money rate, Money value, const QString& cityIbge)
{
    bool numeric = false;
    const qlonglong city = cityIbge.trimmed().toLongLong(&numeric);
    return NfeTaxGroup(QStringLiteral("ISSQN"))
        .set(QStringLiteral("vBC"), base.rounded(2, Rounding::HalfEven))
        .set(QStringLiteral("vAliq"), rate)
        .set(QStringLiteral("vISSQN"), value.rounded(2, Rounding::HalfEven))
        .set(QStringLiteral("cMunFG"), numeric ? QString::number(city) : QStringLiteral("0"))
        .set(QStringLiteral("cListServ"), kServiceListItem)
        .set(QStringLiteral("vISSRet"), value.rounded(2, Rounding::HalfEven))
        .set(QStringLiteral("indISS"), QStringLiteral("1"))
        .set(QStringLiteral("indIncentivo"), QStringLiteral("2"));
}
