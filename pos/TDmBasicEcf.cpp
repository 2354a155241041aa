/*
 * Builds the datasets behind the counter sale and runs the steps that load, open and save through
 * them. The statements come first; the constructor turns them into chains of query, provider and
 * client dataset, or into details linked to a master, and gives their fields keys, formats and
 * calculations. LoadTerminal belongs at the start, because Setting() and the terminal's numbers
 * read the row it opens and give empty or 0 before that. OpenSale then fetches a sale, and
 * ApplySale sends the changes of the sale and its details, reporting the message that the
 * reconcile handler left in m_lastReconcile.
 */
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/conexao/SecretProtection.h"
#include "core/query/NamedQuery.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/dataset/DataSetError.h"

// Null until a Counter instance exists and again once that instance is destroyed; a BackOffice
// instance does not set it.
TDmBasicEcf* DmBasicEcf = nullptr;

namespace {

// The inner joins decide whether a terminal counts as registered: without a company, its city and
// an active person there is no row, and LoadTerminal answers Missing. The certificate is a left
// join, so a terminal without an active one still loads, with null CET_ columns.
const QString kSettingsSql = QStringLiteral(
    "SELECT PST.*, COP.COP_NAME, COP.COP_FANTASY, COP.COP_ADDRESS, COP.COP_COMPLETION, COP.COP_NUMBER, "
    "COP.COP_NEIGHBOR, COP.COP_TELEPHONE1, COP.COP_DOC, COP.COP_CEP, COP.COP_INSESTADUAL, COP.COP_INSMUNICIPAL, "
    "COP.COP_CNAEFISCAL, COP.COP_REGEST, COP.COP_REGFED, COP.COP_PATHXML, COP.COP_SSLLIB, COP.COP_CRYPTLIB, "
    "COP.COP_HTTPLIB, COP.COP_XMLSIGN, COP.COP_SSLTYPE, COP.COP_VERSIONNFE, COP.COP_TIMEOUTNFE, "
    "CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IBGE, CIT.CIT_RECFED, PEO.PEO_NAME, "
    "CET.CET_PATH, CET.CET_NUMBER, CET.CET_PASSWORD, CET.CET_SERIE, CET.CET_VALIDATE "
    "FROM POSXSETTIGNS PST "
    "INNER JOIN COMPANY COP ON COP.COP_ID = PST.COP_ID "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = PST.PEO_ID AND PEO.PEO_STATUS = 'A' "
    "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = PST.CET_ID AND CET.CET_STATUS = 'A' "
    "WHERE PST.PST_KEYHARDDISK = :PST_KEYHARDDISK");

// An inactive user yields no row, which OpenOperator reports as false.
const QString kUserSql = QStringLiteral(
    "SELECT USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_PASSWORD, USU_TYPEUSER, SYS_DATE FROM USERS "
    "WHERE USU_ID = :USU_ID AND USU_STATUS = 'A'");

const QString kRecordEcfSql = QStringLiteral(
    "SELECT REC.REC_ID, REC.REC_LAUDO, REC.REC_RESPONSIBLE, REC.REC_VERSION, REC.REC_PRINFILEEXE, "
    "REC.REC_IDAUTENTICATION, REC.REC_EXECUTABLE, REC.REC_VERSIONPAFECF, REC.SYS_DATE, REC.REC_COO, "
    "COP.COP_NAME, COP.COP_ADDRESS, CIT.CIT_NAME, COP.COP_TELEPHONE1, COP.COP_DOC, COP.COP_INSESTADUAL, COP.COP_CEP "
    "FROM RECORDECF REC LEFT JOIN COMPANY COP ON COP.COP_ID = REC.COP_ID "
    "LEFT JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE REC.REC_ID = :REC_ID");

// Customer and city are left joins, so a sale without a customer still opens. The three parameters
// are the ones OpenSale sets; a sale of another terminal or company is not found even when its
// POS_ID matches.
const QString kPointSaleSql = QStringLiteral(
    "SELECT POS.POS_ID, POS.PST_ID, POS.COP_ID, POS.PEO_ID, POS.UPS_ID, POS.SYS_DATE, POS.POS_DATEHOUR, "
    "POS.POS_STATUS, POS.POS_NUMBER, POS.POS_SERIE, POS.POS_SEQUENCE, POS.POS_COO, POS.POS_CCF, POS.POS_BOX, "
    "POS.POS_NUMBERSERECF, POS.POS_MFADDECF, POS.POS_VALUEDISCOUNT, POS.POS_QUANTIDY, POS.POS_VALUETOTGERAL, "
    "POS.POS_VLRRECEBIDO, POS.POS_VLRRTROCO, POS.POS_ONEVENCTO, POS.POS_DOC, POS.POS_CANCEL, POS.POS_DATEHRCANCEL, "
    "POS.POS_PRESALE, POS.POS_TOTVALTRI, POS.POS_EXPORTED, POS.POS_TYPEEQPT, POS.POS_KEYACCESS, POS.POS_SESSION, "
    "POS.POS_MFEMODEEMISSION, POS.POS_MESSAGE, POS.POS_INUTILIZED, POS.POS_DATEHRINUTIL, POS.POS_NUMBERINUTIL, "
    "POS.POS_SERIEINUTIL, POS.ODS_ID, "
    "PEO.PEO_NAME, PEO.PEO_DOC, PEO.PEO_ADDRESS, PEO.PEO_NUMBER, PEO.PEO_COMPLETION, PEO.PEO_NEIGHBOR, "
    "PEO.PEO_CEP, PEO.PEO_EMAIL, CIT.CIT_NAME, CIT.CIT_UF "
    "FROM POINTSALE POS LEFT JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID "
    "LEFT JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
    "WHERE POS.POS_ID = :POS_ID AND POS.PST_ID = :PST_ID AND POS.COP_ID = :COP_ID");

// An item shows up just when its product has an active tax figure with an active row of finality
// '17' for the sale's company, and that row has its operation code; otherwise the inner joins drop
// it. PRODUCTXIMPOST is a left join, so missing tax data comes as nulls. Its PRI_ columns are
// renamed to PRD_, the names a reader of this dataset has to use.
const QString kItemSql = QStringLiteral(
    "SELECT DISTINCT IPS.IPT_ID, IPS.POS_ID, IPS.PST_ID, IPS.IPS_ID, IPS.PRD_ID, IPS.IPS_QUANTIDY, "
    "IPS.IPS_VALUEUNIT, IPS.IPS_VALUEDISCOUNT, IPS.IPS_VALUETOT, IPS.IPS_ALIQICMS, IPS.IPS_VALUEICMS, "
    "IPS.IPS_VALUEBC, IPS.IPS_PIS, IPS.IPS_COFINS, IPS.IPS_PSOLIQUIDO, IPS.IPS_PSOBRUTO, IPS.IPS_EMBSALE, "
    "IPS.IPS_ST, IPS.IPS_VALTRI, IPS.IPS_CANCEL, IPS.IPS_EXPORTED, IPS.SYS_DATE, "
    "PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION, PRD.PRD_DESCRIPRED, PRD.PRD_PESADO, PRD.PRD_NCM, "
    "IFG.IFG_CSOSN, CFO.CFO_CODE, "
    "PRI.PRI_PISENTRADA AS PRD_PISENTRADA, PRI.PRI_COFINSENTRADA AS PRD_COFINSENTRADA, "
    "PRI.PRI_CSTPISENTRADA AS PRD_CSTPISENTRADA, PRI.PRI_CSTCOFINSENTRADA AS PRD_CSTCOFINSENTRADA, "
    "PRI.PRI_PISSAIDA AS PRD_PISSAIDA, PRI.PRI_COFINSSAIDA AS PRD_COFINSSAIDA, "
    "PRI.PRI_PISSAIDAPRE AS PRD_PISSAIDAPRE, PRI.PRI_CSTCOFINSSAIDA AS PRD_CSTCOFINSSAIDA, "
    "PRI.PRI_CSTPISSAIDA AS PRD_CSTPISSAIDA, PRI.PRI_TYPEITEM AS PRD_TYPEITEM "
    "FROM ITEMPOINTSALE IPS "
    "INNER JOIN POINTSALE POS ON POS.POS_ID = IPS.POS_ID AND POS.PST_ID = IPS.PST_ID "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID "
    "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID AND FGA.FGA_STATUS = 'A' "
    "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID AND IFG.IFG_FINALITY = '17' "
    "AND IFG.IFG_STATUS = 'A' AND IFG.COP_ID = POS.COP_ID "
    "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
    "LEFT JOIN PRODUCTXIMPOST PRI ON PRI.PRD_ID = IPS.PRD_ID AND PRI.COP_ID = POS.COP_ID "
    "WHERE IPS.POS_ID = :POS_ID AND IPS.PST_ID = :PST_ID");

// Reads the sale's own row a second time, as a detail under the same key.
const QString kValueTotalSql = QStringLiteral(
    "SELECT POS.POS_ID, POS.PST_ID, POS.POS_VALUEDISCOUNT, POS.POS_VALUETOTGERAL FROM POINTSALE POS "
    "WHERE POS.POS_ID = :POS_ID AND POS.PST_ID = :PST_ID");

const QString kPaymentRowsSql = QStringLiteral(
    "SELECT PSP.PSP_ID, PSP.PAY_ID, PSP.POS_ID, PSP.PST_ID, PSP.PSP_VALUEBUY, PSP.SYS_DATE, "
    "PAY.PAY_DESCRIPTION, PAY.PAY_ECF, PAY.PAY_VINCULADO "
    "FROM POINTSALEXPAYMENT PSP INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID "
    "WHERE PSP.POS_ID = :POS_ID AND PSP.PST_ID = :PST_ID");

const QString kDocSql = QStringLiteral(
    "SELECT DPS.POS_ID, DPS.PST_ID, DPS.DPS_DOC, DPS.SYS_DATE, DPS.DPS_NAME FROM POINTSALEDOC DPS "
    "WHERE DPS.POS_ID = :POS_ID AND DPS.PST_ID = :PST_ID");

// A reversal's negative total offsets the item it cancels: 10,00 and -10,00 sum to 0. With no
// items SUM still returns one row, holding null.
const QString kItemValueTotSql = QStringLiteral(
    "SELECT SUM(IPS.IPS_VALUETOT) AS IPS_VALUETOT FROM ITEMPOINTSALE IPS "
    "WHERE IPS.POS_ID = :POS_ID AND IPS.PST_ID = :PST_ID");

const QString kCardSql = QStringLiteral(
    "SELECT PTC.PTC_ID, PTC.PAY_ID, PTC.POS_ID, PTC.PST_ID, PTC.PTC_VALUEBUY, PTC.PTC_BANDEIRA, "
    "PTC.PTC_TYPETRANSACATION FROM POINTSALECARD PTC WHERE PTC.POS_ID = :POS_ID AND PTC.PST_ID = :PST_ID");

const QString kXmlSql = QStringLiteral(
    "SELECT PSL.PSL_ID, PSL.POS_ID, PSL.PST_ID, PSL.PSL_XML, PSL.PSL_STATUS, PSL.PSL_TYPE, PSL.SYS_DATE, "
    "PSL.PSL_EXPORTED FROM POINTSALEXML PSL WHERE PSL.POS_ID = :POS_ID AND PSL.PST_ID = :PST_ID");

// The description with its instalments, as every payment list of the counter shows it.
const QString kPaymentDescription = QStringLiteral(
    "CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) > 0 "
    "THEN PAY.PAY_DESCRIPTION || ' ' || PAY.PAY_QTDEPARCEL || 'X' ELSE PAY.PAY_DESCRIPTION END");

// A method with PAY_QTDEPARCEL 3 has " 3X" put after its description; 0 or null leaves the
// description bare. Inactive methods and those without a PAY_ECF are left out, and PAY_ECF sets
// the order.
QString paymentListSql()
{
    return QStringLiteral("SELECT PAY.PAY_ID, CAST(") + kPaymentDescription +
           QStringLiteral(" AS VARCHAR(63)) AS PAY_DESCRIPTION, PAY.PAY_ECF, PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, "
                          "PAY.PAY_VINCULADO, PAY.PAY_TEF, PAY.PAY_CHECKLIMIT FROM PAYMENT PAY "
                          "WHERE PAY.PAY_STATUS = 'A' AND PAY.PAY_ECF IS NOT NULL ORDER BY PAY.PAY_ECF");
}

// Unlike paymentListSql this keeps inactive methods and spells out their state. A status other
// than 'I', null included, reads "Ativo", and a PAY_TEF other than 1 or 2 reads "Nenhum".
QString paymentTefSql()
{
    return QStringLiteral("SELECT PAY.PAY_ID, CAST(") + kPaymentDescription +
           QStringLiteral(" AS VARCHAR(63)) AS PAY_DESCRIPTION, PAY.PAY_ECF, PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, "
                          "PAY.PAY_VINCULADO, PAY.PAY_TEF, PAY.PAY_CHECKLIMIT, PAY.PAY_STATUS, "
                          "CAST(CASE WHEN PAY.PAY_STATUS = 'I' THEN 'Inativo' ELSE 'Ativo' END AS VARCHAR(10)) AS STATUS, "
                          "CAST(CASE PAY.PAY_TEF WHEN 1 THEN 'Tef Dial' WHEN 2 THEN 'Tef Dsc' ELSE 'Nenhum' END "
                          "AS VARCHAR(10)) AS TEF FROM PAYMENT PAY WHERE PAY.PAY_ECF IS NOT NULL ORDER BY PAY.PAY_ECF");
}

// The rule of ItemIsCancellable, put in SQL; a change to one belongs in the other. COALESCE is
// needed because a null IPS_CANCEL compared with 'S' is unknown in SQL, and the row would be lost.
const QString kItemSaleCancelSql = QStringLiteral(
    "SELECT IPS.IPT_ID, IPS.POS_ID, IPS.PST_ID, IPS.IPS_ID, IPS.PRD_ID, IPS.IPS_QUANTIDY, IPS.IPS_VALUEUNIT, "
    "IPS.IPS_VALUEDISCOUNT, IPS.IPS_VALUETOT, IPS.IPS_CANCEL, PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION "
    "FROM ITEMPOINTSALE IPS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID "
    "WHERE IPS.POS_ID = :POS_ID AND IPS.PST_ID = :PST_ID AND IPS.IPS_VALUEUNIT > 0 "
    "AND COALESCE(IPS.IPS_CANCEL, 'N') <> 'S' ORDER BY IPS.IPS_ID");

// A rate that is no number never reaches the list.
const QString kAliquotaSql = QStringLiteral(
    "SELECT DISTINCT PRD_ALQTA FROM PRODUCTXPOINTSALE WHERE PRD_ALQTA IS NOT NULL "
    "UNION SELECT DISTINCT ALT_VALUE FROM POSXALIQUOTA WHERE ALT_VALUE IS NOT NULL ORDER BY 1 DESC");

// The cash day rows of one operator and one date, in key order.
const QString kSangriaReforcoSql = QStringLiteral(
    "SELECT PCC.PCC_ID, PCC.PCC_DESCRIPTION, PCC.PCC_STATUS, PCC.PCC_VALUECLOSE, PCC.PCC_VALUESANGRIA, "
    "PCC.PCC_VALUEREFORCO, PCC.PCC_DATE, PCC.UPS_ID FROM POINTCASHCLOSE PCC "
    "WHERE PCC.UPS_ID = :UPS_ID AND PCC.PCC_DATE = :PCC_DATE ORDER BY PCC.PCC_ID");

// Orders still to be imported. The comparison with 'I' also leaves out an order whose status is
// null, and the inner join one without its customer.
const QString kImportSaleSql = QStringLiteral(
    "SELECT ODS.ODS_ID, ODS.COP_ID, ODS.PEO_ID, ODS.PAY_ID, ODS.ODS_DATE, ODS.ODS_STATUS, ODS.ODS_EXPORTED, "
    "ODS.ODS_VALUEDISCOUNT, ODS.ODS_VALUETOTGERAL, ODS.ODS_DOC, PEO.PEO_NAME, PEO.PEO_DOC "
    "FROM ORDERSALE ODS INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID "
    "WHERE ODS.ODS_EXPORTED = 'N' AND ODS.ODS_STATUS <> 'I' ORDER BY ODS.ODS_ID");

// The base text ends inside its WHERE clause, so the extra condition can simply be appended with
// AND.
QString orderPaymentsSql(bool activeOnly)
{
    return QStringLiteral("SELECT OSP.OSP_ID, OSP.ODS_ID, OSP.PAY_ID, OSP.OSP_VALUEBUY, OSP.OSP_STATUS, "
                          "PAY.PAY_DESCRIPTION, PAY.PAY_ECF FROM ORDERSALEXPAYMENT OSP "
                          "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = OSP.PAY_ID WHERE OSP.ODS_ID = :ODS_ID") +
           (activeOnly ? QStringLiteral(" AND OSP.OSP_STATUS = 'A'") : QString());
}

// With liveOnly, receivables of status 'I' are left out, and so are those with a null status, as
// SQL does not take a null as different from 'I'.
QString orderReceivablesSql(bool liveOnly)
{
    return QStringLiteral("SELECT ACR.ACR_ID, ACR.ODS_ID, ACR.PAY_ID, ACR.ACR_VALUE, ACR.ACR_STATUS, "
                          "ACR.ACR_DATEVENCTO, ACR.ACR_NUMBERPARC FROM ACCOUNTRECEIVABLE ACR WHERE ACR.ODS_ID = :ODS_ID") +
           (liveOnly ? QStringLiteral(" AND ACR.ACR_STATUS <> 'I'") : QString());
}

// Serves both the ConsultImport and the ImportOrder chain, so a change here reaches both.
const QString kOrderSql = QStringLiteral(
    "SELECT ODS.* FROM ORDERSALE ODS WHERE ODS.ODS_ID = :ODS_ID");
const QString kOrderItemsSql = QStringLiteral(
    "SELECT IOS.IOS_ID, IOS.ODS_ID, IOS.PRD_ID, IOS.IOS_QUANTIDY, IOS.IOS_VALUEUNIT, IOS.IOS_VALUEDISCOUNT, "
    "IOS.IOS_VALUEACRESCIMO, IOS.IOS_VALUETOT, IOS.IOS_EMBSALE, PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION "
    "FROM ITEMORDERSALE IOS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID WHERE IOS.ODS_ID = :ODS_ID "
    "ORDER BY IOS.IOS_ID");
// Used twice: as a detail of ConsultImport, where the link supplies ODS_ID, and as the separate
// PaymentOrder chain, whose parameter has to be set by hand.
const QString kPaymentImportSql = QStringLiteral(
    "SELECT PMI.ODS_ID, PMI.PAY_ID, PMI.OSP_VALUEBUY, PMI.PAY_DESCRIPTION, PMI.SYS_DATE FROM PAYMENTIMPORT PMI "
    "WHERE PMI.ODS_ID = :ODS_ID");
const QString kPeopleByIdSql = QStringLiteral(
    "SELECT PEO.*, CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IBGE FROM PEOPLE PEO "
    "LEFT JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID WHERE PEO.PEO_ID = :PEO_ID");
// PEO_DOC is compared exactly, so the parameter must be written the way the column stores it, with
// or without punctuation.
const QString kPeopleByDocSql = QStringLiteral(
    "SELECT PEO.*, CIT.CIT_NAME, CIT.CIT_UF FROM PEOPLE PEO "
    "LEFT JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID WHERE PEO.PEO_DOC = :PEO_DOC");

const QString kReadZSql = QStringLiteral("SELECT RDZ.* FROM READZDAY RDZ WHERE RDZ.SYS_DATE = :SYS_DATE");
const QString kReadZAlqtaSql = QStringLiteral(
    "SELECT RDA.* FROM READZALQTA RDA WHERE RDA.RDZ_ID = :RDZ_ID AND RDA.PST_ID = :PST_ID");

// Picks the sale's newest document of type 'R'. The type is tested inside the MAX as well: with
// row 5 of type 'R' and row 8 of type 'C', the subquery gives 5. Without the inner test it would
// give 8, which the outer test rejects, and nothing would be found.
QString xmlEmailSql(bool withTerminalKind)
{
    return QStringLiteral("SELECT PSL.PSL_ID, PSL.SYS_DATE, PSL.POS_ID, PSL.PSL_XML, PSL.PSL_STATUS, PSL.PSL_TYPE") +
           (withTerminalKind ? QStringLiteral(", PST.PST_TYPEEQUIPAMENT") : QString()) +
           QStringLiteral(" FROM POINTSALEXML PSL") +
           (withTerminalKind ? QStringLiteral(" INNER JOIN POSXSETTIGNS PST ON PST.PST_ID = PSL.PST_ID") : QString()) +
           QStringLiteral(" WHERE PSL.POS_ID = :POS_ID AND PSL.PST_ID = :PST_ID AND PSL.PSL_TYPE = 'R' "
                          "AND PSL.PSL_ID = (SELECT MAX(P2.PSL_ID) FROM POINTSALEXML P2 WHERE P2.POS_ID = PSL.POS_ID "
                          "AND P2.PST_ID = PSL.PST_ID AND P2.PSL_TYPE = 'R')");
}

const QString kCertifySql = QStringLiteral(
    "SELECT CET_ID, CET_PATH, CET_PASSWORD, CET_SERIE, SYS_DATE, CET_STATUS, CET_NUMBER, CET_VALIDATE "
    "FROM CERTIFYELETRONIC WHERE CET_ID = :CET_ID AND CET_STATUS = 'A'");

// The mark column X is an expression: selected blank, never written back.
const QString kInutilizedSql = QStringLiteral(
    "SELECT PSI.PSI_ID, PSI.POS_ID, PSI.POS_NUMBER, PSI.SYS_DATE, PSI.POS_SERIE, CAST(' ' AS CHAR(1)) AS X, "
    "PSI.POS_MESSAGE FROM POINTSALEINUTILI PSI WHERE PSI.POS_ID = :POS_ID");

// There is no WHERE clause, so as it stands the statement lists the sales of each terminal and
// company. The inner join leaves out a sale without a customer.
QString saleListSql(bool backOffice)
{
    return QStringLiteral("SELECT POS.POS_ID, POS.PST_ID, POS.COP_ID, POS.SYS_DATE, POS.POS_STATUS, POS.POS_NUMBER, "
                          "POS.POS_SERIE, POS.POS_VALUETOTGERAL, POS.POS_KEYACCESS, POS.POS_CANCEL, PEO.PEO_NAME") +
           (backOffice ? QStringLiteral(", POS.POS_MFEMODEEMISSION, POS.POS_TYPEEQPT") : QString()) +
           QStringLiteral(" FROM POINTSALE POS INNER JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID");
}

// Left joins throughout, so a cash entry without a payment method, user or company still appears.
const QString kLanceBoxSql = QStringLiteral(
    "SELECT LCB.SYS_DATE, LCB.LCB_ID, LCB.COP_ID, LCB.USU_ID, LCB.LCB_STATUS, LCB.LCB_VALUE, LCB.LCB_TYPE, "
    "LCB.PST_ID, LCB.PAY_ID, COP.COP_NAME, USU.USU_LOGIN, PAY.PAY_DESCRIPTION FROM LANCEBOX LCB "
    "LEFT JOIN COMPANY COP ON COP.COP_ID = LCB.COP_ID LEFT JOIN USERS USU ON USU.USU_ID = LCB.USU_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = LCB.PAY_ID WHERE LCB.LCB_ID = :LCB_ID");

// Marks the columns that identify a row. The fields are declared by name before the dataset is
// opened, so a name must match the statement's column exactly.
void keyFields(ClientDataSet* cds, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        cds->DeclareField(QString::fromLatin1(n))
            ->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey);
}

