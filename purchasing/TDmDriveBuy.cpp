/*
 * Holds one purchase invoice as a master dataset with nested details, computes what its item rows
 * show and lists invoices for searching. The constructor wires the datasets and declares their
 * fields; OpenInvoice or OpenNew then resets the cached parameters, server date and references
 * before opening the tree. While it is open, calcItem fills the calculated columns of each item
 * and ItemTotals adds the rows up. Text callbacks reach the database through Parameter and
 * firstReference, whose answers are cached until the next opening. The search list has a chain of
 * its own and does not disturb the loaded invoice.
 */
#include "purchasing/TDmDriveBuy.h"

#include "core/base/DayLog.h"
#include "core/lookups/ReadShapes.h"
#include "core/params/SystemParameters.h"
#include "core/query/NamedQuery.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"


namespace {

// The invoice with everything its screens and document show. Of the company, the
// proxy's user and password stay out: nothing here needs them.
QString invoiceSql()
{
    // The inner joins decide whether an invoice opens at all: without its operation type,
    // supplier, payment, user, company, the company's template or either city, the result is
    // empty. Delivery person, carrier, vehicle, cost center and certificate are left joins and may
    // be null. SUP_INSPRODRURAL, when filled, takes the place of SUP_INSESTADUAL in the column of
    // that name. A void invoice, or one asked for under another company, is not found either.
    return QStringLiteral(
               "SELECT DVB.DVB_ID, DVB.COP_ID, DVB.SUP_ID, DVB.PAY_ID, DVB.USU_ID, DVB.TPT_ID, DVB.PPD_ID, DVB.TPR_ID, "
               "DVB.VHC_ID, DVB.OCC_ID, DVB.BUD_ID, DVB.DVB_DATE, DVB.DVB_DATEDELIVERY, DVB.SYS_DATE, DVB.DVB_HOURS, "
               "DVB.DVB_STATUS, DVB.DVB_NUMBER, DVB.DVB_SERIE, DVB.DVB_MODELNFE, DVB.DVB_KEYACCESS, DVB.DVB_THIRD, "
               "DVB.DVB_PREPAID, DVB.DVB_ONEVENCTO, DVB.DVB_VALUEFRETE, DVB.DVB_VALUESEG, DVB.DVB_VALUEDISCOUNT, "
               "DVB.DVB_VALUEDESP, DVB.DVB_VALUEBASECALC, DVB.DVB_VALUEICMS, DVB.DVB_VALUEBCICMSST, DVB.DVB_VALUEICMSST, "
               "DVB.DVB_VALUEIPI, DVB.DVB_VALUEFCPST, DVB.DVB_QUANTIDY, DVB.DVB_VALUETOTUNIT, DVB.DVB_VALUETOTGERAL, "
               "DVB.DVB_TOTVALTRI, DVB.DVB_OBS, DVB.DVB_NUMBERPROT, DVB.DVB_NUMBERPROTCAN, DVB.DVB_SEQLETCOR, "
               "DVB.DVB_NUMBERDFE, DVB.DVB_TOTPSOLIQUIDO, DVB.DVB_TOTPSOBRUTO, DVB.DVB_PROTDI, DVB.DVB_DIDESEMB, "
               "DVB.DVB_DIDESEMBUF, DVB.DVB_DITPTRANSP, DVB.DVB_DIVIATRANSP, DVB.DVB_ODSID, "
               "PAY.PAY_DESCRIPTION, PAY.PAY_QTDEPARCEL, PAY.PAY_INTBILLET, USU.USU_LOGIN, "
               "SUP.SUP_NAME, SUP.SUP_TYPE, SUP.SUP_ADDRESS, SUP.SUP_NUMBER, SUP.SUP_CEP, SUP.SUP_NEIGHBOR, SUP.SUP_DOC, "
               "CAST(CASE WHEN COALESCE(SUP.SUP_INSPRODRURAL, '') <> '' THEN SUP.SUP_INSPRODRURAL "
               "ELSE SUP.SUP_INSESTADUAL END AS VARCHAR(16)) AS SUP_INSESTADUAL, SUP.SUP_TELEPHONE1, SUP.SUP_OPTSIMPLES, "
               "SUP.SUP_INSPRODRURAL, CIT.CIT_RECFED, CIT.CIT_IBGE, CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_CODPAIS, "
               "CIT.CIT_NAMEPAIS, ") +
           CompanyForDocumentColumns(u"COP", u"CIT1") +
           QStringLiteral(
               ", COP.COP_CNAEFISCAL, COP.COP_INSMUNICIPAL, COP.COP_MODEEMISSION, COP.COP_DANFE, COP.COP_WEBUF, "
               "COP.COP_WEBENVIRON, COP.COP_HOMEPAGE, COP.COP_REGFED, CET.CET_NUMBER, TNF.TNF_ID, TNF.TNF_SERIE, "
               "TNF.TNF_TEMPLATE, TPT.TPT_DESCRIPTION AS TPT_DESCNF, TPT.TPT_OBS, TPT.TPT_GERFINAN, TPT.TPT_GERCONT, "
               "TPT.TPT_GERBOOKFISC, TPT.TPT_GERSINTEG, TPT.TPT_GERESTOCK, TPT.TPT_FINALITY, "
               "PPD.PPD_ADDRESS, PPD.PPD_NUMBER, PPD.PPD_COMP, PPD.PPD_NEIGHBOR, PPD.PPD_CEP, PPD.PPD_TELEPHONE, "
               "CIT2.CIT_NAME AS CITDELIVERY, CIT2.CIT_UF AS CITUFDELIVERY, "
               "TPR.TPR_NAME, TPR.TPR_ADDRESS, TPR.TPR_NUMBER, TPR.TPR_NEIGHBOR, TPR.TPR_COMP, TPR.TPR_CEP, "
               "TPR.TPR_TELEPHONE1, TPR.TPR_DOC, TPR.TPR_INSC, CIT3.CIT_NAME AS CITTRANSPORT, CIT3.CIT_UF AS CITUFTRANSPORT, "
               "CIT3.CIT_CODPAIS AS CIT_TRCODPAIS, CIT3.CIT_NAMEPAIS AS CIT_TRNAMEPAIS, "
               "VHC.VHC_DESCRIPTION, VHC.VHC_PLAQUE, CIT4.CIT_NAME AS CITVEHICLE, CIT4.CIT_UF AS CITUFVEHICLE, "
               "OCC.OCC_DESCRIPTION "
               "FROM DRIVEBUY DVB "
               "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVB.TPT_ID "
               "INNER JOIN COMPANY COP ON COP.COP_ID = DVB.COP_ID "
               "INNER JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
               "INNER JOIN CITY CIT1 ON CIT1.CIT_ID = COP.CIT_ID "
               "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = DVB.SUP_ID "
               "INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
               "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVB.PAY_ID "
               "INNER JOIN USERS USU ON USU.USU_ID = DVB.USU_ID "
               "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = COP.CET_ID "
               "LEFT JOIN PEOPLEDELIVERY PPD ON PPD.PPD_ID = DVB.PPD_ID "
               "LEFT JOIN CITY CIT2 ON CIT2.CIT_ID = PPD.CIT_ID "
               "LEFT JOIN TRANSPORT TPR ON TPR.TPR_ID = DVB.TPR_ID "
               "LEFT JOIN CITY CIT3 ON CIT3.CIT_ID = TPR.CIT_ID "
               "LEFT JOIN VEHICLE VHC ON VHC.VHC_ID = DVB.VHC_ID "
               "LEFT JOIN CITY CIT4 ON CIT4.CIT_ID = VHC.CIT_ID "
               "LEFT JOIN OPERATIONCOSTCENTER OCC ON OCC.OCC_ID = DVB.OCC_ID "
               "WHERE DVB.DVB_ID = :DVB_ID AND DVB.COP_ID = :COP_ID AND DVB.DVB_STATUS <> 'I'");
}

// Brings the stored XML rows of the invoice whatever their status, while kLetterSql takes only
// those marked 'L'.
const char* const kXmlSql = "SELECT XML.DVB_ID, XML.DVB_XML, XML.DVB_DATE, XML.DVB_STATUS FROM DRIVEBUYXML XML "
                            "WHERE XML.DVB_ID = :DVB_ID";

// PRP_INCIDE comes from a subselect limited to one row because a join to PRICEPRODUCT would repeat
// an item that has several active price rows, and its amounts would then be summed more than once.
// The supplier's code is joined on product as well as PDS_ID, so a PDS_ID that belongs to another
// product yields null instead of a wrong code.
QString itemSql()
{
    return QStringLiteral(
               "SELECT IDB.DVB_ID, IDB.IDB_ID, IDB.PRD_ID, IDB.IFG_ID, IDB.CFO_ID, IDB.PDS_ID, IDB.IDB_CSOSN, "
               "IDB.IDB_QUANTIDY, IDB.IDB_VALUEUNIT, IDB.IDB_VALUETOT, IDB.IDB_PRICEREP, IDB.IDB_NCM, IDB.IDB_CST, "
               "IDB.IDB_EMBSALE, IDB.IDB_REPLASTPRICE, IDB.IDB_TYPEVALUE, IDB.IDB_VALUEDISCOUNT, IDB.IDB_BCICMS, "
               "IDB.IDB_ALIQICMS, IDB.IDB_VALUEICMS, IDB.IDB_BCST, IDB.IDB_MVAIVA, IDB.IDB_ICMSSTDEBIT, "
               "IDB.IDB_ICMSDEBITST, IDB.IDB_ICMSSTCREDIT, IDB.IDB_ICMSCREDITST, IDB.IDB_ICMSST, IDB.IDB_IPI, "
               "IDB.IDB_VALUEIPI, IDB.IDB_PIS, IDB.IDB_VALUEPIS, IDB.IDB_COFINS, IDB.IDB_VALUECOFINS, IDB.IDB_VALUEFRETE, "
               "IDB.IDB_VALUEOUTDESP, IDB.IDB_VALUEUNITDISCOUNT, IDB.IDB_VALUEUNITFRETE, IDB.IDB_VALUEUNITDESPACES, "
               "IDB.IDB_VALUEUNITICMSFONT, IDB.IDB_VALUEUNITIPIENTR, IDB.IDB_VALUEUNITDESPADIC, IDB.IDB_CSTPISENTRADA, "
               "IDB.IDB_CSTCOFINENTRADA, IDB.IDB_BCUFDEST, IDB.IDB_FCPUFDEST, IDB.IDB_ICMSUFDEST, IDB.IDB_ICMSUFREMET, "
               "IDB.IDB_DIFICMSFCPUFDST, IDB.IDB_DIFICMSUFDEST, IDB.IDB_ICMSINTEREST, IDB.IDB_ICMSPARTILHA, "
               "IDB.IDB_VALTRI, ") +
           ProductForSaleColumns(u"PRD") +
           QStringLiteral(
               ", PRD.PRD_IPI, PRD.PRD_PIS, PRD.PRD_COFINS, PRD.PRD_CEST, PRD.PRG_ID, PRD.FGA_ID, PRD.PRD_DESCREFERENCE, "
               "PRG.PRG_CLASS, PRG.PRG_DESCRIPTION, CFO.CFO_CODE, CFO.CFO_DESCRIPTION, "
               "(SELECT FIRST 1 PRP.PRP_INCIDE FROM PRICEPRODUCT PRP WHERE PRP.DVB_ID = IDB.DVB_ID AND PRP.PRD_ID = IDB.PRD_ID "
               "AND PRP.COP_ID + 0 = DVB.COP_ID AND PRP.PRP_STATUS = 'A' AND PRP.PRP_INCIDE IS NOT NULL) AS PRP_INCIDE, "
               "PDS.PDS_IDSUP "
               "FROM ITEMDRIVEBUY IDB "
               "INNER JOIN DRIVEBUY DVB ON DVB.DVB_ID = IDB.DVB_ID "
               "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IDB.PRD_ID "
               "INNER JOIN PRODUCTGENERO PRG ON PRG.PRG_ID = PRD.PRG_ID "
               "LEFT JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IDB.CFO_ID "
               "LEFT JOIN PRODUCTXSUPPLIER PDS ON PDS.PDS_ID = IDB.PDS_ID AND PDS.PRD_ID = IDB.PRD_ID "
               "WHERE IDB.DVB_ID = :DVB_ID ORDER BY IDB.IDB_ID");
}

// The price rows come and go with the invoice's items (an item taken off takes its
// product's row with it). Here and in the items' incidence the company's own index
// stays unused ("+ 0"): it would bring every price row of the company to find the
// invoice's few.
const char* const kPriceSql =
    "SELECT PRP.DVB_ID, PRP.PRP_ID, PRP.PRD_ID, PRP.SUP_ID, PRP.COP_ID, PRP.PRP_BONIF, PRP.PRP_FRETE, PRP.PRP_DESPACES, "
    "PRP.PRP_ICMSFONT, PRP.PRP_IPIENTRADA, PRP.PRP_PRICEREP, PRP.PRP_PRICECUST, PRP.PRP_CUSTMER, PRP.PRP_PRICEMARGZERO, "
    "PRP.PRP_MARGIN, PRP.PRP_MARKUP, PRP.PRP_CONTDESPESA, PRP.PRP_PRICEEND, PRP.PRP_PRICESALE, PRP.PRP_PERCMARGIN, "
    "PRP.PRP_PERCMARKUP, PRP.PRP_VALIDATE, PRP.SYS_DATE, PRP.PRP_UFDESTINO, PRP.PRP_UFORIGEM, PRP.PRP_STATUS, "
    "PRP.PRP_INCIDE, COP.COP_REGFED, PRD.PRD_PRICESALE "
    "FROM PRICEPRODUCT PRP "
    "INNER JOIN COMPANY COP ON COP.COP_ID = PRP.COP_ID + 0 "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PRP.PRD_ID "
    "WHERE PRP.DVB_ID = :DVB_ID ORDER BY PRP.PRP_ID";

// Read through PRODUCTXSTOCK_IDX4 (DVB_ID) at every opening and save.
const char* const kStockSql =
    "SELECT PRS.DVB_ID, PRS.PRS_ID, PRS.PRD_ID, PRS.COP_ID, PRS.PRS_TYPEADJUST, PRS.PRS_QTDE, PRS.PRS_STATUS, "
    "PRS.PRS_DC, PRS.SYS_DATE, PRS.PRS_VALIDITY, PRS.PRS_GARANTIA, PRD.PRD_BARCODE "
    "FROM PRODUCTXSTOCK PRS LEFT JOIN PRODUCT PRD ON PRD.PRD_ID = PRS.PRD_ID AND PRS.PRS_STATUS = 'A' "
    "WHERE PRS.DVB_ID = :DVB_ID ORDER BY PRS.PRS_ID";

// Ordered by installment number, with ACP_ID settling ties so the order is the same at each
// opening. Status is not filtered, so a caller that wants only some titles has to look at
// ACP_STATUS itself.
const char* const kPayableSql =
    "SELECT ACP.SYS_DATE, ACP.ACP_ID, ACP.COP_ID, ACP.SUP_ID, ACP.TPT_ID, ACP.DVB_ID, ACP.USU_ID, ACP.OCC_ID, "
    "ACP.PAY_ID, ACP.ACP_NUMBERPARC, ACP.ACP_DATEEMITION, ACP.ACP_DATEVENCTO, ACP.ACP_DATEPAYMENT, ACP.ACP_VALUE, "
    "ACP.ACP_VALUEACRESC, ACP.ACP_VALUEDISCOUNT, ACP.ACP_VALUEDOWNLOADED, ACP.ACP_STATUS, ACP.ACP_NOTE, "
    "ACP.ACP_NUMBERTIT, ACP.ACP_BARCODE FROM ACCOUNTPAYABLE ACP WHERE ACP.DVB_ID = :DVB_ID "
    "ORDER BY ACP.ACP_NUMBERPARC, ACP.ACP_ID";

// MODEL reads 'ECF' for 0 and 'NF-E' for 1; anything else, null included, reads 'SAT'.
const char* const kReturnSql =
    "SELECT IVR.SYS_DATE, IVR.IVR_ID, IVR.IVR_MODEL, IVR.DVB_ID, IVR.DVS_ID, IVR.IVR_ECF, IVR.IVR_STATUS, IVR.IVR_KEY, "
    "CAST(CASE IVR.IVR_MODEL WHEN 0 THEN 'ECF' WHEN 1 THEN 'NF-E' ELSE 'SAT' END AS VARCHAR(4)) AS MODEL, "
    "CAST(CASE WHEN IVR.IVR_STATUS = 'A' THEN 'Ativo' ELSE 'Inativo' END AS VARCHAR(7)) AS STATUS "
    "FROM INVOICERETURN IVR WHERE IVR.DVB_ID = :DVB_ID AND IVR.IVR_STATUS = 'A' ORDER BY IVR.IVR_ID";

// Under the column names of the sales invoice's correction letters, so that one
// dialog reads both.
const char* const kLetterSql =
    "SELECT XML.DVB_ID AS DVS_ID, XML.DVB_XML AS DVL_XML, DVB.DVB_NUMBER AS DVS_NUMBER, XML.DVB_DATE AS DVL_DATE, "
    "XML.DVB_DATE AS SYS_DATE, CAST(CASE WHEN XML.DVB_STATUS = 'L' THEN 'Carta Correção' ELSE 'UNKOW' END "
    "AS VARCHAR(14)) AS DVL_STATUS FROM DRIVEBUYXML XML INNER JOIN DRIVEBUY DVB ON DVB.DVB_ID = XML.DVB_ID "
    "WHERE XML.DVB_ID = :DVB_ID AND XML.DVB_STATUS = 'L'";

// Has to end inside its WHERE clause, because OpenConsultBuy appends its condition with AND. IS
// DISTINCT FROM keeps invoices whose status is null, which a plain <> 'S' would drop. The quoted
// aliases are case-sensitive column names of the result. CITY is joined although no column of it
// is selected, so a condition can still name CIT fields.
const char* const kConsultSql =
    "SELECT CAST(' ' AS CHAR(1)) AS X, DVB.DVB_ID AS \"Codigo\", DVB.DVB_DATE AS \"Compra\", "
    "DVB.DVB_DATEDELIVERY AS \"Entrega\", SUP.SUP_NAME AS \"Fornecedor\", SUP.SUP_DOC AS \"CNPJ/CPF\", "
    "CAST(DVB.DVB_NUMBER AS INTEGER) AS \"NF-E\", PAY.PAY_DESCRIPTION AS \"Forma Pgto\", "
    "DVB.DVB_VALUETOTGERAL AS \"Valor Total\", DVB.DVB_VALUETOTUNIT AS \"Valor Produto\", "
    "DVB.DVB_VALUEICMS AS \"Valor ICMS\", DVB.DVB_VALUEICMSST AS \"Valor ICMS ST\", DVB.DVB_VALUEIPI AS \"Valor IPI\", "
    "DVB.COP_ID AS \"Empresa\" FROM DRIVEBUY DVB "
    "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = DVB.SUP_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = DVB.COP_ID "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVB.PAY_ID "
    "WHERE DVB.DVB_STATUS IS DISTINCT FROM 'S'"; // stock adjustments are no invoices

// An empty value never reaches the mask, so a supplier without a CEP or telephone shows nothing
// instead of bare punctuation.
QString masked(const QString& mask, const QString& digits)
{
    return digits.isEmpty() ? QString() : FormatMaskText(mask, digits);
}

} // namespace

