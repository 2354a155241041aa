/*
 * Loads a company's row from the database and spreads its columns over the mail, NF-e and MDF-e
 * settings, opening stored passwords on the way. LoadCompanyMail reopens cdsCompany and filters it
 * to one company; LoadNfeConfig and LoadMdfeConfig call it first, and text() then reads the row it
 * left current. CheckMailSettings and CheckMfeSettings read the current row without loading one,
 * so they depend on an earlier load. The two fiscal loaders turn standard exceptions into a log
 * line and false, while LoadCompanyMail lets them through.
 */
#include "core/conexao/TDmConexao.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/SecretProtection.h"
#include "core/query/NamedQuery.h"
#include "core/sql/CashDayClosed.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DataSetError.h"

#include <QFile>
#include <QFileInfo>

TDmConexao* DmConexao = nullptr;

namespace {
// The inner join drops a company without a city, while the left joins keep a company and leave
// their columns null. CET_STATUS is tested in the join and not in the WHERE, so a company whose
// certificate is inactive still loads, with empty CET_ fields. TEMPLATENF is joined twice, by
// TNF_ID and by TNF_MFEID, and the second series is renamed TNF_SERIE_1 to keep the two apart.
const char* const kCompanySql =
    "SELECT COP.COP_ID, COP.COP_TYPE, COP.COP_NAME, COP.COP_FANTASY, COP.COP_ADDRESS, COP.COP_NUMBER, COP.COP_CEP, "
    "COP.COP_NEIGHBOR, COP.COP_COMPLETION, COP.COP_TELEPHONE1, COP.COP_DOC, COP.COP_INSESTADUAL, COP.COP_CNAEFISCAL, "
    "COP.COP_INSMUNICIPAL, COP.COP_REGEST, COP.COP_REGFED, COP.COP_HOMEPAGE, COP.COP_PICTURE, COP.COP_PERCICMSCRED, "
    "CIT.CIT_ID, CIT.CIT_IBGE, CIT.CIT_RECFED, CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IDUF, CIT.CIT_CODPAIS, CIT.CIT_NAMEPAIS, "
    "COP.COP_MODEEMISSION, COP.COP_DANFE, COP.COP_PROXY, COP.COP_PORT, COP.COP_USER, COP.COP_PASSWORD, COP.COP_WEBUF, "
    "COP.COP_WEBENVIRON, COP.COP_PATHXML, COP.TNF_ID, COP.COP_VERSIONNFE, COP.COP_TIMEOUTNFE, "
    "COP.COP_SSLLIB, COP.COP_CRYPTLIB, COP.COP_HTTPLIB, COP.COP_XMLSIGN, COP.COP_SSLTYPE, "
    "COP.COP_EMAIL, COP.COP_USEREMAIL, COP.COP_PASSWORDEMAIL, COP.COP_HOSTEMAIL, COP.COP_PORTEMAIL, "
    "COP.COP_AUTHSECURITY, COP.COP_AUTHTSL, "
    "COP.COP_MFEMODEEMISSION, COP.COP_MFEDANFE, COP.COP_MFEPROXY, COP.COP_MFEPORT, COP.COP_MFEUSER, "
    "COP.COP_MFEPASSWORD, COP.COP_MFEWEBUF, COP.COP_MFEWEBENVIRON, COP.TNF_MFEID, "
    "COP.COP_CFEMODEEMISSION, COP.COP_CFEDANFE, COP.COP_CFEPROXY, COP.COP_CFEPORT, COP.COP_CFEUSER, "
    "COP.COP_CFEPASSWORD, COP.COP_CFEWEBUF, COP.COP_CFEWEBENVIRON, "
    "COP.COP_NFSESCHEMAS, COP.COP_NFSEMODEEMISSION, COP.COP_NFSEDANFE, COP.COP_NFSEPROXY, COP.COP_NFSEPORT, "
    "COP.COP_NFSEUSER, COP.COP_NFSEPASSWORD, COP.COP_NFSEWEBENVIRON, COP.PVC_ID, "
    "TNF.TNF_TEMPLATE, TNF.TNF_SERIE, CET.CET_NUMBER, CET.CET_PASSWORD, CET.CET_SERIE, CET.CET_PATH, "
    "TNF1.TNF_SERIE AS TNF_SERIE_1, TNF1.TNF_DESCRIPTION, PVC.PVC_NUMBER, "
    "CIT1.CIT_NAME || ' - ' || CIT1.CIT_UF AS PROVCITY, COB.CBL_PREFIXBAL "
    "FROM COMPANY COP "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
    "LEFT JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
    "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = COP.CET_ID AND CET.CET_STATUS = 'A' "
    "LEFT JOIN TEMPLATENF TNF1 ON TNF1.TNF_ID = COP.TNF_MFEID "
    "LEFT JOIN PROVIDERXCITY PVC ON PVC.PVC_ID = COP.PVC_ID "
    "LEFT JOIN CITY CIT1 ON CIT1.CIT_ID = PVC.CIT_ID "
    "LEFT JOIN COMPANYXBALANCE COB ON COB.COP_ID = COP.COP_ID "
    "WHERE COP.COP_STATUS = 'A'";

const char* const kCounterSql =
    "SELECT COU.COU_ID, COU.CIT_ID, CIT.CIT_NAME, CIT.CIT_UF, COU.COP_ID, COU.COU_NAME, COU.COU_FANTASY, "
    "COU.COU_ADDRESS, COU.COU_COMPLETION, COU.COU_NUMBER, COU.COU_NEIGHBOR, COU.COU_CEP, COU.COU_TELEPHONE1, "
    "COU.COU_TELEPHONE2, COU.COU_MOBILE, COU.COU_DOC, COU.COU_CPF, COU.COU_CRC, COU.COU_EMAIL, COU.COU_STATUS "
    "FROM COUNTER COU INNER JOIN CITY CIT ON CIT.CIT_ID = COU.CIT_ID "
    "WHERE COU.COU_STATUS = 'A' AND COU.COP_ID = :COP_ID";

// The back office signs nothing for a terminal, so its rows leave the certificate's
// password out.
const char* const kPointSaleSql =
    "SELECT POS.*, PEO.PEO_NAME, CET.CET_PATH, CET.CET_NUMBER, CET.CET_SERIE "
    "FROM POSXSETTIGNS POS "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID AND PEO.PEO_STATUS = 'A' "
    "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = POS.CET_ID AND CET.CET_STATUS = 'A' "
    "WHERE POS.COP_ID = :COP_ID";

// A null parameter equals no row in SQL, which is what CashHasMovement passes for an invalid date.
const char* const kCashSql =
    "SELECT CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, ACR_ID, CLC_TYPE, CLC_DESCRIPTION FROM CLOSINGCASH "
    "WHERE CLC_TYPE NOT IN ('O', 'C', 'D') AND CLC_SYSDATE = :CLC_SYSDATE";

// The date type's zero (30/12/1899): no cash day lies on or before it.
const QDate kZeroDate(1899, 12, 30);

// A stored secret in the clear for a component; a value that will not open is an
// error of the set-up, never an empty password sent on silently.
QString openSecret(const QString& stored)
{
    // A value without the prefix, the empty one included, passes through unchanged; only a
    // prefixed one can fail here.
    bool ok = true;
    const QString clear = UnprotectSecret(stored, &ok);
    if (!ok)
        throw TivraError(QStringLiteral("senha protegida ilegível (chave de proteção diferente?)"));
    return clear;
}

// Spaces around the number are allowed: " 12 " gives 12, while "" and "12a" throw, which the
// fiscal loaders turn into a log line and false.
int companyNumber(const QString& companyId)
{
    bool ok = false;
    const int id = companyId.trimmed().toInt(&ok);
    if (!ok)
        throw TivraError(QStringLiteral("'%1' não é um código de empresa válido").arg(companyId));
    return id;
}

QString errorText(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const DataSetError*>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}
} // namespace

