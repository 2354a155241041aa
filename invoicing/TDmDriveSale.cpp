/*
 * Holds the datasets behind the sales invoice: the invoice as master, its items, receivables,
 * stock movements, XML rows, links, returns and instalments as details tied to it by DVS_ID, and
 * three independent lists with their own queries. The constructor builds the chains and then
 * declares formats, display texts, the calculated item total and the aggregates. OpenInvoice or
 * StartNewInvoice puts an invoice in the master, and the details follow its key. ItemTotals and
 * SumItemDiscounts then walk the item rows, posting a pending one first. Parameter values are
 * cached between calls and the cache is cleared whenever the master is reopened.
 */
#include "invoicing/TDmDriveSale.h"

#include "core/base/DayLog.h"
#include "core/lookups/BusinessLookups.h"
#include "core/lookups/ReadShapes.h"
#include "invoicing/DriveSaleStates.h"
#include "invoicing/DriveSaleTexts.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/EditMask.h"
#include "platform/db/DbError.h"
#include "sales/TDmOrderSale.h"

namespace {

const Money kHundred = Money::fromInt(100);

// The invoice with everything its screens and its fiscal document read of the rows
// it names; only the DRIVESALE columns are written.
QString driveSaleSql()
{
    // The inner joins also filter: an invoice with operation type 999999 or 888888, or with
    // customer 999999, yields no row, just like an id paired with the wrong company. Payment,
    // delivery address, carrier, vehicle and salesman are left joins, so an invoice without them
    // still opens. PAY_DESCRIPTION is built here, not read as stored: a plan named "CARTAO" with 3
    // instalments reads "CARTAO  3X", while a count of zero or null leaves the name alone.
    return QStringLiteral("SELECT DVS.*, "
                          "TPT.TPT_DESCRIPTION AS TPT_DESCNF, TPT.TPT_OBS, TPT.TPT_GERSINTEG, TPT.TPT_GERBOOKFISC, "
                          "TPT.TPT_GERCONT, TPT.TPT_GERFINAN, TPT.TPT_GERESTOCK, TPT.TPT_FINALITY, TPT.TPT_TYPEOPERATION, "
                          "TPT.TPT_FIELDPRICE, ") +
           CompanyForDocumentColumns(u"COP", u"CIT1") +
           QStringLiteral(", COP.COP_INSMUNICIPAL, COP.COP_CNAEFISCAL, COP.COP_MODEEMISSION, COP.COP_REGFED, COP.COP_REGEST, "
                          "COP.COP_WEBENVIRON, COP.CET_ID, COP.TNF_ID, CIT1.CIT_IBGE AS CITIBGECOMPANY, "
                          "TNF.TNF_SERIE, TNF.TNF_TEMPLATE, CET.CET_NUMBER, ") +
           CustomerForDocumentColumns(u"PEO", u"CIT") +
           QStringLiteral(", PEO.PEO_MOBILE, PEO.PEO_COMPLETION, PEO.PEO_INSPRODRURAL, PEO.PEO_OPTSIMPLES, PEO.PEO_CONSCONT, "
                          "CIT.CIT_IBGE, CIT.CIT_CODPAIS, CIT.CIT_NAMEPAIS, "
                          "CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) = 0 THEN PAY.PAY_DESCRIPTION "
                          "ELSE PAY.PAY_DESCRIPTION || '  ' || PAY.PAY_QTDEPARCEL || 'X' END AS PAY_DESCRIPTION, "
                          "PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, PAY.PAY_CHECKLIMIT, PAY.PAY_PERCJROS, USU.USU_LOGIN, "
                          "SLM.SLM_NAME, "
                          "PPD.PPD_ADDRESS, PPD.PPD_NUMBER, PPD.PPD_COMP, PPD.PPD_NEIGHBOR, PPD.PPD_CEP, PPD.PPD_TELEPHONE, "
                          "CIT2.CIT_NAME AS CITDELIVERY, CIT2.CIT_UF AS CITUFDELIVERY, "
                          "TPR.TPR_NAME, TPR.TPR_ADDRESS, TPR.TPR_NUMBER, TPR.TPR_NEIGHBOR, TPR.TPR_CEP, TPR.TPR_TELEPHONE1, "
                          "TPR.TPR_DOC, TPR.TPR_INSC, CIT3.CIT_NAME AS CITTRANSPORT, CIT3.CIT_UF AS CITUFTRANSPORT, "
                          "VHC.VHC_PLAQUE, CIT4.CIT_NAME AS CITVEHICLE, CIT4.CIT_UF AS CITUFVEHICLE "
                          "FROM DRIVESALE DVS "
                          "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVS.TPT_ID AND TPT.TPT_ID NOT IN (999999, 888888) "
                          "INNER JOIN COMPANY COP ON COP.COP_ID = DVS.COP_ID "
                          "INNER JOIN CITY CIT1 ON CIT1.CIT_ID = COP.CIT_ID "
                          "LEFT JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
                          "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = COP.CET_ID "
                          "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID AND PEO.PEO_ID <> 999999 "
                          "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                          "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = DVS.PAY_ID "
                          "INNER JOIN USERS USU ON USU.USU_ID = DVS.USU_ID "
                          "LEFT JOIN PEOPLEDELIVERY PPD ON PPD.PPD_ID = DVS.PPD_ID "
                          "LEFT JOIN CITY CIT2 ON CIT2.CIT_ID = PPD.CIT_ID "
                          "LEFT JOIN TRANSPORT TPR ON TPR.TPR_ID = DVS.TPR_ID "
                          "LEFT JOIN CITY CIT3 ON CIT3.CIT_ID = TPR.CIT_ID "
                          "LEFT JOIN VEHICLE VHC ON VHC.VHC_ID = DVS.VHC_ID "
                          "LEFT JOIN CITY CIT4 ON CIT4.CIT_ID = VHC.CIT_ID "
                          "LEFT JOIN SALESMAN SLM ON SLM.SLM_ID = DVS.SLM_ID "
                          "WHERE DVS.DVS_ID = :DVS_ID AND DVS.COP_ID = :COP_ID AND ") +
           DriveSaleVisibleCondition();
}

// The item with its product, genre and CFOP; PRP_INCIDE of the company's newest
// active price row; VALUETABLE the table price the item editor shows.
QString itemSql(bool printable)
{
    // The printable form differs in two ways: it drops items whose quantity is not above zero, and
    // it adds VALUEUNIT, the gross value of the line. The price subquery skips rows with a null
    // PRP_INCIDE, so a newer price row without one does not hide an older value. VALUETABLE is
    // selected as a typed null, which gives the dataset a column to hold text that no table
    // supplies.
    return QStringLiteral("SELECT IDS.*, ") + ProductForSaleColumns(u"PRD") +
           QStringLiteral(", PRD.PRD_IPI, PRD.PRD_PIS, PRD.PRD_COFINS, PRD.PRD_CEST, PRD.PRD_CODANP, PRD.PRD_DESANP, "
                          "PRD.PRD_UFANP, PRD.PRD_IPIRETURN, PRD.PRD_ORIGEM, PRD.PRG_ID, PRG.PRG_CLASS, PRG.PRG_DESCRIPTION, "
                          "CFO.CFO_CODE, "
                          "(SELECT FIRST 1 PRP.PRP_INCIDE FROM PRICEPRODUCT PRP WHERE PRP.PRD_ID = IDS.PRD_ID "
                          "AND PRP.COP_ID = DVS.COP_ID AND PRP.PRP_STATUS = 'A' AND PRP.PRP_INCIDE IS NOT NULL "
                          "ORDER BY PRP.PRP_ID DESC) AS PRP_INCIDE, "
                          "CAST(NULL AS VARCHAR(12)) AS VALUETABLE") +
           (printable ? QStringLiteral(", CAST(IDS.IDS_QUANTIDY * IDS.IDS_VALUEUNIT AS DOUBLE PRECISION) AS VALUEUNIT")
                      : QString()) +
           QStringLiteral(" FROM ITEMDRIVESALE IDS "
                          "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = IDS.DVS_ID "
                          "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IDS.PRD_ID "
                          "LEFT JOIN PRODUCTGENERO PRG ON PRG.PRG_ID = PRD.PRG_ID "
                          "LEFT JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IDS.CFO_ID "
                          "WHERE IDS.DVS_ID = :DVS_ID") +
           (printable ? QStringLiteral(" AND IDS.IDS_QUANTIDY > 0") : QString()) + QStringLiteral(" ORDER BY IDS.IDS_ID");
}

// The status test drops inactive receivables and also those with a null status, because comparing
// null with 'I' is not true in SQL.
const char* const kReceivableSql =
    "SELECT ACR.ACR_ID, ACR.DVS_ID, ACR.ODS_ID, ACR.POS_ID, ACR.PST_ID, ACR.ACR_GROUPED, ACR.COP_ID, ACR.TPT_ID, "
    "ACR.PEO_ID, ACR.SLM_ID, ACR.PAY_ID, ACR.USU_ID, ACR.ACR_SYSDATE, ACR.ACR_VALUE, ACR.ACR_DATEVENCTO, "
    "ACR.ACR_VALUEDISCOUNT, ACR.ACR_DATEPAYMENT, ACR.ACR_VALUEDOWNLOADED, ACR.ACR_DATEREDUCTION, ACR.ACR_NUMBERPARC, "
    "ACR.ACR_NOTE, ACR.ACR_VALUEJURO, ACR.ACR_VALUEMULTA, ACR.ACR_VALUEACRESCIMO, ACR.ACR_STATUS "
    "FROM ACCOUNTRECEIVABLE ACR WHERE ACR.DVS_ID = :DVS_ID AND ACR.ACR_STATUS <> 'I' ORDER BY ACR.ACR_ID";

// Unlike the receivables, stock movements come with whatever status they have, so code that walks
// them has to look at PRS_STATUS itself.
const char* const kStockSql =
    "SELECT PRS.PRS_ID, PRS.DVS_ID, PRS.PRD_ID, PRS.PRS_QTDE, PRS.PRS_STATUS, PRS.PRS_DC, PRS.SYS_DATE, "
    "PRS.PRS_TYPEADJUST, PRS.COP_ID FROM PRODUCTXSTOCK PRS WHERE PRS.DVS_ID = :DVS_ID ORDER BY PRS.PRS_ID";

// Takes the XML rows of the invoice in any status and in no fixed order; a reader that needs a
// certain document must select it by DVL_STATUS.
const char* const kXmlSql =
    "SELECT DVL.DVS_ID, DVL.DVL_XML, DVL.DVL_DATE, DVL.DVL_STATUS, DVL.SYS_DATE FROM DRIVEXML DVL "
    "WHERE DVL.DVS_ID = :DVS_ID";

// The links with what the grid and the save read of the order or the counter sale.
const char* const kLinksSql =
    "SELECT DOP.DOP_ID, DOP.DVS_ID, DOP.ODS_ID, DOP.POS_ID, DOP.PST_ID, DOP.DOP_STATUS, DOP.SYS_DATE, "
    "ODS.ODS_DATE, ODS.ODS_VALUETOTGERAL, ODS.PAY_ID AS PGTO_ODS, POS.POS_CCF, POS.POS_COO, POS.SYS_DATE AS DATAECF, "
    "POS.POS_VALUETOTGERAL, (SELECT FIRST 1 PSP.PAY_ID FROM POINTSALEXPAYMENT PSP WHERE PSP.POS_ID = DOP.POS_ID "
    "AND PSP.PST_ID = DOP.PST_ID ORDER BY PSP.PSP_ID) AS PGTO_POS, "
    "CAST(CASE WHEN DOP.DOP_STATUS = 'A' THEN 'ATIVO' ELSE 'INATIVO' END AS VARCHAR(10)) AS STATUS "
    "FROM DRIVESALEXORDERXPOINT DOP "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = DOP.ODS_ID "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = DOP.POS_ID AND POS.PST_ID = DOP.PST_ID "
    "WHERE DOP.DVS_ID = :DVS_ID AND DOP.DOP_STATUS = 'A' ORDER BY DOP.DOP_ID";

// Model 0 reads as ECF and 1 as NF-E; any other value, null included, falls to SAT. Since the
// filter keeps active rows alone, STATUS reads "Ativo" when loaded.
const char* const kReturnsSql =
    "SELECT IVR.IVR_ID, IVR.DVS_ID, IVR.IVR_MODEL, IVR.IVR_ECF, IVR.IVR_KEY, IVR.IVR_STATUS, IVR.SYS_DATE, "
    "CAST(CASE IVR.IVR_MODEL WHEN 0 THEN 'ECF' WHEN 1 THEN 'NF-E' ELSE 'SAT' END AS VARCHAR(10)) AS MODEL, "
    "CAST(CASE WHEN IVR.IVR_STATUS = 'A' THEN 'Ativo' ELSE 'Inativo' END AS VARCHAR(10)) AS STATUS "
    "FROM INVOICERETURN IVR WHERE IVR.DVS_ID = :DVS_ID AND IVR.IVR_STATUS = 'A' ORDER BY IVR.IVR_ID";

// Sorted by instalment number, not by key, so the rows come in payment order even if they were
// stored in another.
const char* const kInstalmentsSql =
    "SELECT DSP.DSP_ID, DSP.DVS_ID, DSP.PAY_ID, DSP.DSP_VALUEBUY, DSP.DSP_DATEVENCTO, DSP.DSP_PARCEL, DSP.DSP_STATUS, "
    "DSP.SYS_DATE, PAY.PAY_DESCRIPTION FROM DRIVESALEXPAYMENT DSP LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = DSP.PAY_ID "
    "WHERE DSP.DVS_ID = :DVS_ID AND DSP.DSP_STATUS = 'A' ORDER BY DSP.DSP_PARCEL";

// Reads the same table as kXmlSql, narrowed to status 'L'. A correction letter is therefore
// present in both cdsXmlSale and cdsLetterCorretion.
const char* const kLettersSql =
    "SELECT DVL.DVS_ID, DVL.DVL_XML, DVL.DVL_DATE, DVL.DVL_STATUS, DVL.SYS_DATE, DVS.DVS_NUMBER FROM DRIVEXML DVL "
    "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = DVL.DVS_ID WHERE DVL.DVS_ID = :DVS_ID AND DVL.DVL_STATUS = 'L'";

// A counter sale is identified by sale and terminal together, here as in the join of the links
// statement, so both parameters are needed to find its XML.
const char* const kPointSaleXmlSql =
    "SELECT PSL.PSL_ID, PSL.POS_ID, PSL.PST_ID, PSL.PSL_XML, PSL.PSL_STATUS, PSL.PSL_TYPE, PSL.SYS_DATE "
    "FROM POINTSALEXML PSL WHERE PSL.POS_ID = :POS_ID AND PSL.PST_ID = :PST_ID AND PSL.PSL_TYPE = 'R'";

// BETWEEN includes both ends: 10 to 12 covers three numbers, 12 to 10 none. A status other than
// 'I', null included, reads as still to be voided.
const char* const kNfInutilizedSql =
    "SELECT CAST(' ' AS CHAR(1)) AS X, NFI.NFI_ID, NFI.COP_ID, NFI.DVS_NUMBER, NFI.NFI_MODEL, NFI.NFI_SERIE, "
    "NFI.NFI_YEAR, NFI.NFI_STATUS, NFI.SYS_DATE, "
    "CAST(CASE WHEN NFI.NFI_STATUS = 'I' THEN 'INUTILIZADA' ELSE 'A INUTILIZAR' END AS VARCHAR(20)) AS STATUS "
    "FROM NFINUTILIZED NFI WHERE NFI.COP_ID = :COP_ID AND NFI.DVS_NUMBER BETWEEN :NUMBER_FROM AND :NUMBER_TO "
    "ORDER BY NFI.DVS_NUMBER";

// The %1 is filled by TablePrice with the product condition, either on the id or on the barcode.
// Start and end day both count as inside the table's validity, and when several active tables
// cover the day the one with the highest TBL_ID wins.
const char* const kTablePriceSql =
    "SELECT FIRST 1 ITP.TBL_PRICE FROM ITEMTABLEPRICEPRODUCT ITP "
    "INNER JOIN TABLEPRICEPRODUCT TBL ON TBL.TBL_ID = ITP.TBL_ID AND TBL.TBL_STATUS = 'A' "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = ITP.PRD_ID "
    "WHERE :DAY BETWEEN TBL.TBL_START AND TBL.TBL_END AND %1 ORDER BY TBL.TBL_ID DESC";

QString maskedText(const DataField& f, const char* mask)
{
    // Blank text is returned empty before the mask is applied, otherwise a missing phone or postal
    // code would show the bare punctuation of the mask.
    const QString v = f.asString().trimmed();
    return v.isEmpty() ? QString() : FormatMaskText(QString::fromLatin1(mask), v);
}

QString discountTypeText(const DataField& f)
{
    // Shared by both item datasets, so the discount type reads the same in the editor and in the
    // printable rows.
    return cdsItemDriveSalePRD_TYPEDISCOUNTGetText(f.asString());
}

} // namespace

