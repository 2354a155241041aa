/*
 * Builds the product registration's choice lists, turns stored codes into display texts and checks
 * or makes bar codes and NCMs. The lists are function-local statics: the first call builds them
 * and later calls return a reference to the same object, so callers may keep the reference but
 * can't change the list. The rest are pure functions of their arguments. Two of them feed the
 * nested rows: IncidenceOfRegime decides a price row's incidence, and IsAcceptedProductBarcode,
 * which relies on IsValidGtin, guards a reference row's bar code.
 */
#include "registrations/ProductCodes.h"

#include "core/helpers/DocumentChecks.h"

namespace {

// Decodes the literals as UTF-8, because captions such as "Antibiótico" would turn into wrong
// characters if read as Latin-1.
QList<CodedEntry> entries(std::initializer_list<std::pair<const char*, const char*>> list)
{
    QList<CodedEntry> out;
    for (const auto& [caption, code] : list)
        out.append({QString::fromUtf8(caption), QString::fromUtf8(code)});
    return out;
}

// The list counterpart of entries; UTF-8 matters here for the superscripts in "MT¹", "MT²" and
// "MT³".
QStringList texts(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* t : list)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

const QStringList& ProductPackagings()
{
    static const QStringList list = texts({"CXA", "UND", "PCT", "KLG", "FRD", "SCO", "DZA", "PCA", "MT¹", "MT²", "MT³",
                                           "DRA", "BRA", "PTE", "VID", "BLD", "LTR", "GRM", "RLO", "DZE", "TON", "MLT"});
    return list;
}

const QStringList& ReferencePackagings()
{
    // Cuts by position, so the order of ProductPackagings matters: the first 20 leave out "TON"
    // and "MLT", and an entry inserted before those two would push another one out.
    static const QStringList list = ProductPackagings().mid(0, 20);
    return list;
}

const QList<CodedEntry>& ProductOrigins()
{
    static const QList<CodedEntry> list = entries({
        {"NACIONAL", "NC"},
        {"ESTRANGEIRA IMP. DIRETA", "ID"},
        {"ESTRANGEIRA ADQ. NO MERC. INTERNO", "MI"},
        {"NACIONAL SUPERIOR 40%", "NS"},
        {"NACIONAL PROC PROD BASICO", "NP"},
        {"NACIONAL INFERIOR 40%", "NI"},
        {"ESTRANGEIRA IMP DIRETA", "EI"},
        {"ESTRANGEIRA ADQ MERC INTERNO", "EA"},
    });
    return list;
}

const QList<CodedEntry>& TherapeuticClasses()
{
    static const QList<CodedEntry> list = entries({{"Antibiótico", "A"}, {"Psicotrópico", "P"}});
    return list;
}

const QList<CodedEntry>& TaxItemTypes()
{
    static const QList<CodedEntry> list = entries({
        {"MERCADORIA PARA REVENDA", "MB"},
        {"MATÉIRA PRIMA", "MP"},
        {"EMBALAGEM", "EB"},
        {"PRODUTO EM PROCESSO", "PP"},
        {"PRODUTO ACABADO", "PA"},
        {"SUBPRODUTO", "SB"},
        {"PRODUTO INTERMEDIÁRIO", "PI"},
        {"MATERIAL DE USO E CONSUMO", "MC"},
        {"ATIVO IMOBILIZADO", "AI"},
        {"SERVIÇOS", "SV"},
        {"OUTROS INSUMO", "OI"},
        {"OUTRAS", "OU"},
    });
    return list;
}

const QStringList& PriceStates()
{
    static const QStringList list = texts({"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                                           "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"});
    return list;
}

const QStringList& AnpStates()
{
    // Goes through PriceStates() so that its static is built first; "EX" is appended last and
    // keeps the 27 shared states at the same positions in both lists.
    static const QStringList list = PriceStates() + QStringList{QStringLiteral("EX")};
    return list;
}

// Keeps the list's order, so index i here and index i in Codes belong to the same entry.
QStringList Captions(const QList<CodedEntry>& list)
{
    QStringList out;
    for (const CodedEntry& e : list)
        out << e.caption;
    return out;
}

QStringList Codes(const QList<CodedEntry>& list)
{
    QStringList out;
    for (const CodedEntry& e : list)
        out << e.code;
    return out;
}

// Trims and uppercases first, so " lr " reads as "LR".
QString FederalRegimeText(const QString& stored)
{
    const QString code = stored.trimmed().toUpper();
    if (code == QLatin1String("SI") || code == QLatin1String("SN"))
        return QStringLiteral("SIMPLES NACIONAL");
    if (code == QLatin1String("LR"))
        return QStringLiteral("LUCRO REAL");
    if (code == QLatin1String("LP"))
        return QStringLiteral("LUCRO PRESUMIDO");
    if (code == QLatin1String("II"))
        return QStringLiteral("ISENTO IMUNE");
    return QString();
}

// The null character for an unlisted regime is a signal to ProductPrices, which then leaves
// PRP_INCIDE as it is.
QChar IncidenceOfRegime(const QString& stored)
{
    const QString code = stored.trimmed().toUpper();
    if (code == QLatin1String("LR"))
        return u'A';
    if (code == QLatin1String("LP"))
        return u'S';
    if (code == QLatin1String("SI") || code == QLatin1String("II"))
        return u'N';
    return QChar();
}

// Compares the trimmed text with case respected; an unknown status comes back exactly as stored,
// spaces included.
QString ReferenceStatusText(const QString& stored)
{
    const QString t = stored.trimmed();
    if (t == QLatin1String("A") || t == QLatin1String("ATIVO"))
        return QStringLiteral("ATIVO");
    if (t == QLatin1String("I") || t == QLatin1String("INATIVO"))
        return QStringLiteral("INATIVO");
    return stored;
}

bool IsValidGtin(const QString& code)
{
    // The length test comes first, so an empty code ends here and code.back() below has a
    // character to read.
    const qsizetype n = code.size();
    if ((n != 8 && n != 12 && n != 13 && n != 14) || !IsAllDigits(code))
        return false;
    // Weights 3, 1, 3 ... from the digit next to the check digit leftwards, whatever
    // the length.
    int sum = 0;
    for (qsizetype i = n - 2, k = 0; i >= 0; --i, ++k)
        sum += DigitValue(code.at(i)) * (k % 2 == 0 ? 3 : 1);
    // The outer % 10 turns a 10 into 0 when the sum is a multiple of ten. For 12345670 the sum is
    // 21+6+15+4+9+2+3 = 60, 10 - 0 gives 10, and the expected check digit is 0.
    return DigitValue(code.back()) == (10 - sum % 10) % 10;
}

bool IsAcceptedProductBarcode(const QString& code)
{
    const QString t = code.trimmed();
    return t.isEmpty() || t == QLatin1String("SEM GTIN") || IsValidGtin(t);
}

QString GenerateProductEan(const QString& companyDocument, const QString& fiscalCode, QString* refusal)
{
    // mid counts from 0, so this takes characters 8 to 14; a shorter document yields fewer than
    // seven characters and is refused below.
    const QString prefix = companyDocument.mid(7, 7);
    const QString code = fiscalCode.trimmed();
    // Hands the reason out when the caller asked for one and returns the empty string that stands
    // for "no code".
    auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return QString();
    };
    // No company document (a shop without its company yet) gives no prefix: never an
    // EAN of zeros that every product would share.
    if (prefix.size() != 7 || !IsAllDigits(prefix) || code.isEmpty() || !IsAllDigits(code))
        return refuse(QStringLiteral("O Código de Barra só pode ser gerado com CNPJ e Código Fiscal numéricos"));
    // The prefix takes seven of the twelve places, so the fiscal code may have five digits at
    // most. Prefix 3000181 with code 42 gives 300018142, filled to 000300018142 before the check
    // digit.
    const QString body = prefix + code;
    if (body.size() > 12)
        return refuse(QStringLiteral("Código Fiscal [%1] longo demais para gerar o Código de Barra, informe o EAN").arg(code));
    const QString first12 = body.rightJustified(12, u'0');
    return first12 + EanCheckDigit(first12);
}

QString NormalizedNcm(const QString& typed)
{
    // Exactly seven characters get the zero: "1012100" becomes "01012100". Other lengths pass
    // unchanged and are left to IsWellFormedNcm.
    const QString t = typed.trimmed();
    return t.size() == 7 ? QStringLiteral("0") + t : t;
}

bool IsWellFormedNcm(const QString& ncm)
{
    return ncm.size() == 8 && IsAllDigits(ncm);
}