// Each object gets this module as parent and is freed with it. The order matters: the invoice
// dataset has to exist before detail() links the seven nested ones to it, and declareFields runs
// last because it uses the datasets made before it.
TDmDriveBuy::TDmDriveBuy(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_lookups(connection)
{
    setObjectName(QStringLiteral("DmDriveBuy"));
    sqqDriveBuy = new SqlQuery(this);
    sqqDriveBuy->setObjectName(QStringLiteral("sqqDriveBuy"));
    sqqDriveBuy->SetConnection(&m_connection);
    sqqDriveBuy->SetSQL(invoiceSql());
    dspDriveBuy = new SqlProvider(this);
    dspDriveBuy->setObjectName(QStringLiteral("dspDriveBuy"));
    dspDriveBuy->SetDataSet(sqqDriveBuy);
    SkipUnchangedRecords(dspDriveBuy);
    // Whoever applies the invoice loads it again or closes it afterwards: what the
    // database filled into the columns an insert left empty is read then, not once
    // per inserted row.
    dspDriveBuy->SetReadBack(false);
    cdsDriveBuy = new ClientDataSet(this);
    cdsDriveBuy->setObjectName(QStringLiteral("cdsDriveBuy"));
    cdsDriveBuy->SetProvider(dspDriveBuy);
    cdsDriveBuy->SetCascadeDeletes(true);
    cdsDriveBuy->SetCascadeUpdates(true);

    cdsXmlBuy = detail("cdsXmlBuy", QString::fromLatin1(kXmlSql));
    cdsItemDriveBuy = detail("cdsItemDriveBuy", itemSql());
    cdsPriceProduct = detail("cdsPriceProduct", QString::fromLatin1(kPriceSql));
    cdsProductxStock = detail("cdsProductxStock", QString::fromLatin1(kStockSql));
    cdsAccountPayable = detail("cdsAccountPayable", QString::fromLatin1(kPayableSql));
    cdsInvoiceReturn = detail("cdsInvoiceReturn", QString::fromLatin1(kReturnSql));
    // Read as UTF-8 because this statement holds "Correção"; the statements passed through
    // fromLatin1 are plain ASCII.
    cdsLetterCorretion = detail("cdsLetterCorretion", QString::fromUtf8(kLetterSql));

    // The whole tree is written or nothing: the first refused record stops the apply
    // and the caller reports it with the database's words.
    cdsDriveBuy->SetOnReconcileError([this](ClientDataSet&, const ReconcileError& e) {
        m_applyError = e.message;
        WriteLog(QStringLiteral("Erro ao gravar entrada: ") + e.message);
        return ReconcileAction::Abort;
    });

    // A separate chain with no link to the invoice: searching can close and reopen it while an
    // invoice is being edited.
    sqqConsultBuy = new SqlQuery(this);
    sqqConsultBuy->setObjectName(QStringLiteral("sqqConsultBuy"));
    sqqConsultBuy->SetConnection(&m_connection);
    sqqConsultBuy->SetSQL(ConsultBuySql());
    dspConsultBuy = new SqlProvider(this);
    dspConsultBuy->setObjectName(QStringLiteral("dspConsultBuy"));
    dspConsultBuy->SetDataSet(sqqConsultBuy);
    cdsConsultBuy = new ClientDataSet(this);
    cdsConsultBuy->setObjectName(QStringLiteral("cdsConsultBuy"));
    cdsConsultBuy->SetProvider(dspConsultBuy);
    declareFields();
}

TDmDriveBuy::~TDmDriveBuy()
{
    // The destructor body runs before the members and child objects are destroyed, so the lookups
    // end while the module is still whole.
    EndLookups();
}

// Makes one nested dataset of the invoice. The link pairs DVB_ID with DVB_ID, so a statement
// passed in has to select that column and filter by :DVB_ID. The link is made to cdsDriveBuy at
// once, which is why the master must already have been created. The nested dataset gets no
// provider of its own here.
ClientDataSet* TDmDriveBuy::detail(const char* name, const QString& sql)
{
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(sql);
    cds->SetMasterLink(cdsDriveBuy, {{QStringLiteral("DVB_ID"), QStringLiteral("DVB_ID")}});
    cds->SetCascadeUpdates(true);
    return cds;
}

// Describes display formats, text callbacks, calculated fields and sums while the datasets are
// still closed. Formats and callbacks change only the text shown; code that reads the values gets
// them unrounded and unmasked.
void TDmDriveBuy::declareFields()
{
    for (const char* n : {"DVB_VALUEFRETE", "DVB_VALUESEG", "DVB_VALUEDISCOUNT", "DVB_VALUEDESP", "DVB_VALUEBASECALC",
                          "DVB_VALUEICMS", "DVB_VALUEBCICMSST", "DVB_VALUEICMSST", "DVB_VALUEIPI", "DVB_VALUEFCPST",
                          "DVB_QUANTIDY", "DVB_VALUETOTUNIT", "DVB_VALUETOTGERAL", "DVB_TOTVALTRI"})
        cdsDriveBuy->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    cdsDriveBuy->DeclareField(QStringLiteral("SUP_DOC"))->setOnGetText([](const DataField& f) {
        const QString doc = f.asString().trimmed();
        // The length picks the mask: 11 characters are a CPF and 14 a CNPJ. A document of some
        // other length shows as empty, although the field still holds it.
        if (doc.size() == 11)
            return FormatMaskText(QString::fromLatin1(MaskCpf), doc);
        if (doc.size() == 14)
            return FormatMaskText(QString::fromLatin1(MaskCnpj), doc);
        return QString();
    });
    cdsDriveBuy->DeclareField(QStringLiteral("SUP_CEP"))->setOnGetText([](const DataField& f) {
        return masked(QString::fromLatin1(MaskCep), f.asString().trimmed());
    });
    cdsDriveBuy->DeclareField(QStringLiteral("SUP_TELEPHONE1"))->setOnGetText([](const DataField& f) {
        // The stored value is digits only, so 1234567890 shows as (12)3456-7890.
        return masked(QStringLiteral("(99)9999-9999;0;_"), f.asString().trimmed());
    });

    ClientDataSet* items = cdsItemDriveBuy;
    for (const char* n : {"IDB_QUANTIDY"})
        items->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.000"));
    for (const char* n : {"IDB_VALUEUNIT", "IDB_VALUETOT", "IDB_PRICEREP", "IDB_VALUEDISCOUNT", "IDB_BCICMS",
                          "IDB_VALUEICMS", "IDB_BCST", "IDB_VALUEIPI", "IDB_VALUEFRETE", "IDB_VALUEOUTDESP",
                          "IDB_VALUEUNITDISCOUNT", "IDB_VALUEUNITFRETE", "IDB_VALUEUNITDESPACES",
                          "IDB_VALUEUNITICMSFONT", "IDB_VALUEUNITIPIENTR", "PRD_PRICESALE"})
        items->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    for (const char* n : {"VALUETOTITEM", "VALUEFRETE", "VALUEOUTADESP", "VALUETOTIPI", "VALUETOTICMSST", "MARGEM", "MARKUP"})
        items->AddCalculatedField(QString::fromLatin1(n), FieldType::Money)->setDisplayFormat(QStringLiteral(",0.00"));
    // The names listed are the six inputs calcItem reads. If calcItem comes to read another field,
    // that field belongs in this list as well.
    items->SetOnCalcFields([this](ClientDataSet& d) { calcItem(d); },
                           {QStringLiteral("IDB_QUANTIDY"), QStringLiteral("IDB_VALUEUNIT"), QStringLiteral("IDB_VALUEFRETE"),
                            QStringLiteral("IDB_VALUEOUTDESP"), QStringLiteral("IDB_PRICEREP"), QStringLiteral("PRD_PRICESALE")});
    // These sums use the same columns as ItemTotals, which adds the rows itself; a changed
    // expression has to be changed there too. TOTALBCST and TOTALBASECALST are one sum under two
    // names.
    const struct {
        const char* name;
        const char* expression;
        const char* label;
    } aggregates[] = {
        {"TOTITEMGERAL", "SUM(IDB_QUANTIDY * IDB_VALUEUNIT)", "Total Produtos"},
        {"TOTITEMQTDE", "SUM(IDB_QUANTIDY)", "Qtde"},
        {"TOTBASECALC", "SUM(IDB_BCICMS)", "Base Calculo"},
        {"TOTVALUEICMS", "SUM(IDB_VALUEICMS)", "Vlr ICMS"},
        {"TOTALBCST", "SUM(IDB_BCST)", "B. Calc. Icms ST"},
        {"TOTALBASECALST", "SUM(IDB_BCST)", "B. Calc. Icms ST"},
        {"TOTICMSST", "SUM(IDB_VALUEUNITICMSFONT)", "Vlr Icms ST"},
        {"TOTVALUEIPI", "SUM(IDB_VALUEUNITIPIENTR)", "Valor IPI "},
        {"TOTALVALUEFRETE", "SUM(IDB_VALUEUNITFRETE)", "Valor Frete"},
        {"TOTALVALUEDESP", "SUM(IDB_VALUEUNITDESPACES)", "Outras Desp"},
        {"TOTDISCOUNT", "SUM(IDB_VALUEUNITDISCOUNT)", ""},
    };
    for (const auto& a : aggregates) {
        DataField* f = items->AddAggregateField(QString::fromLatin1(a.name), QString::fromLatin1(a.expression));
        f->setDisplayLabel(QString::fromUtf8(a.label));
        // The quantity and discount sums rely on the display format alone. The others go through a
        // text callback that shows nothing for a null sum.
        const bool plain = qstrcmp(a.name, "TOTITEMQTDE") == 0 || qstrcmp(a.name, "TOTDISCOUNT") == 0;
        f->setDisplayFormat(plain ? QStringLiteral(",0.00") : QStringLiteral("#,0.00"));
        if (!plain)
            f->setOnGetText([](const DataField& field) {
                return field.isNull() ? QString() : DisplayFormat::FormatMoney(QStringLiteral("#,0.00"), field.asMoney());
            });
    }
    items->SetAggregatesActive(true);
    // Shows 'F' as "R$" and 'P' as "%"; another value is shown as stored, without its padding.
    items->DeclareField(QStringLiteral("PRD_TYPEDISCOUNT"))->setOnGetText([](const DataField& f) {
        const QString kind = f.asString().trimmed();
        if (kind == QLatin1String("F"))
            return QStringLiteral("R$");
        if (kind == QLatin1String("P"))
            return QStringLiteral("%");
        return kind;
    });
    // With the parameter SHOWREFENCE at "1" the product's first supplier reference is appended:
    // "Parafuso" with reference A12 shows as "Parafuso - A12". The text is asked for again and
    // again while a grid is drawn, so it depends on the caches of Parameter and firstReference to
    // avoid a query each time.
    items->DeclareField(QStringLiteral("PRD_DESCRIPTION"))->setOnGetText([this](const DataField& f) {
        const QString plain = f.asString();
        try {
            const DataField* product = f.dataSet()->FieldByName(QStringLiteral("PRD_ID"));
            if (product->isNull() || Parameter(QStringLiteral("SHOWREFENCE")) != QLatin1String("1"))
                return plain;
            const QString reference = firstReference(product->asInteger());
            return reference.isEmpty() ? plain : plain + QStringLiteral(" - ") + reference;
        } catch (const std::exception&) {
            // A failed lookup costs only the reference; the description is still shown and no
            // exception leaves the text callback.
            return plain;
        }
    });

    for (const char* n : {"PRP_BONIF", "PRP_FRETE", "PRP_DESPACES", "PRP_ICMSFONT", "PRP_IPIENTRADA", "PRP_PRICEREP",
                          "PRP_PRICECUST", "PRP_CUSTMER", "PRP_PRICEMARGZERO", "PRP_MARGIN", "PRP_MARKUP", "PRP_PRICEEND",
                          "PRP_PRICESALE", "PRD_PRICESALE"})
        cdsPriceProduct->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    cdsAccountPayable->DeclareField(QStringLiteral("ACP_VALUE"))->setDisplayFormat(QStringLiteral(",0.00"));
    cdsProductxStock->DeclareField(QStringLiteral("PRS_QTDE"))->setDisplayFormat(QStringLiteral(",0.000"));
}

// Fills the calculated columns of the current item from its quantity, unit value and prices. It
// runs for row after row, so the field pointers are kept in m_item and not looked up by name each
// time.
void TDmDriveBuy::calcItem(ClientDataSet& items)
{
    ItemFields& f = m_item;
    // The pointers are fetched again when there are none yet, when they belong to another dataset,
    // or when a negative index shows the field is no longer bound to a column.
    if (!f.quantity || f.quantity->dataSet() != &items || f.quantity->index() < 0) {
        const auto field = [&items](const char* n) { return items.FieldByName(QString::fromLatin1(n)); };
        // Filled by position: the order has to be that of the members of ItemFields. All are
        // DataField pointers, so a swapped pair would still compile and put values in the wrong
        // columns.
        f = {field("IDB_QUANTIDY"), field("IDB_VALUEUNIT"), field("IDB_VALUEFRETE"), field("IDB_VALUEOUTDESP"),
             field("IDB_PRICEREP"), field("PRD_PRICESALE"), field("VALUETOTITEM"), field("VALUEFRETE"),
             field("VALUEOUTADESP"), field("MARGEM"), field("MARKUP")};
    }
    const Money quantity = f.quantity->asMoney();
    const Money unit = f.unit->asMoney();
    // Freight and expenses are held per unit and multiplied like the price: 3 units at 10.50 with
    // 0.25 freight give a total of 31.50 and a freight of 0.75.
    f.total->setAsMoney(quantity.mul(unit, Rounding::HalfEven));
    f.totalFreight->setAsMoney(quantity.mul(f.freight->asMoney(), Rounding::HalfEven));
    f.totalExpenses->setAsMoney(quantity.mul(f.expenses->asMoney(), Rounding::HalfEven));
    // A supplier's free item (unit value 0) or an item without a replacement price
    // has no margin or markup to show.
    const Money price = f.salePrice->asMoney();
    // The margin is a percentage of the unit value: a sale price of 15 on a unit value of 10 gives
    // (15 - 10) x 100 / 10 = 50. Multiplying by 100 before dividing keeps decimals that the
    // division would round away. Clearing leaves null, which differs from a true margin of 0.
    if (unit.isZero())
        f.margin->clear();
    else
        f.margin->setAsMoney((price - unit).mul(Money::fromInt(100), Rounding::HalfEven).div(unit, Rounding::HalfEven));
    const Money replacement = f.replacement->asMoney();
    // The markup is a factor, not a percentage: a price of 15 over a replacement price of 12 gives
    // 1.25.
    if (replacement.isZero())
        f.markup->clear();
    else
        f.markup->setAsMoney(price.div(replacement, Rounding::HalfEven));
}

// Loads the invoice with its details, closing the one that was open. Both ids must match, so a
// wrong company leaves the dataset open but empty; callers check HasInvoice afterwards.
void TDmDriveBuy::OpenInvoice(int invoiceId, int companyId)
{
    cdsDriveBuy->Close();
    // Drops a sort order given to the items earlier, so they appear in the IDB_ID order of their
    // query.
    cdsItemDriveBuy->SetIndexFieldNames(QString());
    cdsDriveBuy->SetParam(QStringLiteral("DVB_ID"), invoiceId);
    cdsDriveBuy->SetParam(QStringLiteral("COP_ID"), companyId);
    // The three caches last for one opening. Clearing them before Open matters because text
    // callbacks may fill them again as soon as rows are there.
    m_parameters.clear();
    m_serverDate = QDate();
    m_references.clear();
    cdsDriveBuy->Open();
    if (HasInvoice())
        fillDescriptionReferences();
}

// Does the same reset as OpenInvoice, with both keys at 0 so that no id of the last invoice
// lingers in the parameters. While the dataset has no row, Parameter without a company asks for
// company 0. There are no items yet, so the description fill is not run.
void TDmDriveBuy::OpenNew()
{
    cdsDriveBuy->Close();
    cdsItemDriveBuy->SetIndexFieldNames(QString());
    cdsDriveBuy->SetParam(QStringLiteral("DVB_ID"), 0);
    cdsDriveBuy->SetParam(QStringLiteral("COP_ID"), 0);
    m_parameters.clear();
    m_serverDate = QDate();
    m_references.clear();
    cdsDriveBuy->OpenEmpty();
}

// Active is tested first so that a closed dataset is not asked for its rows. An opened but empty
// one, as after a search without a match, answers false.
bool TDmDriveBuy::HasInvoice() const
{
    return cdsDriveBuy->Active() && !cdsDriveBuy->IsEmpty();
}

bool TDmDriveBuy::Editing() const
{
    const DataSetState s = cdsDriveBuy->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

// Gives up everything not applied. The order goes from the innermost change outwards: Cancel
// leaves the record being typed, CancelUpdates drops the changes already posted, and only then is
// the dataset closed. On a closed dataset nothing happens.
void TDmDriveBuy::Discard()
{
    if (!cdsDriveBuy->Active())
        return;
    if (Editing())
        cdsDriveBuy->Cancel();
    cdsDriveBuy->CancelUpdates();
    cdsDriveBuy->Close();
}

QString TDmDriveBuy::ConsultBuySql()
{
    return QString::fromLatin1(kConsultSql);
}

// Opens the search list with an optional extra condition; an empty one lists everything
// kConsultSql allows. The condition is joined into the statement as SQL text, so values belong in
// `params` under the names it uses.
void TDmDriveBuy::OpenConsultBuy(const QString& condition, const QVariantMap& params)
{
    cdsConsultBuy->Close();
    // Parameters of the previous search go first, since the new condition may not contain them.
    cdsConsultBuy->ClearParams();
    // The parentheses keep an OR in the condition from escaping the status filter: "A OR B"
    // becomes AND (A OR B).
    cdsConsultBuy->SetCommandText(condition.isEmpty() ? ConsultBuySql()
                                                     : ConsultBuySql() + QStringLiteral(" AND (") + condition + QLatin1Char(')'));
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        cdsConsultBuy->SetParam(it.key(), it.value());
    cdsConsultBuy->Open();
}

// Products that still lack the description with their first reference get it once,
// when an invoice that holds them is opened; the item rows say which ones.
void TDmDriveBuy::fillDescriptionReferences()
{
    ClientDataSet* items = cdsItemDriveBuy;
    // Rows are read by column index, so the item cursor does not move while the invoice is being
    // opened.
    const int reference = items->FieldByName(QStringLiteral("PRD_DESCREFERENCE"))->index();
    const int product = items->FieldByName(QStringLiteral("PRD_ID"))->index();
    QList<int> missing;
    for (int row = 0; row < items->VisibleRowCount(); ++row) {
        const QVariant v = items->ValueAt(row, reference);
        const int id = items->ValueAt(row, product).toInt();
        // Only null counts as lacking; an empty text is left alone. A product on several item rows
        // is collected once.
        if ((!v.isValid() || v.isNull()) && !missing.contains(id))
            missing.append(id);
    }
    if (missing.isEmpty())
        return;
    // In SQL, joining text with NULL gives NULL, so COALESCE falls back to the bare description
    // when the product has no active supplier code: "Parafuso - A12" with one, "Parafuso" without.
    // The closing IS NULL test leaves a description alone that someone else has filled in since
    // the rows were read.
    DbStatement& fill = Statement(QStringLiteral(
        "UPDATE PRODUCT PRD SET PRD.PRD_DESCREFERENCE = COALESCE(PRD.PRD_DESCRIPTION || ' - ' || "
        "(SELECT FIRST 1 PDS.PDS_IDSUP FROM PRODUCTXSUPPLIER PDS WHERE PDS.PRD_ID = PRD.PRD_ID AND PDS.PDS_STATUS = 'A' "
        "ORDER BY PDS.PDS_ID), PRD.PRD_DESCRIPTION) WHERE PRD.PRD_ID = :PRD_ID AND PRD.PRD_DESCREFERENCE IS NULL"));
    try {
        // One transaction covers the whole list, and the commit comes only after the last product.
        DbTransaction tx = m_connection.begin();
        for (int id : missing)
            fill.execute(tx, QVariantMap{{QStringLiteral("PRD_ID"), id}});
        tx.commit();
    } catch (const DbError& e) {
        // A database error is only logged, because the invoice is already open and usable without
        // these texts. Products still null are picked up again at the next opening.
        WriteLog(QStringLiteral("Erro ao atualizar PRD_DESCREFERENCE: ") + e.message());
    }
}

// Answers the code of the active supplier link with the lowest PDS_ID, the same choice
// fillDescriptionReferences makes in its SQL.
QString TDmDriveBuy::firstReference(int productId)
{
    const auto found = m_references.constFind(productId);
    if (found != m_references.constEnd())
        return *found;
    const DbResult r = Lookup(QStringLiteral("SELECT FIRST 1 PDS_IDSUP FROM PRODUCTXSUPPLIER WHERE PRD_ID = :PRD_ID "
                                             "AND PDS_STATUS = 'A' ORDER BY PDS_ID"),
                              {{QStringLiteral("PRD_ID"), productId}});
    const QString reference = r.isEmpty() ? QString() : r.value(0, 0).toString().trimmed();
    // An empty answer is cached too, so a product without a reference is not asked for again at
    // every repaint.
    m_references.insert(productId, reference);
    return reference;
}

// Adds up the item rows for the totals panel; with the items closed all totals stay at zero.
DriveBuyItemTotals TDmDriveBuy::ItemTotals() const
{
    DriveBuyItemTotals t;
    ClientDataSet* items = cdsItemDriveBuy;
    if (!items->Active())
        return t;
    // A row still being edited is posted first so that its new values count. The method is const,
    // yet this ends the caller's edit of the item.
    if (items->State() == DataSetState::Edit || items->State() == DataSetState::Insert)
        items->Post();
    const auto column = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n))->index(); };
    const int quantity = column("IDB_QUANTIDY"), unit = column("IDB_VALUEUNIT"), base = column("IDB_BCICMS"),
              icms = column("IDB_VALUEICMS"), stBase = column("IDB_BCST"), st = column("IDB_VALUEUNITICMSFONT"),
              ipi = column("IDB_VALUEUNITIPIENTR"), freight = column("IDB_VALUEUNITFRETE"),
              expenses = column("IDB_VALUEUNITDESPACES"), discount = column("IDB_VALUEUNITDISCOUNT");
    // Sums run unrounded to the end and are rounded once: three amounts of 0.335 make 1.005 and
    // show 1.01, where rounding each first would give 1.02. The quantity is rounded to two
    // decimals as well, although the grid shows three.
    for (int row = 0; row < items->VisibleRowCount(); ++row) {
        const auto v = [items, row](int c) { return AmountOf(items->ValueAt(row, c)); };
        t.products += v(quantity).mul(v(unit), Rounding::HalfEven);
        t.quantity += v(quantity);
        t.icmsBase += v(base);
        t.icms += v(icms);
        t.stBase += v(stBase);
        t.st += v(st);
        t.ipi += v(ipi);
        t.freight += v(freight);
        t.expenses += v(expenses);
        t.discount += v(discount);
        ++t.count;
    }
    // As the totals panel shows them.
    for (Money* m : {&t.products, &t.quantity, &t.icmsBase, &t.icms, &t.stBase, &t.st, &t.ipi, &t.freight, &t.expenses,
                     &t.discount})
        *m = m->rounded(2, Rounding::HalfUp);
    return t;
}

