/*
 * Edits a company together with four nested lists (parameters, accountant, scale export and
 * terminals) and does the work that follows from a stored company. companyDeclaration() gives the
 * base module the statement, look-ups and checks, and names prepareWrite() as the step before
 * writing. Save() passes to the base and, on Done, runs followUps(), which updates the session,
 * tax and parameter data. m_regimeAtEdit and m_productEcfBefore carry the values from before the
 * write to that step, and m_notices carries its messages out. Terminals have their own start, save
 * and cancel inside the company's edit; their rows reach the database with the company.
 */
#include "registrations/TDmCompany.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/CompanyLists.h"
#include "registrations/DetailRows.h"
#include "registrations/FiscalRules.h"
#include "registrations/RegistrationChecks.h"

#include "core/base/DayLog.h"
#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/lookups/BulkPosting.h"
#include "core/params/SystemParameters.h"
#include "core/query/NamedQuery.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/devices/TerminalDeviceLists.h"

#include <QDate>

// Not a column of the company: the terminals' rule carries it in the place of a field name, so
// that a refusal can be told apart as one about the list of terminals.
const QString TDmCompany::kTerminalsField = QStringLiteral("POSXSETTIGNS");
const QString TDmCompany::kDuplicateTerminalKey = QStringLiteral("Já existe um terminal cadastrado com essa chave !");

