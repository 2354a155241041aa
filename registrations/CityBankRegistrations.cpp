/*
 * Builds the declarations for cities, bank institutions and bank accounts, plus the city look-up
 * and state helpers. City rules do more than refuse: one of them fills in the state code and the
 * country, while the others test what was typed. The abroad marker is shared by the state list,
 * the code function and the city rules, so all of them agree on which city is foreign. An account
 * refers to an institution through AGB_ID.
 */
#include "registrations/CityBankRegistrations.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/helpers/StateCodes.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/DataField.h"

namespace {

// Stored in CIT_UF in place of a state. CityStates offers it, and abroad() and CityStateCode
// recognise it, so all three change together.
const QString kAbroad = QStringLiteral("EX");

bool abroad(RegistrationModule& m)
{
    // Spaces and case are ignored, so " ex " counts as abroad. A blank state does not, and is
    // treated as Brazilian by the rules below.
    return m.Text(QStringLiteral("CIT_UF")).trimmed().compare(kAbroad, Qt::CaseInsensitive) == 0;
}

// The state code follows the state on every save, and a Brazilian city is in Brazil
// whatever was typed as its country.
QString deriveCountry(RegistrationModule& m)
{
    const int code = CityStateCode(m.Text(QStringLiteral("CIT_UF")));
    // A code of 0 means no state was recognised; the field is then set to null instead of keeping
    // a 0 or the code of an earlier state. "EX" gives 54, which is stored.
    m.SetValue(QStringLiteral("CIT_IDUF"), code ? QVariant(code) : QVariant());
    // Overwrites the country pair for a city that is not abroad. For "EX" both fields keep what
    // was typed, and the two country rules in CityRegistration judge them.
    if (!abroad(m)) {
        m.SetValue(QStringLiteral("CIT_CODPAIS"), 1058);
        m.SetValue(QStringLiteral("CIT_NAMEPAIS"), QStringLiteral("BRASIL"));
    }
    // An empty text means no objection: this runs as a rule for its side effects and never refuses
    // a save.
    return QString();
}

} // namespace

QStringList CityStates()
{
    // The abroad entry comes last, after the units.
    return StateAbbreviations() + QStringList{kAbroad};
}

int CityStateCode(const QString& state)
{
    // The abroad test comes first because "EX" is not a federative unit; other values are left to
    // IbgeStateCode.
    return state.trimmed().compare(kAbroad, Qt::CaseInsensitive) == 0 ? 54 : IbgeStateCode(state);
}

RegistrationLookup CityLookup()
{
    RegistrationLookup l = CodeLookup(QStringLiteral("CIT_ID"), QStringLiteral("CITY"), {QStringLiteral("CIT_NAME"), QStringLiteral("CIT_UF")},
                                      QStringLiteral("O campo cidade deve ser preenchido!"), QStringLiteral("O campo cidade é inválido"),
                                      {QStringLiteral("Consulta Cidades"), skCity});
    // Without this, the name and state of the previous city could stay beside a code that was not
    // found.
    l.clearDisplay = true;
    return l;
}

// The plain required fields come first, then the rule that derives state code and country, then
// the two that test the country of a city abroad.
RegistrationDeclaration CityRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqCity, QStringLiteral("City"), QStringLiteral("CIT_ID"), QStringLiteral("CIT_ID"),
                                                   {QStringLiteral("Consulta Cidades"), skCity});
    d.checks = {
        RequireText(QStringLiteral("CIT_NAME"), QStringLiteral("O Campo cidade deve ser preenchido!")),
        RequireText(QStringLiteral("CIT_UF"), QStringLiteral("O campo estado deve ser preenchido!")),
        RequireText(QStringLiteral("CIT_IBGE"), QStringLiteral("O campo IBGE deve ser preenchido!")),
        RequireText(QStringLiteral("CIT_RECFED"), QStringLiteral("O campo Receita Federal deve ser preenchido!")),
    };
    // A city abroad names its own country.
    d.checks << Rule(QStringLiteral("CIT_UF"), deriveCountry)
             << Rule(QStringLiteral("CIT_CODPAIS"),
                     [](RegistrationModule& m) {
                         // A country code of 0 counts as missing, like a blank one. With "EX" and
                         // 0 the save is refused; with a Brazilian state the rule returns an empty
                         // text whatever the field holds.
                         return abroad(m) && (m.IsBlank(QStringLiteral("CIT_CODPAIS")) || m.Field(QStringLiteral("CIT_CODPAIS"))->asInteger() == 0)
                             ? QStringLiteral("O campo Código país ser preenchido!")
                             : QString();
                     })
             << Rule(QStringLiteral("CIT_NAMEPAIS"), [](RegistrationModule& m) {
                    // Same pattern for the name, but only blankness is tested.
                    return abroad(m) && m.IsBlank(QStringLiteral("CIT_NAMEPAIS")) ? QStringLiteral("O campo Nome país ser preenchido!")
                                                                               : QString();
                });
    return d;
}

