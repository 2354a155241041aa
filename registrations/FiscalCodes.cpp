/*
 * Holds the fiscal code lists and answers questions about them by scanning small tables. The lists
 * returned by reference are built on the first call and then kept, so captions and validity tests
 * read the same rows. The CFOP questions rest on IsCfopCode: firstDigit turns a refused code into
 * -1, which the direction and scope functions answer with Unknown. Codes are trimmed and then
 * compared as texts, so "1" is a finality and "01" is not.
 */
#include "registrations/FiscalCodes.h"

#include "core/helpers/StateCodes.h"

namespace {

// Captions hold accented letters and are decoded as UTF-8; the codes are plain ASCII, for which
// Latin-1 is enough.
QList<FiscalCode> codes(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    QList<FiscalCode> out;
    for (const auto& [code, caption] : rows)
        out.append({QString::fromLatin1(code), QString::fromUtf8(caption)});
    return out;
}

bool contains(const QList<FiscalCode>& list, const QString& code)
{
    for (const FiscalCode& c : list)
        if (c.code == code)
            return true;
    return false;
}

// The result is 1, 2, 3, 5, 6 or 7 for an accepted code, or -1, which callers must handle before
// they compare ranges.
int firstDigit(const QString& code)
{
    return IsCfopCode(code) ? code.trimmed().at(0).digitValue() : -1;
}

} // namespace

const QList<FiscalCode>& RuleFinalities()
{
    static const QList<FiscalCode> list = codes({
        {"1", "COMPRA"},
        {"2", "VENDA"},
        {"3", "DEVOLUCAO SAÍDA"},
        {"4", "BONIFICACAO"},
        {"5", "USO/CONSUMO"},
        {"6", "TROCA MERC."},
        {"7", "TRANSFERENCIA"},
        {"8", "CONSIGNACAO"},
        {"9", "COMODATO"},
        {"10", "DEMONSTRACAO"},
        {"11", "SIMPLES REMESSA"},
        {"12", "INDUSTRIALICACAO"},
        {"13", "OUTRAS"},
        {"14", "VENDA CONS. FINAL "},
        {"15", "COMPRA EMPRESA SIMPLES"},
        {"16", "SERVIÇO"},
        {"17", "EMISSOR CUPOM FISCAL"},
        {"18", "DEVOLUÇAO DE ENTRADA"},
        {"19", "VENDA OPTANTE PELO SIMPLES"},
    });
    return list;
}

QString FinalityGridText(const QString& code)
{
    const QString c = code.trimmed();
    // Finality 3 is answered before the scan because its grid wording differs from the list
    // caption. The other captions are trimmed on the way out, since that of 14 ends in a space.
    if (c == QLatin1String("3"))
        return QStringLiteral("DEVOLUCAO DE SAÍDA");
    for (const FiscalCode& f : RuleFinalities())
        if (f.code == c)
            return f.caption.trimmed();
    return QString();
}

bool IsRuleFinality(const QString& code)
{
    return contains(RuleFinalities(), code.trimmed());
}

const QList<FiscalCode>& IcmsSituations()
{
    static const QList<FiscalCode> list = codes({
        {"00", "00 - TRIBUTADA INTEGRALMENTE"},
        {"10", "10 - TRIBUTADA E COM COBRANÇA DO ICMS POR SUBSTITUIÇÃO TRIBUTÁRIA"},
        {"20", "20 - COM REDUÇÃO DE BASE DE CÁLCULO"},
        {"30", "30 - ISENTA OU NÃO TRIBUTADA E COM COBRANÇA DO ICMS POR SUBSTITUIÇÃO TRIBUTÁRIA"},
        {"40", "40 - ISENTA"},
        {"41", "41 - NÃO TRIBUTADA"},
        {"50", "50 - SUSPENSÃO"},
        {"51", "51 - DIFERIMENTO"},
        {"60", "60 - ICMS COBRADO ANTERIORMENTE POR SUBSTITUIÇÃO TRIBUTÁRIA"},
        {"70", "70 - COM REDUÇÃO DE BASE DE CÁLCULO E COBRANÇA DO ICMS POR SUBSTITUIÇÃO TRIBUTÁRIA"},
        {"90", "90 - OUTRAS"},
    });
    return list;
}

bool IsIcmsSituation(const QString& cst)
{
    return contains(IcmsSituations(), cst.trimmed());
}

// Finds the CST's row and picks a column: "10" gives 201 with credit and 202 without, while "60"
// and "90" give the same code both ways. Each code in the table is also in CsosnChoices for the
// same `credit`, so a derived code passes CheckRuleSituations; a change to one table has to keep
// that true.
int DerivedCsosn(const QString& cst, bool credit)
{
    struct Row {
        const char* cst;
        int withCredit;
        int withoutCredit;
    };
    static const Row rows[] = {
        {"00", 101, 103}, {"20", 101, 103}, {"10", 201, 202}, {"70", 201, 202}, {"30", 202, 203}, {"40", 102, 103},
        {"41", 102, 103}, {"50", 102, 103}, {"51", 102, 103}, {"60", 500, 500}, {"90", 900, 900},
    };
    const QString c = cst.trimmed();
    for (const Row& r : rows)
        if (c == QLatin1String(r.cst))
            return credit ? r.withCredit : r.withoutCredit;
    return 0;
}