// The leading :: picks the global functions, since inside the class the plain names mean the
// members being initialised.
TDmConexao::TDmConexao(QObject* parent)
    : QObject(parent)
    , SqlConection(::SqlConection())
    , SqlVersion(::SqlVersion())
{
    setObjectName(QStringLiteral("DmConexao"));
    sqqCompany = new SqlQuery(this);
    sqqCompany->setObjectName(QStringLiteral("sqqCompany"));
    sqqCompany->SetConnection(&SqlConection);
    sqqCompany->SetSQL(QString::fromLatin1(kCompanySql));
    dspCompany = new SqlProvider(this);
    dspCompany->setObjectName(QStringLiteral("dspCompany"));
    dspCompany->SetDataSet(sqqCompany);
    SkipUnchangedRecords(dspCompany);
    cdsCompany = new ClientDataSet(this);
    cdsCompany->setObjectName(QStringLiteral("cdsCompany"));
    cdsCompany->SetProvider(dspCompany);

    cdsContador = new ClientDataSet(this);
    cdsContador->setObjectName(QStringLiteral("cdsContador"));
    cdsContador->SetCommandText(QString::fromLatin1(kCounterSql));
    // The counter and point-of-sale rows follow the current company through COP_ID, the parameter
    // of both queries.
    cdsContador->SetMasterLink(cdsCompany, {{QStringLiteral("COP_ID"), QStringLiteral("COP_ID")}});
    cdsCompayPointSale = new ClientDataSet(this);
    cdsCompayPointSale->setObjectName(QStringLiteral("cdsCompayPointSale"));
    cdsCompayPointSale->SetCommandText(QString::fromLatin1(kPointSaleSql));
    cdsCompayPointSale->SetMasterLink(cdsCompany, {{QStringLiteral("COP_ID"), QStringLiteral("COP_ID")}});

    sqqCasch = new SqlQuery(this);
    sqqCasch->setObjectName(QStringLiteral("sqqCasch"));
    sqqCasch->SetConnection(&SqlConection);
    sqqCasch->SetSQL(QString::fromLatin1(kCashSql));
    dspCasch = new SqlProvider(this);
    dspCasch->setObjectName(QStringLiteral("dspCasch"));
    dspCasch->SetDataSet(sqqCasch);
    cdsCash = new ClientDataSet(this);
    cdsCash->setObjectName(QStringLiteral("cdsCash"));
    cdsCash->SetProvider(dspCasch);

    // Set before DataModuleCreate, so the pointer is already there while the ini is read.
    DmConexao = this;
    DataModuleCreate();
}

