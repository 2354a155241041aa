// Product procedures: the sales-by-product report (SP_SAIDAPRODLUCRO), the merge of
// products that share a bar code (SP_AGRUPAPRODUTO), the supplier references
// (SP_REFENCE) and the copy of fiscal rules between companies (SP_FIGURECLONE).
#include "schema/procedures/tests/ProcedureFixture.h"

#include "schema/SchemaLibrary.h"
#include "schema/tests/SchemaTestSupport.h"

namespace {

using Products = ProcedureTest;

// Gives the yyyy-MM-dd text that the SQL templates below embed; the quotes around it belong to
// each template, so the result is pasted in bare.
QString date(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// Builds sales of three kinds, counter sales, invoices and orders, that the report has to add up
// per product, next to rows it must leave out. Most excluded rows carry product 100 in conspicuous
// quantities, 9 on the invoice and 5 on each counter sale, so one that slips in changes the first
// expected line at once.
TEST_F(Products, SalesByProductOverCounterInvoicesAndOrdersWithTheirCosts)
{
    // The sales are dated two days back and the report period ends on this same day, so the test
    // also shows that the end date is included. The prices are dated by the database's
    // CURRENT_DATE instead, which puts some of them after the sales.
    const QDate d = QDate::currentDate().addDays(-2);
    // The statements run in list order. Those with a sale date get it through arg() while the list
    // is built; in the ORDERSALE insert a single argument fills both places marked %1.
    for (const QString& sql : {
             // Supplier 20 owns the reference REF-9 of product 100. Together with the SHOWREFENCE
             // parameter set to 1, it is what makes the report print "ARROZ - REF-9"; products
             // 101, 102 and 106 get no reference here and appear under their plain description.
             QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID) VALUES (20, 'ATACADO', 1)"),
             QStringLiteral("INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, PRD_STATUS, GRP_ID) VALUES (106, 'BRINDE', 'A', 1)"),
             QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, SUP_ID, PDS_STATUS) "
                            "VALUES (1, 100, 'REF-9', 20, 'A')"),
             QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, "
                            "COP_ID, SP_CODE) VALUES ('S', '1', 'A', CURRENT_DATE, 'ADM', 1, 'SHOWREFENCE')"),
             // Operation types: invoice moving stock, invoice not moving it, order,
             // purchase, and purchase of finality 6 (goods returned by customers).
             QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERESTOCK, "
                            "TPT_TYPEOPERATION, TPT_FINALITY, COP_ID) VALUES (53, 'NF VENDA', 'A', 'S', 2, '1', 1)"),
             QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERESTOCK, "
                            "TPT_TYPEOPERATION, TPT_FINALITY, COP_ID) VALUES (57, 'NF REMESSA', 'A', 'N', 2, '1', 1)"),
             QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION, "
                            "TPT_FINALITY, COP_ID) VALUES (55, 'PEDIDO', 'A', 2, '1', 1)"),
             QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_FINALITY, COP_ID) "
                            "VALUES (54, 'COMPRA', 'A', '1', 1)"),
             QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_FINALITY, COP_ID) "
                            "VALUES (56, 'DEVOLUCAO', 'A', '6', 1)"),
             QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, COP_ID, "
                            "TPT_ID, ODB_NUMBER, ODB_STATUS) VALUES (1, 20, 1, 1, CURRENT_DATE, CURRENT_DATE, 1, 54, '1', 'A')"),
             QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, COP_ID, "
                            "TPT_ID, ODB_NUMBER, ODB_STATUS) VALUES (2, 20, 1, 1, CURRENT_DATE, CURRENT_DATE, 1, 56, '2', 'A')"),
             // Costs: the latest purchase price of 100; 101 only has prices that do not
             // count for counter sales and invoices; 102 a price of no document.
             QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST, PRP_STATUS, SUP_ID, ODB_ID, "
                            "SYS_DATE) VALUES (1, 100, 1, 5.00, 'A', 20, 1, CURRENT_DATE - 20)"),
             QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST, PRP_STATUS, SUP_ID, ODB_ID, "
                            "SYS_DATE) VALUES (2, 100, 1, 6.00, 'A', 20, 1, CURRENT_DATE - 10)"),
             QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST, PRP_STATUS, SUP_ID, ODB_ID, "
                            "SYS_DATE) VALUES (3, 101, 1, 3.00, 'A', 20, 2, CURRENT_DATE)"),
             QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST, PRP_STATUS, SUP_ID, ODB_ID, "
                            "SYS_DATE) VALUES (4, 101, 1, 2.00, 'A', 999999, 1, CURRENT_DATE)"),
             QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST, PRP_STATUS, SUP_ID, SYS_DATE) "
                            "VALUES (5, 102, 1, 4.00, 'A', 20, CURRENT_DATE)"),
             // An invoice line of 100 at 12.00, and one of an invoice that moves no stock.
             QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, COP_ID, TPT_ID, DVS_STATUS) "
                            "VALUES (80, 10, 1, '%1', 1, 53, 'A')").arg(date(d)),
             QStringLiteral("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, IDS_QUANTIDY, IDS_VALUEUNIT, IDS_VALUETOT, "
                            "IDS_VALUEDISCOUNT) VALUES (80, 1, 100, 1, 12.00, 12.00, 0)"),
             QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, COP_ID, TPT_ID, DVS_STATUS) "
                            "VALUES (81, 10, 1, '%1', 1, 57, 'A')").arg(date(d)),
             QStringLiteral("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, IDS_QUANTIDY, IDS_VALUEUNIT, IDS_VALUETOT, "
                            "IDS_VALUEDISCOUNT) VALUES (81, 1, 100, 9, 12.00, 108.00, 0)"),
             // An order: 102 with 1.00 off, and 106 whose quantities add up to nothing.
             QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, COP_ID, TPT_ID, "
                            "ODS_STATUS) VALUES (90, 10, 1, '%1', '%1', 1, 55, 'A')").arg(date(d)),
             QStringLiteral("INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT, IOS_VALUETOT) "
                            "VALUES (1, 90, 102, 2, 7.50, 14.00)"),
             QStringLiteral("INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT, IOS_VALUETOT) "
                            "VALUES (2, 90, 106, 0, 5.00, 0)"),
         })
        exec(sql);
    // The counter: a sale in the period, and sales that do not count (cancelled, of
    // an imported order, of another company, before the period).
    const auto five = [](int product) { return QList<SaleItem>{{.product = product, .quantity = QStringLiteral("5")}}; };
    // The only counter sale that counts. Its 2 units of product 100 at 10.00 join the single
    // invoiced unit at 12.00, giving quantity 3 and value 32.00; its one unit of 101 is all that
    // product sells.
    insertSale({.sale = 1, .date = d,
                .items = {{.product = 100, .quantity = QStringLiteral("2"), .unit = QStringLiteral("10.00")},
                          {.product = 101, .quantity = QStringLiteral("1"), .unit = QStringLiteral("5.00")}}});
    // Cancelled, though otherwise dated and filled like a sale that counts. If it were taken in,
    // the quantity of product 100 would be 8 instead of 3.
    insertSale({.sale = 2, .date = d, .cancel = QStringLiteral("S"), .items = five(100)});
    // Refers to order 90, whose own lines reach the report through ORDERSALE and ITEMORDERSALE.
    // Counting the sale as well would report the same business twice, so its 5 units must not show
    // up.
    insertSale({.sale = 3, .date = d, .order = 90, .items = five(100)});
    // Dated inside the period, so only the company keeps it out.
    insertSale({.sale = 4, .company = 2, .date = d, .items = five(100)});
    // Lies 30 days before the other sales, while the period opens only 5 days before them.
    insertSale({.sale = 5, .date = d.addDays(-30), .items = five(100)});

    // The two-argument arg() fills %1 and %2 and leaves %3 open, so the same text serves twice
    // below: with NULL for all products and with a product number for just one.
    const QString report = QStringLiteral("SELECT * FROM SP_SAIDAPRODLUCRO('%1', '%2', %3, 0, NULL, 0, 1)")
                               .arg(date(d.addDays(-5)), date(d));
    // Group columns shared by products 100, 101 and 102. Product 106 was inserted with nothing but
    // GRP_ID 1, so its line ends in nulls and empty texts around GRAOS, which shows that an
    // incomplete hierarchy does not drop a product from the report.
    const QString hierarchy = QStringLiteral("1|MERCEARIA|1|GRAOS|1|ARROZ E FEIJAO");
    // For product 100, 32.00 / 3 gives the average 10.67, the latest cost 6.00 times 3 gives
    // 18.00, and 14.00 remains. Product 101 costs 1.00, neither of its stored prices 3.00 and
    // 2.00. Product 102 sells 2 x 7.50 less 1.00 = 14.00 and costs 2 x 4.00 = 8.00, from a price
    // dated after the order. Product 106 has quantity zero and must yield 0.00 as its average
    // instead of a division error. The query has no ORDER BY, so the line order is the procedure's
    // own.
    EXPECT_EQ(rows(report.arg(QStringLiteral("NULL"))),
              (QStringList{
                  QStringLiteral("7890000000100|ARROZ - REF-9|3.00|32.00|10.67|18.00|6.00|0.00|14.00|1|100|") + hierarchy,
                  QStringLiteral("7890000000101|FEIJAO|1.00|5.00|5.00|1.00|1.00|0.00|4.00|1|101|") + hierarchy,
                  QStringLiteral("102|CAFE A GRANEL|2.00|14.00|7.00|8.00|4.00|0.00|6.00|1|102|") + hierarchy,
                  QStringLiteral("106|BRINDE|0.00|0.00|0.00|0.00|0.00|0.00|0.00|1|106|<null>||1|GRAOS|<null>|"),
              }));
    // Product 101 was sold once in the period, so the filter has to leave exactly one line.
    EXPECT_EQ(rows(report.arg(101)).size(), 1);
}

