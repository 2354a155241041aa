// The period procedures of the back office: cash closing (SP_CLOSINGCASH), stock
// zeroing (SP_ZERASTOCK) and the two receivable maintenances
// (SP_UPDATEFINANORDERSALE, SP_UPDATEDUPLICATESALE).
#include "schema/procedures/tests/ProcedureFixture.h"

namespace {

using CashAndStock = ProcedureTest;

// Gives the ISO text, such as 2024-03-09, in which rows() also reads dates back. One string can
// therefore serve both as a date literal in an INSERT and as part of an expected row.
QString date(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// Sets up five titles and one credit entry around a single day and closes that day. It then checks
// three results: the rows written to CLOSINGCASH, the status of the documents behind the titles,
// and the unchanged status of the titles themselves.
TEST_F(CashAndStock, ClosingCashWritesOneRowPerTitleReceivedAndPerCreditEntryAndClosesTheirDocuments)
{
    // With the closed day three days back, the next day is still in the past. Title 4 is therefore
    // left out because its payment falls outside the period, not because it lies in the future.
    const QDate d = QDate::currentDate().addDays(-3);
    const QString day = date(d);
    const QString next = date(d.addDays(1));
    exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, COP_ID, TPT_ID, "
                        "ODS_STATUS, PAY_ID) VALUES (70, 10, 1, '%1', '%1', 1, 50, 'A', 1)").arg(day));
    // Title 3 below has no payment form of its own, so this document's PAY_ID is the one that can
    // supply it.
    exec(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, COP_ID, TPT_ID, DVS_STATUS, PAY_ID) "
                        "VALUES (80, 10, 1, '%1', 1, 50, 'A', 1)").arg(day));
    // Payment row 1 of this sale is what title 2 points at through POS_ID, PST_ID and PSP_ID, all
    // 1. The sale needs no items, because the test reads just its payment and its status.
    insertSale({.sale = 1, .date = d, .payments = {{.row = 1, .form = 3, .value = QStringLiteral("100.00")}}});
    // Sale 2 is tied to title 4 alone, which the closing leaves out, so it shows that a sale
    // without a closed title keeps its status.
    insertSale({.sale = 2, .date = d, .payments = {{.row = 1, .form = 1, .value = QStringLiteral("10.00")}}});
    // The payment date (%8) and the document keys stand without quotes so that a caller can pass
    // NULL. A real payment date must therefore bring its own quotes. The entry date (%7) is quoted
    // here and is passed bare.
    const QString receivable = QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, USU_ID, TPT_ID, PEO_ID, PAY_ID, ACR_STATUS, ACR_VALUE, "
        "ACR_VALUEDOWNLOADED, ACR_SYSDATE, ACR_DATEPAYMENT, ODS_ID, DVS_ID, POS_ID, PST_ID, PSP_ID) "
        "VALUES (%1, 1, %2, 50, 10, %3, '%4', %5, %6, '%7', %8, %9, %10, %11, %12, %13)");
    // Cash of an order, 50.00 of which 48.00 were received that day.
    exec(receivable.arg(1).arg(1).arg(QStringLiteral("1"), QStringLiteral("O"), QStringLiteral("50.00"),
                                      QStringLiteral("48.00"), day, QStringLiteral("'%1'").arg(day),
                                      QStringLiteral("70"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                                      QStringLiteral("NULL"), QStringLiteral("NULL")));
    // A card title of a counter sale entered that day and not yet paid; its payment
    // form comes from the sale's payment row.
    exec(receivable.arg(2).arg(1).arg(QStringLiteral("NULL"), QStringLiteral("Z"), QStringLiteral("100.00"),
                                      QStringLiteral("0"), day, QStringLiteral("NULL"), QStringLiteral("NULL"),
                                      QStringLiteral("NULL"), QStringLiteral("1"), QStringLiteral("1"),
                                      QStringLiteral("1")));
    // An invoice title without a received value, its form from the invoice.
    exec(receivable.arg(3).arg(1).arg(QStringLiteral("NULL"), QStringLiteral("O"), QStringLiteral("30.00"),
                                      QStringLiteral("NULL"), day, QStringLiteral("'%1'").arg(day),
                                      QStringLiteral("NULL"), QStringLiteral("80"), QStringLiteral("NULL"),
                                      QStringLiteral("NULL"), QStringLiteral("NULL")));
    // Left out: paid the next day, voided.
    exec(receivable.arg(4).arg(1).arg(QStringLiteral("1"), QStringLiteral("O"), QStringLiteral("7.00"),
                                      QStringLiteral("7.00"), day, QStringLiteral("'%1'").arg(next),
                                      QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("2"),
                                      QStringLiteral("1"), QStringLiteral("1")));
    // This title was paid on the closed day itself, so the status 'I' is the one thing that sets
    // it apart from the titles that are closed.
    exec(receivable.arg(5).arg(1).arg(QStringLiteral("1"), QStringLiteral("I"), QStringLiteral("8.00"),
                                      QStringLiteral("8.00"), day, QStringLiteral("'%1'").arg(day),
                                      QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                                      QStringLiteral("NULL"), QStringLiteral("NULL")));
    // A manual customer credit: its entry and the open cash row that goes with it.
    exec(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, PAY_ID, ODX_VALUETOTGERAL, SYS_DATE) "
                        "VALUES (300, 10, 1, 25.00, '%1')").arg(day));
    // This row already refers to entry 300 but has type 'O'. The closing is expected to write a
    // further row of type 'Z' for the entry, so the check below leaves out key 900 to see just the
    // new rows.
    exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE, ODX_ID) "
                        "VALUES (900, '%1', 25.00, 1, 'O', 300)").arg(day));

    // Both ends of the period are the same day, so the bounds must be inclusive for anything to be
    // found. The dates go in as day.month.year with dots, a form Firebird reads without regard to
    // locale. The result is 0 although four rows are written.
    EXPECT_EQ(db.execute(QStringLiteral("EXECUTE PROCEDURE SP_CLOSINGCASH('%1', '%2', 1)")
                             .arg(d.toString(QStringLiteral("dd.MM.yyyy")), d.toString(QStringLiteral("dd.MM.yyyy")))),
              0);
    const QString text = QStringLiteral("CAIXA FECHADO [%1]").arg(day);
    // The amount is the received value where there is one: title 1 gives 48.00, not its 50.00. A
    // received value of 0 or NULL falls back to the title's value, so title 2 gives 100.00 and
    // title 3 gives 30.00. NULLS FIRST puts the titles, which have no ODX_ID, ahead of the credit
    // entry.
    EXPECT_EQ(rows(QStringLiteral("SELECT CLC_SYSDATE, CLC_VALUE, USU_ID, ACR_ID, ODX_ID, CLC_TYPE, CLC_DESCRIPTION "
                                  "FROM CLOSINGCASH WHERE CLC_ID <> 900 ORDER BY ODX_ID NULLS FIRST, ACR_ID")),
              (QStringList{QStringLiteral("%1|48.00|1|1|<null>|Z|%2").arg(day, text),
                           QStringLiteral("%1|100.00|1|2|<null>|Z|%2").arg(day, text),
                           QStringLiteral("%1|30.00|1|3|<null>|Z|%2").arg(day, text),
                           QStringLiteral("%1|25.00|1|<null>|300|Z|%2").arg(day, text)}));
    // Order 70 is closed through title 1, which carries its ODS_ID.
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = 70")), QStringLiteral("Z"));
    // Document 80 is closed through title 3, which carries its DVS_ID.
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_STATUS FROM DRIVESALE WHERE DVS_ID = 80")), QStringLiteral("Z"));
    // Sale 1 is closed through title 2 even though that title is unpaid. Sale 2 stays at 'C'.
    EXPECT_EQ(rows(QStringLiteral("SELECT POS_ID, POS_STATUS FROM POINTSALE ORDER BY POS_ID")),
              (QStringList{QStringLiteral("1|Z"), QStringLiteral("2|C")}));
    // The titles keep their own status.
    EXPECT_EQ(rows(QStringLiteral("SELECT ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE ACR_ID <= 3 ORDER BY ACR_ID")),
              (QStringList{QStringLiteral("O"), QStringLiteral("Z"), QStringLiteral("O")}));
}