namespace {

// TEMPLATENF and CITY are each joined twice, so the second pair needs aliases: TNF_DESCRIPTION_1,
// TNF_SERIE_1 and PROVCITY must stay spelt as the look-ups below write them. The certificate's
// status is tested in the join and not in the WHERE, so a company with an inactive certificate
// still opens, with CET_PATH and CET_SERIE null. The company's own city is required by its INNER
// JOIN, and a status other than 'A' gives an empty result.
const char* const kCompanySql =
    "SELECT COP.COP_ID, COP.COP_TYPE, COP.COP_NAME, COP.COP_FANTASY, COP.COP_ADDRESS, COP.COP_COMPLETION, COP.COP_NUMBER, "
    "COP.COP_NEIGHBOR, COP.COP_CEP, COP.CIT_ID, COP.COP_DOC, COP.COP_INSESTADUAL, COP.COP_TELEPHONE1, COP.COP_TELEPHONE2, "
    "COP.COP_MOBILE, COP.COP_NOTE, COP.COP_INSMUNICIPAL, COP.COP_CNAEFISCAL, COP.COP_REGEST, COP.COP_REGFED, "
    "COP.COP_SUFRAMA, COP.COP_STATUS, COP.SYS_DATE, COP.COP_AGENCY, COP.COP_ACCOUNT, "
    "COP.TNF_ID, COP.COP_PROXY, COP.COP_PORT, COP.COP_USER, COP.COP_PASSWORD, COP.COP_WEBUF, COP.COP_WEBENVIRON, "
    "COP.COP_TIMEOUTNFE, COP.COP_VERSIONNFE, COP.COP_PERCICMSCRED, COP.COP_DANFE, COP.COP_MODEEMISSION, COP.COP_NUMBERNFE, "
    "COP.TNF_MFEID, COP.COP_MFEPROXY, COP.COP_MFEPORT, COP.COP_MFEUSER, COP.COP_MFEPASSWORD, COP.COP_MFEDANFE, "
    "COP.COP_MFEMODEEMISSION, COP.COP_MFEWEBUF, COP.COP_MFEWEBENVIRON, "
    "COP.COP_NFSESCHEMAS, COP.COP_NFSEDANFE, COP.COP_NFSEMODEEMISSION, COP.COP_NFSEPROXY, COP.COP_NFSEPORT, "
    "COP.COP_NFSEUSER, COP.COP_NFSEPASSWORD, COP.PVC_ID, COP.COP_NFSEWEBENVIRON, "
    "COP.COP_CFEDANFE, COP.COP_CFEMODEEMISSION, COP.COP_CFEPROXY, COP.COP_CFEPORT, COP.COP_CFEUSER, COP.COP_CFEPASSWORD, "
    "COP.COP_CFEWEBUF, COP.COP_CFEWEBENVIRON, "
    "COP.COP_EMAIL, COP.COP_USEREMAIL, COP.COP_PASSWORDEMAIL, COP.COP_HOMEPAGE, COP.COP_HOSTEMAIL, COP.COP_PORTEMAIL, "
    "COP.COP_AUTHSECURITY, COP.COP_AUTHTSL, COP.COP_PICTURE, COP.CET_ID, COP.COP_PATHXML, "
    "COP.COP_SSLLIB, COP.COP_CRYPTLIB, COP.COP_HTTPLIB, COP.COP_XMLSIGN, COP.COP_SSLTYPE, "
    "CIT.CIT_NAME, CIT.CIT_UF, TNF.TNF_DESCRIPTION, TNF.TNF_SERIE, CET.CET_PATH, CET.CET_SERIE, "
    "TNF1.TNF_DESCRIPTION AS TNF_DESCRIPTION_1, TNF1.TNF_SERIE AS TNF_SERIE_1, PVC.PVC_NUMBER, "
    "CIT1.CIT_NAME || ' - ' || CIT1.CIT_UF AS PROVCITY "
    "FROM COMPANY COP "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
    "LEFT JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
    "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = COP.CET_ID AND CET.CET_STATUS = 'A' "
    "LEFT JOIN TEMPLATENF TNF1 ON TNF1.TNF_ID = COP.TNF_MFEID "
    "LEFT JOIN PROVIDERXCITY PVC ON PVC.PVC_ID = COP.PVC_ID "
    "LEFT JOIN CITY CIT1 ON CIT1.CIT_ID = PVC.CIT_ID "
    "WHERE COP.COP_STATUS = 'A' AND COP.COP_ID = :COP_ID";

const char* const kParametersSql =
    "SELECT SP_CODE, COP_ID, SP_TYPE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, SP_DESCRIPTION "
    "FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = :COP_ID ORDER BY SP_CODE";

// The city is joined with LEFT JOIN because an accountant row is checked for its city once it has
// a name; a stored row without a city must still be loaded.
const char* const kCounterSql =
    "SELECT COU.COU_ID, COU.CIT_ID, CIT.CIT_NAME, CIT.CIT_UF, COU.COP_ID, COU.COU_NAME, COU.COU_FANTASY, "
    "COU.COU_ADDRESS, COU.COU_COMPLETION, COU.COU_NUMBER, COU.COU_NEIGHBOR, COU.COU_CEP, COU.COU_TELEPHONE1, "
    "COU.COU_TELEPHONE2, COU.COU_MOBILE, COU.COU_DOC, COU.COU_CPF, COU.COU_CRC, COU.COU_EMAIL, COU.COU_STATUS "
    "FROM COUNTER COU LEFT JOIN CITY CIT ON CIT.CIT_ID = COU.CIT_ID "
    "WHERE COU.COU_STATUS = 'A' AND COU.COP_ID = :COP_ID";

const char* const kBalanceSql =
    "SELECT CBL_ID, COP_ID, CBL_TYPE, CBL_PATHEXPORT, CBL_NAMEFILEXPORT, CBL_PREFIXBAL, CBL_STATUS "
    "FROM COMPANYXBALANCE WHERE COP_ID = :COP_ID";

// Everything of the terminal but the certificate's password, which nothing here needs.
const char* const kPointSaleSql =
    "SELECT POS.*, PEO.PEO_NAME, CET.CET_PATH, CET.CET_NUMBER, CET.CET_SERIE "
    "FROM POSXSETTIGNS POS "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID AND PEO.PEO_STATUS = 'A' "
    "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = POS.CET_ID AND CET.CET_STATUS = 'A' "
    "WHERE POS.COP_ID = :COP_ID AND (POS.PST_STATUS IS NULL OR POS.PST_STATUS <> 'I') "
    "ORDER BY POS.PST_TERMINAL, POS.PST_ID";

// The list decides what is protected before a write. A new password column of COMPANY has to be
// added here, or its value is written as it was typed.
const char* const kCompanySecrets[] = {"COP_PASSWORD", "COP_MFEPASSWORD", "COP_NFSEPASSWORD", "COP_CFEPASSWORD",
                                       "COP_PASSWORDEMAIL"};
// Used twice in prepareWrite(): first to see whether a terminal holds a value in the clear, then
// to protect it. The spellings are the column names of the table and must be kept.
const char* const kTerminalSecrets[] = {"PST_KEYCERTIFY", "PST_SATATIVATION", "PST_REDWPASSOWRD", "PST_REDPPASSOWRD",
                                        "PST_REDPASSWORD"};

// What a terminal of the other equipment does not keep.
const char* const kNfceColumns[] = {"CET_ID", "CET_PATH", "CET_SERIE", "CET_NUMBER", "PST_VERSIONNFCE",
                                    "PST_MFEMODEEMISSION", "PST_MFEDANFE", "PST_PRINTQRCODE", "PST_NFCLOCATION"};
// Emptied when the equipment is 'N'. PST_SATUTF8 and PST_SATFORMATXML are not in the list, so they
// keep their values when a terminal changes from 'S' to 'N'.
const char* const kSatColumns[] = {"PST_SATDLL", "PST_SATATIVATION", "PST_SATSIGNATURE", "PST_SATPATHDLL",
                                   "PST_SATLOCATION", "PST_SATVERSION", "PST_SATPGCODE"};

// Latin-1 is enough because the column names and the statements passed here are plain ASCII;
// accented messages are made with QStringLiteral instead.
QString field(const char* name)
{
    return QString::fromLatin1(name);
}

// Text of spaces counts as blank, but a number 0 does not, since it reads as "0". List positions
// therefore need noChoice() or a test of their own.
bool blank(const ClientDataSet& cds, const char* name)
{
    const DataField* f = cds.FieldByName(field(name));
    return f->isNull() || f->asString().trimmed().isEmpty();
}

// The dataset shows a row: a stored one, or one being inserted.
bool hasRow(const ClientDataSet& cds)
{
    return cds.Active() && (!cds.IsEmpty() || cds.State() == DataSetState::Insert);
}

// A list position that is unset or "none" (-1).
bool noChoice(const ClientDataSet& cds, const char* name)
{
    const DataField* f = cds.FieldByName(field(name));
    return f->isNull() || f->asInteger() < 0;
}

// The row is new to the database: being inserted, or added earlier in this edit.
bool newRow(const ClientDataSet& cds)
{
    return cds.State() == DataSetState::Insert || cds.RecordUpdateStatus() == UpdateStatus::Inserted;
}

// Takes the shared city look-up and changes the message alone, so a refusal says whether the
// accountant's city or the company's is missing.
RegistrationLookup counterCityLookup()
{
    RegistrationLookup l = CityLookup();
    l.requiredMessage = QStringLiteral("O Campo Cidade do Contador deve ser preenchido!");
    return l;
}

RegistrationLookup companyCityLookup()
{
    RegistrationLookup l = CityLookup();
    l.requiredMessage = QStringLiteral("O Campo cidade deve ser preenchido!");
    return l;
}

// CET_NUMBER is shown for a terminal alone: the terminals' statement selects that column and the
// company's does not, so asking for it there would name a field the dataset lacks. Certificates
// whose status is not 'A' are not accepted, which agrees with the joins of both statements.
RegistrationLookup certificateLookup(bool terminal)
{
    RegistrationLookup l;
    l.field = QStringLiteral("CET_ID");
    l.table = QStringLiteral("CERTIFYELETRONIC");
    l.keyColumn = QStringLiteral("CET_ID");
    l.display = {{QStringLiteral("CET_PATH"), QStringLiteral("CET_PATH")}, {QStringLiteral("CET_SERIE"), QStringLiteral("CET_SERIE")}};
    if (terminal)
        l.display << QPair<QString, QString>{QStringLiteral("CET_NUMBER"), QStringLiteral("CET_NUMBER")};
    l.condition = QStringLiteral("CET_STATUS = 'A'");
    l.requiredMessage = l.invalidMessage = QStringLiteral("Certificado Digital deve ser informado!");
    l.clearDisplay = true;
    l.search = {QStringLiteral("Consulta Certificados"), skCertify};
    return l;
}

// The condition matches the INNER JOIN in the terminals' statement: a terminal stored with an
// inactive customer would be missing from the list the next time the company is opened.
RegistrationLookup customerLookup()
{
    RegistrationLookup l;
    l.field = QStringLiteral("PEO_ID");
    l.table = QStringLiteral("PEOPLE");
    l.keyColumn = QStringLiteral("PEO_ID");
    l.display = {{QStringLiteral("PEO_NAME"), QStringLiteral("PEO_NAME")}};
    l.condition = QStringLiteral("PEO_STATUS = 'A'");
    l.requiredMessage = QStringLiteral("O Campo Cliente deve ser preenchido!");
    l.invalidMessage = QStringLiteral("O campo Cliente é inválido");
    l.clearDisplay = true;
    l.search = {QStringLiteral("Consulta Clientes"), skPeople};
    return l;
}

// Serves two code fields over one table. For TNF_MFEID the code is still looked up in the column
// TNF_ID, and its description goes to TNF_DESCRIPTION_1, so the two models do not overwrite each
// other's display.
RegistrationLookup modelLookup(const char* codeField, const char* description, const char* serie)
{
    RegistrationLookup l;
    l.field = field(codeField);
    l.table = QStringLiteral("TEMPLATENF");
    l.keyColumn = QStringLiteral("TNF_ID");
    l.display = {{QStringLiteral("TNF_DESCRIPTION"), field(description)}, {QStringLiteral("TNF_SERIE"), field(serie)}};
    l.clearDisplay = true;
    l.search = {QStringLiteral("Consulta Modelo NF"), skTemplateNF};
    l.searchKeyFilterField = QStringLiteral("COP_ID");
    return l;
}

// The table is itself a join in which both sides have a CIT_ID, so the key and the shown columns
// are written with their alias. The joined text, for example "Curitiba - PR", goes to PROVCITY,
// the name the company's statement gives to the same expression.
RegistrationLookup providerLookup()
{
    RegistrationLookup l;
    l.field = QStringLiteral("PVC_ID");
    l.table = QStringLiteral("PROVIDERXCITY PVC LEFT JOIN CITY CIT ON CIT.CIT_ID = PVC.CIT_ID");
    l.keyColumn = QStringLiteral("PVC.PVC_ID");
    l.display = {{QStringLiteral("PVC.PVC_NUMBER"), QStringLiteral("PVC_NUMBER")},
                 {QStringLiteral("CIT.CIT_NAME || ' - ' || CIT.CIT_UF"), QStringLiteral("PROVCITY")}};
    l.clearDisplay = true;
    l.search = {QStringLiteral("Consulta Provedor"), skProviderCity};
    return l;
}

// Any type other than "1" is treated as a natural person. The defaults set 0, so a new company is
// asked for its C.P.F. and R.G. until the type is changed.
bool legalPerson(RegistrationModule& m)
{
    return m.Text(QStringLiteral("COP_TYPE")).trimmed() == QLatin1String("1");
}

// Secrets an earlier version stored in the clear are written protected.
void protectSecrets(ClientDataSet& cds, const char* const* names, size_t count)
{
    // The dataset must already be in an editing state, since the values are replaced in place. The
    // test for a protected value stops a second save from protecting the same secret again, and an
    // empty value stays empty, so it still means that no password is set.
    for (size_t i = 0; i < count; ++i) {
        DataField* f = cds.FieldByName(field(names[i]));
        const QString stored = f->asString();
        if (!stored.isEmpty() && !IsProtectedSecret(stored))
            f->setAsString(ProtectSecret(stored));
    }
}

} // namespace

