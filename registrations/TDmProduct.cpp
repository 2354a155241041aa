/*
 * Builds the datasets behind the product registration and gives their fields the texts and formats
 * the screens show. The product is read through a provider into cdsProduct, and prices, supplier
 * references, stock movements, stock totals and taxes hang from it as details linked by PRD_ID, so
 * cdsProduct has to exist before them. The price search and the ticket settings stand apart: each
 * has its own provider and is opened by its own method with the values of that call. The
 * constructor opens nothing, and DmProduct hands out one shared instance, built on first use.
 */
#include "registrations/TDmProduct.h"

#include "registrations/ProductCodes.h"

#include "core/lookups/ReadShapes.h"
#include "core/query/NamedQuery.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QString sql(const char* text)
{
    return QString::fromUtf8(text);
}

// A document code as the stock list shows it: five digits with leading zeros.
QString fiveDigits(const DataField* f)
{
    // 42 becomes "00042", while 123456 keeps its six digits because padding never cuts. A missing
    // field and a null both give an empty text, so callers may pass the result of FindField
    // unchecked.
    return f && !f->isNull() ? QString::number(f->asLargeInt()).rightJustified(5, u'0') : QString();
}

// Relies on the AJUSTE column of the stock query, whose CASE yields a dash between blanks when
// PRS_TYPEADJUST is null or outside 0 to 6. Type 0 gives 'ACERTO' and counts as an adjustment; the
// trimmed "-" does not. A changed dash in that statement must be changed here too.
bool isAdjustment(const DataField& f)
{
    const DataField* kind = f.dataSet()->FindField(QStringLiteral("AJUSTE"));
    return kind && !kind->isNull() && kind->asString().trimmed() != QLatin1String("-");
}

} // namespace