// Lays down stock movements for six products, runs the zeroing for one product and then for the
// rest, and checks the adjustments, the resulting balances and the documents that carry them. Each
// product added here stands for one reason to be left alone.
TEST_F(CashAndStock, ZeroingBringsEveryStockControlledProductToZeroOnAdjustmentDocuments)
{
    const QString tomorrow = date(QDate::currentDate().addDays(1));
    for (const QString& sql : {
             QStringLiteral("INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SBG_STATUS, SSP_ID, GRP_ID) "
                            "VALUES (2, 'FORA DE LINHA', 'I', 1, 1)"),
             QStringLiteral("INSERT INTO PRODUCT (PRD_ID, PRD_STATUS, PRD_CONTROLSTOCK, SSP_ID, GRP_ID, SBG_ID) "
                            "VALUES (103, 'A', 'S', 1, 1, 2)"),
             QStringLiteral("INSERT INTO PRODUCT (PRD_ID, PRD_STATUS, PRD_CONTROLSTOCK, SSP_ID, GRP_ID, SBG_ID) "
                            "VALUES (104, 'A', 'N', 1, 1, 1)"),
             QStringLiteral("INSERT INTO PRODUCT (PRD_ID, PRD_STATUS, PRD_CONTROLSTOCK, SSP_ID, GRP_ID, SBG_ID) "
                            "VALUES (105, 'A', 'S', 1, 1, 1)"),
         })
        exec(sql);
    // Counts the movement rows as they are written and doubles as their key. After the eleven
    // calls below it stands at 11, the value the sequence is given further down.
    int key = 0;
    // Writes one movement. The date is pasted in as SQL, so a caller passes an expression such as
    // CURRENT_DATE or a literal with its own quotes. The quantity is text so that 0.3 reaches the
    // server exactly as written.
    const auto row = [&](int product, const char* quantity, const QString& when = QStringLiteral("CURRENT_DATE"),
                         const char* status = "A", int company = 1) {
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, SYS_DATE, COP_ID) "
                            "VALUES (%1, %2, %3, '%4', %5, %6)")
                 .arg(++key)
                 .arg(product)
                 .arg(QLatin1String(quantity), QLatin1String(status), when)
                 .arg(company));
    };
    // Product 100 holds 10 and -3 in valid rows of two companies, a balance of 7. The void 50
    // would make it 57 if it were counted.
    row(100, "10");
    row(100, "-3", QStringLiteral("CURRENT_DATE"), "A", 2); // another company's row counts too
    row(100, "50", QStringLiteral("CURRENT_DATE"), "I");    // a void row does not
    // A negative balance must be lifted, so this product is the one that gets a credit and a
    // purchase order.
    row(101, "-2");
    row(102, "5");
    row(102, "4", QStringLiteral("'%1'").arg(tomorrow)); // tomorrow: neither counted nor cancelled
    row(103, "6");                                      // inactive subgroup
    row(104, "6");                                      // no stock control
    row(105, "0.3");                                    // adds up to nothing but float remainders
    row(105, "-0.1");
    row(105, "-0.2");
    // The rows above took their keys by hand. The sequence has to start from the last one, or the
    // keys drawn for the adjustments would collide with rows that exist.
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRS_ID', %1, 'A')").arg(key));

    // One product first, then every product.
    exec(QStringLiteral("EXECUTE PROCEDURE SP_ZERASTOCK(2, 101)"));
    // One adjustment exists so far, which shows that the second argument limits the run to product
    // 101. Products 100 and 102 still wait for theirs.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE PRS_TYPEADJUST = 0")), QStringLiteral("1"));
    // Without a product the run covers the whole stock. Product 101 already stands at zero and
    // must not be adjusted again, which is why it appears once in the list below.
    EXPECT_EQ(db.execute(QStringLiteral("EXECUTE PROCEDURE SP_ZERASTOCK(2)")), 0);

    const QString today = date(QDate::currentDate());
    // A surplus leaves as a negative debit on a sales order, and a shortage comes in as a positive
    // credit on a purchase order: 7 gives -7.000 D, and -2 gives 2.000 C. The document keys are
    // drawn at run time, so the query turns them into fixed words. Products 103, 104 and 105 must
    // not appear.
    EXPECT_EQ(rows(QStringLiteral("SELECT PRS.PRD_ID, PRS.PRS_QTDE, PRS.PRS_DC, PRS.SYS_DATE, "
                                  "IIF(PRS.ODS_ID IS NULL, '-', 'sales order'), IIF(PRS.ODB_ID IS NULL, '-', 'purchase order') "
                                  "FROM PRODUCTXSTOCK PRS WHERE PRS.PRS_TYPEADJUST = 0 ORDER BY PRS.PRD_ID")),
              (QStringList{QStringLiteral("100|-7.000|D|%1|sales order|-").arg(today),
                           QStringLiteral("101|2.000|C|%1|-|purchase order").arg(today),
                           QStringLiteral("102|-5.000|D|%1|sales order|-").arg(today)}));
    // The balances are taken up to today, so the 4 that product 102 receives tomorrow stays out
    // and 5 - 5 gives zero. Products 103 and 104 keep their 6. Rounding hides the float remainder
    // of product 105.
    EXPECT_EQ(rows(QStringLiteral("SELECT PRD_ID, ROUND(SUM(PRS_QTDE), 3) FROM PRODUCTXSTOCK "
                                  "WHERE PRS_STATUS = 'A' AND SYS_DATE <= CURRENT_DATE GROUP BY PRD_ID ORDER BY PRD_ID")),
              (QStringList{QStringLiteral("100|0.000"), QStringLiteral("101|0.000"), QStringLiteral("102|0.000"),
                           QStringLiteral("103|6.000"), QStringLiteral("104|6.000"), QStringLiteral("105|0.000")}));
    // The documents carry the reserved rows, user 1 and the company passed.
    EXPECT_EQ(rows(QStringLiteral("SELECT ODS.PEO_ID, ODS.PAY_ID, ODS.USU_ID, ODS.TPT_ID, ODS.COP_ID, ODS.ODS_STATUS, "
                                  "ODS.ODS_DATE, ODS.ODS_DATEDELIVERY FROM ORDERSALE ODS "
                                  "JOIN PRODUCTXSTOCK PRS ON PRS.ODS_ID = ODS.ODS_ID ORDER BY PRS.PRD_ID")),
              (QStringList{QStringLiteral("999999|999999|1|999999|2|S|%1|%1").arg(today),
                           QStringLiteral("999999|999999|1|999999|2|S|%1|%1").arg(today)}));
    // Only product 101 needed a purchase order, so one row comes back. The order's number must be
    // its own key as text, and since that key is not known beforehand the query compares the two
    // and answers with a fixed word.
    EXPECT_EQ(rows(QStringLiteral("SELECT ODB.SUP_ID, ODB.PAY_ID, ODB.USU_ID, ODB.TPT_ID, ODB.COP_ID, ODB.ODB_STATUS, "
                                  "IIF(ODB.ODB_NUMBER = CAST(ODB.ODB_ID AS VARCHAR(15)), 'own number', ODB.ODB_NUMBER) "
                                  "FROM ORDERBUY ODB JOIN PRODUCTXSTOCK PRS ON PRS.ODB_ID = ODB.ODB_ID")),
              QStringList{QStringLiteral("999999|999999|1|999999|2|S|own number")});
}