// Runs as an argument of the base constructor, before any member of TDmCompany exists, so it
// touches none of them. Rules that need the nested datasets receive the module when they are run
// and cast it back.
RegistrationDeclaration TDmCompany::companyDeclaration(DbConnection& connection)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Company");
    d.query = ModuleQuery(connection, QStringLiteral("sqqCompany"), field(kCompanySql));
    // A save fails instead of overwriting what another user changed in these.
    d.whereFields = {QStringLiteral("COP_TELEPHONE1"), QStringLiteral("COP_TELEPHONE2"), QStringLiteral("COP_MOBILE"),
                     QStringLiteral("COP_AUTHTSL"), QStringLiteral("COP_NFSESCHEMAS"), QStringLiteral("COP_NFSEMODEEMISSION"),
                     QStringLiteral("COP_NFSEDANFE"), QStringLiteral("COP_NFSEPROXY"), QStringLiteral("COP_NFSEPORT"),
                     QStringLiteral("COP_NFSEUSER"), QStringLiteral("COP_NFSEPASSWORD"), QStringLiteral("COP_NFSEWEBENVIRON")};
    d.keyField = d.sequence = QStringLiteral("COP_ID");
    // Marks a company that has no real key yet; CloneFigures() compares with the same constant to
    // refuse such a company.
    d.placeholderKey = kPlaceholderKey;
    d.search = {QStringLiteral("Consulta Empresa"), skCompany};
    // COP_STATUS has to start as 'A', because the company's statement selects that status alone: a
    // company stored without it could not be opened again.
    d.defaults = [](ClientDataSet& c) {
        c.FieldByName(QStringLiteral("COP_TYPE"))->setAsInteger(0);
        c.FieldByName(QStringLiteral("COP_STATUS"))->setAsString(QStringLiteral("A"));
    };
    // The city's look-up is also named in RequireLookup below. The certificate, the two models and
    // the provider are not, so no check in this list demands them.
    d.lookups = {companyCityLookup(), certificateLookup(false), modelLookup("TNF_ID", "TNF_DESCRIPTION", "TNF_SERIE"),
                 modelLookup("TNF_MFEID", "TNF_DESCRIPTION_1", "TNF_SERIE_1"), providerLookup()};
    // The cast holds because this declaration is handed to the base by TDmCompany's own
    // constructor, so the module a rule receives is a TDmCompany.
    auto company = [](RegistrationModule& m) -> TDmCompany& { return static_cast<TDmCompany&>(m); };
    d.checks = {
        RequireText(QStringLiteral("COP_NAME"), QStringLiteral("O Campo nome deve ser preenchido!")),
        RequireText(QStringLiteral("COP_FANTASY"), QStringLiteral("O Campo fantasia deve ser preenchido!")),
        RequireLookup(QStringLiteral("CIT_ID")),
        Rule(QStringLiteral("COP_DOC"),
             [](RegistrationModule& m) {
                 // An empty text means that the rule is met. The message depends on the person
                 // type at the moment of the check, which is why this is a Rule and not a
                 // RequireText with one fixed text.
                 if (!m.IsBlank(QStringLiteral("COP_DOC")))
                     return QString();
                 return legalPerson(m) ? QStringLiteral("O Campo CNPJ deve ser preenchido!")
                                       : QStringLiteral("O Campo C.P.F deve ser preenchido!");
             }),
        CheckDocument(QStringLiteral("COP_DOC"), QStringLiteral("COP_TYPE")),
        Rule(QStringLiteral("COP_INSESTADUAL"),
             [](RegistrationModule& m) {
                 // Blank is refused for both person types, so a company without a state
                 // registration still has to enter some text here.
                 if (!m.IsBlank(QStringLiteral("COP_INSESTADUAL")))
                     return QString();
                 return legalPerson(m) ? QStringLiteral("O Campo I.E deve ser preenchido!")
                                       : QStringLiteral("O Campo R.G deve ser preenchido!");
             }),
        Rule(QString(),
             [](RegistrationModule& m) {
                 // The environment depends on the provider: with a PVC_ID chosen and no
                 // environment the save is refused, while without a provider both may stay empty.
                 return !m.IsBlank(QStringLiteral("PVC_ID")) && m.IsBlank(QStringLiteral("COP_NFSEWEBENVIRON"))
                            ? QStringLiteral("O campo Ambiente da NFS-e deve ser preenchido!")
                            : QString();
             }),
        // The accountant is checked only when it has a name.
        Rule(QStringLiteral("COUNTER.CIT_ID"), [company](RegistrationModule& m) { return company(m).checkCounterCity(); }),
        Rule(QStringLiteral("COU_CPF"),
             [company](RegistrationModule& m) {
                 // hasRow() comes first so that no field is read from a closed or empty dataset.
                 // The && chain then leaves an accountant without a name unchecked.
                 const ClientDataSet& c = *company(m).cdsContador;
                 return hasRow(c) && !blank(c, "COU_NAME") && blank(c, "COU_CPF")
                            ? QStringLiteral("O Campo CPF do Contador deve ser preenchido!")
                            : QString();
             }),
        Rule(QStringLiteral("COU_CRC"),
             [company](RegistrationModule& m) {
                 const ClientDataSet& c = *company(m).cdsContador;
                 return hasRow(c) && !blank(c, "COU_NAME") && blank(c, "COU_CRC")
                            ? QStringLiteral("O Campo CRC do Contador deve ser preenchido!")
                            : QString();
             }),
        Rule(QString(),
             [company](RegistrationModule& m) {
                 const ClientDataSet& b = *company(m).cdsBalance;
                 if (!hasRow(b))
                     return QString();
                 // Folder and file name go together: both filled or both empty pass, and either
                 // one alone is refused with the message for the missing half.
                 if (!blank(b, "CBL_PATHEXPORT") && blank(b, "CBL_NAMEFILEXPORT"))
                     return QStringLiteral("O campo Nome do Arquivo Texto de Produto deve ser preenchido! ");
                 if (blank(b, "CBL_PATHEXPORT") && !blank(b, "CBL_NAMEFILEXPORT"))
                     return QStringLiteral("Selecione o caminho para a pasta de origem dos arquivos textos a serem exportados! ");
                 return QString();
             }),
        RequireText(QStringLiteral("COP_REGEST"), QStringLiteral("O campo Regime Estadual deve ser preenchido!")),
        RequireText(QStringLiteral("COP_REGFED"), QStringLiteral("O campo Regime Federal deve ser preenchido!")),
        Rule(kTerminalsField, [company](RegistrationModule& m) { return company(m).checkTerminals(); }),
    };
    // Called through the declaration because the base knows nothing of the nested rows that have
    // to be tidied before the write.
    d.beforeWrite = [company](RegistrationModule& m) { company(m).prepareWrite(); };
    d.saveErrorText = QStringLiteral("Erro ao gravar registro!");
    return d;
}

