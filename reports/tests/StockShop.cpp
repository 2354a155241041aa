/*
 * Extends the report shop with a stock catalogue and with helpers for stock movements, prices,
 * supplier references and parameters. SetUp first lets ReportShop open the test's copy and then
 * runs the catalogue on that copy, so the shared template stays as it was. A stock row points at
 * its document by id, so a test inserts the document first and then calls stock(); the two
 * adjustment helpers do both steps. Generated keys come from m_key, separate from the counter of
 * ReportShop, and dates are bound as parameters while most other values are written into the
 * statement.
 */
#include "reports/tests/StockShop.h"

namespace reportstest {

namespace {

// Builds on the rows of ReportShop's seed, so it must run after it: products 1 to 3, section 1 and
// group 1 are updated, not inserted. The status updates on sections and groups have no WHERE and
// so stand before the inserts; placed later, the section one would reactivate section 3. Product 9
// is active itself but hangs on the inactive sub-group 5, which separates a filter on the product
// from one on its class. The last update repeats the seed's so that products 4 to 10 get their
// reference description too.
const char* const kCatalogue[] = {
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (2, 'JOSE ESTOQUISTA', 'JOSE', 'A', 2)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS) VALUES (1, 'DISTRIBUIDORA SUL', 1, 'A')",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS) VALUES (999999, 'AJUSTE DE ESTOQUE', 1, 'A')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) "
    "VALUES (999999, 'AJUSTE DE ESTOQUE', 'A', 0, 0)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (8, 'COMPRA', 'A', 'S', 'N', 1, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (999999, 'AJUSTE DE ESTOQUE', 'A', 'N', 'N', 0, 1)",
    "UPDATE SESSIONPRODUCT SET SSP_STATUS = 'A'",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (2, 'LIMPEZA', 'A')",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (3, 'SECAO DESATIVADA', 'I')",
    "UPDATE GROUPPRODUCT SET GRP_STATUS = 'A'",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) VALUES (2, 'CAFES', 1, 'A')",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) VALUES (3, 'SABOES', 2, 'A')",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (1, 'ARROZ', 1, 1, 'A')",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (2, 'FEIJAO', 1, 1, 'A')",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (3, 'MOIDO', 1, 2, 'A')",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (4, 'EM PO', 2, 3, 'A')",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (5, 'SUB DESATIVADO', 1, 1, 'I')",
    // ReportShop's products get their classes, brands, bar codes and prices.
    "UPDATE PRODUCT SET SSP_ID = 1, GRP_ID = 1, SBG_ID = 1, PRD_CONTROLSTOCK = 'S', PRD_PRICESALE = 25.90, "
    "PRD_MARK = 'TIO JOAO 1000', PRD_BARCODE = '7891000100103', PRD_STOCKMIN = 5, PRD_STOCKMAX = 50, PRD_NCM = '10063021' "
    "WHERE PRD_ID = 1",
    "UPDATE PRODUCT SET SSP_ID = 1, GRP_ID = 1, SBG_ID = 2, PRD_CONTROLSTOCK = 'S', PRD_PRICESALE = 8.50, "
    "PRD_MARK = 'KICALDO', PRD_BARCODE = '7891000200209', PRD_TYPEDISCOUNT = 'P', PRD_VALUEDISCOUNT = 5 WHERE PRD_ID = 2",
    "UPDATE PRODUCT SET SSP_ID = 2, GRP_ID = 3, SBG_ID = 4, PRD_CONTROLSTOCK = 'S', PRD_PRICESALE = 12, "
    "PRD_MARK = 'BRILHO 100% LIMPO' WHERE PRD_ID = 3",
    "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, "
    "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_MARK, PRD_BARCODE) "
    "VALUES (4, 1, 2, 3, 1, 'CAFE D''OURO 500G', 'D4', 'PC', 'A', 'S', 15, 'D''OURO', '7891000400401')",
    "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, "
    "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_PESADO, PRD_MARK) "
    "VALUES (5, 1, 1, 1, 1, 'QUEIJO MINAS KG', 'E5', 'KG', 'A', 'S', 40, 'S', 'QUEIJARIA 100%')",
    "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, "
    "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_SERVICE) VALUES (6, 1, 1, 1, 1, 'SERVICO DE ENTREGA', 'F6', 'UN', 'A', 'N', 10, 'S')",
    "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, "
    "PRD_CONTROLSTOCK, PRD_PRICESALE) VALUES (7, 1, 1, 1, 1, 'ARROZ ANTIGO 1KG', 'G7', 'UN', 'I', 'S', 5)",
    "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, "
    "PRD_CONTROLSTOCK, PRD_PRICESALE) VALUES (8, 1, 1, 2, 1, 'FEIJAO PRETO 1KG', 'H8', 'UN', 'A', 'S', 9)",
    "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, "
    "PRD_CONTROLSTOCK, PRD_PRICESALE) VALUES (9, 1, 1, 5, 1, 'DETERGENTE NEUTRO', 'I9', 'UN', 'A', 'S', 3)",
    "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, "
    "PRD_CONTROLSTOCK, PRD_PRICESALE) VALUES (10, 2, 3, 4, 1, 'esponja dupla face', 'J10', 'UN', 'A', 'S', 2.5)",
    "UPDATE PRODUCT SET PRD_DESCREFERENCE = PRD_DESCRIPTION",
};