// Touches the display alone: a value with more decimals keeps them in the field and in
// calculations.
void money(ClientDataSet* cds, std::initializer_list<const char*> names, const char* format = ",0.00")
{
    for (const char* n : names)
        cds->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QString::fromLatin1(format));
}

// A null becomes a default Money, so calcItem can work on a row that is still being filled in.
// Float columns are rounded on conversion, since a binary fraction cannot hold an amount like 0,10
// exactly.
Money fieldMoney(const DataField* f)
{
    if (f->isNull())
        return Money();
    if (f->type() == FieldType::Float)
        return Money::fromDoubleRounded(f->asFloat());
    return f->asMoney();
}

// allOpened is lowered on failure and not raised again, so one flag can gather the result of
// several calls. The caller has to start it at true.
QString openSecret(const QString& stored, bool& allOpened)
{
    bool ok = true;
    const QString clear = UnprotectSecret(stored, &ok);
    if (!ok)
        allOpened = false;
    return clear;
}

} // namespace

// Not for use in another file's static initialiser, where kSettingsSql may not have been
// constructed yet.
QString TerminalSettingsSql()
{
    return kSettingsSql;
}

// Lays down statements, links and formats without calling Open on a dataset. Order matters: a
// master has to exist before nested() receives its pointer, and the sale's datasets before
// declareSaleFields() uses them.
TDmBasicEcf::TDmBasicEcf(DbConnection& connection, Variant variant, QObject* parent)
    : QObject(parent), m_connection(connection), m_variant(variant)
{
    setObjectName(QStringLiteral("DmBasicEcf"));
    const bool backOffice = variant == Variant::BackOffice;

    cdsSettings = chain("Settings", kSettingsSql, sqqSettings, dspSettings);
    cdsUserxPointSale = chain("UserxPointSale", kUserSql, sqqUserxPointSale, dspUserxPointSale);
    cdsRecordEcf = chain("RecordEcf", kRecordEcfSql, sqqRecordEcf, dspRecordEcf);

    cdsPointSale = chain("PointSale", kPointSaleSql, sqqPointSale, dspPointSale);
    // Has to follow chain(), which is what gives dspPointSale its value.
    SkipUnchangedRecords(dspPointSale);
    // A sale starts under the placeholder key 99999999 and gets its drawn POS_ID at the first
    // save; cascading lets the detail rows follow that change.
    cdsPointSale->SetCascadeUpdates(true);
    cdsItemPosSale = nested("cdsItemPosSale", kItemSql, cdsPointSale);
    cdsValueTotal = nested("cdsValueTotal", kValueTotalSql, cdsPointSale);
    cdsPaymentxPointSale = nested("cdsPaymentxPointSale", kPaymentRowsSql, cdsPointSale);
    cdsPointSaleDoc = nested("cdsPointSaleDoc", kDocSql, cdsPointSale);
    cdsItemValueTot = nested("cdsItemValueTot", kItemValueTotSql, cdsPointSale);
    cdsPointCard = nested("cdsPointCard", kCardSql, cdsPointSale);
    cdsPointSaleXml = nested("cdsPointSaleXml", kXmlSql, cdsPointSale);
    // A reconcile error of any of the sale's rows stops the apply; the caller says so.
    cdsPointSale->SetOnReconcileError([this](ClientDataSet&, const ReconcileError& e) {
        // Kept for ApplySale, which puts it into the Outcome it returns.
        m_lastReconcile = e.message;
        WriteLog(QStringLiteral("Erro ao gravar venda: ") + e.message);
        return ReconcileAction::Abort;
    });
    // Comes after the eight sale datasets are created, because it uses their pointers.
    declareSaleFields();

    cdsPayment = chain("Payment", paymentListSql(), sqqPayment, dspPayment);
    cdsPayment->DeclareField(QStringLiteral("PAY_ECF"))->setOnGetText([](const DataField& f) {
        // Pads to two digits: 2 shows as "02" and 12 as "12", while a longer number stays whole.
        // The null test keeps an empty column from showing as "00".
        return f.isNull() ? QString() : QStringLiteral("%1").arg(f.asInteger(), 2, 10, QLatin1Char('0'));
    });
    cdsPaymentxEcf = chain("PaymentxEcf", paymentTefSql(), sqqPaymentxEcf, dspPaymentxEcf);
    cdsItemSaleCancel = chain("ItemSaleCancel", kItemSaleCancelSql, sqqItemSaleCancel, dspItemSaleCancel);
    money(cdsItemSaleCancel, {"IPS_VALUEUNIT", "IPS_VALUETOT"});
    cdsAliquota = chain("Aliquota", kAliquotaSql, sqqAliquota, dspAliquota);
    money(cdsAliquota, {"PRD_ALQTA"});
    // The takings' statement is set by the cash closing (its own conditions).
    cdsClosingCash = chain("ClosingCash", QString(), sqqClosingCash, dspClosingCash);
    // The format is declared by column name, ahead of the statement, which therefore has to return
    // a PSP_VALUEBUY column.
    money(cdsClosingCash, {"PSP_VALUEBUY"});
    cdsSangriaReforco = chain("SangriaReforco", kSangriaReforcoSql, sqqSangriaReforco, dspSangriaReforco);
    SkipUnchangedRecords(dspSangriaReforco);
    money(cdsSangriaReforco, {"PCC_VALUECLOSE", "PCC_VALUESANGRIA", "PCC_VALUEREFORCO"});

    cdsImportSale = chain("ImportSale", kImportSaleSql, sqqImportSale, dspImportSale);
    // The last argument links by ODS_ID instead of the sale's key. The back office gets active
    // payments alone, the counter those of any status.
    cdsImpSalexPayOrd = nested("cdsImpSalexPayOrd", orderPaymentsSql(backOffice), cdsImportSale, false);
    // Same split as for the payments: the back office does not see receivables of status 'I'.
    cdsImpSalePayAcc = nested("cdsImpSalePayAcc", orderReceivablesSql(backOffice), cdsImportSale, false);
    cdsImportSale->DeclareField(QStringLiteral("PEO_DOC"))->setOnGetText([](const DataField& f) {
        const QString doc = f.asString().trimmed();
        // The final consumer's number of eleven ones shows as blank, and a document that is not 11
        // characters long, such as a 14-digit CNPJ, shows as stored.
        if (doc.isEmpty() || doc == QLatin1String("11111111111") || doc.size() != 11)
            return doc.isEmpty() || doc == QLatin1String("11111111111") ? QString() : doc;
        // An 11-character document gets the CPF mask: 12345678901 shows as 123.456.789-01. The
        // stored value is not changed.
        return doc.left(3) + QLatin1Char('.') + doc.mid(3, 3) + QLatin1Char('.') + doc.mid(6, 3) + QLatin1Char('-') +
               doc.mid(9, 2);
    });
    // Shares its statement with ImportOrder but has a chain of its own, so each can stand on a
    // different order.
    cdsConsultImport = chain("ConsultImport", kOrderSql, sqqConsultImport, dspConsultImport);
    cdsConsultPayment = nested("cdsConsultPayment", kPaymentImportSql, cdsConsultImport, false);
    cdsImportOrder = chain("ImportOrder", kOrderSql, sqqImportOrder, dspImportOrder);
    cdsImportItemOrder = nested("cdsImportItemOrder", kOrderItemsSql, cdsImportOrder, false);
    cdsPaymentOrder = chain("PaymentOrder", kPaymentImportSql, sqqPaymentOrder, dspPaymentOrder);
    cdsImportPeople = chain("ImportPeople", kPeopleByIdSql, sqqImportPeople, dspImportPeople);
    cdsPeople = chain("People", kPeopleByDocSql, sqqPeople, dspPeople);
    cdsReadZ = chain("ReadZ", kReadZSql, sqqReadZ, dspReadZ);
    SkipUnchangedRecords(dspReadZ);
    // Built by hand because its link uses RDZ_ID and PST_ID, a pair nested() does not offer. The
    // reading's row must therefore carry both columns.
    cdsReadZAlqta = new ClientDataSet(this);
    cdsReadZAlqta->setObjectName(QStringLiteral("cdsReadZAlqta"));
    cdsReadZAlqta->SetCommandText(kReadZAlqtaSql);
    cdsReadZAlqta->SetMasterLink(cdsReadZ, {{QStringLiteral("RDZ_ID"), QStringLiteral("RDZ_ID")},
                                            {QStringLiteral("PST_ID"), QStringLiteral("PST_ID")}});
    cdsPointSaleXmlEmail = chain("PointSaleXmlEmail", xmlEmailSql(backOffice), sqqPointSaleXmlEmail, dspPointSaleXmlEmail);
    cdsCertifyEletronic = chain("CertifyEletronic", kCertifySql, sqqCertifyEletronic, dspCertifyEletronic);
    cdsPointInutilized = chain("PointInutilized", kInutilizedSql, sqqPointInutilized, dspPointInutilized);
    // Has no statement yet; the one set before opening should name its columns as the formats
    // below expect.
    cdsSearchProduct = chain("SearchProduct", QString(), sqqSearchProduct, dspSearchProduct);
    money(cdsSearchProduct, {"PRECODEVENDA", "ALIQUOTA", "OFERTA"});

    // Has no statement, provider or master: it is a list in memory, whose structure
    // PrepareTermPayments creates on first use.
    cdsPaymentPrazo = new ClientDataSet(this);
    cdsPaymentPrazo->setObjectName(QStringLiteral("cdsPaymentPrazo"));

    // A bare query without provider or client dataset, so its rows are read straight from the
    // connection and no edits are kept for them.
    sqqSaleEcf = new SqlQuery(this);
    sqqSaleEcf->setObjectName(QStringLiteral("sqqSaleEcf"));
    sqqSaleEcf->SetConnection(&m_connection);
    sqqSaleEcf->SetSQL(saleListSql(backOffice));

    // Just the back office gets this chain, so code shared with the counter must not count on
    // cdsLanceBox.
    if (backOffice)
        cdsLanceBox = chain("LanceBox", kLanceBoxSql, sqqLanceBox, dspLanceBox);

    // The first Counter instance takes the global pointer; a later one leaves it where it is.
    if (variant == Variant::Counter && !DmBasicEcf)
        DmBasicEcf = this;
}

