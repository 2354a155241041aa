/*
 * Builds an item's tax group by turning a situation code into the layout's group name and storing
 * the code as a field. Several codes share one group, so the name alone does not tell the code;
 * that is read from CST or CSOSN. Fields live in a text map and an amount map, and set keeps each
 * field in only one of them.
 */
#include "platform/fiscal/NfeTaxGroup.h"

namespace {

QString IcmsGroupName(const QString& cst)
{
    if (cst == QLatin1String("41") || cst == QLatin1String("50"))
        return QStringLiteral("ICMS40");
    return QStringLiteral("ICMS") + cst;
}

QString SimplesGroupName(const QString& csosn)
{
    if (csosn == QLatin1String("103") || csosn == QLatin1String("300") || csosn == QLatin1String("400"))
        return QStringLiteral("ICMSSN102");
    if (csosn == QLatin1String("203"))
        return QStringLiteral("ICMSSN202");
    return QStringLiteral("ICMSSN") + csosn;
}

QString ContributionGroupName(const QString& tax, const QString& cst)
{
    // Compared as a number, so "01" and "1" are alike; a text that is not numeric gives 0 and ends
    // in Outr, as "49" and "99" do.
    const int code = cst.toInt();
    if (code == 1 || code == 2)
        return tax + QStringLiteral("Aliq");
    if (code == 3)
        return tax + QStringLiteral("Qtde");
    if (code >= 4 && code <= 9)
        return tax + QStringLiteral("NT");
    return tax + QStringLiteral("Outr");
}

} // namespace

NfeTaxGroup NfeTaxGroup::icms(const QString& origin, const QString& cst)
{
    NfeTaxGroup g(IcmsGroupName(cst));
    return g.set(QStringLiteral("orig"), origin).set(QStringLiteral("CST"), cst);
}

NfeTaxGroup NfeTaxGroup::icmsSimples(const QString& origin, const QString& csosn)
{
    NfeTaxGroup g(SimplesGroupName(csosn));
    return g.set(QStringLiteral("orig"), origin).set(QStringLiteral("CSOSN"), csosn);
}

NfeTaxGroup NfeTaxGroup::ipi(const QString& cst, const QString& cEnq)
{
    const bool taxed = cst == QLatin1String("00") || cst == QLatin1String("49") || cst == QLatin1String("50")
        || cst == QLatin1String("99");
    NfeTaxGroup g(taxed ? QStringLiteral("IPITrib") : QStringLiteral("IPINT"));
    // cEnq is kept beside CST here, although the layout has it in the IPI head, outside IPITrib
    // and IPINT.
    return g.set(QStringLiteral("cEnq"), cEnq).set(QStringLiteral("CST"), cst);
}

NfeTaxGroup NfeTaxGroup::pis(const QString& cst)
{
    NfeTaxGroup g(ContributionGroupName(QStringLiteral("PIS"), cst));
    return g.set(QStringLiteral("CST"), cst);
}

NfeTaxGroup NfeTaxGroup::cofins(const QString& cst)
{
    NfeTaxGroup g(ContributionGroupName(QStringLiteral("COFINS"), cst));
    return g.set(QStringLiteral("CST"), cst);
}

NfeTaxGroup& NfeTaxGroup::set(const QString& field, const QString& text)
{
    // Without this, a field first set as an amount would answer to both text and value.
    m_values.remove(field);
    m_texts.insert(field, text);
    return *this;
}

NfeTaxGroup& NfeTaxGroup::set(const QString& field, Money value)
{
    m_texts.remove(field);
    m_values.insert(field, value);
    return *this;
}

std::optional<Money> NfeTaxGroup::value(const QString& field) const
{
    // An unset amount stays distinct from one set to zero.
    auto it = m_values.constFind(field);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}
