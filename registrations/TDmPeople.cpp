/*
 * Turns TDmBasic's customer dataset into a registration by handing the base class a declaration of
 * look-ups, details, defaults, checks and two hooks. The checks read the record through the module
 * passed to them and return an empty text when satisfied. Before a write, prepareRecord fills in
 * derived columns and, for a new customer, firstDeliveryAddress copies some of them into a
 * delivery row. After the write the second hook drops the pending photograph and the remembered
 * delivery key, so both survive a failed save and serve the next attempt.
 */
#include "registrations/TDmPeople.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/Customers.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/base/DayLog.h"
#include "core/conexao/TDmConexao.h"
#include "core/helpers/DocumentChecks.h"
#include "core/helpers/StateRegistration.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/db/DbConnection.h"

namespace {

const QString kYes = QStringLiteral("S");
const QString kNo = QStringLiteral("N");

// Only a PEO_TYPE of exactly 1 makes a company; blank counts as a person, like the default 0. The
// answer picks CNPJ or CPF and I.E or R.G, and it decides whether prepareRecord may touch
// PEO_CONSCONT.
bool isCompany(RegistrationModule& m)
{
    return !m.IsBlank(QStringLiteral("PEO_TYPE")) && m.Field(QStringLiteral("PEO_TYPE"))->asInteger() == 1;
}

RegistrationLookup lookup(const char* field, const char* table, const char* shown, const char* invalid, const char* caption,
                          int kind)
{
    RegistrationLookup l;
    l.field = QString::fromLatin1(field);
    l.table = QString::fromLatin1(table);
    l.keyColumn = l.field;
    l.display = {{QString::fromLatin1(shown), QString::fromLatin1(shown)}};
    l.invalidMessage = QString::fromUtf8(invalid);
    l.clearDisplay = true;
    l.search = {QString::fromUtf8(caption), kind};
    return l;
}

// A code given for an optional look-up must exist; an empty one passes.
RegistrationCheck optionalLookup(const char* field, const char* message)
{
    const QString f = QString::fromLatin1(field);
    const QString text = QString::fromUtf8(message);
    return Rule(f, [f, text](RegistrationModule& m) {
        if (m.IsBlank(f))
            return QString();
        // Only a Refused result gets this field's own wording; any other failure keeps its text,
        // so its cause is not hidden behind "inválido".
        const RegistrationResult r = m.CheckLookup(f);
        return r.ok() ? QString() : (r.kind == RegistrationResult::Refused ? text : r.text());
    });
}

} // namespace