TDmBasicEcf::~TDmBasicEcf()
{
    // The comparison matters when several instances exist: destroying one that does not own the
    // global pointer must not clear it for the one that does.
    if (DmBasicEcf == this)
        DmBasicEcf = nullptr;
}

// query and provider are references to the caller's pointers, so the matching sqq and dsp members
// are filled in by the same call.
ClientDataSet* TDmBasicEcf::chain(const char* name, const QString& sql, SqlQuery*& query, SqlProvider*& provider)
{
    return MakeDataSetChain(this, m_connection, QString::fromLatin1(name), sql, query, provider);
}

// Makes a detail dataset without a provider of its own; ApplySale calls ApplyUpdates on the master
// alone. The parameters in `sql` must bear the names of the linked columns: POS_ID and PST_ID for
// a detail of a sale, ODS_ID for one of an order.
ClientDataSet* TDmBasicEcf::nested(const char* name, const QString& sql, ClientDataSet* master, bool bySale)
{
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(sql);
    if (bySale)
        cds->SetMasterLink(master, {{QStringLiteral("POS_ID"), QStringLiteral("POS_ID")},
                                    {QStringLiteral("PST_ID"), QStringLiteral("PST_ID")}});
    else
        cds->SetMasterLink(master, {{QStringLiteral("ODS_ID"), QStringLiteral("ODS_ID")}});
    cds->SetCascadeUpdates(true);
    return cds;
}