// sqqCompany and cdsCompany are the base's own query and dataset under other names, so they can be
// set only after the base has been constructed. The nested datasets are linked by COP_ID, which
// each of their statements takes as its parameter.
TDmCompany::TDmCompany(DbConnection& connection, QObject* parent)
    : RegistrationModule(companyDeclaration(connection), parent)
    , sqqCompany(declaration().query)
    , cdsCompany(dataSet())
{
    setObjectName(QStringLiteral("DmCompany"));
    SkipUnchangedRecords(provider());
    const QString key = QStringLiteral("COP_ID");
    cdsParameters = NestedDataSet(ModuleQuery(connection, QStringLiteral("sqqParameters"), field(kParametersSql)),
                                  QStringLiteral("cdsParameters"), key);
    cdsContador = NestedDataSet(ModuleQuery(connection, QStringLiteral("sqqContador"), field(kCounterSql)),
                                QStringLiteral("cdsContador"), key);
    cdsBalance = NestedDataSet(ModuleQuery(connection, QStringLiteral("sqqBalance"), field(kBalanceSql)),
                               QStringLiteral("cdsBalance"), key);
    cdsCompayPointSale = NestedDataSet(ModuleQuery(connection, QStringLiteral("sqqCompayPointSale"), field(kPointSaleSql)),
                                       QStringLiteral("cdsCompayPointSale"), key);
    // The terminal is found by its key with its company and machine key, as the
    // point of sale finds it.
    for (const char* name : {"COP_ID", "PST_KEYHARDDISK"})
        cdsCompayPointSale->DeclareField(field(name))->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
    // The grid of terminals shows the models and the equipment by name.
    auto named = [](const QStringList& names) {
        // The list is captured by value because the function is called long after this constructor
        // has returned. The stored number is a position in that list, so an entry inserted in the
        // middle would rename the terminals already stored. Null, a negative number or one past
        // the end shows as empty.
        return [names](const DataField& f) {
            const int i = f.isNull() ? -1 : f.asInteger();
            return i >= 0 && i < names.size() ? names[i] : QString();
        };
    };
    cdsCompayPointSale->DeclareField(QStringLiteral("PST_MODEL"))->setOnGetText(named(FiscalPrinterModelList()));
    cdsCompayPointSale->DeclareField(QStringLiteral("PST_SATMODELPRINT"))->setOnGetText(named(ReceiptPrinterModelList()));
    // The equipment is stored as a letter and not as a position: its index in values picks the
    // entry with the same index in texts, so the two lists must stay in step.
    cdsCompayPointSale->DeclareField(QStringLiteral("PST_TYPEEQUIPAMENT"))->setOnGetText([](const DataField& f) {
        const StoredChoices& e = TerminalEquipments();
        const int i = int(e.values.indexOf(f.asString().trimmed()));
        return i >= 0 ? e.texts[i] : QString();
    });
    // Tells the base which lists can get new rows and where their keys come from. cdsParameters is
    // not among them, since the code here edits existing parameters and adds none.
    AddDetail({cdsContador, QStringLiteral("COU_ID"), QStringLiteral("COU_ID"), kPlaceholderKey});
    AddDetail({cdsBalance, QStringLiteral("CBL_ID"), QStringLiteral("CBL_ID"), 0});
    AddDetail({cdsCompayPointSale, QStringLiteral("PST_ID"), QStringLiteral("PST_ID"), kPlaceholderKey});
}

// For a company not yet stored this can still be the placeholder key, so a caller that writes to
// other tables has to run after the save.
int TDmCompany::companyId() const
{
    return Field(QStringLiteral("COP_ID"))->asInteger();
}

void TDmCompany::StartInsert()
{
    RegistrationModule::StartInsert();
    // Forgets the regime of an earlier edit, which belonged to another record and says nothing
    // about the new company.
    m_regimeAtEdit.reset();
}

bool TDmCompany::StartEdit()
{
    if (!RegistrationModule::StartEdit())
        return false;
    // Taken once the edit has begun and before the user can change it. It is trimmed because
    // followUps() compares it with a trimmed value, and padding alone must not count as a change
    // of regime.
    m_regimeAtEdit = Text(QStringLiteral("COP_REGFED")).trimmed();
    // Edit on an empty dataset inserts: the accountant and the scale row can be typed.
    for (ClientDataSet* cds : {cdsContador, cdsBalance})
        if (cds->Active() && !IsRowEditing(*cds))
            cds->Edit();
    return true;
}

// Stores the company and then runs the follow-ups. A follow-up that fails becomes a notice and
// leaves the result at Done, because the company itself is already stored.
RegistrationResult TDmCompany::Save(bool confirmed)
{
    m_notices.clear();
    // Read before the base saves: afterwards the row is stored, and IsNew() could no longer tell a
    // first save from a later one.
    const bool newCompany = IsNew();
    // An edit begun by typing (not through StartEdit) compares with the stored regime.
    if (!newCompany && !m_regimeAtEdit && IsEditing())
        m_regimeAtEdit = Field(QStringLiteral("COP_REGFED"))->oldValue().toString().trimmed();
    // followUps() must not run for a result other than Done: it would set prices, taxes and the
    // session from values that the database does not hold.
    RegistrationResult r = RegistrationModule::Save(confirmed);
    if (r.kind == RegistrationResult::Done)
        followUps(newCompany);
    return r;
}