// Turns an optional id into SQL: 0 means no link and becomes NULL, 12 becomes 12. Only for keys
// where 0 is not a real value.
QString key(int v)
{
    return v ? QString::number(v) : QStringLiteral("NULL");
}

// Quotes a text for SQL and doubles its apostrophes, so D'OURO becomes 'D''OURO'. A null pointer
// gives NULL, while an empty text gives an empty literal.
QString quoted(const char* v)
{
    return v ? QStringLiteral("'%1'").arg(QString::fromUtf8(v).replace(QLatin1Char('\''), QStringLiteral("''")))
             : QStringLiteral("NULL");
}

} // namespace

void StockShop::SetUp()
{
    // Must come first: it copies the template and opens db, which the exec() calls below write to.
    ReportShop::SetUp();
    for (const char* sql : kCatalogue)
        exec(QString::fromUtf8(sql));
}

// The operation type decides the rest of the row. With kAdjustment the supplier and payment form
// are the reserved 999999 and the status is S; with any other type they are supplier 1, cash and
// status P.
void StockShop::purchaseInvoice(int id, const QDate& date, int company, int type, int user)
{
    const int supplier = type == kAdjustment ? kAdjustment : kSupplier;
    // Named parameters may repeat, so :D fills all three dates and :ID both the key and the
    // invoice number. The casts turn constants of two different enums into plain int before they
    // go into a QVariant.
    exec(QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, SYS_DATE, COP_ID, TPT_ID, "
                        "SUP_ID, DVB_STATUS, DVB_NUMBER) VALUES (:ID, :PAY, :USU, :D, :D, :D, :COP, :TPT, :SUP, :ST, :ID)"),
         {{QStringLiteral("ID"), id},
          {QStringLiteral("PAY"), type == kAdjustment ? int(kAdjustment) : int(kCash)},
          {QStringLiteral("USU"), user},
          {QStringLiteral("D"), date},
          {QStringLiteral("COP"), company},
          {QStringLiteral("TPT"), type},
          {QStringLiteral("SUP"), supplier},
          {QStringLiteral("ST"), type == kAdjustment ? QStringLiteral("S") : QStringLiteral("P")}});
}

// Only the supplier follows the operation type here; payment form 1, user 1 and status F stay the
// same even for an adjustment.
void StockShop::purchaseOrder(int id, const QDate& date, int company, int type)
{
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, SYS_DATE, COP_ID, "
                        "TPT_ID, ODB_NUMBER, ODB_STATUS) VALUES (:ID, :SUP, 1, 1, :D, :D, :D, :COP, :TPT, :ID, 'F')"),
         {{QStringLiteral("ID"), id},
          {QStringLiteral("SUP"), type == kAdjustment ? int(kAdjustment) : int(kSupplier)},
          {QStringLiteral("D"), date},
          {QStringLiteral("COP"), company},
          {QStringLiteral("TPT"), type}});
}

// Puts in the purchase invoice and then the stock row that names it through DVB_ID. Document, date
// and company go to both, so the two rows agree. The quantity is given without a minus, which
// makes stock() mark the row C.
void StockShop::creditAdjustment(int document, int product, const char* quantity, const QDate& date, int kind, int company,
                                 int user)
{
    purchaseInvoice(document, date, company, kAdjustment, user);
    stock({.product = product, .quantity = quantity, .date = date, .purchaseInvoice = document, .adjust = kind,
           .company = company});
}

// The counterpart on a sales order, linked through ODS_ID. The quantity must carry its minus, as
// in "-3", because the sign is what makes stock() mark the row D.
void StockShop::debitAdjustment(int document, int product, const char* quantity, const QDate& date, int kind, int company,
                                int user)
{
    // Designated initialisers have to follow the order in which OrderRow declares its members.
    // Total, pieces, discount and salesman keep their defaults.
    order({.id = document, .date = date, .customer = kReserved, .payment = kAdjustment, .type = kAdjustment, .status = "S",
           .company = company});
    // order() writes user 1 into each row, so the requested user is set in a second step, after
    // the order exists.
    exec(QStringLiteral("UPDATE ORDERSALE SET USU_ID = :U WHERE ODS_ID = :ID"), {{QStringLiteral("U"), user}, {QStringLiteral("ID"), document}});
    stock({.product = product, .quantity = quantity, .date = date, .salesOrder = document, .adjust = kind, .company = company});
}