// These are the institutions themselves; BankRegistration looks them up in its AGB_ID field and
// shows their number and description.
RegistrationDeclaration AgencyBankRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqAgencyBank, QStringLiteral("AgencyBank"), QStringLiteral("AGB_ID"),
                                                   QStringLiteral("AGB_ID"), {QStringLiteral("Consulta Banco(s)"), skAgencyBank});
    d.checks = {RequireText(QStringLiteral("AGB_NUMBER"), QStringLiteral("O Campo Nro Banco deve ser preenchido!")),
                RequireText(QStringLiteral("AGB_DESCRIPTION"), QStringLiteral("O Campo Descrição deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration BankRegistration(TDmBasic& basic)
{
    // The look-up's key is the account's AGB_ID, found in AGENCYABANK. Its display fields are
    // separate from BAN_NUMBERBANK, which the account keeps itself.
    RegistrationLookup bank = CodeLookup(QStringLiteral("AGB_ID"), QStringLiteral("AGENCYABANK"),
                                         {QStringLiteral("AGB_NUMBER"), QStringLiteral("AGB_DESCRIPTION")},
                                         QStringLiteral("O Campo Banco deve ser preenchido!"), QStringLiteral("O campo banco é inválido"),
                                         {QStringLiteral("Consulta Banco(s)"), skAgencyBank});
    bank.clearDisplay = true;

    RegistrationDeclaration d = basic.Registration(basic.sqqBank, QStringLiteral("Bank"), QStringLiteral("BAN_ID"), QStringLiteral("BAN_ID"),
                                                   {QStringLiteral("Consulta Bancos"), skBankAccount});
    // The look-up is attached here, but the AGB_ID check at the end of the list uses RequireText,
    // not RequireLookup, so it only demands that a code is present.
    d.lookups = {bank};
    // The bank's code is checked on Enter only; the database refuses one that is gone.
    d.checks = {
        RequireText(QStringLiteral("BAN_NUMBERBANK"), QStringLiteral("O Campo Nro do Banco deve ser preenchido!")),
        RequireText(QStringLiteral("BAN_CART"), QStringLiteral("O Campo Carteira deve ser preenchido!")),
        RequireText(QStringLiteral("BAN_MOD"), QStringLiteral("O Campo Modalidade deve ser preenchido!")),
        Rule(QStringLiteral("BAN_CONV"),
             [](RegistrationModule& m) {
                 // Bank 756 works without an agreement.
                 const bool exempt = m.Field(QStringLiteral("BAN_NUMBERBANK"))->asInteger() == 756;
                 // The exemption reads the account's own BAN_NUMBERBANK, not the number shown by
                 // the look-up. With 756 a blank agreement passes; with 1 it is refused.
                 return !exempt && m.IsBlank(QStringLiteral("BAN_CONV")) ? QStringLiteral("O Campo Convênio deve ser preenchido!")
                                                                          : QString();
             }),
        RequireText(QStringLiteral("BAN_AGEN"), QStringLiteral("O Campo Agência deve ser preenchido!")),
        RequireText(QStringLiteral("BAN_AGENDIGIT"), QStringLiteral("O Campo Digito da Agência deve ser preenchido!")),
        RequireText(QStringLiteral("BAN_ACCOUNT"), QStringLiteral("O Campo Conta Corrente deve ser preenchido!")),
        RequireText(QStringLiteral("BAN_DIGIT"), QStringLiteral("O Campo Digito deve ser preenchido!")),
        RequireText(QStringLiteral("AGB_ID"), QStringLiteral("O Campo Banco deve ser preenchido!")),
    };
    return d;
}