TDmProduct::TDmProduct(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("DmProduct"));

    // The registration edits every column: the key and its classification, the
    // columns a sale reads, then the registration's own.
    sqqProduct = query("sqqProduct",
                       QStringLiteral("SELECT PRD.PRD_ID, PRD.SSP_ID, PRD.GRP_ID, PRD.SBG_ID, PRD.PRG_ID, PRD.FGA_ID, ") +
                           ProductForSaleColumns(u"PRD") +
                           sql(", PRD.PRD_DESCREFERENCE, PRD.PRD_TIKET, PRD.PRD_EMBBUY, PRD.PRD_ORIGEM, PRD.PRD_STOCKMIN, "
                               "PRD.PRD_STOCKMAX, PRD.PRD_MARKUP, PRD.PRD_MRGLUCRO, PRD.PRD_IPI, PRD.PRD_PIS, PRD.PRD_COFINS, "
                               "PRD.PRD_IPIRETURN, PRD.PRD_COMMISSION, PRD.PRD_MARGIN, PRD.PRD_CUSTFIX, PRD.PRD_VALUEFRETE, "
                               "PRD.PRD_VALUEENCARGOS, PRD.PRD_TYPEFRETE, PRD.PRD_TYPEENCARGOS, PRD.PRD_QTDEPROMOTION, "
                               "PRD.PRD_DAYVALID, PRD.PRD_CEST, PRD.PRD_PSOLIQUIDO, PRD.PRD_PSOBRUTO, PRD.PRD_MARK, "
                               "PRD.PRD_REGMS, PRD.PRD_LOT, PRD.PRD_DATEVALID, PRD.PRD_CLASSTHERAP, PRD.PRD_PRINACTIVE, "
                               "PRD.PRD_UFANP, PRD.PRD_CODANP, PRD.PRD_DESANP, PRD.PRD_NOTE, PRD.PRD_EXPORTED, PRD.PRD_STATUS, "
                               "PRD.SYS_DATE, GRP.GRP_DESCRIPTION, SBG.SBG_DESCRIPTION, SSP.SSP_DESCRIPTION, "
                               "FGA.FGA_DESCRIPTION, PRG.PRG_DESCRIPTION "
                               "FROM PRODUCT PRD "
                               "LEFT JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = PRD.SSP_ID "
                               "LEFT JOIN GROUPPRODUCT GRP ON GRP.SSP_ID = SSP.SSP_ID AND GRP.GRP_ID = PRD.GRP_ID "
                               "LEFT JOIN SUBGROUP SBG ON SBG.GRP_ID = GRP.GRP_ID AND SBG.SBG_ID = PRD.SBG_ID "
                               "LEFT JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID "
                               "LEFT JOIN PRODUCTGENERO PRG ON PRG.PRG_ID = PRD.PRG_ID "
                               "WHERE PRD.PRD_ID = :PRD_ID AND PRD.PRD_STATUS = 'A'"));
    dspProduct = new SqlProvider(this);
    dspProduct->setObjectName(QStringLiteral("dspProduct"));
    dspProduct->SetDataSet(sqqProduct);
    SkipUnchangedRecords(dspProduct);
    cdsProduct = new ClientDataSet(this);
    cdsProduct->setObjectName(QStringLiteral("cdsProduct"));
    cdsProduct->SetProvider(dspProduct);
    cdsProduct->SetCascadeDeletes(true);
    cdsProduct->SetCascadeUpdates(true);

    // A row without a supplier (the dialog lets it be empty) or whose supplier has no
    // city still belongs to the product, so both are left joins.
    sqqPriceProduct = query("sqqPriceProduct",
                            sql("SELECT PRP.PRP_ID, PRP.PRD_ID, PRP.COP_ID, PRP.SUP_ID, PRP.PRP_PRICECUST, PRP.PRP_FRETE, "
                                "PRP.PRP_DESPACES, PRP.PRP_ICMSFONT, PRP.PRP_IPIENTRADA, PRP.PRP_BONIF, PRP.PRP_PERCMARKUP, "
                                "PRP.PRP_PERCMARGIN, PRP.PRP_PRICEREP, PRP.PRP_CUSTMER, PRP.PRP_PRICEMARGZERO, PRP.PRP_MARKUP, "
                                "PRP.PRP_MARGIN, PRP.PRP_PRICESALE, PRP.PRP_UFORIGEM, PRP.PRP_UFDESTINO, PRP.PRP_INCIDE, "
                                "PRP.PRP_VALIDATE, PRP.PRP_STATUS, PRP.SYS_DATE, PRP.PRP_IPI, PRP.PRP_DATEENTRY, "
                                "PRP.PRP_PRICEEND, PRP.PRP_CONTDESPESA, PRP.DVB_ID, PRP.ODB_ID, "
                                "SUP.SUP_NAME, CIT.CIT_UF, COP.COP_NAME, COP.COP_REGFED, "
                                "CASE WHEN PRP.ODB_ID IS NULL THEN DVB.DVB_DATE WHEN PRP.DVB_ID IS NULL THEN ODB.ODB_DATE END "
                                "AS DT_COMPRA, DVB.DVB_NUMBER, ODB.ODB_NUMBER, "
                                "CASE WHEN PRP.PRP_STATUS = 'I' THEN CAST('INATIVO' AS VARCHAR(7)) ELSE CAST('ATIVO' AS VARCHAR(7)) END AS STATUS, "
                                "SUP.SUP_OPTSIMPLES "
                                "FROM PRICEPRODUCT PRP "
                                "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PRP.PRD_ID AND PRD.PRD_STATUS = 'A' "
                                "INNER JOIN COMPANY COP ON COP.COP_ID = PRP.COP_ID "
                                "LEFT JOIN SUPPLIER SUP ON SUP.SUP_ID = PRP.SUP_ID "
                                "LEFT JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
                                "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = PRP.DVB_ID AND DVB.COP_ID = PRP.COP_ID "
                                "AND DVB.DVB_STATUS <> 'I' "
                                "LEFT JOIN ORDERBUY ODB ON ODB.ODB_ID = PRP.ODB_ID AND ODB.COP_ID = PRP.COP_ID "
                                "AND ODB.ODB_STATUS <> 'I' "
                                "WHERE PRP.PRD_ID = :PRD_ID AND PRP.PRP_STATUS = 'A' AND COALESCE(PRP.SUP_ID, 0) <> 999999 "
                                "ORDER BY PRP.PRP_ID DESC"));
    // DT_COMPRA is the invoice's date when the price has no order and the order's date when it has
    // no invoice; a row with both links, or with neither, has none. The COALESCE on SUP_ID is what
    // keeps prices without a supplier, since comparing null with a number is not true in SQL and
    // would drop them. The highest PRP_ID comes first.
    cdsPriceProduct = detail(sqqPriceProduct, "cdsPriceProduct");

    sqqProductRef = query("sqqProductRef",
                          sql("SELECT PDS.PDS_ID, PDS.PRD_ID, PDS.SUP_ID, PDS.PDS_IDSUP, PDS.PDS_EMBBUY, PDS.PDS_QTDEUNIT, "
                              "PDS.PDS_BARCODE, PDS.PDS_STATUS, PRD.PRD_DESCRIPTION, SUP.SUP_NAME "
                              "FROM PRODUCTXSUPPLIER PDS "
                              "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID "
                              "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = PDS.SUP_ID "
                              "WHERE PDS.PRD_ID = :PRD_ID AND PDS.PDS_STATUS = 'A'"));
    // Unlike the prices, references need an existing supplier: the inner join leaves out a row
    // without one. Only status 'A' is read, so a reference set to 'I' is gone from the list at the
    // next load.
    cdsProductRef = detail(sqqProductRef, "cdsProductRef");

    // The sales invoice of a movement is its own or, for an order's movement, the
    // first invoice made from that order; a document deleted or cancelled lends no
    // company.
    sqqProductxStock = query("sqqProductxStock",
                             sql("SELECT PRS.PRS_ID, PRS.PRD_ID, PRS.PRS_QTDE, PRS.PRS_STATUS, PRS.SYS_DATE, PRS.PRS_GARANTIA, "
                                 "PRS.PRS_VALIDITY, PRS.PRS_DC, "
                                 "COALESCE(PRS.DVS_ID, (SELECT FIRST 1 DOP.DVS_ID FROM DRIVESALEXORDERXPOINT DOP "
                                 "WHERE DOP.ODS_ID = PRS.ODS_ID AND DOP.DVS_ID IS NOT NULL ORDER BY DOP.DOP_ID)) AS DVS_ID, "
                                 "PRS.DVB_ID, PRS.ODS_ID, PRS.ODB_ID, PRS.POS_ID, POS.POS_CCF, DVB.COP_ID, "
                                 "DVS.COP_ID AS COP_ID_1, ODS.COP_ID AS COP_ID_2, POS.COP_ID AS COP_ID_3, "
                                 "CAST(CASE PRS.PRS_TYPEADJUST WHEN 0 THEN 'ACERTO' WHEN 1 THEN 'QUEBRA' "
                                 "WHEN 2 THEN 'CONSUMO INTERNO' WHEN 3 THEN 'VALIDADE' WHEN 4 THEN 'TRANSF. INDUSTRIALIZACAO' "
                                 "WHEN 5 THEN 'PRODUCAO' WHEN 6 THEN 'OUTROS' ELSE '   -   ' END AS VARCHAR(24)) AS AJUSTE "
                                 "FROM PRODUCTXSTOCK PRS "
                                 "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PRS.PRD_ID AND PRD.PRD_CONTROLSTOCK = 'S' "
                                 "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = PRS.DVB_ID AND DVB.DVB_STATUS NOT IN ('I', 'C') "
                                 "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = COALESCE(PRS.DVS_ID, (SELECT FIRST 1 DOP.DVS_ID "
                                 "FROM DRIVESALEXORDERXPOINT DOP WHERE DOP.ODS_ID = PRS.ODS_ID AND DOP.DVS_ID IS NOT NULL "
                                 "ORDER BY DOP.DOP_ID)) AND DVS.DVS_STATUS NOT IN ('I', 'C') "
                                 "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = PRS.ODS_ID AND ODS.ODS_STATUS NOT IN ('I', 'C') "
                                 "LEFT JOIN ORDERBUY ODB ON ODB.ODB_ID = PRS.ODB_ID AND ODB.ODB_STATUS NOT IN ('I', 'C') "
                                 "LEFT JOIN POINTSALE POS ON POS.POS_ID = PRS.POS_ID AND POS.PST_ID = PRS.PST_ID "
                                 "AND POS.POS_STATUS <> 'I' AND COALESCE(POS.POS_CANCEL, 'N') <> 'S' "
                                 "WHERE PRS.PRD_ID = :PRD_ID AND PRS.PRS_STATUS = 'A' "
                                 "ORDER BY PRS.SYS_DATE, PRS.PRS_ID"));
    // The subquery that finds an order's invoice stands twice in the statement, as the DVS_ID
    // column and in the join to DRIVESALE. Both must stay alike, or the number shown and the
    // company in COP_ID_1 would belong to different invoices. The document status tests sit in the
    // ON clauses and not in WHERE, so a cancelled document only empties its company column and the
    // movement itself stays listed.
    cdsProductxStock = detail(sqqProductxStock, "cdsProductxStock");

    // Gives one row per company, with entries and exits summed apart: 'C' rows of 10 and 5 make
    // CREDITO 15 and leave DEBITO untouched. ELSE 0 keeps a company that has only exits at a
    // CREDITO of 0 instead of null. The left join keeps movements without a company, and a product
    // whose PRD_CONTROLSTOCK is not 'S' yields no rows.
    sqqTotStock = query("sqqTotStock",
                        sql("SELECT PRS.PRD_ID, PRS.COP_ID, COP.COP_NAME, COP.CIT_ID, "
                            "SUM(CASE WHEN PRS.PRS_DC = 'C' THEN PRS.PRS_QTDE ELSE 0 END) AS CREDITO, "
                            "SUM(CASE WHEN PRS.PRS_DC = 'D' THEN PRS.PRS_QTDE ELSE 0 END) AS DEBITO "
                            "FROM PRODUCTXSTOCK PRS "
                            "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PRS.PRD_ID AND PRD.PRD_CONTROLSTOCK = 'S' "
                            "LEFT JOIN COMPANY COP ON COP.COP_ID = PRS.COP_ID "
                            "WHERE PRS.PRD_ID = :PRD_ID AND PRS.PRS_STATUS <> 'I' "
                            "GROUP BY PRS.PRD_ID, PRS.COP_ID, COP.COP_NAME, COP.CIT_ID ORDER BY PRS.COP_ID"));
    cdsTotStock = detail(sqqTotStock, "cdsTotStock");

    sqqImpost = query("sqqImpost",
                      sql("SELECT PRI.PRD_ID, PRI.COP_ID, PRI.PRI_PISENTRADA, PRI.PRI_COFINSENTRADA, PRI.PRI_CSTPISENTRADA, "
                          "PRI.PRI_CSTCOFINSENTRADA, PRI.PRI_PISSAIDA, PRI.PRI_COFINSSAIDA, PRI.PRI_CSTPISSAIDA, "
                          "PRI.PRI_CSTCOFINSSAIDA, PRI.PRI_TYPEITEM, COP.COP_NAME, COP.COP_REGFED "
                          "FROM PRODUCTXIMPOST PRI "
                          "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PRI.PRD_ID "
                          "INNER JOIN COMPANY COP ON COP.COP_ID = PRI.COP_ID "
                          "WHERE PRI.PRD_ID = :PRD_ID ORDER BY PRI.COP_ID"));
    // Holds the product's tax rows in company order. The statement has no status test, so what is
    // listed depends only on the product and company existing.
    cdsImpost = detail(sqqImpost, "cdsImpost");

    // These calls dereference the detail datasets, so they must come after all five have been
    // created.
    declareProduct();
    declarePrices();
    declareReferences();
    declareStock();
    declareTaxes();

    // An empty filter supplies a first statement, so the dataset has a command from the start;
    // OpenSearchTablePrice replaces it at each search.
    sqqSearchTablePrice = query("sqqSearchTablePrice", BuildPriceTableStatement({}).sql);
    dspSearchTablePrice = new SqlProvider(this);
    dspSearchTablePrice->setObjectName(QStringLiteral("dspSearchTablePrice"));
    dspSearchTablePrice->SetDataSet(sqqSearchTablePrice);
    cdsSearchTablePrice = new ClientDataSet(this);
    cdsSearchTablePrice->setObjectName(QStringLiteral("cdsSearchTablePrice"));
    cdsSearchTablePrice->SetProvider(dspSearchTablePrice);
    for (const char* name : {"PRP_PRICESALE", "PRD_PRPROMOTION", "ESTOQUE", "VALUEDISCOUNT"})
        cdsSearchTablePrice->DeclareField(QString::fromLatin1(name))->setDisplayFormat(QStringLiteral(",0.00"));

    sqqTicketArgox = query("sqqTicketArgox",
                           sql("SELECT TTA_MODELPRINT, COP_ID, TTA_PORTPRINT, TTA_DPIPRINT, TTA_COLPRINT, TTA_PRICE, "
                               "TTA_STATUS, TTA_DESCRED, TTA_IMAGE, TTA_PICTURE, TTA_FONT "
                               "FROM TICKETARGOX WHERE COP_ID = :COP_ID AND TTA_STATUS = 'A'"));
    dspTicketArgox = new SqlProvider(this);
    dspTicketArgox->setObjectName(QStringLiteral("dspTicketArgox"));
    dspTicketArgox->SetDataSet(sqqTicketArgox);
    cdsTicketArgox = new ClientDataSet(this);
    cdsTicketArgox->setObjectName(QStringLiteral("cdsTicketArgox"));
    cdsTicketArgox->SetProvider(dspTicketArgox);
    // The model is the table's key; the settings of a company are found by it too.
    cdsTicketArgox->DeclareField(QStringLiteral("COP_ID"))->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey);
}