// An accountant without a name needs no city, so the look-up is skipped. The code in the row is
// checked, as no typed text is passed.
QString TDmCompany::checkCounterCity()
{
    ClientDataSet& c = *cdsContador;
    if (!hasRow(c) || blank(c, "COU_NAME"))
        return QString();
    const RegistrationResult r = CheckDetailLookup(c, counterCityLookup());
    return r.kind == RegistrationResult::Done ? QString() : r.text();
}

// Checks the current terminal row and also completes it: it sets the date and the company, empties
// the columns of the other equipment and fills some defaults. The row must therefore be in an
// editing state when this is called. It stops at the first refusal, returns its message and puts
// the field in focus; an empty text means the row can be posted.
QString TDmCompany::checkTerminal(bool isNew, QString& focus)
{
    ClientDataSet& t = *cdsCompayPointSale;
    // Sets the field and passes the message through, so that a check can refuse in a single return
    // statement.
    auto refuse = [&focus](const char* f, const QString& message) {
        focus = field(f);
        return message;
    };
    auto setNull = [&t](const char* const* names, size_t count) {
        for (size_t i = 0; i < count; ++i)
            t.FieldByName(field(names[i]))->clear();
    };
    if (blank(t, "PST_KEYHARDDISK"))
        return refuse("PST_KEYHARDDISK", QStringLiteral("O Campo Chave Terminal deve ser preenchido!"));
    const RegistrationResult customer = CheckDetailLookup(t, customerLookup());
    if (customer.kind != RegistrationResult::Done)
        return refuse("PEO_ID", customer.text());
    if (blank(t, "PST_TERMINAL"))
        return refuse("PST_TERMINAL", QStringLiteral("O campo Terminal deve ser preenchido"));
    // Position 0 is the "Procurar" entry that StartTerminalInsert() sets, so it means that nothing
    // was chosen. A null model passes.
    if (!t.FieldByName(QStringLiteral("PST_MODEL"))->isNull() && t.FieldByName(QStringLiteral("PST_MODEL"))->asInteger() == 0)
        return refuse("PST_MODEL", QStringLiteral("O campo Modelo deve ser preenchido!"));
    if (blank(t, "PST_PORT"))
        return refuse("PST_PORT", QStringLiteral("O campo Porta deve ser preenchido!"));
    // The server's day, as every row's: the machine's clock may be wrong.
    QString noDate;
    const QDate today = ServerToday(&noDate);
    if (!today.isValid())
        return refuse("PST_TERMINAL", noDate);
    // Replaces the machine's date that StartTerminalInsert() gave the row. A modified terminal
    // also gets the day of its latest check.
    t.FieldByName(QStringLiteral("SYS_DATE"))->setAsDate(today);
    t.FieldByName(QStringLiteral("COP_ID"))->setAsInteger(companyId());

    const QString equipment = t.FieldByName(QStringLiteral("PST_TYPEEQUIPAMENT"))->asString().trimmed();
    // The other equipment's columns are emptied before the checks, so a terminal changed from 'N'
    // to 'S' keeps no certificate. A row refused further down stays open with those columns
    // already empty. A letter other than 'S' or 'N' skips both branches and has just the common
    // checks.
    if (equipment == QLatin1String("S")) {
        setNull(kNfceColumns, std::size(kNfceColumns));
        t.FieldByName(QStringLiteral("PST_SATUTF8"))->setAsString(QStringLiteral("S"));
        t.FieldByName(QStringLiteral("PST_SATFORMATXML"))->setAsString(QStringLiteral("S"));
        // Position 0 is a valid choice in this list, so the test is for null or negative: 0 passes
        // and -1 is refused.
        if (noChoice(t, "PST_SATDLL"))
            return refuse("PST_SATDLL", QStringLiteral("A DLL deve ser informado!"));
        if (blank(t, "PST_SATPATHDLL"))
            return refuse("PST_SATPATHDLL", QStringLiteral("O Caminho da DLL deve ser informado!"));
        if (blank(t, "PST_SATSIGNATURE"))
            return refuse("PST_SATSIGNATURE", QStringLiteral("A assinatura deve ser informado!"));
        if (blank(t, "PST_SATATIVATION"))
            return refuse("PST_SATATIVATION", QStringLiteral("Cód de Ativação deve ser informado!"));
        if (noChoice(t, "PST_SATLOCATION"))
            return refuse("PST_SATLOCATION", QStringLiteral("O Ambiente deve ser informado!"));
        if (t.FieldByName(QStringLiteral("PST_SATPGCODE"))->isNull())
            t.FieldByName(QStringLiteral("PST_SATPGCODE"))->setAsInteger(0);
    } else if (equipment == QLatin1String("N")) {
        setNull(kSatColumns, std::size(kSatColumns));
        // The certificate is required for this equipment, and the look-up accepts active ones
        // alone, so a certificate made inactive since the last save is refused here.
        const RegistrationResult certificate = CheckDetailLookup(t, certificateLookup(true));
        if (certificate.kind != RegistrationResult::Done)
            return refuse("CET_ID", certificate.text());
        if (blank(t, "PST_VERSIONNFCE"))
            return refuse("PST_VERSIONNFCE", QStringLiteral("A Versão da NFC-e deve ser informado!"));
        if (blank(t, "PST_MFEMODEEMISSION"))
            return refuse("PST_MFEMODEEMISSION", QStringLiteral("O Forma de Emissão deve ser informado!"));
        if (blank(t, "PST_MFEDANFE"))
            return refuse("PST_MFEDANFE", QStringLiteral("O DANFCe deve ser informado!"));
        // An unset location is stored as -1, the value for "none", instead of null.
        if (t.FieldByName(QStringLiteral("PST_NFCLOCATION"))->isNull())
            t.FieldByName(QStringLiteral("PST_NFCLOCATION"))->setAsInteger(-1);
    }

    // The point of sale finds its row by the key: two rows with one key would make
    // the terminal take either.
    if (OtherRowMatches(t, {QStringLiteral("PST_KEYHARDDISK")}))
        return refuse("PST_KEYHARDDISK", kDuplicateTerminalKey);
    // The list does not hold all stored rows, as terminals with status 'I' or with an inactive
    // customer are not loaded; the database is therefore asked too. This is done for a new row
    // alone, because a stored terminal would count itself: its own key already gives 1.
    if (isNew) {
        const QVariant count = connection().queryValue(
            QStringLiteral("SELECT COUNT(*) FROM POSXSETTIGNS WHERE COP_ID = :COP_ID AND PST_KEYHARDDISK = :KEY"),
            {{QStringLiteral("COP_ID"), companyId()},
             {QStringLiteral("KEY"), t.FieldByName(QStringLiteral("PST_KEYHARDDISK"))->asString()}});
        if (count.toInt() > 0)
            return refuse("PST_KEYHARDDISK", kDuplicateTerminalKey);
    }
    return QString();
}