// Builds eight orders, four to be posted and four to be skipped for one reason each, runs the
// maintenance for company 1 and compares all the receivables it wrote. A second run must add
// nothing.
TEST_F(CashAndStock, OrderReceivablesArePostedForOrdersThatHaveNone)
{
    // The two operation types differ in TPT_GERFINAN: 'S' lets an order have receivables and 'N'
    // rules them out.
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN) "
                        "VALUES (51, 'PEDIDO', 'A', 'S')"));
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN) "
                        "VALUES (52, 'ORCAMENTO', 'A', 'N')"));
    // This form has both a card fee of 3.00 and interest of 2. For order 3 the interest raises
    // 100.00 to 102.00, while the fee is taken on the 100.00 and gives 3.00. The received value
    // expected is 97.00, which is 100.00 less the fee.
    exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CREDITDEBIT, "
                        "PAY_TAXCREDITDEBIT, PAY_PERCJROS) VALUES (5, 'CARTAO COM JUROS', 1, 0, 'S', 3.00, 2)"));
    // The first due date (%2) has no quotes, so it can be NULL or CURRENT_DATE. The chained arg
    // calls fill the lowest marker that is left, so their order has to follow the numbering.
    const QString order = QStringLiteral(
        "INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, SLM_ID, ODS_DATE, ODS_DATEDELIVERY, ODS_ONEVENCTO, COP_ID, TPT_ID, "
        "ODS_STATUS) VALUES (%1, 10, 1, 3, CURRENT_DATE, CURRENT_DATE, %2, %3, %4, '%5')");
    const QString payment = QStringLiteral(
        "INSERT INTO ORDERSALEXPAYMENT (OSP_ID, ODS_ID, PAY_ID, OSP_VALUEBUY) VALUES (%1, %2, %3, %4)");
    // Without a first due date the instalments fall one interval apart, starting one interval from
    // today: 30, 60 and 90 days.
    exec(order.arg(1).arg(QStringLiteral("NULL")).arg(1).arg(51).arg(QStringLiteral("A")));
    exec(payment.arg(1).arg(1).arg(2).arg(QStringLiteral("300.00")));
    // A first due date of today moves the whole plan forward to today, 30 and 60 days. The
    // instalment due today then counts as received.
    exec(order.arg(2).arg(QStringLiteral("CURRENT_DATE")).arg(1).arg(51).arg(QStringLiteral("A")));
    exec(payment.arg(2).arg(2).arg(2).arg(QStringLiteral("300.00")));
    exec(order.arg(3).arg(QStringLiteral("NULL")).arg(1).arg(51).arg(QStringLiteral("A")));
    exec(payment.arg(3).arg(3).arg(5).arg(QStringLiteral("100.00")));
    // Two payment rows of one order: both are posted, to the cent.
    exec(order.arg(4).arg(QStringLiteral("NULL")).arg(1).arg(51).arg(QStringLiteral("A")));
    // The 40.00 in cash becomes one received title. The 100.00 in three parts becomes 33.33, 33.33
    // and 33.34, with the last part taking the odd cent.
    exec(payment.arg(4).arg(4).arg(1).arg(QStringLiteral("40.00")));
    exec(payment.arg(5).arg(4).arg(2).arg(QStringLiteral("100.00")));
    // Left alone: an order with a receivable already, an operation type without
    // receivables, an inactive order, another company's order.
    exec(order.arg(5).arg(QStringLiteral("NULL")).arg(1).arg(51).arg(QStringLiteral("A")));
    // The payments of order 5 come to 30.00, but the receivable it already has covers 10.00. One
    // existing receivable is enough for the order to be skipped; the gap is not filled.
    exec(payment.arg(6).arg(5).arg(1).arg(QStringLiteral("10.00")));
    exec(payment.arg(7).arg(5).arg(1).arg(QStringLiteral("20.00")));
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, ODS_ID, ACR_VALUE, ACR_STATUS) "
                        "VALUES (500, 1, 5, 10.00, 'O')"));
    exec(order.arg(6).arg(QStringLiteral("NULL")).arg(1).arg(52).arg(QStringLiteral("A")));
    exec(payment.arg(8).arg(6).arg(1).arg(QStringLiteral("10.00")));
    exec(order.arg(7).arg(QStringLiteral("NULL")).arg(1).arg(51).arg(QStringLiteral("I")));
    exec(payment.arg(9).arg(7).arg(1).arg(QStringLiteral("10.00")));
    exec(order.arg(8).arg(QStringLiteral("NULL")).arg(2).arg(51).arg(QStringLiteral("A")));
    exec(payment.arg(10).arg(8).arg(1).arg(QStringLiteral("10.00")));

    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANORDERSALE(1)"));
    const QString none = QStringLiteral("<null>");
    const QString t = date(QDate::currentDate());
    const auto in = [](int days) { return date(QDate::currentDate().addDays(days)); };
    // ACR_ID as second sort key shows that the instalments are written in their order, row by row
    // of the payments. A title due today has its payment and reduction dates set to today, and one
    // due later has a received value of 0.00 and both dates NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT ODS_ID, ACR_NUMBERPARC, PAY_ID, ACR_VALUE, ACR_VALUEDOWNLOADED, ACR_VALUEDISCOUNT, "
                                  "ACR_DATEVENCTO, ACR_DATEPAYMENT, ACR_DATEREDUCTION, ACR_STATUS, TPT_ID, SLM_ID "
                                  "FROM ACCOUNTRECEIVABLE WHERE ACR_ID <> 500 ORDER BY ODS_ID, ACR_ID")),
              (QStringList{
                  QStringLiteral("1|1/3|2|100.00|0.00|0.00|%1|%2|%2|O|51|3").arg(in(30), none),
                  QStringLiteral("1|2/3|2|100.00|0.00|0.00|%1|%2|%2|O|51|3").arg(in(60), none),
                  QStringLiteral("1|3/3|2|100.00|0.00|0.00|%1|%2|%2|O|51|3").arg(in(90), none),
                  QStringLiteral("2|1/3|2|100.00|100.00|0.00|%1|%1|%1|O|51|3").arg(t),
                  QStringLiteral("2|2/3|2|100.00|0.00|0.00|%1|%2|%2|O|51|3").arg(in(30), none),
                  QStringLiteral("2|3/3|2|100.00|0.00|0.00|%1|%2|%2|O|51|3").arg(in(60), none),
                  QStringLiteral("3|1/1|5|102.00|97.00|3.00|%1|%1|%1|O|51|3").arg(t),
                  QStringLiteral("4|1/1|1|40.00|40.00|0.00|%1|%1|%1|O|51|3").arg(t),
                  QStringLiteral("4|1/3|2|33.33|0.00|0.00|%1|%2|%2|O|51|3").arg(in(30), none),
                  QStringLiteral("4|2/3|2|33.33|0.00|0.00|%1|%2|%2|O|51|3").arg(in(60), none),
                  QStringLiteral("4|3/3|2|33.34|0.00|0.00|%1|%2|%2|O|51|3").arg(in(90), none),
              }));
    // A second run finds every order posted.
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANORDERSALE(1)"));
    // Eleven titles from the first run and the one entered by hand make 12.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE")), QStringLiteral("12"));
}

