/*
 * Builds the registration declarations for the customer's nested lists and reads back an access
 * entry's password. Each declaration starts from nestedRow(), which binds a dataset and query of
 * TDmBasic to a key field, and then gains its own required fields. The two lists with an address
 * share cityNameLookup(). Passwords pass through a pair that must stay matched: the beforeWrite
 * step of PeopleAccessRegistration() protects them, and AccessPassword() opens them.
 */
#include "registrations/CustomerRegistrations.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/conexao/SecretProtection.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

const QString kCityInvalid = QStringLiteral("O campo cidade é inválido");

RegistrationDeclaration nestedRow(const char* name, ClientDataSet* rows, SqlQuery* query, const char* key)
{
    RegistrationDeclaration d = NestedRegistration(QString::fromLatin1(name), rows, query, QString::fromLatin1(key));
    d.deleteQuestion = QStringLiteral("Deseja excluir este registro? ");
    return d;
}

// The city of an address: required, and it must exist. Only the name is looked up.
RegistrationLookup cityNameLookup()
{
    // Starts from the shared city lookup and changes only this copy: the display list is replaced
    // by the single CIT_NAME pair, so no other city column is filled in.
    RegistrationLookup city = CityLookup();
    city.display = {{QStringLiteral("CIT_NAME"), QStringLiteral("CIT_NAME")}};
    city.requiredMessage = QStringLiteral("O Campo Cidade deve ser preenchido!");
    city.invalidMessage = kCityInvalid;
    return city;
}

} // namespace

RegistrationDeclaration DeliveryAddressRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = nestedRow("DeliveryPeople", basic.cdsDeliveryPeople, basic.sqqPeopleDelivery, "PPD_ID");
    d.lookups = {cityNameLookup()};
    d.checks = {RequireText(QStringLiteral("PPD_ADDRESS"), QStringLiteral("O Campo Endereço deve ser preenchido!")),
                RequireText(QStringLiteral("PPD_NEIGHBOR"), QStringLiteral("O Campo Bairro deve ser preenchido!")),
                RequireText(QStringLiteral("PPD_CEP"), QStringLiteral("O Campo Cep deve ser preenchido!"))};
    // The text checks cover only the typed fields. The city is a key resolved through the lookup
    // declared above, so it needs its own check on CIT_ID.
    d.checks << RequireLookup(QStringLiteral("CIT_ID"));
    return d;
}

RegistrationDeclaration CommercialReferenceRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = nestedRow("PeopleReference", basic.cdsPeopleReference, basic.sqqPeopleReference, "PER_ID");
    d.lookups = {cityNameLookup()};
    d.checks = {RequireText(QStringLiteral("PER_DESC"), QStringLiteral("O Campo Empresa deve ser preenchido!")),
                RequireText(QStringLiteral("PER_CONTACT"), QStringLiteral("O Campo Contato deve ser preenchido!")),
                RequireText(QStringLiteral("PER_TELEPHONE"), QStringLiteral("O Campo Telefone deve ser preenchido!"))};
    d.checks << RequireLookup(QStringLiteral("CIT_ID"));
    return d;
}

RegistrationDeclaration PeopleAccessRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = nestedRow("AccessPeople", basic.cdsAcesso, basic.sqqAcesso, "PPA_ID");
    d.checks = {RequireText(QStringLiteral("PPA_IP"), QStringLiteral("O Campo Acesso deve ser preenchido!")),
                RequireText(QStringLiteral("PPA_USER"), QStringLiteral("O Campo Usuário deve ser preenchido!")),
                RequireText(QStringLiteral("PPA_PASSWORD"), QStringLiteral("O Campo Password deve ser preenchido!"))};
    // The clear text never reaches the customer's change set, let alone the database.
    d.beforeWrite = [](RegistrationModule& m) {
        const QString stored = m.Text(QStringLiteral("PPA_PASSWORD"));
        // An entry saved again without a new password already holds the protected form. Without
        // this test it would be protected twice, and AccessPassword(), which opens one layer,
        // would return protected text instead of the password.
        if (!IsProtectedSecret(stored))
            m.SetValue(QStringLiteral("PPA_PASSWORD"), ProtectSecret(stored));
    };
    return d;
}

QStringList AccessKinds()
{
    return {QStringLiteral("Terminal Server"), QStringLiteral("VNC"), QStringLiteral("Team Viewer"), QStringLiteral("Logmein"),
            QStringLiteral("Outros")};
}

QString AccessPassword(const ClientDataSet& access, bool* ok)
{
    if (ok)
        *ok = true;
    const DataField* f = access.FindField(QStringLiteral("PPA_PASSWORD"));
    if (!f || f->isNull())
        return QString();
    return UnprotectSecret(f->asString(), ok);
}