// Static and given both objects as arguments, because it runs while the base class is still being
// constructed: m_basic, m_photo and m_firstDeliveryKey do not exist yet. The lambdas may store
// self here, but nothing may use it before the constructor has finished.
RegistrationDeclaration TDmPeople::declaration(TDmBasic& basic, TDmPeople* self)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("People");
    d.dataSet = basic.cdsPeople;
    d.keyField = QStringLiteral("PEO_ID");
    d.sequence = QStringLiteral("PEO_ID");
    d.placeholderKey = 99999;
    d.search = {QStringLiteral("Consulta Clientes"), skPeople};
    d.inactiveField = QStringLiteral("PEO_STATUS");
    d.deleteQuestion = QStringLiteral("Deseja excluir este registro? ");

    RegistrationLookup city = CityLookup();
    city.invalidMessage = QStringLiteral("O campo cidade é Inválido");
    d.lookups = {city,
                 lookup("SLM_ID", "SALESMAN", "SLM_NAME", "O campo vendedor é Inválido", "Consulta Vendedor", skSalesMan),
                 lookup("PAY_ID", "PAYMENT", "PAY_DESCRIPTION", "O campo pagamento é Inválido", "Consulta Forma de Pagamento",
                        skPayment)};
    // Rows the dialogs keyed already keep their keys; these are for any that were not.
    d.details = {{basic.cdsDeliveryPeople, QStringLiteral("PPD_ID"), QStringLiteral("PPD_ID"), 0},
                 {basic.cdsPeopleReference, QStringLiteral("PER_ID"), QStringLiteral("PER_ID"), 0},
                 {basic.cdsAcesso, QStringLiteral("PPA_ID"), QStringLiteral("PPA_ID"), 0}};
    d.defaults = [](ClientDataSet& cds) {
        cds.FieldByName(QStringLiteral("PEO_TYPESIT"))->setAsString(QStringLiteral("C"));
        cds.FieldByName(QStringLiteral("PEO_TYPE"))->setAsInteger(0);
    };

    // The sense is inverted: "0" switches the document checks on and any other text switches them
    // off. The parameter is asked for at each check, not once when the declaration is built.
    auto checksDocuments = [self] { return self->Parameter(QStringLiteral("CHECKDOCPEOPLE")) == QLatin1String("0"); };
    d.checks = {
        RequireText(QStringLiteral("PEO_NAME"), QStringLiteral("O Campo nome deve ser preenchido!")),
        RequireText(QStringLiteral("PEO_ADDRESS"), QStringLiteral("O Campo endereço deve ser preenchido!")),
        CheckCep(QStringLiteral("PEO_CEP"), QStringLiteral("O Campo cep deve ser preenchido!"), QStringLiteral("O Campo cep é inválido !")),
        RequireText(QStringLiteral("PEO_NEIGHBOR"), QStringLiteral("O Campo Bairro deve ser preenchido!")),
        RequireLookup(QStringLiteral("CIT_ID"), QStringLiteral("O campo cidade é inválido")),
        optionalLookup("SLM_ID", "O campo vendedor é inválido"),
        optionalLookup("PAY_ID", "O campo forma de pagamento é inválido"),
        Rule(QStringLiteral("PEO_DOC"),
             [checksDocuments](RegistrationModule& m) {
                 // With the checks off even a malformed number passes this rule, but the duplicate
                 // check further down still looks at it.
                 if (!checksDocuments())
                     return QString();
                 const QString doc = m.Text(QStringLiteral("PEO_DOC")).trimmed();
                 const bool company = isCompany(m);
                 if (doc.isEmpty())
                     return company ? QStringLiteral("O Campo CNPJ deve ser preenchido!")
                                    : QStringLiteral("O Campo C.P.F deve ser preenchido!");
                 if (company)
                     return ValidateCNPJ(doc) ? QString() : QStringLiteral("C.N.P.J Inválido");
                 return ValidateCPF(doc) ? QString() : QStringLiteral("C.P.F Inválido");
             }),
        Rule(QStringLiteral("PEO_INSESTADUAL"),
             [checksDocuments](RegistrationModule& m) {
                 if (!checksDocuments())
                     return QString();
                 const QString ie = m.Text(QStringLiteral("PEO_INSESTADUAL")).trimmed();
                 const bool company = isCompany(m);
                 if (ie.isEmpty())
                     return company ? QStringLiteral("O Campo I.E deve ser preenchido!")
                                    : QStringLiteral("O Campo R.G deve ser preenchido!");
                 // Only a company's number is validated, and against the state in CIT_UF, so that
                 // column must already match the chosen city. A person's R.G has only to be filled
                 // in.
                 if (company && !ValidateStateRegistration(ie, m.Text(QStringLiteral("CIT_UF")).trimmed()))
                     return QStringLiteral("Insc. Estadual inválida");
                 return QString();
             }),
        CheckEmail(QStringLiteral("PEO_EMAIL")),
        Rule(QStringLiteral("PEO_LIMITCREDIT"),
             [self](RegistrationModule& m) {
                 // A blank limit counts as zero. With CHECKLIMITPEOPLE at "0", blank and 0 are
                 // refused; with another value they pass. A limit of -5 is refused either way,
                 // because the sign is tested first.
                 const Money limit = m.IsBlank(QStringLiteral("PEO_LIMITCREDIT")) ? Money()
                                                                                 : m.Field(QStringLiteral("PEO_LIMITCREDIT"))->asMoney();
                 if (limit.isNegative())
                     return QStringLiteral("O campo L. de Crédito é inválido");
                 if (limit.isZero() && self->Parameter(QStringLiteral("CHECKLIMITPEOPLE")) == QLatin1String("0"))
                     return QStringLiteral("O Campo L. de Crédito deve ser preenchido!");
                 return QString();
             }),
    };
    RegistrationCheck duplicate = Rule(QStringLiteral("PEO_DOC"), [](RegistrationModule& m) {
        const QString doc = m.Text(QStringLiteral("PEO_DOC")).trimmed();
        // Several customers may lack a document when the checks are off, so an empty one is not
        // treated as a duplicate.
        if (doc.isEmpty())
            return QString();
        const bool taken = m.IsNew() ? FindActiveCustomerByDocument(m.connection(), doc) != 0
                                     : CountActiveCustomersByDocument(m.connection(), doc) > 1;
        return taken ? QStringLiteral("Cliente já existente no sistema com esse CPF/CNPJ [%1]").arg(doc) : QString();
    });
    // The append stores a copy of the check, so the flag has to be set before it.
    duplicate.saveOnly = true;
    d.checks.append(duplicate);

    d.beforeWrite = [self](RegistrationModule&) { self->prepareRecord(); };
    d.afterWrite = [self](RegistrationModule& m) {
        // Cleared here and not in prepareRecord, since a save that fails after the preparation
        // needs both values again. If the photograph stayed, the next customer saved would receive
        // it.
        self->m_photo.clear();
        self->m_firstDeliveryKey = 0;
        // The terminals copy the customer again from the row just written.
        if (!ExecuteSQL(m.connection(), QStringLiteral("DELETE FROM PEOPLEXTERMINAL WHERE PEO_ID = :PEO_ID"),
                        {{QStringLiteral("PEO_ID"), m.Value(QStringLiteral("PEO_ID"))}}))
            WriteLog(QStringLiteral("Erro ao apagar cliente tabela ECF"));
    };
    return d;
}

TDmPeople::TDmPeople(TDmBasic& basic, QObject* parent)
    : RegistrationModule(declaration(basic, this), parent)
    , m_basic(basic)
{
}