// The type decides how the discount is read: 'F' takes it as an amount for the whole line, 'P' as
// a percentage of the gross. With 3 units at 10.00 and a discount of 5, 'F' gives 25.00 and 'P'
// gives 28.50; with another type, or none, the discount is ignored and the result is 30.00.
// Nothing stops the result from going below zero when the discount exceeds the gross.
Money DriveSaleItemTotal(Money quantity, Money unitValue, Money discount, const QString& discountType)
{
    const Money gross = quantity.mul(unitValue);
    const QString type = discountType.trimmed();
    if (type == QLatin1String("F"))
        return gross - discount;
    if (type == QLatin1String("P"))
        return gross - gross.mul(discount).div(kHundred);
    return gross;
}

QString CustomerStateRegistration(const QString& stateRegistration, const QString& ruralRegistration)
{
    // The rural registration wins as soon as it holds more than blanks, and is returned as stored,
    // without trimming.
    return ruralRegistration.trimmed().isEmpty() ? stateRegistration : ruralRegistration;
}

// The order of the steps matters. The master must exist before detail() is called, since detail()
// links to it; the list queries must exist before their statements are set; and the field
// declarations come last because they reach into the datasets created above.
TDmDriveSale::TDmDriveSale(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_lookups(connection)
    , m_parameters(m_lookups)
{
    setObjectName(QStringLiteral("DmDriveSale"));
    cdsDriveSale = MakeDataSetChain(this, m_connection, QStringLiteral("DriveSale"), driveSaleSql(), sqqDriveSale, dspDriveSale);
    // The master gets both cascade settings, while detail() gives the linked datasets the update
    // setting alone.
    cdsDriveSale->SetCascadeDeletes(true);
    cdsDriveSale->SetCascadeUpdates(true);

    // Two readings of the same item table. AppendItemRow, ItemTotals and SumItemDiscounts work on
    // this one; cdsItemDriveSale1 holds the printable rows, where items without quantity are
    // absent, so row positions in the two need not match.
    cdsItemDriveSale = detail("cdsItemDriveSale", itemSql(false));
    cdsItemDriveSale1 = detail("cdsItemDriveSale1", itemSql(true));
    cdsAccountReceivable = detail("cdsAccountReceivable", QString::fromLatin1(kReceivableSql));
    cdsProductxStock = detail("cdsProductxStock", QString::fromLatin1(kStockSql));
    cdsXmlSale = detail("cdsXmlSale", QString::fromLatin1(kXmlSql));
    cdsDrivexOrderxPoint = detail("cdsDrivexOrderxPoint", QString::fromLatin1(kLinksSql));
    cdsInvoiceReturn = detail("cdsInvoiceReturn", QString::fromLatin1(kReturnsSql));
    cdsDriveSalexPayment = detail("cdsDriveSalexPayment", QString::fromLatin1(kInstalmentsSql));
    cdsLetterCorretion = detail("cdsLetterCorretion", QString::fromLatin1(kLettersSql));

    // list() fills in the query and provider pointers through its reference parameters, so SetSQL
    // can be called on them only after it has returned. The same holds for the two lists below.
    cdsConsultSale = list("ConsultSale", sqqConsultSale, dspConsultSale);
    sqqConsultSale->SetSQL(ConsultSaleSql());
    cdsPointSaleXml = list("PointSaleXml", sqqPointSaleXml, dspPointSaleXml);
    sqqPointSaleXml->SetSQL(QString::fromLatin1(kPointSaleXmlSql));
    cdsNfInutilized = list("NfInutilized", sqqNfInutilized, dspNfInutilized);
    sqqNfInutilized->SetSQL(QString::fromLatin1(kNfInutilizedSql));

    // Every refused record stops the apply; the caller reports it.
    cdsDriveSale->SetOnReconcileError([this](ClientDataSet&, const ReconcileError& e) {
        // Kept in the module because the handler can only return an action; the text has to reach
        // the caller of the apply some other way.
        m_applyError = e.message;
        WriteLog(QStringLiteral("Erro ao gravar nota fiscal de venda: ") + e.message);
        return ReconcileAction::Abort;
    });

    // Formats and text handlers are attached before a dataset is opened for the first time, so the
    // first rows shown already use them.
    declareFields();
    declareItemFields();
}

TDmDriveSale::~TDmDriveSale() = default;

// Builds a dataset that follows the current invoice. It gets a command text but no query or
// provider of its own, unlike those of list(). The link pairs DVS_ID with DVS_ID, so a statement
// passed here has to filter on :DVS_ID and also return that column.
ClientDataSet* TDmDriveSale::detail(const char* name, const QString& sql)
{
    // The module is the parent, so QObject ownership deletes the dataset together with it.
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(sql);
    cds->SetMasterLink(cdsDriveSale, {{QStringLiteral("DVS_ID"), QStringLiteral("DVS_ID")}});
    cds->SetCascadeUpdates(true);
    return cds;
}

ClientDataSet* TDmDriveSale::list(const char* name, SqlQuery*& query, SqlProvider*& provider)
{
    // The statement is left empty here; a dataset made this way cannot be opened usefully until
    // its query or command text is set.
    return MakeDataSetChain(this, m_connection, QString::fromLatin1(name), QString(), query, provider);
}

void TDmDriveSale::declareFields()
{
    // Formats affect the display, not the stored value: 1234.5 is shown with a thousands separator
    // and two decimals, and calculations still read the full number.
    const auto money = [](ClientDataSet* cds, std::initializer_list<const char*> names) {
        for (const char* n : names)
            cds->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    };
    money(cdsDriveSale, {"DVS_VALUEFRETE", "DVS_VALUESEG", "DVS_VALUEDISCOUNT", "DVS_VALUEDESP", "DVS_VALUEBASECALC",
                         "DVS_VALUEICMS", "DVS_VALUEBCICMSST", "DVS_VALUEICMSST", "DVS_VALUEIPI", "DVS_QUANTIDY",
                         "DVS_VALUETOTUNIT", "DVS_VALUETOTGERAL", "DVS_TOTALISS", "DVS_TOTALBCISS", "DVS_TOTALSERVICE",
                         "DVS_TOTVALTRI", "DVS_PESOKLG", "DVS_PESOMCB", "LIMITE"});
    money(cdsAccountReceivable, {"ACR_VALUE", "ACR_VALUEDISCOUNT", "ACR_VALUEDOWNLOADED"});
    money(cdsDriveSalexPayment, {"DSP_VALUEBUY"});
    money(cdsDrivexOrderxPoint, {"ODS_VALUETOTGERAL", "POS_VALUETOTGERAL"});
    // The handler captures the mask as a pointer and does not copy its text. Pass string literals,
    // as the calls below do; a temporary buffer would be gone by the time a field is displayed.
    const auto masked = [](ClientDataSet* cds, std::initializer_list<const char*> names, const char* mask) {
        for (const char* n : names)
            cds->DeclareField(QString::fromLatin1(n))->setOnGetText([mask](const DataField& f) { return maskedText(f, mask); });
    };
    masked(cdsDriveSale, {"COP_CEP", "PEO_CEP", "PPD_CEP", "TPR_CEP"}, "99999-999;0;_");
    // Fits an area code and eight digits; the mobile mask on the next line has room for nine.
    masked(cdsDriveSale, {"COP_TELEPHONE1", "PEO_TELEPHONE1", "PPD_TELEPHONE", "TPR_TELEPHONE1"}, "!\\(99\\)9999-9999;0;_");
    masked(cdsDriveSale, {"PEO_MOBILE"}, "!\\(99\\)99999-9999;0;_");
    // A rural producer is invoiced with that registration.
    cdsDriveSale->DeclareField(QStringLiteral("PEO_INSESTADUAL"))->setOnGetText([](const DataField& f) {
        // Looks for the rural registration in the field's own dataset. FindField may return
        // nothing, and the state registration is then shown unchanged. The swap concerns the
        // displayed text; the stored PEO_INSESTADUAL is not touched.
        const DataField* rural = f.dataSet()->FindField(QStringLiteral("PEO_INSPRODRURAL"));
        return CustomerStateRegistration(f.asString(), rural ? rural->asString() : QString());
    });
    // A fixed text is enough because the statement of this dataset returns status 'L' alone.
    cdsLetterCorretion->DeclareField(QStringLiteral("DVL_STATUS"))->setOnGetText([](const DataField&) {
        return QStringLiteral("Carta Correção");
    });
    cdsInvoiceReturn->DeclareField(QStringLiteral("IVR_KEY"))->setDisplayLabel(QStringLiteral("Chave"));
    cdsDriveSale->DeclareField(QStringLiteral("PEO_DOC"))->setOnGetText([](const DataField& f) {
        return cdsDriveSalePEO_DOCGetText(f.asString());
    });
}

void TDmDriveSale::declareItemFields()
{
    ClientDataSet* items = cdsItemDriveSale;
    for (const char* n : {"IDS_QUANTIDY", "IDS_VALUEDISCOUNT", "IDS_VALUETOT", "IDS_BCICMS", "IDS_ALIQICMS",
                          "IDS_VALUEICMS", "IDS_BCST", "IDS_ICMSST", "IDS_IPI", "IDS_VALUEIPI", "IDS_PIS", "IDS_VALUEPIS",
                          "IDS_COFINS", "IDS_VALUECOFINS", "IDS_BCISS", "IDS_VALUEISS", "IDS_VALTRI", "PRD_VALUEDISCOUNT"})
        items->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    // Unit prices and the calculated line total show three decimals, the other values two, so a
    // price such as 1.255 is not displayed as if it were rounded.
    items->DeclareField(QStringLiteral("IDS_VALUEUNIT"))->setDisplayFormat(QStringLiteral(",0.000"));
    // Situation codes are numbers shown with two digits, so 1 appears as 01.
    for (const char* n : {"IDS_CSTPISSAIDA", "IDS_CSTCOFINSSAIDA"})
        items->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral("00"));
    items->DeclareField(QStringLiteral("PRD_TYPEDISCOUNT"))->setOnGetText(discountTypeText);
    // Computed by calcItem and not a column of the item statement. SumItemDiscounts reads it by
    // this name to find what a percentage discount is worth, so the three places have to change
    // together.
    items->AddCalculatedField(QStringLiteral("VALUETOTITEM"), FieldType::Money)->setDisplayFormat(QStringLiteral(",0.000"));
    items->SetOnCalcFields([this](ClientDataSet& rows) { calcItem(rows); },
                           {QStringLiteral("PRD_TYPEDISCOUNT"), QStringLiteral("IDS_QUANTIDY"),
                            QStringLiteral("IDS_VALUEUNIT"), QStringLiteral("IDS_VALUEDISCOUNT")});
    // Running sums for display over the items. TOTITEMGERAL is quantity times unit price before
    // the discount, TOTITEMVALDESC the net after it. TOTALBCST and TOTALBASECALST are two names
    // for one sum. ItemTotals adds up the same columns in its own loop, plus the services and the
    // row count, so a change to an expression here has to be made there as well.
    const struct {
        const char* name;
        const char* expression;
    } aggregates[] = {
        {"TOTITEMGERAL", "SUM(IDS_QUANTIDY * IDS_VALUEUNIT)"},
        {"TOTITEMQTDE", "SUM(IDS_QUANTIDY)"},
        {"TOTBASECALC", "SUM(IDS_BCICMS)"},
        {"TOTVALUEICMS", "SUM(IDS_VALUEICMS)"},
        {"TOTALBCST", "SUM(IDS_BCST)"},
        {"TOTICMSST", "SUM(IDS_ICMSST)"},
        {"TOTVALUEIPI", "SUM(IDS_VALUEIPI)"},
        {"TOTALBASECALST", "SUM(IDS_BCST)"},
        {"TOTPSOLIQUIDO", "SUM(IDS_PSOLIQUIDO)"},
        {"TOTPSOBRUTO", "SUM(IDS_PSOBRUTO)"},
        {"TOTALBCISS", "SUM(IDS_BCISS)"},
        {"TOTALVALUEISS", "SUM(IDS_VALUEISS)"},
        {"TOTITEMVALDESC", "SUM(IDS_VALUETOT)"},
        {"TOTVALTRI", "SUM(IDS_VALTRI)"},
        {"TOTVALIPIDEV", "SUM(IDS_IPIRETURN)"},
    };
    for (const auto& a : aggregates)
        items->AddAggregateField(QString::fromLatin1(a.name), QString::fromLatin1(a.expression))
            ->setDisplayFormat(QStringLiteral(",0.00"));
    // In the printable rows this column is quantity times unit price for the whole line, not the
    // price of one unit, which stays in IDS_VALUEUNIT.
    cdsItemDriveSale1->DeclareField(QStringLiteral("VALUEUNIT"))->setDisplayFormat(QStringLiteral(",0.00"));
    // Each item dataset shows its own row's product, with the supplier's reference
    // when the invoice's company asks for it.
    const auto description = [this](const DataField& f) {
        // Taking the product from the field's own dataset lets one handler serve both item
        // datasets. It must not use cdsItemDriveSale directly, whose current row may be a
        // different item.
        const DataField* product = f.dataSet()->FindField(QStringLiteral("PRD_ID"));
        // Read at the moment the text is asked for, so the setting follows the company of the
        // invoice now open. With no invoice the company is 0.
        const int company = cdsDriveSale->IsEmpty() ? 0 : cdsDriveSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
        return SupplierReferenceText(m_connection, Parameter(QStringLiteral("SHOWREFENCE"), company),
                                     product ? product->asInteger() : 0, f.asString());
    };
    for (ClientDataSet* rows : {cdsItemDriveSale, cdsItemDriveSale1}) {
        rows->DeclareField(QStringLiteral("IDS_REPLASTPRICE"))->setOnGetText([](const DataField& f) {
            return cdsItemDriveSaleIDS_REPLASTPRICEGetText(f.asString());
        });
        rows->DeclareField(QStringLiteral("PRD_DESCRIPTION"))->setOnGetText(description);
    }
    cdsItemDriveSale1->DeclareField(QStringLiteral("PRD_TYPEDISCOUNT"))->setOnGetText(discountTypeText);
    // The reduced description goes through the same handler here, so the printable rows show the
    // supplier's reference in both texts.
    cdsItemDriveSale1->DeclareField(QStringLiteral("PRD_DESCRIPRED"))->setOnGetText(description);
}