TDmProduct::~TDmProduct() = default;

// Creates a named query on the shared connection without opening it. The module is its parent and
// deletes it, so callers keep plain pointers.
SqlQuery* TDmProduct::query(const char* name, const QString& text)
{
    auto* q = new SqlQuery(this);
    q->setObjectName(QString::fromLatin1(name));
    q->SetConnection(&m_connection);
    q->SetSQL(text);
    return q;
}

// Hands the query's text to a new dataset and links it to the current product. The link goes by
// PRD_ID on both sides, so a statement used here must both select PRD_ID and filter by a :PRD_ID
// parameter, as the five existing ones do. Calling it before cdsProduct is created would link the
// detail to nothing.
ClientDataSet* TDmProduct::detail(SqlQuery* source, const char* name)
{
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(source->SQL());
    cds->SetMasterLink(cdsProduct, {{QStringLiteral("PRD_ID"), QStringLiteral("PRD_ID")}});
    return cds;
}

void TDmProduct::declareProduct()
{
    for (const char* name : {"PRD_PSOLIQUIDO", "PRD_PSOBRUTO"})
        cdsProduct->DeclareField(QString::fromLatin1(name))->setDisplayFormat(QStringLiteral(",0.000"));
}

void TDmProduct::declarePrices()
{
    for (const char* name : {"PRP_PRICECUST", "PRP_FRETE", "PRP_DESPACES", "PRP_ICMSFONT", "PRP_IPIENTRADA", "PRP_BONIF",
                             "PRP_PERCMARKUP", "PRP_PERCMARGIN", "PRP_PRICEREP", "PRP_CUSTMER", "PRP_PRICEMARGZERO",
                             "PRP_MARKUP", "PRP_MARGIN", "PRP_PRICESALE"})
        cdsPriceProduct->DeclareField(QString::fromLatin1(name))->setDisplayFormat(QStringLiteral(",0.00"));
    cdsPriceProduct->DeclareField(QStringLiteral("DT_COMPRA"))->setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
}