// Checks the added and changed terminals again when the company is saved, whether or not the
// dialog has checked them. A dataset that is not open has nothing to check.
QString TDmCompany::checkTerminals()
{
    ClientDataSet& t = *cdsCompayPointSale;
    if (!t.Active())
        return QString();
    QString focus;
    // The row the dialog left open (Esc, "Sair") is checked where it stands.
    if (IsRowEditing(t)) {
        const QString message = checkTerminal(newRow(t), focus);
        if (!message.isEmpty())
            return message;
        // The open row has to be posted before the walk below moves the cursor. It then has the
        // status Inserted or Modified and is checked once more with the others.
        t.Post();
    }
    // The walk moves the cursor, so the position is kept for the case where all rows pass. On a
    // refusal it is not restored, and the cursor stays on the row to correct.
    const ClientDataSet::Bookmark at = t.GetBookmark();
    for (t.First(); !t.Eof(); t.Next()) {
        // Unchanged rows are skipped. Editing and posting them would give them a new date and mark
        // them as modified, and the save would then write terminals nobody had touched.
        const UpdateStatus status = t.RecordUpdateStatus();
        if (status != UpdateStatus::Inserted && status != UpdateStatus::Modified)
            continue;
        // checkTerminal() writes into the row, so the row must be in edit first.
        t.Edit();
        const QString message = checkTerminal(status == UpdateStatus::Inserted, focus);
        if (!message.isEmpty()) {
            // The grid stays on the refused terminal.
            t.Cancel();
            return message;
        }
        t.Post();
    }
    // A bookmark of 0 means there was no row to return to.
    if (at != 0 && t.BookmarkValid(at))
        t.GotoBookmark(at);
    return QString();
}

void TDmCompany::prepareWrite()
{
    // The parameters are written together with the company, so the old value has to be read now;
    // followUps() reads it again afterwards and compares the two.
    m_productEcfBefore = GetSystemParameter(connection(), QStringLiteral("PRODUTOECF"), QString::number(companyId()));
    // A new accountant without a name, or a new scale row with nothing in it, is no row.
    auto dropNew = [](ClientDataSet& cds, bool empty) {
        // A stored row is kept even when all its fields have been emptied, because newRow() must
        // hold as well.
        if (!hasRow(cds) || !empty || !newRow(cds))
            return;
        // A row still being inserted has not been posted and is cancelled; one added earlier in
        // this edit is already in the dataset and has to be deleted.
        if (cds.State() == DataSetState::Insert)
            cds.Cancel();
        else
            cds.Delete();
    };
    // dropNew() tests hasRow() too, but its arguments are evaluated before the call: without this
    // test, blank() would read a field of a closed or empty dataset.
    if (hasRow(*cdsContador))
        dropNew(*cdsContador, blank(*cdsContador, "COU_NAME"));
    // The row counts as empty when its four typed fields are blank; its key and company number are
    // not considered, since the user does not enter them.
    if (hasRow(*cdsBalance))
        dropNew(*cdsBalance, blank(*cdsBalance, "CBL_TYPE") && blank(*cdsBalance, "CBL_PATHEXPORT") &&
                                 blank(*cdsBalance, "CBL_NAMEFILEXPORT") && blank(*cdsBalance, "CBL_PREFIXBAL"));
    // The company's dataset is already in edit during a save, so its secrets can be replaced
    // directly. The terminals' rows are not, and need Edit and Post below.
    protectSecrets(*cdsCompany, kCompanySecrets, std::size(kCompanySecrets));
    ClientDataSet& t = *cdsCompayPointSale;
    if (!t.Active())
        return;
    for (t.First(); !t.Eof(); t.Next()) {
        // Looks before editing, so that a terminal whose secrets are all empty or already
        // protected is not marked as modified and not written again.
        bool clear = false;
        for (const char* name : kTerminalSecrets) {
            const QString stored = t.FieldByName(field(name))->asString();
            clear = clear || (!stored.isEmpty() && !IsProtectedSecret(stored));
        }
        if (!clear)
            continue;
        t.Edit();
        protectSecrets(t, kTerminalSecrets, std::size(kTerminalSecrets));
        t.Post();
    }
}

void TDmCompany::adoptAsShopCompany(int id)
{
    // The log-on of a new shop found no company: its first one is the shop's at once,
    // so the bar codes made from its document, the customers' state and the settings
    // read by company need no new log-on. The company the shop works as keeps up
    // with its own changes.
    Session& session = CurrentSession();
    // With company 3 in the session, saving company 5 changes nothing here, while saving company 3
    // passes on its new document. A session without a company, id 0, takes the one just saved.
    if (!session.isLoggedOn() || (session.company().id != 0 && session.company().id != id))
        return;
    // Read before setCompany() replaces the id it tests.
    const bool first = session.company().id == 0;
    session.setCompany({id, Text(QStringLiteral("COP_DOC")).trimmed()});
    // This is the connection module's own company dataset, not the cdsCompany edited here. It was
    // opened while the shop had no company, so it is opened again to find the new one.
    if (first && DmConexao && DmConexao->cdsCompany->Active()) {
        DmConexao->cdsCompany->Close();
        DmConexao->cdsCompany->Open();
    }
}

// Runs after the company is stored, and each step reports its own failure as a notice without
// stopping the next ones. The order matters for a new company: its parameters are seeded before
// PRODUTOECF is read from them further down.
void TDmCompany::followUps(bool newCompany)
{
    DbConnection& c = connection();
    const int id = companyId();
    const QVariantMap company{{QStringLiteral("COP_ID"), id}};
    const QString regime = Text(QStringLiteral("COP_REGFED")).trimmed();

    // A new shop's first company has its system parameters at once, not from the
    // next log-on on: the counter and the orders read them, and "Parâmetros" lists
    // them to be set.
    if (newCompany)
        SeedSystemParameters(c);
    adoptAsShopCompany(id);

    // The price rows' tax incidence follows the federal regime.
    const QString incidence = regime == QLatin1String("LR")   ? QStringLiteral("A")
                              : regime == QLatin1String("LP") ? QStringLiteral("S")
                                                              : QStringLiteral("N");
    // Writes the price rows of this company at each save, whether or not the regime changed: "LR"
    // gives 'A', "LP" gives 'S', and any other regime or none gives 'N'.
    if (!OpenQuery(c, QStringLiteral("UPDATE PRICEPRODUCT SET PRP_INCIDE = :INCIDE WHERE COP_ID = :COP_ID"),
                   {{QStringLiteral("INCIDE"), incidence}, {QStringLiteral("COP_ID"), id}})) {
        const QString text = QStringLiteral("Erro ao Atualizar Produtos INCIDE / ENTRADA / SAIDA");
        WriteLog(text);
        // The first value of a notice tells an error (true) from plain information (false), as the
        // two notices about PRODUTOECF below show.
        m_notices << Notice{true, text};
    }

    // Rebuilds when the company is new, when the earlier regime is unknown or when it differs. A
    // change from "LP" to "LR" rebuilds, while "LP" saved again as "LP" leaves the rows as they
    // are.
    if (newCompany || !m_regimeAtEdit || *m_regimeAtEdit != regime) {
        // The && makes the rebuild depend on the delete: if the old tax rows could not be removed,
        // UpdateImpost() is not called and no new rows are mixed with them.
        const bool rebuilt = OpenQuery(c, QStringLiteral("DELETE FROM PRODUCTXIMPOST WHERE COP_ID = :COP_ID"), company) &&
                             UpdateImpost(c, regime, id);
        if (!rebuilt)
            m_notices << Notice{true, QStringLiteral("Erro ao atualizar os impostos (PIS / COFINS) dos produtos da empresa")};
    }
    // A second save compares with the regime that is stored now, so it does not rebuild the taxes
    // again for the same change.
    m_regimeAtEdit = regime;

    const QString productEcf = GetSystemParameter(c, QStringLiteral("PRODUTOECF"), QString::number(id));
    // A new company's parameter was only just seeded: nothing was sent for it yet.
    if (!newCompany && productEcf != m_productEcfBefore) {
        // The delete has no condition, so it empties the table for the terminals of all companies,
        // not just those of the company being saved.
        if (OpenQuery(c, QStringLiteral("DELETE FROM PRODUCTXTERMINAL")))
            m_notices << Notice{false, QStringLiteral("Parametro de produto(s) enviados ao ECF modificado, aperte F5 no ECF para atualizar!")};
        else
            m_notices << Notice{true, QStringLiteral("Erro ao apagar os produtos enviados ao ECF")};
    }
}

