/*
 * Builds the declarations that describe how a supplier, its bank accounts and its contacts are
 * registered: data set, key, lookups, questions and checks. Nothing is validated or saved while
 * they are built; the rules are stored as lambdas and run later against the RegistrationModule
 * they are handed. A rule answers with an empty string when the record passes and with the message
 * to show when it does not. The supplier stands on its own, while accounts and contacts are
 * declared as nested and bring their own queries.
 */
#include "registrations/SupplierRegistrations.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmSupplier.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

// Shared by the bank lookup and the account's bank rule, so a bad code reads the same from either.
const QString kBankInvalid = QStringLiteral("O campo banco é inválido");

// AGB_ID is both the field in the account row and the key in AGENCYABANK. The display pairs also
// use one name on both sides, and the account's bank rule relies on AGB_NUMBER as its focus field.
RegistrationLookup bankLookup()
{
    RegistrationLookup l;
    l.field = QStringLiteral("AGB_ID");
    l.table = QStringLiteral("AGENCYABANK");
    l.keyColumn = QStringLiteral("AGB_ID");
    l.display = {{QStringLiteral("AGB_NUMBER"), QStringLiteral("AGB_NUMBER")},
                 {QStringLiteral("AGB_DESCRIPTION"), QStringLiteral("AGB_DESCRIPTION")}};
    l.requiredMessage = QStringLiteral("O Campo banco deve ser preenchido!");
    l.invalidMessage = kBankInvalid;
    l.clearDisplay = true;
    l.search = {QStringLiteral("Consulta Banco(s)"), skAgencyBank};
    return l;
}

} // namespace

RegistrationDeclaration SupplierRegistration(TDmSupplier& supplier)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Supplier");
    d.dataSet = supplier.cdsSupplier;
    d.keyField = QStringLiteral("SUP_ID");
    d.sequence = QStringLiteral("SUP_ID");
    d.placeholderKey = 99999;
    d.search = {QStringLiteral("Consulta Forncedor"), skSupplierDoc};
    d.lookups = {CityLookup()};
    d.inactiveField = QStringLiteral("SUP_STATUS");
    d.deleteQuestion = QStringLiteral("Deseja excluir este fornecedor ? ");
    // SUP_TYPE is also what the document check and the state registration test are given, so 0 is
    // the type they work with until another is chosen.
    d.defaults = [](ClientDataSet& cds) {
        cds.FieldByName(QStringLiteral("SUP_TYPE"))->setAsInteger(0);
        cds.FieldByName(QStringLiteral("SUP_OPTSIMPLES"))->setAsString(QStringLiteral("N"));
    };
    // The duplicate rule keeps this pointer after the function has returned, so the data module
    // must outlive the declaration and its copies.
    TDmSupplier* s = &supplier;
    d.checks = {
        RequireText(QStringLiteral("SUP_NAME"), QStringLiteral("O Campo nome deve ser preenchido!")),
        RequireText(QStringLiteral("SUP_ADDRESS"), QStringLiteral("O Campo Endereço deve ser preenchido!")),
        CheckCep(QStringLiteral("SUP_CEP"), QStringLiteral("O Campo Cep deve ser preenchido!"), QStringLiteral("O Campo Cep é inválido !")),
        RequireLookup(QStringLiteral("CIT_ID"), QStringLiteral("O campo cidade é inválido!")),
        // No field: the focus stays where it was.
        Rule(QString(),
             [s](RegistrationModule& m) {
                 const QString doc = m.Text(QStringLiteral("SUP_DOC")).trimmed();
                 // Trimming comes first, so a document of blanks counts as empty and passes this
                 // rule without a query.
                 if (doc.isEmpty())
                     return QString();
                 // A new record is refused as soon as the search returns a nonzero value. An
                 // existing one is refused from a count of 2, because its own stored row may be
                 // among those counted.
                 const bool taken = m.IsNew() ? s->FindActiveByDocument(doc) != 0 : s->CountActiveByDocument(doc) > 1;
                 return taken ? QStringLiteral("Fornecedor já existente no sistema com esse CPF/CNPJ [%1]").arg(doc) : QString();
             }),
        CheckDocument(QStringLiteral("SUP_DOC"), QStringLiteral("SUP_TYPE")),
        CheckEmail(QStringLiteral("SUP_EMAIL")),
    };
    // A company's state registration that does not fit its city's state may be kept.
    const RegistrationCheck registration =
        CheckStateRegistration(QStringLiteral("SUP_INSESTADUAL"), QStringLiteral("SUP_TYPE"), QStringLiteral("CIT_UF"));
    // The check is reused as a question: its test is copied into the lambda, since the local goes
    // away on return. Whatever text the test gives is dropped and replaced by the question; an
    // empty result asks nothing.
    d.confirmations = {{registration.field, [test = registration.test](RegistrationModule& m) {
                            return test(m).isEmpty() ? QString() : QStringLiteral("Insc. Estadual inválida, deseja continuar ? ");
                        }}};
    return d;
}

RegistrationDeclaration SupplierAccountRegistration(TDmSupplier& supplier)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("AccountSupplier");
    d.dataSet = supplier.cdsAccount;
    d.query = supplier.sqqAccountSupplier;
    d.nested = true;
    d.keyField = QStringLiteral("ACC_ID");
    d.sequence = QStringLiteral("ACC_ID");
    d.lookups = {bankLookup()};
    d.deleteQuestion = QStringLiteral("Deseja excluir este Registro?");
    d.checks = {
        RequireText(QStringLiteral("AGB_ID"), QStringLiteral("O Campo banco deve ser preenchido!")),
        // A bank code with no bank: the focus goes to the bank's number.
        Rule(QStringLiteral("AGB_NUMBER"),
             [](RegistrationModule& m) {
                 const RegistrationResult r = m.CheckLookup(QStringLiteral("AGB_ID"));
                 // A refused code gets the fixed bank message; any other failure keeps its own
                 // text, so a different cause is not reported as an invalid bank.
                 return r.ok() ? QString() : (r.kind == RegistrationResult::Refused ? kBankInvalid : r.text());
             }),
        RequireText(QStringLiteral("ACC_ACCOUNT"), QStringLiteral("O Campo C/Corrente deve ser preenchido!")),
    };
    return d;
}

// Contacts have no lookup, defaults or confirmations: three required texts are the whole
// validation declared here, and the telephone's format is not examined.
RegistrationDeclaration SupplierContactRegistration(TDmSupplier& supplier)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("ContactSup");
    d.dataSet = supplier.cdsContactSup;
    d.query = supplier.sqqContactSup;
    d.nested = true;
    d.keyField = QStringLiteral("CTS_ID");
    d.sequence = QStringLiteral("CTS_ID");
    d.deleteQuestion = QStringLiteral("Deseja excluir este Registro?");
    d.checks = {
        RequireText(QStringLiteral("CTS_NAME"), QStringLiteral("O Campo Nome deve ser preenchido!")),
        RequireText(QStringLiteral("CTS_SECTOR"), QStringLiteral("O campo Setor deve ser preenchido!")),
        RequireText(QStringLiteral("CTS_TELEPHONE"), QStringLiteral("O campo Telefone deve ser preenchido!")),
    };
    return d;
}