TDmConexao::~TDmConexao()
{
    // A module built later may have taken the pointer over, and destroying the older one must not
    // clear it.
    if (DmConexao == this)
        DmConexao = nullptr;
}

void TDmConexao::DataModuleCreate()
{
    ReadIniConfig();
}

bool TDmConexao::ConnectDataBase(const QString& database)
{
    return ::ConnectDataBase(database);
}

bool TDmConexao::ConnectVersionDataBase(const QString& database)
{
    return ::ConnectVersionDataBase(database);
}

QString TDmConexao::text(const char* field) const
{
    // An unknown field, one with a negative index or a closed dataset gives the empty text, so
    // callers cannot tell these from an empty column. Before a first load the check methods
    // therefore report their first setting as missing.
    const DataField* f = cdsCompany->FindField(QString::fromLatin1(field));
    return f && f->index() >= 0 && cdsCompany->Active() ? f->asString() : QString();
}

bool TDmConexao::LoadCompanyMail(int companyId)
{
    // Closing and opening again reads the rows afresh, so changes saved since the last load are
    // seen.
    cdsCompany->Close();
    cdsCompany->Open();
    cdsCompany->SetFiltered(false);
    cdsCompany->SetFilter(QStringLiteral("COP_ID=%1").arg(companyId));
    // The filter stays on after the return; the text() calls of the loaders and check methods rely
    // on it.
    cdsCompany->SetFiltered(true);

    AcbrSend.from = text("COP_EMAIL");
    AcbrSend.fromName = text("COP_FANTASY");
    AcbrSend.host = text("COP_HOSTEMAIL");
    AcbrSend.user = text("COP_USEREMAIL");
    // Throws when the stored password does not open. The fields above then already belong to the
    // new company, while the password and those below keep their earlier values.
    AcbrSend.password = openSecret(text("COP_PASSWORDEMAIL"));
    AcbrSend.port = text("COP_PORTEMAIL");
    // Only an exact "S" turns the switch on; other text, the empty one included, means off.
    AcbrSend.tls = text("COP_AUTHSECURITY") == QLatin1String("S");
    AcbrSend.ssl = text("COP_AUTHTSL") == QLatin1String("S");
    AcbrSend.readingConfirmation = false;
    AcbrSend.useThread = false;
    return true;
}

// Returns the number of the first missing setting, in the order sender, host, password, user, or 0
// when none is missing: with host and user both empty the answer is 2. The password is tested in
// its stored form and not opened.
int TDmConexao::CheckMailSettings() const
{
    if (text("COP_EMAIL").isEmpty())
        return 1;
    if (text("COP_HOSTEMAIL").isEmpty())
        return 2;
    if (text("COP_PASSWORDEMAIL").isEmpty())
        return 3;
    if (text("COP_USEREMAIL").isEmpty())
        return 4;
    return 0;
}