// Nested rows still open are cancelled before the company is, so that no half-typed accountant,
// scale or terminal row is left in edit once the company is no longer being edited.
void TDmCompany::Cancel()
{
    for (ClientDataSet* cds : {cdsParameters, cdsContador, cdsBalance, cdsCompayPointSale})
        if (cds->Active() && IsRowEditing(*cds))
            cds->Cancel();
    RegistrationModule::Cancel();
}

// Checks what the user has just typed, whether or not the accountant has a name yet;
// checkCounterCity() checks the code in the row when the company is saved.
RegistrationResult TDmCompany::CheckCounterCity(const QString& typed)
{
    return CheckDetailLookup(*cdsContador, counterCityLookup(), typed);
}

// The caption and kind come from the same look-up that checks the code, so a change made there
// reaches the search as well. The search opens only while the company is being edited.
RegistrationSearchRequest TDmCompany::CounterCitySearch() const
{
    RegistrationSearchRequest q;
    q.open = IsEditing();
    q.caption = counterCityLookup().search.caption;
    q.kind = counterCityLookup().search.kind;
    return q;
}

void TDmCompany::SetCounterCity(const QVariant& code)
{
    if (!IsEditing() || !cdsContador->Active())
        return;
    // Edit on an empty dataset inserts, so choosing a city can begin the accountant's row. If no
    // name follows, prepareWrite() drops it again.
    if (!IsRowEditing(*cdsContador))
        cdsContador->Edit();
    cdsContador->FieldByName(QStringLiteral("CIT_ID"))->setValue(code);
}

// Changes the parameter on which the list stands and returns true when something changed. The same
// value is refused quietly, so that the row is not marked as modified. The row is posted at once,
// but it reaches the database with the company's save.
bool TDmCompany::SetParameterValue(const QString& value)
{
    ClientDataSet& p = *cdsParameters;
    if (!IsEditing() || !p.Active() || p.IsEmpty() || p.FieldByName(QStringLiteral("SP_VALUE"))->asString() == value)
        return false;
    p.Edit();
    p.FieldByName(QStringLiteral("SP_VALUE"))->setAsString(value);
    p.Post();
    return true;
}

// Stores the chosen folder in the scale row, beginning one if there is none, and leaves the row in
// edit so that the user can go on typing. It returns false when the company is not being edited.
bool TDmCompany::SetScaleFolder(const QString& folder)
{
    ClientDataSet& b = *cdsBalance;
    if (!IsEditing() || !b.Active())
        return false;
    if (!IsRowEditing(b))
        b.Edit();
    b.FieldByName(QStringLiteral("CBL_PATHEXPORT"))->setAsString(folder);
    DataField* format = b.FieldByName(QStringLiteral("CBL_TYPE"));
    // A format that is null or 0 becomes 2, while one already chosen, such as 1, is kept.
    if (format->isNull() || format->asInteger() == 0)
        format->setAsInteger(2);
    return true;
}

// Lists the active companies other than the current one. A database error is logged and not passed
// on: the caller then gets the list as far as it was filled, which is empty when the query itself
// failed.
QList<int> TDmCompany::CloneSourceCompanies()
{
    QList<int> ids;
    if (!HasRecord())
        return ids;
    try {
        const DbResult rows = connection().query(
            QStringLiteral("SELECT COP_ID FROM COMPANY WHERE COP_STATUS = 'A' AND COP_ID <> :COP_ID ORDER BY COP_ID"),
            {{QStringLiteral("COP_ID"), companyId()}});
        for (int i = 0; i < rows.rowCount(); ++i)
            ids << rows.value(i, 0).toInt();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao executar query sqqCop - ") + e.message());
    }
    return ids;
}

RegistrationResult TDmCompany::CloneFigures(const QString& source)
{
    RegistrationResult r;
    bool ok = false;
    const int from = source.trimmed().toInt(&ok);
    // " 3 " is trimmed and accepted, while an empty text, "abc", "0" or "-1" is refused, since
    // toInt() clears ok or the number is not positive.
    if (!ok || from <= 0) {
        r.kind = RegistrationResult::Refused;
        r.message = QStringLiteral("Selecione a empresa de origem da Figura Fiscal!");
        return r;
    }
    // Without a stored company there is no real key to copy the rules to; they would be written
    // under the placeholder key.
    if (!HasRecord() || IsNew() || companyId() == kPlaceholderKey) {
        r.kind = RegistrationResult::Refused;
        r.message = QStringLiteral("Grave a empresa antes de clonar a Figura Fiscal!");
        return r;
    }
    QString error;
    const int copied = CloneFiscalFigure(connection(), from, companyId(), &error);
    // A negative count reports an error. Zero is a success: the source company had no rule to
    // copy, and the message then says 0.
    if (copied < 0) {
        r.kind = RegistrationResult::Failed;
        r.message = QStringLiteral("Erro ao executar SP_FIGURECLONE");
        r.reason = error;
        return r;
    }
    r.message = QStringLiteral("Figura Fiscal clonada: %1 regra(s) copiada(s) da empresa %2.").arg(copied).arg(from);
    return r;
}

bool TDmCompany::IsTerminalEditing() const
{
    return cdsCompayPointSale->Active() && IsRowEditing(*cdsCompayPointSale);
}