void TDmProduct::declareReferences()
{
    // The status is kept as 'A'/'I' and only shown as words.
    cdsProductRef->DeclareField(QStringLiteral("PDS_STATUS"))->setOnGetText([](const DataField& f) {
        return ReferenceStatusText(f.asString());
    });
    cdsProductRef->DeclareField(QStringLiteral("PDS_IDSUP"))->setRequired(true);
    cdsProductRef->DeclareField(QStringLiteral("PDS_QTDEUNIT"))->setDisplayFormat(QStringLiteral(",0.00"));
}

void TDmProduct::declareStock()
{
    cdsProductxStock->DeclareField(QStringLiteral("PRS_QTDE"))->setDisplayFormat(QStringLiteral(",0.000"));
    // Changes only the text shown: the column still holds 'C' or 'D', the letters the totals query
    // tests. Any other value is shown as it is, so an unexpected code stays visible.
    cdsProductxStock->DeclareField(QStringLiteral("PRS_DC"))->setOnGetText([](const DataField& f) {
        const QString v = f.asString().trimmed();
        if (v == QLatin1String("C"))
            return QStringLiteral("Entrada");
        if (v == QLatin1String("D"))
            return QStringLiteral("Saída");
        return v;
    });
    // An adjustment shows no invoice number even when the row carries one: with DVS_ID 42, an
    // 'ACERTO' movement shows nothing and an ordinary one shows "00042". The order and counter
    // sale columns below do not make this distinction.
    for (const char* name : {"DVS_ID", "DVB_ID"})
        cdsProductxStock->DeclareField(QString::fromLatin1(name))->setOnGetText([](const DataField& f) {
            return isAdjustment(f) ? QString() : fiveDigits(&f);
        });
    for (const char* name : {"ODS_ID", "ODB_ID", "POS_ID"})
        cdsProductxStock->DeclareField(QString::fromLatin1(name))->setOnGetText([](const DataField& f) { return fiveDigits(&f); });
    // The text may come from a sibling column rather than from COP_ID itself, which holds only the
    // purchase invoice's company. With COP_ID null and COP_ID_1 at 3 the cell reads "00003". Code
    // that needs the company's value has to look through the same four columns, since reading this
    // field alone gives null for a sale.
    cdsProductxStock->DeclareField(QStringLiteral("COP_ID"))->setOnGetText([](const DataField& f) {
        // The company of the first document there is: purchase invoice, sales invoice,
        // sales order, counter sale.
        for (const char* name : {"COP_ID", "COP_ID_1", "COP_ID_2", "COP_ID_3"}) {
            const DataField* c = f.dataSet()->FindField(QString::fromLatin1(name));
            if (c && !c->isNull())
                return fiveDigits(c);
        }
        return QString();
    });
    cdsProductxStock->AddAggregateField(QStringLiteral("TOTAL"), QStringLiteral("SUM(PRS_QTDE)"))
        ->setDisplayFormat(QStringLiteral("000000"));

    for (const char* name : {"CREDITO", "DEBITO"})
        cdsTotStock->DeclareField(QString::fromLatin1(name))->setDisplayFormat(QStringLiteral(",0.000"));
    // TOTAL is not in the statement, so it is added as a calculated field before the callback
    // below, which looks it up by name. The movement list has a separate aggregate of the same
    // name.
    cdsTotStock->AddCalculatedField(QStringLiteral("TOTAL"), FieldType::Float)->setDisplayFormat(QStringLiteral(",0.000"));
    cdsTotStock->SetOnCalcFields([](ClientDataSet& d) {
        d.FieldByName(QStringLiteral("TOTAL"))
            ->setAsFloat(d.FieldByName(QStringLiteral("CREDITO"))->asFloat() + d.FieldByName(QStringLiteral("DEBITO"))->asFloat());
    });
}