// Declares keys, formats and calculations in one place, while the datasets are still closed.
void TDmBasicEcf::declareSaleFields()
{
    keyFields(cdsPointSale, {"POS_ID", "PST_ID"});
    // The sale's two key columns belong to the item's key, next to its own IPT_ID.
    keyFields(cdsItemPosSale, {"IPT_ID", "POS_ID", "PST_ID"});
    keyFields(cdsPaymentxPointSale, {"PSP_ID", "PAY_ID", "POS_ID", "PST_ID"});
    keyFields(cdsPointSaleDoc, {"POS_ID", "PST_ID"});
    keyFields(cdsPointCard, {"PTC_ID"});
    keyFields(cdsPointSaleXml, {"PSL_ID", "POS_ID"});
    // Read for the display only: never written back.
    cdsValueTotal->SetUpdateTable(QStringLiteral("POINTSALE"));
    money(cdsPointSale, {"POS_VALUEDISCOUNT", "POS_QUANTIDY", "POS_VALUETOTGERAL", "POS_VLRRECEBIDO",
                         "POS_VLRRTROCO", "POS_TOTVALTRI"});
    money(cdsValueTotal, {"POS_VALUEDISCOUNT", "POS_VALUETOTGERAL"});
    money(cdsItemValueTot, {"IPS_VALUETOT"});
    money(cdsPaymentxPointSale, {"PSP_VALUEBUY"});
    money(cdsPointCard, {"PTC_VALUEBUY"});
    // Quantities show three decimals, so goods sold by weight keep their grams: 1,250.
    cdsItemPosSale->DeclareField(QStringLiteral("IPS_QUANTIDY"))->setDisplayFormat(QStringLiteral(",0.000"));
    money(cdsItemPosSale, {"IPS_VALUEUNIT", "IPS_VALUEDISCOUNT", "IPS_VALUETOT"});
    cdsItemPosSale->AddCalculatedField(QStringLiteral("VALUETOTITEM"), FieldType::Money)
        ->setDisplayFormat(QStringLiteral(",0.00"));
    // The names listed are the columns calcItem reads; if it comes to use another one, that column
    // belongs in this list too.
    cdsItemPosSale->SetOnCalcFields([this](ClientDataSet& items) { calcItem(items); },
                                    {QStringLiteral("IPS_VALUEUNIT"), QStringLiteral("IPS_QUANTIDY"),
                                     QStringLiteral("IPS_VALUEDISCOUNT")});
    // Computed straight from price, quantity and discount, not by adding up VALUETOTITEM, so it
    // lacks that field's rounding to three places and the two can differ by fractions of a cent.
    cdsItemPosSale->AddAggregateField(QStringLiteral("SUBTOTAL"),
                                      QStringLiteral("SUM((IPS_VALUEUNIT * IPS_QUANTIDY) - IPS_VALUEDISCOUNT)"))
        ->setDisplayFormat(QStringLiteral(",0.00"));
    // Keeps the items in the order of their number within the sale, whatever order the query
    // returns.
    cdsItemPosSale->SetIndexFieldNames(QStringLiteral("IPS_ID"));
}