// Opens a new terminal row with its defaults inside the company's edit, and does nothing when the
// company is not being edited. The row is not checked here; checkTerminal() does that before it is
// posted.
bool TDmCompany::StartTerminalInsert()
{
    ClientDataSet& t = *cdsCompayPointSale;
    if (!IsEditing() || !t.Active())
        return false;
    t.Append();
    t.FieldByName(QStringLiteral("PST_ID"))->setAsInteger(kPlaceholderKey);
    // Provisional: checkTerminal() replaces it with the server's day.
    t.FieldByName(QStringLiteral("SYS_DATE"))->setAsDate(QDate::currentDate());
    t.FieldByName(QStringLiteral("PST_SEQUENCE"))->setAsInteger(0);
    // The flags begin as 'N' and not as null. PST_SATFORMATXML does not stay so for equipment 'S',
    // as checkTerminal() sets it to 'S'.
    for (const char* name : {"PST_LOCKQTDE", "PST_LOCKVALUEUNIT", "PST_TYPPESPRODUCT", "PST_OPENBOX", "PST_SATFORMATXML",
                             "PST_SATSEPCNPJ", "PST_SATSEPMES", "PST_SATPOSTCFES", "PST_SATPOSTCFECANC", "PST_SATPOSTSEND",
                             "PST_SENDEMAIL"})
        t.FieldByName(field(name))->setAsString(QStringLiteral("N"));
    t.FieldByName(QStringLiteral("PST_REDTYPEMOD"))->setAsInteger(0);
    t.FieldByName(QStringLiteral("PST_REDTYPE"))->setAsInteger(0);
    // A new terminal starts as SAT equipment, so a save asks for the DLL, its path, the signature,
    // the activation code and the environment unless the user changes the equipment.
    t.FieldByName(QStringLiteral("PST_TYPEEQUIPAMENT"))->setAsString(QStringLiteral("S"));
    // The model list opens on "Procurar", which a save refuses until a model is chosen.
    t.FieldByName(QStringLiteral("PST_MODEL"))->setAsInteger(0);
    return true;
}

bool TDmCompany::StartTerminalEdit()
{
    ClientDataSet& t = *cdsCompayPointSale;
    if (!IsEditing() || !hasRow(t))
        return false;
    // A row that is already open stays as it is, with what was typed in it.
    if (!IsRowEditing(t))
        t.Edit();
    return true;
}

// Checks the open terminal and posts it to the dataset; the database gets it when the company is
// saved. After a refusal the row stays open, and r.field names the field to correct. Without an
// open row the result is Nothing.
RegistrationResult TDmCompany::SaveTerminal()
{
    RegistrationResult r;
    ClientDataSet& t = *cdsCompayPointSale;
    if (!IsTerminalEditing()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    QString focus;
    try {
        // Stands inside the try because the check itself asks the database whether a new row's key
        // is taken, and that query can fail.
        const QString message = checkTerminal(newRow(t), focus);
        if (!message.isEmpty()) {
            r.kind = RegistrationResult::Refused;
            r.field = focus;
            r.message = message;
            return r;
        }
        t.Post();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao gravar terminal [Company] ") + e.message());
        r.kind = RegistrationResult::Failed;
        r.message = QStringLiteral("Erro ao grava registro");
        r.reason = e.message();
    } catch (const DataSetError& e) {
        r.kind = RegistrationResult::Failed;
        r.message = QStringLiteral("Erro ao grava registro");
        r.reason = e.message();
    }
    return r;
}

void TDmCompany::CancelTerminal()
{
    if (IsTerminalEditing())
        cdsCompayPointSale->Cancel();
}

// Uses the same look-up as checkTerminal(), so a customer accepted while typing is judged by the
// same condition when the terminal is saved.
RegistrationResult TDmCompany::CheckTerminalCustomer(const QString& typed)
{
    return CheckDetailLookup(*cdsCompayPointSale, customerLookup(), typed);
}

RegistrationResult TDmCompany::CheckTerminalCertificate(const QString& typed)
{
    return CheckDetailLookup(*cdsCompayPointSale, certificateLookup(true), typed);
}

RegistrationSearchRequest TDmCompany::TerminalSearch(const QString& name) const
{
    RegistrationSearchRequest q;
    const RegistrationLookup l = name == QLatin1String("CET_ID") ? certificateLookup(true) : customerLookup();
    // A name other than CET_ID selects the customer's look-up, and the comparison then guards
    // against a wrong one: "PEO_ID" opens the search, while "PST_PORT" does not match and leaves
    // it closed.
    q.open = IsTerminalEditing() && l.field == name;
    q.caption = l.search.caption;
    q.kind = l.search.kind;
    return q;
}

// Ignored when no terminal is open, so a search that returns late cannot put an unrelated row into
// edit.
void TDmCompany::SetTerminalCode(const QString& name, const QVariant& code)
{
    if (IsTerminalEditing())
        cdsCompayPointSale->FieldByName(name)->setValue(code);
}

SerialPositions TDmCompany::TerminalSerialPositions() const
{
    const ClientDataSet& t = *cdsCompayPointSale;
    // Keeps an unset position apart from position 0, which is a real entry of its list: null gives
    // no value and 0 gives 0.
    auto position = [&t](const char* name) -> std::optional<int> {
        const DataField* f = t.FieldByName(field(name));
        return f->isNull() ? std::nullopt : std::optional<int>(f->asInteger());
    };
    SerialPositions p;
    // A closed or empty list gives the positions unset. A row being inserted counts, even when it
    // is the first one.
    if (!t.Active() || (t.IsEmpty() && !IsRowEditing(t)))
        return p;
    p.baud = position("PST_SERBAULD");
    p.dataBits = position("PST_SERBIT");
    p.parity = position("PST_SERPAR");
    p.stopBits = position("PST_SERSTOP");
    p.handshake = position("PST_SERHAND");
    p.hardFlow = t.FieldByName(QStringLiteral("PST_HARDFLOW"))->asString().trimmed();
    p.softFlow = t.FieldByName(QStringLiteral("PST_SORTFLOW"))->asString().trimmed();
    return p;
}

QString TDmCompany::TerminalPort() const
{
    const ClientDataSet& t = *cdsCompayPointSale;
    return t.Active() && (!t.IsEmpty() || IsRowEditing(t)) ? t.FieldByName(QStringLiteral("PST_PORT"))->asString() : QString();
}

// The reverse of TerminalSerialPositions(): turns the settings into list positions and stores them
// with the port. It opens the row if necessary and does not post it, so SaveTerminal() or the
// company's save has to follow.
void TDmCompany::SetTerminalSerial(const SerialSettings& settings)
{
    ClientDataSet& t = *cdsCompayPointSale;
    if (!IsEditing() || !t.Active() || (t.IsEmpty() && !IsRowEditing(t)))
        return;
    if (!IsRowEditing(t))
        t.Edit();
    const SerialPositions p = SerialPositionsOf(settings);
    // A setting without a position is stored as null, so that reading it back gives unset again
    // and not the first entry of the list.
    auto set = [&t](const char* name, const std::optional<int>& v) {
        t.FieldByName(field(name))->setValue(v ? QVariant(*v) : QVariant());
    };
    set("PST_SERBAULD", p.baud);
    set("PST_SERBIT", p.dataBits);
    set("PST_SERPAR", p.parity);
    set("PST_SERSTOP", p.stopBits);
    set("PST_SERHAND", p.handshake);
    t.FieldByName(QStringLiteral("PST_HARDFLOW"))->setAsString(p.hardFlow);
    t.FieldByName(QStringLiteral("PST_SORTFLOW"))->setAsString(p.softFlow);
    t.FieldByName(QStringLiteral("PST_PORT"))->setAsString(settings.port);
}