// Inserts one ledger row exactly as described and does not check that the named documents exist or
// that only one is named. The company is the row's own and is left NULL unless given, whatever
// company the document has.
void StockShop::stock(const StockRow& r)
{
    // An explicit dc wins, which lets a test store a mark that contradicts the sign. Otherwise
    // only a leading minus counts: "-3" gives D, while "3" and "0" give C.
    const QString dc = r.dc ? QString::fromLatin1(r.dc) : (QString::fromLatin1(r.quantity).startsWith(QLatin1Char('-')) ? QStringLiteral("D") : QStringLiteral("C"));
    // The adjustment kind is tested for being negative, not for zero, since 0 is a kind of its
    // own; the ids go through key(), where 0 means none. A counter sale is written with terminal
    // 1, so the sale it names must have been made there. Marker %4 has its quotes in the
    // statement, while %5 brings its own from quoted().
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, SYS_DATE, COP_ID, PRS_TYPEADJUST, "
                        "DVB_ID, ODB_ID, DVS_ID, ODS_ID, POS_ID, PST_ID) "
                        "VALUES (%1, %2, %3, '%4', %5, :D, %6, %7, %8, %9, %10, %11, %12, %13)")
             .arg(++m_key)
             .arg(r.product)
             .arg(QString::fromLatin1(r.quantity), dc, quoted(r.status), key(r.company))
             .arg(r.adjust < 0 ? QStringLiteral("NULL") : QString::number(r.adjust))
             .arg(key(r.purchaseInvoice), key(r.purchaseOrder), key(r.salesInvoice), key(r.salesOrder), key(r.counterSale))
             .arg(r.counterSale ? QString::number(kTerminal) : QStringLiteral("NULL")),
         {{QStringLiteral("D"), r.date}});
}

// Adds a line without touching the totals in the order header, so a test that compares the two
// sets both. Quantity, unit price and total are all required, as there is no NULL form for them
// here.
void StockShop::orderItem(int order, int product, const char* quantity, const char* unit, const char* total)
{
    exec(QStringLiteral("INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT, IOS_VALUETOT) "
                        "VALUES (%1, %2, %3, %4, %5, %6)")
             .arg(++m_key)
             .arg(order)
             .arg(product)
             .arg(QString::fromLatin1(quantity), QString::fromLatin1(unit), QString::fromLatin1(total)));
}

// Inserts a price row for company 1; the three prices are written as given and must not be null.
// Several rows for one product can stand side by side, told apart by date, status or supplier.
void StockShop::price(const PriceRow& r)
{
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, SYS_DATE, PRP_PRICECUST, PRP_CUSTMER, PRP_PRICEREP, PRP_STATUS, "
                        "SUP_ID, COP_ID) VALUES (%1, %2, :D, %3, %4, %5, %6, %7, 1)")
             .arg(++m_key)
             .arg(r.product)
             .arg(QString::fromLatin1(r.cost), QString::fromLatin1(r.merchandise), QString::fromLatin1(r.replacement),
                  quoted(r.status))
             .arg(r.supplier),
         {{QStringLiteral("D"), r.date}});
}

void StockShop::reference(int product, const char* reference, const char* status)
{
    // Reference and status are filled in by a single arg() call, so a reference such as 10%4 keeps
    // its percent sign and is not read as the marker for the status. The supplier is fixed at 1.
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_STATUS, SUP_ID) VALUES (%1, %2, %3, %4, 1)")
             .arg(++m_key)
             .arg(product)
             .arg(quoted(reference), quoted(status)));
}

// Inserts an active BACKOFFICE parameter for one company. The template starts with this table
// empty, so a code the test does not put in has no row at all. It adds a row and does not update
// one, so call it once for each code and company.
void StockShop::parameter(const char* code, const char* value, int company)
{
    exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, COP_ID) "
                        "VALUES ('BACKOFFICE', :C, :V, 'A', CURRENT_DATE, 'ADM', :COP)"),
         {{QStringLiteral("C"), QString::fromLatin1(code)}, {QStringLiteral("V"), QString::fromLatin1(value)}, {QStringLiteral("COP"), company}});
}

} // namespace reportstest