// VALUETOTITEM: unit price times quantity at three places, less the discount.
void TDmBasicEcf::calcItem(ClientDataSet& items)
{
    // The three reads go through fieldMoney, so a new row with null columns still calculates.
    const Money unit = fieldMoney(items.FieldByName(QStringLiteral("IPS_VALUEUNIT")));
    const Money quantity = fieldMoney(items.FieldByName(QStringLiteral("IPS_QUANTIDY")));
    const Money discount = fieldMoney(items.FieldByName(QStringLiteral("IPS_VALUEDISCOUNT")));
    // The product is rounded before the discount comes off: 2,99 times 0,335 is 1,00165, rounded
    // to 1,002; less a discount of 0,10 that leaves 0,902, shown as 0,90.
    items.FieldByName(QStringLiteral("VALUETOTITEM"))->setAsMoney(unit.mul(quantity).rounded(3) - discount);
}

// Opens the terminal's row by its hard disk key, then opens its protected values and hands the row
// to Devices. It can be called again for another key. When no row is found, it returns before
// Devices is given anything.
Outcome TDmBasicEcf::LoadTerminal(const QString& keyHardDisk)
{
    cdsSettings->Close();
    cdsSettings->SetParam(QStringLiteral("PST_KEYHARDDISK"), keyHardDisk);
    cdsSettings->Open();
    // Cleared before the row is checked, so a failed load does not leave the former terminal's
    // secrets behind.
    m_secrets = TerminalSecrets();
    if (!HasTerminal())
        return Outcome::Missing(QStringLiteral("Terminal não Cadastrado !"));
    // Starts true and is lowered by the first value that cannot be opened; the calls after it
    // still run.
    bool all = true;
    m_secrets.satActivationCode = openSecret(Setting("PST_SATATIVATION"), all);
    m_secrets.consumerSecurityCode = openSecret(Setting("PST_KEYCERTIFY"), all);
    m_secrets.certificatePassword = openSecret(Setting("CET_PASSWORD"), all);
    m_secrets.proxyPassword = openSecret(Setting("PST_REDPPASSOWRD"), all);
    m_secrets.allOpened = all;
    // A value that cannot be opened does not stop the load: the result is still Success, so code
    // that needs a secret has to look at allOpened. The log names the terminal, not the value.
    if (!all)
        WriteLog(QStringLiteral("Terminal %1: um valor protegido da configuração não pôde ser aberto "
                                "(chave de proteção diferente?)").arg(TerminalNumber()));
    // Comes after Open, because TerminalRow copies the columns of the row now loaded.
    Devices.setTerminal(TerminalRow());
    return Outcome::Success();
}