bool TDmConexao::CashHasMovement(const QDate& date)
{
    cdsCash->Close();
    cdsCash->SetParam(QStringLiteral("CLC_SYSDATE"), date.isValid() ? QVariant(date) : QVariant());
    cdsCash->Open();
    // Rows alone are not enough: the date must be valid and after kZeroDate, and the day must have
    // no unclosed titles. That last check goes to the connection, so it stands at the end and runs
    // only when the others hold.
    return cdsCash->RecordCount() > 0 && date.isValid() && date > kZeroDate
           && !CashDayHasUnclosedTitles(SqlConection, date);
}

// The record is filled step by step, so after a false result it may mix old and new values and
// must not be used.
bool TDmConexao::LoadNfeConfig(const QString& companyId, NfeSettings& nfe, const QString& uf)
{
    try {
        if (!LoadCompanyMail(companyNumber(companyId)))
            return false;
        // A name the tables do not know leaves that choice as the caller passed it in.
        nfe.libraries.setAll(text("COP_SSLLIB"), text("COP_CRYPTLIB"), text("COP_HTTPLIB"), text("COP_XMLSIGN"),
                             text("COP_SSLTYPE"));

        nfe.certificateSerial = text("CET_NUMBER").trimmed();
        // The file is written for an A1 only, because OpenNfeCertificate takes the file whenever
        // one is set. For another series the caller's value stays, so the record must come in
        // without a file.
        if (text("CET_SERIE") == QLatin1String("A1"))
            nfe.certificateFile = text("CET_PATH");
        nfe.certificatePassword = openSecret(text("CET_PASSWORD"));

        const QString xmlPath = text("COP_PATHXML");
        // The folder is the switch here: without a path nothing is marked for saving.
        // LoadMdfeConfig takes its switch from the configuration instead.
        nfe.saveFiles = nfe.saveGeneral = nfe.saveWebServices = !xmlPath.isEmpty();
        nfe.pathEvents = nfe.pathNfe = nfe.pathVoidings = nfe.pathGeneral = xmlPath;

        nfe.danfe = QStringLiteral("ACBrNFeDANFeRL1");
        SetDanfeOrientation(text("COP_DANFE"), nfe.orientation);
        if (!text("COP_PICTURE").isEmpty())
            nfe.logoFile.clear();

        SetEmissionForm(text("COP_MODEEMISSION"), nfe.emissionForm);
        nfe.setVersion(text("COP_VERSIONNFE"));

        // A state given by the caller wins over the company's column.
        nfe.uf = uf.isEmpty() ? text("COP_WEBUF") : uf;
        // Production needs an exact "P"; an empty or unknown value means homologation.
        nfe.environment = text("COP_WEBENVIRON") == QLatin1String("P") ? WebEnvironment::Production
                                                                        : WebEnvironment::Homologation;
        nfe.visual = false;
        nfe.proxyHost = text("COP_PROXY");
        nfe.proxyPort = text("COP_PORT");
        nfe.proxyUser = text("COP_USER");
        nfe.proxyPassword = openSecret(text("COP_PASSWORD"));
        nfe.timeout = cdsCompany->IsEmpty() ? 0 : cdsCompany->FieldByName(QStringLiteral("COP_TIMEOUTNFE"))->asInteger();
        // The trusted roots, the address table and the PKCS#11 module come from the ini and not
        // from the company row, so companies of one installation share them.
        const IniFile ini(IniConfigPath());
        nfe.caFile = ini.readString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"));
        nfe.endpointFile = ini.readString(QStringLiteral("SETTING"), QStringLiteral("NFEENDPOINTS"));
        nfe.pkcs11Module = ConfiguredPkcs11Module();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar configurações Nfe[") + errorText(e) + QLatin1Char(']'));
        return false;
    }
}

bool TDmConexao::LoadMdfeConfig(const QString& companyId, const QString& uf)
{
    // This works on the module's own record, not on one the caller passes, so a failure part-way
    // leaves AcbrMdfe partly overwritten.
    MdfeSettings& mdfe = AcbrMdfe;
    try {
        if (!LoadCompanyMail(companyNumber(companyId)))
            return false;
        mdfe.libraries.setAll(text("COP_SSLLIB"), text("COP_CRYPTLIB"), text("COP_HTTPLIB"), text("COP_XMLSIGN"),
                              text("COP_SSLTYPE"));

        mdfe.certificateSerial = text("CET_NUMBER").trimmed();
        if (text("CET_SERIE") == QLatin1String("A1"))
            mdfe.certificateFile = text("CET_PATH");
        mdfe.certificatePassword = openSecret(text("CET_PASSWORD"));

        mdfe.saveFiles = mdfe.saveGeneral = mdfe.saveWebServices = Config().XML == QLatin1String("TRUE");
        const QString xmlPath = text("COP_PATHXML");
        mdfe.pathEvents = mdfe.pathMdfe = mdfe.pathGeneral = xmlPath;

        mdfe.damdfe = QStringLiteral("AcbrMdfeFortes");
        SetDanfeOrientation(text("COP_DANFE"), mdfe.orientation);
        // One fixed file name serves whichever company is loaded, so each load rewrites it with
        // that company's picture.
        const QString logo = ProgramFile(QStringLiteral("logo.bmp"));
        QByteArray picture;
        if (!cdsCompany->IsEmpty())
            picture = cdsCompany->FieldByName(QStringLiteral("COP_PICTURE"))->asBytes();
        // Truncating removes the picture of the company loaded before. Without a picture the file
        // ends up with zero bytes, which the size test below looks for.
        QFile file(logo);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(picture);
            file.close();
        }
        // An empty file is no picture: the printer keeps no logo rather than a broken one.
        if (QFileInfo(logo).exists() && QFileInfo(logo).size() > 0)
            mdfe.logoFile = QFileInfo(logo).absoluteFilePath();

        // The emission form and the environment have COP_MFE columns of their own, while the
        // state, proxy and timeout below are read from the columns the NF-e uses.
        SetEmissionForm(text("COP_MFEMODEEMISSION"), mdfe.emissionForm);

        mdfe.uf = uf.isEmpty() ? text("COP_WEBUF") : uf;
        mdfe.environment = text("COP_MFEWEBENVIRON") == QLatin1String("P") ? WebEnvironment::Production
                                                                            : WebEnvironment::Homologation;
        mdfe.visual = false;
        mdfe.proxyHost = text("COP_PROXY");
        mdfe.proxyPort = text("COP_PORT");
        mdfe.proxyUser = text("COP_USER");
        mdfe.proxyPassword = openSecret(text("COP_PASSWORD"));
        mdfe.timeout = cdsCompany->IsEmpty() ? 0 : cdsCompany->FieldByName(QStringLiteral("COP_TIMEOUTNFE"))->asInteger();
        const IniFile ini(IniConfigPath());
        mdfe.caFile = ini.readString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"));
        mdfe.endpointFile = ini.readString(QStringLiteral("SETTING"), QStringLiteral("NFEENDPOINTS"));
        mdfe.pkcs11Module = ConfiguredPkcs11Module();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar configurações MDF-e[") + errorText(e) + QLatin1Char(']'));
        return false;
    }
}

Outcome TDmConexao::CheckMfeSettings(const QString& kind) const
{
    // Other kinds, a different letter case included, succeed without a look at the row.
    if (kind != QLatin1String("MFe"))
        return Outcome::Success();
    // Tested in this order, and the first empty column ends the check: a company lacking both
    // TNF_MFEID and CET_NUMBER is refused for TNF_MFEID. CET_NUMBER is also empty when the
    // certificate is inactive, because of the join in kCompanySql.
    static const struct {
        const char* field;
        const char* message;
    } checks[] = {
        {"COP_MFEMODEEMISSION", "[MFe] - Forma de Emissão não existente!"},
        {"COP_MFEDANFE", "[MFe] - Tipo de Emissão não existente!"},
        {"COP_MFEWEBUF", "[MFe] - Estado de Emissão não existente!"},
        {"COP_MFEWEBENVIRON", "[MFe] - Ambiente de Emissão não existente!"},
        {"TNF_MFEID", "[MFe] - Modelo de Emissão não existente!"},
        {"CET_NUMBER", "[MFe] - Certificado Digital não existente!"},
    };
    for (const auto& c : checks)
        if (text(c.field).isEmpty())
            return Outcome::Refusal(QString::fromLatin1(c.field), QString::fromUtf8(c.message));
    return Outcome::Success();
}