// Products 200/201 share a bar code but for blanks, 202/203 share one on the same
// date, 204/205/206 share one three times, 207/208 share one of fifteen characters,
// 209 shares one with an inactive product.
const char* const kMergeProducts[] = {
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (200, 1, 'A', ' 7891 ', '2024-01-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (201, 1, 'A', '7891', '2024-02-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (202, 1, 'A', '7892', '2024-01-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (203, 1, 'A', '7892', '2024-01-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (204, 1, 'A', '7893', '2024-01-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (205, 1, 'A', '7893', '2024-02-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (206, 1, 'A', '7893', '2024-03-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (207, 1, 'A', '789123456789012', '2024-03-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (208, 1, 'A', '789123456789012', '2024-01-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (209, 1, 'A', '7894', '2024-01-01')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE, SYS_DATE) VALUES (210, 1, 'I', '7894', '2024-02-01')",
    // The newer product's prices (one from a purchase order) and stock (one row of a
    // counter sale, one whose key the older product uses already).
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID) VALUES (20, 'ATACADO', 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (54, 'COMPRA', 'A')",
    "INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, COP_ID, TPT_ID, ODB_NUMBER) "
    "VALUES (1, 20, 1, 1, CURRENT_DATE, CURRENT_DATE, 1, 54, '1')",
    "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST, ODB_ID) VALUES (1, 201, 1, 6.00, 1)",
    "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST) VALUES (2, 201, 1, 7.00)",
    "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_PRICECUST) VALUES (3, 200, 1, 5.00)",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS) VALUES (1, 200, 4, 'A')",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, ODB_ID) VALUES (1, 201, 10, 'A', 1)",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, POS_ID, PST_ID) VALUES (2, 201, -3, 'A', 77, 1)",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS) VALUES (3, 207, 2, 'A')",
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRS_ID', 3, 'A')",
};

// Checks the merge from four sides: the returned summary, the product status, the moved prices and
// the moved stock. A merged product is kept as inactive, not deleted, and inactive products do not
// take part in a merge, which is why the second call at the end finds nothing and returns a count
// of 0 with an empty text.
TEST_F(Products, MergeOfProductsSharingABarCodeLosesNoPriceStockOrDocumentLink)
{
    // The list is shared with the day log test below, so a changed row there alters the expected
    // results of both tests.
    for (const char* sql : kMergeProducts)
        exec(QString::fromLatin1(sql));

    // The result is one row: the number of merges, then one line of text for each, separated by a
    // line break. The bar code is reported without the blanks stored around it in product 200.
    EXPECT_EQ(rows(QStringLiteral("EXECUTE PROCEDURE SP_AGRUPAPRODUTO")),
              QStringList{QStringLiteral(
                  "2|Produto 201 agrupado ao produto 200 (código de barras 7891): 2 preço(s) e 2 movimento(s) de estoque\n"
                  "Produto 207 agrupado ao produto 208 (código de barras 789123456789012): 0 preço(s) e 1 movimento(s) "
                  "de estoque")});
    // Only 201 and 207 change to I. The earlier SYS_DATE decides which product stays, not the
    // lower number: 207 is dated March and gives way to 208 of January. Equal dates (202/203),
    // three products on one code (204 to 206) and an inactive partner (209/210) all leave the
    // products as they were.
    EXPECT_EQ(rows(QStringLiteral("SELECT PRD_ID, PRD_STATUS FROM PRODUCT WHERE PRD_ID >= 200 ORDER BY PRD_ID")),
              (QStringList{"200|A", "201|I", "202|A", "203|A", "204|A", "205|A", "206|A", "207|I", "208|A", "209|A",
                           "210|I"}));
    // Prices 1 and 2 change from product 201 to 200 under their old PRP_ID, and price 1 keeps its
    // purchase order 1. Price 3 belonged to 200 from the start and is not touched.
    EXPECT_EQ(rows(QStringLiteral("SELECT PRP_ID, PRD_ID, PRP_PRICECUST, COALESCE(ODB_ID, 0) FROM PRICEPRODUCT ORDER BY PRP_ID")),
              (QStringList{"1|200|6.000|1", "2|200|7.000|0", "3|200|5.000|0"}));
    // The stock row whose key 200 used already got a key of its own and kept its
    // purchase order; the counter-sale row kept its sale.
    EXPECT_EQ(rows(QStringLiteral("SELECT PRS_ID, PRD_ID, PRS_QTDE, COALESCE(ODB_ID, 0), COALESCE(POS_ID, 0) "
                                  "FROM PRODUCTXSTOCK ORDER BY PRS_ID, PRD_ID")),
              (QStringList{"1|200|4.000|0|0", "2|200|-3.000|0|77", "3|208|2.000|0|0", "4|200|10.000|1|0"}));
    // The stock of both products has to add up after the merge: 4 of product 200, plus 10 and -3
    // from product 201, makes 11.
    EXPECT_EQ(value(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = 200")), QStringLiteral("11.000"));

    // Nothing is left to merge.
    EXPECT_EQ(rows(QStringLiteral("EXECUTE PROCEDURE SP_AGRUPAPRODUTO")), QStringList{QStringLiteral("0|")});
}

// Reaches the merge through the library's refresh of the procedures instead of calling
// SP_AGRUPAPRODUTO itself, and reads the outcome from the day log.
TEST_F(Products, EveryRefreshOfTheProceduresMergesAndWritesEachMergeToTheDayLog)
{
    for (const char* sql : kMergeProducts)
        exec(QString::fromLatin1(sql));
    // The fixture's own connection is given up before the library is handed the same database by
    // its path; from here on the test looks at the log and runs no more queries.
    db.close();
    // The ini names this test's database only for the length of the call and is written again with
    // an empty path right after it. The check in between is an EXPECT, which does not leave the
    // test on failure, so that second write is still reached.
    WriteZafirantaIni(path);
    // Must be set before the refresh, since the log lines checked below are written during it.
    DayLogMark mark;
    EXPECT_EQ(ZafirantaLib::CreatedProcedure(path), 0);
    WriteZafirantaIni(QString());
    // The procedure returns both merges in one text with a line break; the log has to show them as
    // two entries, each with its own prefix. Comparing the whole list also rules out a third
    // entry.
    EXPECT_EQ(mark.grep(QStringLiteral("AddSp_AgrupaProduto: ")),
              (QStringList{QStringLiteral("AddSp_AgrupaProduto: Produto 201 agrupado ao produto 200 (código de barras "
                                          "7891): 2 preço(s) e 2 movimento(s) de estoque"),
                           QStringLiteral("AddSp_AgrupaProduto: Produto 207 agrupado ao produto 208 (código de barras "
                                          "789123456789012): 0 preço(s) e 1 movimento(s) de estoque")}));
    // A return value of 0 alone would not reveal an error that was only logged; on failure the log
    // lines are printed with the message.
    EXPECT_TRUE(mark.grep(QStringLiteral("ERRO")).isEmpty()) << mark.lines().join(QLatin1Char('\n')).toStdString();
}

// The DOCREFERENC parameter holds the document number of supplier 20, and only a call for the
// supplier with that number may create references. Products 101, 102 and 103 each miss a different
// condition, so a single new row is expected.
TEST_F(Products, SupplierReferencesForProductsWithoutOne)
{
    for (const char* sql : {
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC) VALUES (20, 'ATACADO', 1, '12345678000199')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC) VALUES (30, 'OUTRO', 1, '99999999000191')",
             "INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, COP_ID, SP_CODE) "
             "VALUES ('S', '12345678000199', 'A', CURRENT_DATE, 'ADM', 1, 'DOCREFERENC')",
             "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, SUP_ID, PDS_STATUS) VALUES (1, 101, 'X-1', 30, 'A')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_STATUS, PRD_BARCODE) VALUES (103, 1, 'I', '7890000000103')",
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PDS_ID', 1, 'A')",
         })
        exec(QString::fromLatin1(sql));
    // A supplier other than the one the parameter names gets nothing.
    exec(QStringLiteral("EXECUTE PROCEDURE SP_REFENCE(30)"));
    // The one row is the reference of 101 inserted above. Product 100 already qualifies at this
    // point, as the calls for supplier 20 show, so it is the supplier that stops the insert.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSUPPLIER")), QStringLiteral("1"));
    // 100 has a bar code and no reference; 101 has one; 102 has no bar code; 103 is
    // inactive.
    for (int run = 1; run <= 2; ++run)
        exec(QStringLiteral("EXECUTE PROCEDURE SP_REFENCE(20)"));
    // The new row takes PDS_ID 2, the sequence value 1 plus one, and uses the product number 100
    // as its reference, not the bar code. Product 101 gets nothing from supplier 20 although its
    // reference belongs to supplier 30: a reference from either supplier is enough. The second run
    // adds no row.
    EXPECT_EQ(rows(QStringLiteral("SELECT PDS_ID, PRD_ID, PDS_IDSUP, SUP_ID, PDS_STATUS FROM PRODUCTXSUPPLIER ORDER BY PDS_ID")),
              (QStringList{"1|101|X-1|30|A", "2|100|100|20|A"}));
}

// A second run copies nothing, also for a rule with an empty key column; a rule
// without a status is usable and copied; an inactive rule of the target does not stand
// in the way of an active one.
TEST_F(Products, FiscalRulesAreCopiedOnceEvenWithAnEmptyKeyColumn)
{
    // %1 stands both for the key and inside the message, so a copied rule still tells which rule
    // it came from. %4 and %5 have no quotes in the template because they must also accept NULL;
    // callers pass the quotes with the value.
    const QString rule = QStringLiteral(
        "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, COP_ID, FGA_ID, IFG_TYPEFIGURE, IFG_UFHOME, IFG_DESTINATION, CFO_ID, "
        "IFG_FINALITY, IFG_STATUS, IFG_ALIQUOTA, IFG_REDUCTION, IFG_MESSAGE, IFG_CSOSN, IFG_PERCENTICMSFCP, SYSDATE, "
        "IFG_SUMFRETE) VALUES (%1, %2, 1, 'S', 'SP', '%3', 5102, %4, %5, 18.00, 10.00, 'REGRA %1', 102, 2.00, "
        "'2024-05-01', 'S')");
    // The plain case: active in company 1 and absent from company 2, so it is copied.
    exec(rule.arg(1).arg(1).arg(QStringLiteral("RJ"), QStringLiteral("'1'"), QStringLiteral("'A'")));
    // The finality is null, and in SQL null = null is not true. A simple comparison of key columns
    // would miss the copy made by the first run and add another in the second.
    exec(rule.arg(2).arg(1).arg(QStringLiteral("MG"), QStringLiteral("NULL"), QStringLiteral("'A'")));
    // Inactive in the source company, so no rule for PR may appear in company 2.
    exec(rule.arg(3).arg(1).arg(QStringLiteral("PR"), QStringLiteral("'1'"), QStringLiteral("'I'")));
    // Has the same key as the active rule 5 of company 2 on the next line, so it is not copied and
    // rule 5 stays as it is.
    exec(rule.arg(4).arg(1).arg(QStringLiteral("SC"), QStringLiteral("'1'"), QStringLiteral("'A'")));
    exec(rule.arg(5).arg(2).arg(QStringLiteral("SC"), QStringLiteral("'1'"), QStringLiteral("'A'")));
    // Without a status it still counts as usable. Its only counterpart in company 2 is the
    // inactive rule 7, which must not block the copy.
    exec(rule.arg(6).arg(1).arg(QStringLiteral("BA"), QStringLiteral("'2'"), QStringLiteral("NULL")));
    exec(rule.arg(7).arg(2).arg(QStringLiteral("BA"), QStringLiteral("'2'"), QStringLiteral("'I'")));
    // Starts the key sequence at the highest key used above, so the copies receive 8, 9 and 10.
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('IFG_ID', 7, 'A')"));

    // The second run has to recognise all three copies, including the one with a null finality and
    // the one with a null status; otherwise keys from 11 on would appear.
    for (int run = 1; run <= 2; ++run)
        exec(QStringLiteral("EXECUTE PROCEDURE SP_FIGURECLONE(1, 2)"));
    // Rules 5 and 7 of company 2 remain unchanged beside the copies of rules 1, 2 and 6. A copy
    // takes over the values and the SYSDATE of its source, and a null status stays null, shown as
    // "-". IFG_SUMFRETE is null in the copies although the sources hold S.
    EXPECT_EQ(rows(QStringLiteral("SELECT IFG_ID, FGA_ID, IFG_TYPEFIGURE, IFG_UFHOME, IFG_DESTINATION, CFO_ID, "
                                  "COALESCE(IFG_FINALITY, '-'), COALESCE(IFG_STATUS, '-'), IFG_ALIQUOTA, IFG_REDUCTION, "
                                  "IFG_MESSAGE, IFG_CSOSN, IFG_PERCENTICMSFCP, SYSDATE, COALESCE(IFG_SUMFRETE, '-') "
                                  "FROM ITEMFIGUREAUDITING WHERE COP_ID = 2 ORDER BY IFG_ID")),
              (QStringList{"5|1|S|SP|SC|5102|1|A|18.00|10.00|REGRA 5|102|2.00|2024-05-01|S",
                           "7|1|S|SP|BA|5102|2|I|18.00|10.00|REGRA 7|102|2.00|2024-05-01|S",
                           "8|1|S|SP|RJ|5102|1|A|18.00|10.00|REGRA 1|102|2.00|2024-05-01|-",
                           "9|1|S|SP|MG|5102|-|A|18.00|10.00|REGRA 2|102|2.00|2024-05-01|-",
                           "10|1|S|SP|BA|5102|2|-|18.00|10.00|REGRA 6|102|2.00|2024-05-01|-"}));
}

} // namespace