QList<int> CsosnChoices(bool credit)
{
    return credit ? QList<int>{101, 102, 201, 202, 500, 900} : QList<int>{103, 202, 203, 500, 900};
}

QString CheckRuleSituations(const QString& regime, const QString& cst, int csosn, bool credit)
{
    // The CST is tested first, whatever the regime. For an "SI" company CSOSN 101 then passes with
    // credit and is refused without it, since only the first list holds it. The CSOSN is held
    // against the credit switch alone, not against the CST.
    if (!IsIcmsSituation(cst))
        return QStringLiteral("O campo Operação é inválido");
    // Only a company of the Simples Nacional writes the CSOSN into its documents.
    if (regime.trimmed().compare(QLatin1String("SI"), Qt::CaseInsensitive) == 0 && !CsosnChoices(credit).contains(csosn))
        return credit ? QStringLiteral("O Csosn %1 não é permitido com crédito fiscal").arg(csosn)
                      : QStringLiteral("O Csosn %1 não é permitido sem crédito fiscal").arg(csosn);
    return QString();
}

const QStringList& EcfTaxCodes()
{
    static const QStringList list{QStringLiteral("30"), QStringLiteral("25"),  QStringLiteral("19"),  QStringLiteral("17"),
                                  QStringLiteral("18"), QStringLiteral("12"),  QStringLiteral("9"),   QStringLiteral("7"),
                                  QStringLiteral("8,4"), QStringLiteral("3,2"), QStringLiteral("3"),  QStringLiteral("II"),
                                  QStringLiteral("NN"), QStringLiteral("FF")};
    return list;
}

std::optional<Money> EcfTaxRate(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    // The zero-rate codes are answered before the list is consulted: they are letters, not numbers
    // to parse, and "SI" is not in EcfTaxCodes, so it would otherwise end as nullopt.
    if (c == QLatin1String("FF") || c == QLatin1String("II") || c == QLatin1String("NN") || c == QLatin1String("SI"))
        return Money();
    // Being a number is not enough: "25" is listed and gives its rate, "26" is not and gives
    // nullopt.
    if (!EcfTaxCodes().contains(c))
        return std::nullopt;
    return Money::parse(c);
}

const QList<int>& InterstateIcmsRates()
{
    static const QList<int> list{4, 7, 12};
    return list;
}

const QList<int>& IcmsSharingPercents()
{
    static const QList<int> list{40, 60, 80, 100};
    return list;
}

bool IsPercentage(Money value)
{
    return !value.isNegative() && value <= Money::fromInt(100);
}

bool IsCfopCode(const QString& code)
{
    // Surrounding spaces are ignored, so " 5102 " passes; a caller that stores the code has to
    // trim it itself.
    const QString c = code.trimmed();
    if (c.size() != 4)
        return false;
    // Compared with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    for (QChar ch : c)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    const int first = c.at(0).digitValue();
    return (first >= 1 && first <= 3) || (first >= 5 && first <= 7);
}

CfopDirection CfopDirectionOf(const QString& code)
{
    const int first = firstDigit(code);
    if (first < 0)
        return CfopDirection::Unknown;
    // IsCfopCode has already ruled out 4, so what is above 3 can only be 5, 6 or 7.
    return first <= 3 ? CfopDirection::Entry : CfopDirection::Exit;
}

CfopScope CfopScopeOf(const QString& code)
{
    switch (firstDigit(code)) {
    case 1:
    case 5:
        return CfopScope::InState;
    case 2:
    case 6:
        return CfopScope::Interstate;
    case 3:
    case 7:
        return CfopScope::Abroad;
    default:
        return CfopScope::Unknown;
    }
}

CfopScope OperationScope(const QString& origin, const QString& destination)
{
    const QString from = origin.trimmed().toUpper();
    const QString to = destination.trimmed().toUpper();
    // "EX" is tested before the state table, so one side abroad decides the answer even when the
    // other is empty or unknown. After that both must be known states: "SP" to "SP" is InState,
    // "SP" to "RJ" is Interstate.
    if (from == QLatin1String("EX") || to == QLatin1String("EX"))
        return CfopScope::Abroad;
    if (!IbgeStateCode(from) || !IbgeStateCode(to))
        return CfopScope::Unknown;
    return from == to ? CfopScope::InState : CfopScope::Interstate;
}

CfopDirection FinalityDirection(int finality)
{
    switch (finality) {
    case kFinalityPurchase:
    case kFinalitySimplesPurchase:
        return CfopDirection::Entry;
    case kFinalitySale:
    case kFinalityFinalConsumer:
    case kFinalityFiscalPrinter:
    case kFinalitySimplesCustomer:
        return CfopDirection::Exit;
    // Finality 16 has a constant but no case above, so it ends here together with the returns and
    // transfers.
    default:
        return CfopDirection::Unknown;
    }
}