// Active() is asked first, so IsEmpty() is not called on a closed dataset.
bool TDmBasicEcf::HasTerminal() const
{
    return cdsSettings->Active() && !cdsSettings->IsEmpty();
}

// A copy of the row, keyed by column name; it does not follow later changes to cdsSettings. Empty
// when no terminal is loaded.
QVariantMap TDmBasicEcf::TerminalRow() const
{
    QVariantMap row;
    if (!HasTerminal())
        return row;
    for (int i = 0; i < cdsSettings->FieldCount(); ++i) {
        const DataField* f = cdsSettings->Fields(i);
        row.insert(f->name(), f->value());
    }
    return row;
}

// Without a terminal, and for a column the row does not have, the answer is an empty string, so a
// misspelt name raises no error. Protected columns come back as stored; their opened values are in
// m_secrets.
QString TDmBasicEcf::Setting(const char* column) const
{
    if (!HasTerminal())
        return QString();
    const DataField* f = cdsSettings->FindField(QString::fromLatin1(column));
    return f ? f->asString() : QString();
}

// 0 stands for "no terminal loaded", as it does in the two methods below.
int TDmBasicEcf::TerminalId() const
{
    return HasTerminal() ? cdsSettings->FieldByName(QStringLiteral("PST_ID"))->asInteger() : 0;
}