TEST_F(CashAndStock, VoidedReceivablesOfAPartlyActiveOrderOpenAgainAndSettledOnesKeepTheirStatus)
{
    // Order 9 belongs to company 2 while its receivables belong to company 1. The run for company
    // 1 still reopens the voided one, so the order's own company does not decide it.
    exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, COP_ID, TPT_ID) "
                        "VALUES (9, 10, 1, CURRENT_DATE, CURRENT_DATE, 2, 50)"));
    exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, COP_ID, TPT_ID) "
                        "VALUES (10, 10, 1, CURRENT_DATE, CURRENT_DATE, 1, 50)"));
    const QString receivable = QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, ODS_ID, ACR_VALUE, ACR_STATUS) VALUES (%1, 1, %2, 10.00, '%3')");
    // Void next to two live titles of the same order, so this one goes back to 'O'.
    exec(receivable.arg(1).arg(9).arg(QStringLiteral("I")));
    // A settled title counts as live for its neighbours but must not be reopened itself.
    exec(receivable.arg(2).arg(9).arg(QStringLiteral("Z")));
    exec(receivable.arg(3).arg(9).arg(QStringLiteral("O")));
    exec(receivable.arg(4).arg(10).arg(QStringLiteral("I"))); // wholly void: stays
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANORDERSALE(1)"));
    // The full list also shows that no title was added: neither order has a payment row to post
    // from.
    EXPECT_EQ(rows(QStringLiteral("SELECT ACR_ID, ACR_STATUS FROM ACCOUNTRECEIVABLE ORDER BY ACR_ID")),
              (QStringList{QStringLiteral("1|O"), QStringLiteral("2|Z"), QStringLiteral("3|O"), QStringLiteral("4|I")}));
}