// Reads only the fields named where it is set on the items (keep both lists alike).
void TDmDriveSale::calcItem(ClientDataSet& items)
{
    // A failure is logged and not passed on: a missing field costs the line its calculated total
    // but does not interrupt the dataset in the middle of moving or editing.
    try {
        // Finding five fields by name for each calculated row would be slow on long invoices, so
        // those of cdsItemDriveSale are looked up once and kept in m_itemCalc. A null `type` marks
        // the cache as unfilled. This relies on the field objects staying the same for the life of
        // the dataset; code that recreates them has to reset the cache.
        const auto lookUp = [&items] {
            const auto field = [&items](const char* name) { return items.FieldByName(QString::fromLatin1(name)); };
            return ItemCalcFields{field("PRD_TYPEDISCOUNT"), field("IDS_QUANTIDY"), field("IDS_VALUEUNIT"),
                                  field("IDS_VALUEDISCOUNT"), field("VALUETOTITEM")};
        };
        // Another dataset handed to this method gets its own lookup on every call, since the
        // cached fields would read and write the rows of the main one.
        ItemCalcFields other;
        if (&items != cdsItemDriveSale)
            other = lookUp();
        else if (!m_itemCalc.type)
            m_itemCalc = lookUp();
        const ItemCalcFields& f = &items == cdsItemDriveSale ? m_itemCalc : other;
        f.total->setAsMoney(DriveSaleItemTotal(FieldMoney(f.quantity), FieldMoney(f.unit), FieldMoney(f.discount),
                                               f.type->asString()));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar cdsItemDriveSaleCalcFields:") + QString::fromUtf8(e.what()));
    }
}

