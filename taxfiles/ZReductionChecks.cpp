/*
 * Decides whether a typed Z reduction may be stored, without touching a dataset or the database.
 * Required fields are tested first and then the balances, and the first failure ends the run, so
 * one message is returned at a time.
 */
#include "taxfiles/ZReductionChecks.h"

namespace {

// Looks for a letter or digit instead of trimming, because the slashes of an input mask would
// survive a trim and pass for content.
bool Blank(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true; // an empty masked date "  /  /    " included
}

} // namespace

Outcome CheckZReduction(const ZReductionEntry& e)
{
    struct Required {
        bool missing;
        const char* field;
        const char* message;
    };
    // The order of the rows is the order of the messages. For the three COO fields `!` tests for a
    // missing value, not for zero, so a COO of 0 passes.
    const Required required[] = {
        {!e.movementDate.isValid(), "SYS_DATE", "A Data Movto deve ser preenchido!"},
        {Blank(e.ecfDate), "RDZ_DATEIMP", "A Data Ecf deve ser preenchido!"},
        {e.ecfNumber.trimmed().isEmpty(), "RDZ_NUMECF", "O Nro Ecf deve ser preenchido!"},
        {e.storeNumber.trimmed().isEmpty(), "RDZ_NUMLOJA", "O Nro Loja deve ser preenchido!"},
        {!e.cooStart, "RDZ_COOINI", "O COO Inicial deve ser preenchido!"},
        {!e.cooEnd, "RDZ_COOFIM", "O COO Final deve ser preenchido!"},
        {!e.coo, "RDZ_COO", "O COO deve ser preenchido!"},
        {e.cro.trimmed().isEmpty(), "RDZ_CRO", "O Cro deve ser preenchido!"},
        {e.crz.trimmed().isEmpty(), "RDZ_CRZ", "O CRZ deve ser preenchido!"},
    };
    for (const Required& r : required)
        if (r.missing)
            return Outcome::Refusal(QString::fromLatin1(r.field), QString::fromUtf8(r.message));

    // For example, 1000.00 gross less 20.00 discount and 30.00 cancelled plus 5.00 addition needs
    // a net sale of 955.00. The balances name no column, since any of several may be wrong.
    if (e.netSale != e.grossSale - e.icmsDiscount - e.icmsCancelled + e.icmsAddition)
        return Outcome::Refusal(QString(), QStringLiteral("Valor Venda Liquida não confere com o calculo dos campos \r "
                                                          "[ Valor Venda Bruta - Desconto ICMS - Valor Cancel ICMS + "
                                                          "Acresimo ICMS ]!"));
    // The same net sale split by taxation: 100.00 + 50.00 + 5.00 + 800.00 also gives 955.00.
    if (e.netSale != e.icmsSt + e.icmsExempt + e.icmsNotTaxed + e.icmsTotal)
        return Outcome::Refusal(QString(), QStringLiteral("Valor Venda Liquida não confere com o calculo dos campos \r "
                                                          "[ Valor ST Icms + Valor Isento ICMS + Valor não Tributado "
                                                          "ICMS + Valor Total ICMS ]!"));
    // Rates of 500.00 and 300.00 match a total of 800.00. With no rate rows the sum stays zero, so
    // only a zero RDZ_TOTICMS passes.
    Money rates;
    for (const Money m : e.rateTotals)
        rates += m;
    if (rates != e.icmsTotal)
        return Outcome::Refusal(QString(), QStringLiteral("Valor Total Alquota difere Total ICMS"));
    return Outcome::Success();
}