QString TDmPeople::Parameter(const QString& code) const
{
    const int company = CurrentSession().company().id;
    return GetSystemParameter(connection(), code, company > 0 ? QString::number(company) : QString()).trimmed();
}

QString TDmPeople::CompanyState() const
{
    // A missing, closed or empty company dataset and a missing column all end in an empty text,
    // which makes prepareRecord leave PEO_CONSCONT alone.
    ClientDataSet* company = DmConexao ? DmConexao->cdsCompany : nullptr;
    if (!company || !company->Active() || company->IsEmpty())
        return QString();
    const DataField* state = company->FindField(QStringLiteral("CIT_UF"));
    return state ? state->asString().trimmed() : QString();
}

// PEO_NUMBER must get its "S/N" before firstDeliveryAddress copies it, or the new address would be
// left without a number. The steps can run again after a failed save: each sets a value rather
// than adding to one, and the delivery row is found again by its key.
void TDmPeople::prepareRecord()
{
    if (Text(QStringLiteral("PEO_OPTSIMPLES")).trimmed() != kYes)
        SetValue(QStringLiteral("PEO_OPTSIMPLES"), kNo);
    // A person of another state buys as a final consumer; a rural producer keeps what
    // was chosen, and so does a customer abroad or when the company's state is unknown.
    const QString state = Text(QStringLiteral("CIT_UF")).trimmed();
    const QString companyState = CompanyState();
    // A person in SP buying from a company in RJ gets 'S'. With both in SP nothing is written, and
    // the value already in the record stays.
    if (IsBlank(QStringLiteral("PEO_INSPRODRURAL")) && state != QLatin1String("EX") && !isCompany(*this)
        && !companyState.isEmpty() && state != companyState)
        SetValue(QStringLiteral("PEO_CONSCONT"), kYes);
    if (IsBlank(QStringLiteral("PEO_NUMBER")))
        SetValue(QStringLiteral("PEO_NUMBER"), QStringLiteral("S/N"));
    if (IsNew())
        firstDeliveryAddress();
    // Empty means that no photograph is pending, so the stored one is kept rather than erased.
    if (!m_photo.isEmpty())
        SetValue(QStringLiteral("PEO_IMAGEM"), m_photo);
    SetValue(QStringLiteral("PEO_EXPORTED"), kNo);
}

void TDmPeople::firstDeliveryAddress()
{
    ClientDataSet* delivery = m_basic.cdsDeliveryPeople;
    // Locate and Append both leave the current row, so an address still being typed is posted
    // first.
    if (delivery->State() == DataSetState::Edit || delivery->State() == DataSetState::Insert)
        delivery->Post();
    // A save that failed made the address already: it takes the address as it is now.
    if (m_firstDeliveryKey != 0 && delivery->Locate(QStringLiteral("PPD_ID"), m_firstDeliveryKey)) {
        // The key alone is not enough: one left from a registration that was given up finds no row
        // among another customer's addresses, and a new row is made instead.
        delivery->Edit();
    } else {
        bool drawn = false;
        // Drawn before Append, so a failed draw throws without leaving a half-filled row in the
        // dataset.
        const int key = NextSequence(connection(), QStringLiteral("PPD_ID"), &drawn);
        if (!drawn)
            throw DataSetError(QStringLiteral("Não foi possível gerar a chave do endereço de entrega."));
        delivery->Append();
        delivery->FieldByName(QStringLiteral("PPD_ID"))->setAsInteger(key);
        m_firstDeliveryKey = key;
    }
    auto copy = [&](const char* to, const char* from) {
        delivery->FieldByName(QString::fromLatin1(to))->setValue(Value(QString::fromLatin1(from)));
    };
    copy("PPD_ADDRESS", "PEO_ADDRESS");
    copy("PPD_NUMBER", "PEO_NUMBER");
    copy("PPD_NEIGHBOR", "PEO_NEIGHBOR");
    copy("PPD_CEP", "PEO_CEP");
    copy("CIT_ID", "CIT_ID");
    copy("CIT_NAME", "CIT_NAME");
    copy("CIT_UF", "CIT_UF");
    // The address's columns are narrower than the customer's: a complement keeps what
    // fits, a telephone that does not fit is left out rather than cut into another number.
    DataField* completion = delivery->FieldByName(QStringLiteral("PPD_COMP"));
    const QString comp = Text(QStringLiteral("PEO_COMPLETION")).trimmed();
    // A size of 0 is taken as no limit. With a size of 20, a complement of 25 characters keeps its
    // first 20; an empty one is stored as null.
    completion->setValue(comp.isEmpty() ? QVariant() : QVariant(completion->size() > 0 ? comp.left(completion->size()) : comp));
    DataField* telephone = delivery->FieldByName(QStringLiteral("PPD_TELEPHONE"));
    const QString phone = Text(QStringLiteral("PEO_TELEPHONE1")).trimmed();
    telephone->setValue(phone.isEmpty() || (telephone->size() > 0 && phone.size() > telephone->size()) ? QVariant()
                                                                                                          : QVariant(phone));
    delivery->Post();
}