// The statement ends inside its WHERE clause, so OpenConsultSale can add a condition with AND. The
// quoted aliases are the column names of the result; code that reads a column by name depends on
// their exact spelling, accents included. COALESCE keeps invoices with a null status, which a
// plain inequality would drop. A status missing from the CASE list gives a null text, not an
// error.
QString TDmDriveSale::ConsultSaleSql()
{
    return QStringLiteral(
               "SELECT CAST(' ' AS CHAR(1)) AS X, DVS.DVS_ID AS \"Codigo\", DVS.DVS_DATE AS \"Venda\", "
               "DVS.DVS_DATEDELIVERY AS \"Saída\", PEO.PEO_NAME AS \"Cliente\", PEO.PEO_DOC AS \"CNPJ/CPF\", "
               "DVS.DVS_NUMBER AS \"NF-E\", PAY.PAY_DESCRIPTION AS \"Forma Pgto\", DVS.DVS_VALUETOTGERAL AS \"Valor Total\", "
               "DVS.DVS_VALUETOTUNIT AS \"Valor Produto\", DVS.DVS_VALUEICMS AS \"Valor ICMS\", "
               "DVS.DVS_VALUEICMSST AS \"Valor ICMS ST\", DVS.DVS_VALUEIPI AS \"Valor IPI\", DVS.COP_ID AS \"Empresa\", "
               "DVS.TPT_ID AS \"Cod. Tipo Operacao\", TPT.TPT_DESCRIPTION AS \"Descrição Tipo Operacao\", "
               "DVS.DVS_MESSAGECANCEL AS \"Justificativa\", "
               "CAST(CASE DVS.DVS_STATUS WHEN 'O' THEN 'Aberto' WHEN 'W' THEN 'Aguardando Processamento' "
               "WHEN 'P' THEN 'Processado' WHEN 'C' THEN 'Cancelado' WHEN 'N' THEN 'Denegada' "
               "WHEN 'D' THEN 'Aguardando Canc.' WHEN 'Z' THEN 'Baixado' END AS VARCHAR(30)) AS \"Status\", "
               "DVS.DVS_KEYACCESS AS \"Chave\", TNF.TNF_TEMPLATE, TNF.TNF_SERIE, CIT.CIT_UF, CIT.CIT_RECFED, COP.COP_DOC "
               "FROM DRIVESALE DVS "
               "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID "
               "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = DVS.PAY_ID "
               "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVS.TPT_ID "
               "INNER JOIN COMPANY COP ON COP.COP_ID = DVS.COP_ID "
               "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
               "LEFT JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
               "WHERE DVS.PEO_ID <> 999999 AND DVS.TPT_ID <> 777777 AND COALESCE(DVS.DVS_STATUS, 'A') <> '") +
           QLatin1Char(DriveSaleStatus::StockAdjustment) + QLatin1Char('\'');
}