// Uses the company of the loaded invoice, or 0 when there is none.
QString TDmDriveBuy::Parameter(const QString& code)
{
    const int company = HasInvoice() ? cdsDriveBuy->FieldByName(QStringLiteral("COP_ID"))->asInteger() : 0;
    return Parameter(code, company);
}

QString TDmDriveBuy::Parameter(const QString& code, int companyId)
{
    // The key joins code and company, as in SHOWREFENCE@3, so one code can hold a different value
    // for each company. Upper case makes spellings of the code share an entry.
    const QString key = code.toUpper() + QLatin1Char('@') + QString::number(companyId);
    const auto found = m_parameters.constFind(key);
    if (found != m_parameters.constEnd())
        return *found;
    // Company 0 or below is passed on as an empty company text.
    const QString value =
        GetSystemParameter(m_connection, code.toUpper(), companyId > 0 ? QString::number(companyId) : QString());
    m_parameters.insert(key, value);
    return value;
}

QDate TDmDriveBuy::ServerDate()
{
    // Asked once per opening and then kept, so the date does not change while an invoice is being
    // worked on. If the server's text does not parse as dd/MM/yyyy, this computer's date is used
    // and kept in its place.
    if (!m_serverDate.isValid()) {
        const QDate d = QDate::fromString(DateTimeServer(m_connection, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        m_serverDate = d.isValid() ? d : QDate::currentDate();
    }
    return m_serverDate;
}

// Gives the statement itself, for callers that run it in a transaction of their own, as
// fillDescriptionReferences does; Lookup is the short way for plain reads.
DbStatement& TDmDriveBuy::Statement(const QString& sql)
{
    return m_lookups.statement(sql);
}

DbResult TDmDriveBuy::Lookup(const QString& sql, const QVariantMap& params)
{
    return m_lookups.query(sql, params);
}

// The destructor calls this as well, so the lookups may be ended a second time after a caller has
// done so.
void TDmDriveBuy::EndLookups()
{
    m_lookups.end();
}

// Reads a database or dataset value as Money, with null and invalid counting as 0. The stock
// balances and ItemTotals rely on that: a SUM over no rows or an unfilled column adds nothing.
Money AmountOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Money();
    // A value that already is Money is returned as it is; only other types, such as numbers or
    // text, go through the field conversion.
    if (value.userType() == qMetaTypeId<Money>())
        return value.value<Money>();
    return FieldValue::Convert(value, FieldType::Money, 0, QString()).value<Money>();
}