int TDmBasicEcf::CompanyId() const
{
    return HasTerminal() ? cdsSettings->FieldByName(QStringLiteral("COP_ID"))->asInteger() : 0;
}

int TDmBasicEcf::TerminalNumber() const
{
    return HasTerminal() ? cdsSettings->FieldByName(QStringLiteral("PST_TERMINAL"))->asInteger() : 0;
}

// The first letter of the trimmed setting, or the null QChar when it is blank or no terminal is
// loaded.
QChar TDmBasicEcf::TerminalKind() const
{
    const QString kind = Setting("PST_TYPEEQUIPAMENT").trimmed();
    return kind.isEmpty() ? QChar() : kind.at(0);
}

// Tells whether the user exists and is active; the password is not compared here. The row stays
// open for the caller to read.
bool TDmBasicEcf::OpenOperator(int userId)
{
    cdsUserxPointSale->Close();
    cdsUserxPointSale->SetParam(QStringLiteral("USU_ID"), userId);
    cdsUserxPointSale->Open();
    return !cdsUserxPointSale->IsEmpty();
}

// Returns nothing about the outcome: an unknown sale leaves cdsPointSale open and empty, which the
// caller has to test.
void TDmBasicEcf::OpenSale(int posId, int terminalId, int companyId)
{
    cdsPointSale->Close();
    cdsPointSale->SetParam(QStringLiteral("POS_ID"), posId);
    cdsPointSale->SetParam(QStringLiteral("PST_ID"), terminalId);
    cdsPointSale->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsPointSale->Open();
}