// Condition and sort order are inserted as statement text, while values travel in `params` under
// the names the condition uses. The sort order is required: ORDER BY is written even when it is
// empty, and the statement would then not parse.
void TDmDriveSale::OpenConsultSale(const QString& condition, const QVariantMap& params, const QString& orderBy)
{
    cdsConsultSale->Close();
    // Parameters of the previous search are removed first, because the next condition may not
    // contain their names.
    cdsConsultSale->ClearParams();
    QString sql = ConsultSaleSql();
    // The parentheses keep a condition with OR from escaping the fixed filters: without them, "a
    // OR b" would let rows matching b through whatever their customer or operation type.
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" AND (") + condition + QLatin1Char(')');
    cdsConsultSale->SetCommandText(sql + QStringLiteral(" ORDER BY ") + orderBy);
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        cdsConsultSale->SetParam(it.key(), it.value());
    cdsConsultSale->Open();
}

// Closes before setting the parameters so that the following open runs the query for the new sale.
// The sale number alone is not enough; the terminal is part of the key.
void TDmDriveSale::OpenPointSaleXml(int saleId, int terminalId)
{
    cdsPointSaleXml->Close();
    cdsPointSaleXml->SetParam(QStringLiteral("POS_ID"), saleId);
    cdsPointSaleXml->SetParam(QStringLiteral("PST_ID"), terminalId);
    cdsPointSaleXml->Open();
}