void TDmProduct::declareTaxes()
{
    cdsImpost->DeclareField(QStringLiteral("COP_REGFED"))->setOnGetText([](const DataField& f) {
        return FederalRegimeText(f.asString());
    });
    // A tax row without a company would not come back after saving, because the query joins
    // COMPANY with an inner join.
    cdsImpost->DeclareField(QStringLiteral("COP_ID"))->setRequired(true);
    for (const char* name : {"PRI_PISENTRADA", "PRI_COFINSENTRADA", "PRI_PISSAIDA", "PRI_COFINSSAIDA"})
        cdsImpost->DeclareField(QString::fromLatin1(name))->setDisplayFormat(QStringLiteral(",0.00"));
    // These hold codes, not amounts, so they are padded to two digits and have no decimals: 1
    // shows as 01.
    for (const char* name : {"PRI_CSTPISENTRADA", "PRI_CSTCOFINSENTRADA", "PRI_CSTPISSAIDA", "PRI_CSTCOFINSSAIDA"})
        cdsImpost->DeclareField(QString::fromLatin1(name))->setDisplayFormat(QStringLiteral(",00"));
}

// The statement is built before the dataset is closed, so an exception while building leaves the
// previous list open. The old sort index is dropped because it need not suit the new result, and
// the old parameters because another filter may use other names. Text and parameters come from the
// same PriceTableStatement and must stay together: a parameter left from an earlier search would
// not belong to the new text.
void TDmProduct::OpenSearchTablePrice(const PriceTableFilter& filter)
{
    const PriceTableStatement st = BuildPriceTableStatement(filter);
    cdsSearchTablePrice->Close();
    cdsSearchTablePrice->SetIndexFieldNames(QString());
    cdsSearchTablePrice->SetCommandText(st.sql);
    cdsSearchTablePrice->ClearParams();
    for (auto it = st.params.cbegin(); it != st.params.cend(); ++it)
        cdsSearchTablePrice->SetParam(it.key(), it.value());
    cdsSearchTablePrice->Open();
    cdsSearchTablePrice->First();
}

// Closed first so that the new company's id takes effect when the dataset is opened again. A
// company without an active row leaves it open and empty, so callers must check for a row before
// reading settings.
void TDmProduct::OpenTicketArgox(int companyId)
{
    cdsTicketArgox->Close();
    cdsTicketArgox->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsTicketArgox->Open();
}

// The instance belongs to the application object, which deletes it at shutdown. QPointer turns
// null when that happens, so a later call builds a new one instead of returning a dangling
// reference. The connection is taken from the session only when an instance is built, so the
// session must have its connection before the first call, and later calls go on using the one
// taken then.
TDmProduct& DmProduct()
{
    static QPointer<TDmProduct> instance;
    if (!instance)
        instance = new TDmProduct(CurrentSession().connection(), QCoreApplication::instance());
    return *instance;
}