// Sends the pending changes of the sale and its details. A standard exception is turned into a
// Failure, so the caller has just the Outcome to check.
Outcome TDmBasicEcf::ApplySale()
{
    // Cleared first, so a failure without a reconcile error does not repeat the message of an
    // earlier attempt.
    m_lastReconcile.clear();
    try {
        // The 0 is the number of errors tolerated, so the first one ends the apply; the call
        // returns how many occurred.
        if (cdsPointSale->ApplyUpdates(0) == 0)
            return Outcome::Success();
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), m_lastReconcile);
    } catch (const std::exception& e) {
        // The cast gives null for an exception of another type, and its what() text is then read
        // as UTF-8.
        const auto* d = dynamic_cast<const TivraError*>(&e);
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"),
                                d ? d->message() : QString::fromUtf8(e.what()));
    }
}

// False also when the item dataset is closed. Rows are counted whatever their state, so cancelled
// items and reversals make it true as well.
bool TDmBasicEcf::SaleHasItems() const
{
    return cdsItemPosSale->Active() && !cdsItemPosSale->IsEmpty();
}

// Leaves an empty list ready for the next sale's term payments: the first call creates the
// structure, later ones just remove the rows.
void TDmBasicEcf::PrepareTermPayments()
{
    if (!cdsPaymentPrazo->Active()) {
        cdsPaymentPrazo->CreateDataSet({FieldDef::of(QStringLiteral("PEO_NAME"), FieldType::String, 50),
                                        FieldDef::of(QStringLiteral("PSP_VALUEBUY"), FieldType::Money, 0, 2),
                                        FieldDef::of(QStringLiteral("PAY_VINCULADO"), FieldType::String, 1),
                                        FieldDef::of(QStringLiteral("PAY_ECF"), FieldType::Integer),
                                        FieldDef::of(QStringLiteral("PAY_INTBILLET"), FieldType::Integer)});
        // Set once, as the structure with its format outlives the emptying below.
        money(cdsPaymentPrazo, {"PSP_VALUEBUY"});
        return;
    }
    // Each pass deletes the first row, so the loop ends when none is left, wherever the cursor
    // stood before.
    while (!cdsPaymentPrazo->IsEmpty()) {
        cdsPaymentPrazo->First();
        cdsPaymentPrazo->Delete();
    }
}