// Both limits belong to the range, so a single number is asked for by passing it twice. Limits in
// reverse order give an empty list, not an error.
void TDmDriveSale::OpenNfInutilized(int companyId, int fromNumber, int toNumber)
{
    cdsNfInutilized->Close();
    cdsNfInutilized->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsNfInutilized->SetParam(QStringLiteral("NUMBER_FROM"), fromNumber);
    cdsNfInutilized->SetParam(QStringLiteral("NUMBER_TO"), toNumber);
    cdsNfInutilized->Open();
}

Money TDmDriveSale::ProductStock(int productId)
{
    return GetProductStock(m_connection, productId);
}

std::optional<Money> TDmDriveSale::TablePrice(int productId, const QString& barcode, const QDate& date)
{
    // A barcode that is not blank takes precedence and the product id is then ignored. The same
    // :CODE parameter is bound as text for the barcode or as a number for the id, to suit the
    // column it is compared with.
    const bool byBarcode = !barcode.trimmed().isEmpty();
    const QString sql = QString::fromLatin1(kTablePriceSql)
                            .arg(byBarcode ? QStringLiteral("PRD.PRD_BARCODE = :CODE") : QStringLiteral("PRD.PRD_ID = :CODE"));
    const DbResult r = m_lookups.query(sql, {{QStringLiteral("DAY"), date},
                                             {QStringLiteral("CODE"), byBarcode ? QVariant(barcode.trimmed()) : QVariant(productId)}});
    // No valid table and a table row without a price both give no value, which lets the caller
    // tell them from a price of zero.
    if (r.isEmpty() || r.isNull(0, 0))
        return std::nullopt;
    return VariantMoney(r.value(0, 0));
}

