/*
 * Hands out the fixed choice lists as function-local statics: the first call builds a list and
 * later calls return a reference to the same object. Literal lists go through texts(), while the
 * library lists go through libraryNames(), which asks SecurityLibraries for each name. In a
 * StoredChoices pair, entry i of texts belongs to entry i of values, so the two must be extended
 * or reordered together.
 */
#include "registrations/CompanyLists.h"

#include "core/conexao/SecurityLibraries.h"

namespace {

QStringList texts(std::initializer_list<const char*> items)
{
    QStringList l;
    for (const char* i : items)
        l << QString::fromUtf8(i);
    return l;
}

// The stored names of one library kind in their order, then "Nenhum".
template <typename E>
QStringList libraryNames(QString (*name)(E), int count)
{
    // The cast needs enumerators that run from 0 to count - 1 without gaps. With a count of 3, the
    // names take indexes 0 to 2 and "Nenhum" takes 3.
    QStringList l;
    for (int i = 0; i < count; ++i)
        l << name(static_cast<E>(i));
    l << QStringLiteral("Nenhum");
    return l;
}

} // namespace

const StoredChoices& StateTaxRegimes()
{
    // A code has meaning only within its own list: "LR" here is the Simples Nacional entry over
    // the revenue limit, while FederalTaxRegimes() uses "LR" for LUCRO REAL.
    static const StoredChoices c{texts({"DÉBITO / CRÉDITO - REGIME NORMAL", "SIMPLES NACIONAL", "SIMPLES NACIONAL - EXC. LIM. RECEITA"}),
                                 texts({"DC", "SI", "LR"})};
    return c;
}

const StoredChoices& FederalTaxRegimes()
{
    static const StoredChoices c{texts({"SIMPLES NACIONAL", "LUCRO REAL", "LUCRO PRESUMIDO", "ISENTO IMUNE"}),
                                 texts({"SI", "LR", "LP", "II"})};
    return c;
}

const StoredChoices& WebEnvironments()
{
    static const StoredChoices c{texts({"PRODUÇÃO", "HOMOLOGAÇÃO"}), texts({"P", "H"})};
    return c;
}

const QStringList& NfeLayoutVersions()
{
    static const QStringList l = texts({"ve200", "ve300", "ve310", "ve400"});
    return l;
}

const QStringList& EmissionForms()
{
    static const QStringList l = texts({"NORMAL", "CONTINGÊNCIA", "SVCAN", "DPEC", "FSDA"});
    return l;
}

const QStringList& DanfeLayouts()
{
    static const QStringList l = texts({"RETRATO", "PAISAGEM"});
    return l;
}

const QStringList& SslLibNames()
{
    // The bound is the last listed enumerator plus one, so an enumerator added after libCustom
    // stays out of the list until this bound moves.
    static const QStringList l = libraryNames(&SecurityLibraries::sslLibName, SecurityLibraries::libCustom + 1);
    return l;
}

const QStringList& CryptLibNames()
{
    static const QStringList l = libraryNames(&SecurityLibraries::cryptLibName, SecurityLibraries::cryWinCrypt + 1);
    return l;
}

const QStringList& HttpLibNames()
{
    static const QStringList l = libraryNames(&SecurityLibraries::httpLibName, SecurityLibraries::httpIndy + 1);
    return l;
}

const QStringList& XmlSignNames()
{
    static const QStringList l = libraryNames(&SecurityLibraries::xmlSignName, SecurityLibraries::xsLibXml2 + 1);
    return l;
}

const QStringList& SslTypeNames()
{
    static const QStringList l = libraryNames(&SecurityLibraries::sslTypeName, SecurityLibraries::LT_SSHv2 + 1);
    return l;
}

const StoredChoices& ScaleFileFormats()
{
    static const StoredChoices c{texts({"Filizola Smart", "MGV5", "MGV6 "}), texts({"1", "2", "3"})};
    return c;
}

const QStringList& SatLibraryKinds()
{
    // Rows keep the position, 1 for "Dinâmico CDECL", so inserting or reordering entries would
    // change what saved terminals mean.
    static const QStringList l = texts({"Nenhum", "Dinâmico CDECL", "Dinâmico STDCALL"});
    return l;
}

const QStringList& FiscalEnvironments()
{
    static const QStringList l = texts({"Produção", "Homologação"});
    return l;
}

const QStringList& NfceEmissionModes()
{
    static const QStringList l = texts({"NORMAL", "OFF LINE"});
    return l;
}

const QStringList& DanfceLayouts()
{
    static const QStringList l = texts({"SEM GERACAO", "RETRATO", "PAISAGEM", "SIMPLIFICADO", "NFC-e", "MSG ELETRONICA"});
    return l;
}

const StoredChoices& TerminalEquipments()
{
    static const StoredChoices c{texts({"E-Sat", "NFC-e"}), texts({"S", "N"})};
    return c;
}