// A copy is a second receivable with the same sale, terminal, payment row and instalment number.
// The four sales cover instalments that merely look alike, a true copy, a copy that is void
// already and copies that are too old.
TEST_F(CashAndStock, DuplicateReceivablesOfACounterSaleLoseTheirNewestCopyAndInstalmentsStay)
{
    for (int sale = 1; sale <= 4; ++sale)
        insertSale({.sale = sale, .payments = {{.row = 1, .form = 1, .value = QStringLiteral("10.00")},
                                               {.row = 2, .form = 2, .value = QStringLiteral("30.00")}}});
    const QString receivable = QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, POS_ID, PST_ID, PSP_ID, ACR_NUMBERPARC, ACR_VALUE, ACR_STATUS, "
        "ACR_SYSDATE) VALUES (%1, 1, %2, 1, %3, '%4', 10.00, '%5', %6)");
    const QString today = QStringLiteral("CURRENT_DATE");
    // Sale 1: a cash row and three instalments, each a receivable of its own.
    exec(receivable.arg(1).arg(1).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("O"), today));
    // These three share the payment row and the amount and differ in the instalment number alone,
    // so that number must be part of the comparison.
    for (int k = 1; k <= 3; ++k)
        exec(receivable.arg(1 + k).arg(1).arg(2).arg(QStringLiteral("%1/3").arg(k), QStringLiteral("O"), today));
    // Sale 2: its cash row posted twice.
    exec(receivable.arg(10).arg(2).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("O"), today));
    // Key 11 is higher than key 10, which makes it the newer copy and the one to be voided.
    exec(receivable.arg(11).arg(2).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("O"), today));
    // Sale 3: twice, and a third, voided copy is the newest: nothing to void.
    exec(receivable.arg(20).arg(3).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("O"), today));
    exec(receivable.arg(21).arg(3).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("O"), today));
    // The newest copy is already void, so titles 20 and 21 both stay open.
    exec(receivable.arg(22).arg(3).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("I"), today));
    // Sale 4: twice, but both before the date asked for.
    exec(receivable.arg(30).arg(4).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("O"), QStringLiteral("CURRENT_DATE - 5")));
    exec(receivable.arg(31).arg(4).arg(1).arg(QStringLiteral("1/1"), QStringLiteral("O"), QStringLiteral("CURRENT_DATE - 5")));

    // The date is the earliest entry date looked at. Yesterday takes in the titles of today and
    // leaves out those of five days ago.
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEDUPLICATESALE(CURRENT_DATE - 1)"));
    // Title 22 was void from the start, so the run itself changed title 11 and nothing else.
    EXPECT_EQ(rows(QStringLiteral("SELECT ACR_ID FROM ACCOUNTRECEIVABLE WHERE ACR_STATUS = 'I' ORDER BY ACR_ID")),
              (QStringList{QStringLiteral("11"), QStringLiteral("22")}));
}

} // namespace