// Both keys must match, and the details need no call of their own because they are linked to the
// master. An unknown invoice is not reported here; the dataset opens without rows and HasInvoice
// returns false.
void TDmDriveSale::OpenInvoice(int invoiceId, int companyId)
{
    cdsDriveSale->Close();
    cdsDriveSale->SetParam(QStringLiteral("DVS_ID"), invoiceId);
    cdsDriveSale->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsDriveSale->Open();
    // Forces the settings to be read again for this invoice, so a change made since the last one
    // was opened takes effect.
    ClearParameterCache();
}

// Overwrites the keys of the previous invoice with 0, so a later reopening cannot bring it back by
// its old parameters. The row itself is added by StartNewInvoice.
void TDmDriveSale::OpenNew()
{
    cdsDriveSale->Close();
    cdsDriveSale->SetParam(QStringLiteral("DVS_ID"), 0);
    cdsDriveSale->SetParam(QStringLiteral("COP_ID"), 0);
    cdsDriveSale->OpenEmpty();
    ClearParameterCache();
}

bool TDmDriveSale::HasInvoice() const
{
    return cdsDriveSale->Active() && !cdsDriveSale->IsEmpty();
}

bool TDmDriveSale::Editing() const
{
    // Looks at the master alone; an item row being edited does not count as editing here.
    const DataSetState s = cdsDriveSale->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

// The order is needed: the row being edited is cancelled first, then the changes already posted
// but not yet applied are dropped, and the dataset is closed last. A module that is already closed
// is left as it is, so calling this twice does no harm.
void TDmDriveSale::Discard()
{
    if (!cdsDriveSale->Active())
        return;
    if (Editing())
        cdsDriveSale->Cancel();
    cdsDriveSale->CancelUpdates();
    cdsDriveSale->Close();
}

// Leaves the master in insert state with its defaults filled in and not yet posted, so Editing
// returns true and Discard can still drop the row. What had been open in the module before is
// closed by OpenNew.
void TDmDriveSale::StartNewInvoice(int userId, const QString& login)
{
    OpenNew();
    cdsDriveSale->Append();
    const auto f = [this](const char* name) { return cdsDriveSale->FieldByName(QString::fromLatin1(name)); };
    // Asked for once, so the three dates agree even when the call is made around midnight.
    const QDate today = ServerDate();
    f("DVS_DATE")->setAsDate(today);
    f("DVS_DATEDELIVERY")->setAsDate(today);
    f("SYS_DATE")->setAsDate(today);
    // A provisional key, needed at once because the item rows are linked to the invoice through
    // DVS_ID.
    f("DVS_ID")->setAsInteger(kNewInvoiceKey);
    f("DVS_STATUS")->setAsString(QString(QLatin1Char(DriveSaleStatus::Open)));
    f("USU_ID")->setAsInteger(userId);
    // The login comes from the join with USERS, which has not run for a row that is not stored;
    // without this the screen would show no user until the invoice is reopened.
    f("USU_LOGIN")->setAsString(login);
    // Blank or non-numeric text converts to 0, and the company is then left unset for the user to
    // choose.
    const int company = Parameter(QStringLiteral("COMPANY")).trimmed().toInt();
    if (company > 0)
        f("COP_ID")->setAsInteger(company);
    f("DVS_PREPAID")->setAsString(QStringLiteral("N"));
    // Zeros instead of nulls, so that the amounts display as 0,00 from the start.
    for (const char* n : {"DVS_VALUEBASECALC", "DVS_VALUEICMS", "DVS_VALUEBCICMSST", "DVS_VALUEICMSST", "DVS_VALUEIPI",
                          "DVS_QUANTIDY", "DVS_VALUEDISCOUNT", "DVS_VALUETOTUNIT", "DVS_VALUETOTGERAL", "DVS_VALUEFRETE",
                          "DVS_VALUESEG", "DVS_VALUEDESP"})
        f(n)->setAsMoney(Money());
}

// Adds an item with a provisional key and zeroed values and leaves it unposted for the editor to
// fill in. The items must be open, which follows from an open master. The ISS, approximate tax and
// returned IPI columns are not in the list and stay unset until something writes them.
void TDmDriveSale::AppendItemRow()
{
    ClientDataSet* items = cdsItemDriveSale;
    items->Append();
    items->FieldByName(QStringLiteral("IDS_ID"))->setAsInteger(kNewItemKey);
    for (const char* n : {"IDS_QUANTIDY", "IDS_VALUEUNIT", "IDS_VALUEDISCOUNT", "IDS_VALUETOT", "IDS_BCICMS",
                          "IDS_ALIQICMS", "IDS_VALUEICMS", "IDS_BCST", "IDS_MVAIVA", "IDS_ICMSSTDEBIT", "IDS_ICMSDEBITST",
                          "IDS_ICMSSTCREDIT", "IDS_ICMSCREDITST", "IDS_ICMSST", "IDS_IPI", "IDS_VALUEIPI", "IDS_PIS",
                          "IDS_VALUEPIS", "IDS_COFINS", "IDS_VALUECOFINS", "IDS_PSOLIQUIDO", "IDS_PSOBRUTO"})
        items->FieldByName(QString::fromLatin1(n))->setAsMoney(Money());
    items->FieldByName(QStringLiteral("IDS_CST"))->setAsString(QStringLiteral("0"));
}

// Although const, this changes the state of the items: a row in edit is posted and the cursor
// moves through the rows. Do not call it while a half-filled item should remain cancellable. With
// closed or empty items it returns zeros.
DriveSaleItemTotals TDmDriveSale::ItemTotals() const
{
    DriveSaleItemTotals t;
    ClientDataSet* items = cdsItemDriveSale;
    if (!items->Active())
        return t;
    // Without the post, the values just typed would be missing from the sums, and moving the
    // cursor with a row in edit would be left to the dataset.
    if (items->State() == DataSetState::Edit || items->State() == DataSetState::Insert)
        items->Post();
    const auto f = [items](const char* name) { return items->FieldByName(QString::fromLatin1(name)); };
    // These two fields are resolved once, before the loop; a field object gives the value of
    // whichever row is current.
    DataField* quantity = f("IDS_QUANTIDY");
    DataField* unit = f("IDS_VALUEUNIT");
    const ClientDataSet::Bookmark here = items->GetBookmark();
    for (items->First(); !items->Eof(); items->Next()) {
        const Money q = FieldMoney(quantity);
        // Gross and net are kept apart: 2 units at 10.00 with an IDS_VALUETOT of 18.00 add 20.00
        // to `products` and 18.00 to `itemsNet`.
        t.products += q.mul(FieldMoney(unit));
        t.quantity += q;
        t.icmsBase += FieldMoney(f("IDS_BCICMS"));
        t.icms += FieldMoney(f("IDS_VALUEICMS"));
        t.stBase += FieldMoney(f("IDS_BCST"));
        t.st += FieldMoney(f("IDS_ICMSST"));
        t.ipi += FieldMoney(f("IDS_VALUEIPI"));
        t.netWeight += FieldMoney(f("IDS_PSOLIQUIDO"));
        t.grossWeight += FieldMoney(f("IDS_PSOBRUTO"));
        t.issBase += FieldMoney(f("IDS_BCISS"));
        t.iss += FieldMoney(f("IDS_VALUEISS"));
        const Money net = FieldMoney(f("IDS_VALUETOT"));
        t.itemsNet += net;
        t.approximateTax += FieldMoney(f("IDS_VALTRI"));
        t.returnedIpi += FieldMoney(f("IDS_IPIRETURN"));
        // Services are a part of itemsNet, not an addition to it: goods of 80.00 and a service of
        // 20.00 give itemsNet 100.00 and services 20.00.
        if (FieldText(f("PRD_SERVICE")) == QLatin1String("S"))
            t.services += net;
        ++t.count;
    }
    // Returns to the row the user was on. A bookmark of 0, as with no rows, is not followed.
    if (here != 0 && items->BookmarkValid(here))
        items->GotoBookmark(here);
    return t;
}

// Returns the discounts in money whatever way they were entered. Like ItemTotals it posts a
// pending row, walks the items and then restores the position.
Money TDmDriveSale::SumItemDiscounts() const
{
    Money sum;
    ClientDataSet* items = cdsItemDriveSale;
    if (!items->Active())
        return sum;
    if (items->State() == DataSetState::Edit || items->State() == DataSetState::Insert)
        items->Post();
    const auto f = [items](const char* name) { return items->FieldByName(QString::fromLatin1(name)); };
    const ClientDataSet::Bookmark here = items->GetBookmark();
    for (items->First(); !items->Eof(); items->Next()) {
        // Except for 'P', the stored discount is already an amount and is added as it stands.
        if (FieldText(f("PRD_TYPEDISCOUNT")) != QLatin1String("P")) {
            sum += FieldMoney(f("IDS_VALUEDISCOUNT"));
            continue;
        }
        const Money gross = FieldMoney(f("IDS_QUANTIDY")).mul(FieldMoney(f("IDS_VALUEUNIT")));
        // For a percentage, the worth is the gross less the calculated line total: 3 units at
        // 10.00 with 5 % give 30.00 - 28.50 = 1.50. The rounding applies to the running sum, not
        // to the single line, so with fractions of a centavo the order of the rows can affect the
        // result.
        sum = (sum + gross - FieldMoney(f("VALUETOTITEM"))).rounded(2, Rounding::HalfUp);
    }
    if (here != 0 && items->BookmarkValid(here))
        items->GotoBookmark(here);
    return sum;
}

QString TDmDriveSale::Parameter(const QString& code, int companyId)
{
    return m_parameters.value(code, companyId);
}

// Prefers the date of the database, so that workstations with different clocks give invoices the
// same day. A database error is logged and, like an empty answer, leads to the local date; the
// caller gets a date in both cases but cannot tell which clock it came from.
QDate TDmDriveSale::ServerDate()
{
    try {
        // RDB$DATABASE is the Firebird system table with a single row, used here to select an
        // expression without a table of one's own.
        const DbResult r = m_lookups.query(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE"));
        if (!r.isEmpty())
            return r.value(0, 0).toDate();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro na função DateTimeServer") + e.message());
    }
    return QDate::currentDate();
}
