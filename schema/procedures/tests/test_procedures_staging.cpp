// Staged counter sales (SP_STAGESALES, SP_DELETESTAGESALES) and the fiscal-printer
// day records the Sintegra run reads (SP_RECORD60, SP_RECORD60ALQTA,
// SP_RECORD60OUTROS, SP_UPDATESERIEMFA).
#include "schema/procedures/tests/ProcedureFixture.h"

namespace {

// Fixture for the staged sales: stageSale fills the four STG tables for one sale, and the main
// tables stay untouched until a test calls insertSale or SP_STAGESALES. Staged rows start with
// POS_SYNCSTOCK and the exported flags at 'N', so a test can see which of them a procedure has
// changed.
class StagedSales : public ProcedureTest
{
protected:
    // A staged copy of sale `sale` of terminal 1: two items, one payment, one XML.
    void stageSale(int sale, int company = 1, const char* mode = "NORMAL")
    {
        // The header total of 35.00 matches the two items of 17.50 and the single payment below. A
        // null `mode` is written as an unquoted SQL NULL, which is not the same case as an empty
        // text.
        exec(QStringLiteral("INSERT INTO POINTSALESTG (POS_ID, PST_ID, COP_ID, PEO_ID, UPS_ID, POS_STATUS, POS_SYNCSTOCK, "
                            "POS_EXPORTED, POS_MFEMODEEMISSION, POS_VALUETOTGERAL, POS_VALUEDISCOUNT) "
                            "VALUES (%1, 1, %2, 10, 5, 'C', 'N', 'N', %3, 35.00, 0)")
                 .arg(sale)
                 .arg(company)
                 .arg(mode ? QStringLiteral("'%1'").arg(QLatin1String(mode)) : QStringLiteral("NULL")));
        // Keys are built from the sale so that several staged sales can stand side by side: sale 1
        // gets IPT_ID 11 and 12, sale 2 gets 21 and 22. The products are 99 + n, so 100 and 101.
        for (int n = 1; n <= 2; ++n)
            exec(QStringLiteral("INSERT INTO ITEMPOINTSALESTG (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                                "IPS_VALUEUNIT, IPS_VALUETOT, IPS_CANCEL, IPS_EXPORTED) "
                                "VALUES (%1, %2, 1, %3, %4, 1, 17.50, 17.50, 'N', 'N')")
                     .arg(sale * 10 + n)
                     .arg(sale)
                     .arg(n)
                     .arg(99 + n));
        exec(QStringLiteral("INSERT INTO POINTSALEXPAYMENTSTG (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY, PPS_EXPORTED) "
                            "VALUES (1, 1, %1, 1, 35.00, 'N')")
                 .arg(sale));
        // %1 stands twice and one arg call fills both, so the XML row's own key equals the sale
        // number.
        exec(QStringLiteral("INSERT INTO POINTSALEXMLSTG (PSL_ID, POS_ID, PST_ID, PSL_XML, PSL_STATUS, PSL_TYPE, "
                            "PSL_EXPORTED) VALUES (%1, %1, 1, '<CFe/>', 'A', 'R', 'N')")
                 .arg(sale));
    }
};

TEST_F(StagedSales, CarryingASaleOverTwiceLeavesOneCopyAndLetsTheStockPostingWriteItsStockAgain)
{
    // The main copy was posted to stock; the staged one has not been.
    insertSale({.items = {{.product = 100, .quantity = QStringLiteral("9")}}});
    // Leaves a stock row for the quantity of 9, which the carry-over has to take away again.
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCK(1, 1, 1)"));
    stageSale(1);
    // The second run meets main rows that the first one already wrote; a plain insert without
    // replacing would show up as extra rows in the checks below.
    for (int run = 1; run <= 2; ++run)
        exec(QStringLiteral("EXECUTE PROCEDURE SP_STAGESALES(1, 1, 1)"));
    // POS_SYNCSTOCK is back at 'N' although the replaced copy had been posted, which is what opens
    // the sale to the second stock posting.
    EXPECT_EQ(rows(QStringLiteral("SELECT POS_ID, COP_ID, POS_SYNCSTOCK, POS_VALUETOTGERAL, POS_MFEMODEEMISSION FROM POINTSALE")),
              QStringList{QStringLiteral("1|1|N|35.00|NORMAL")});
    EXPECT_EQ(rows(QStringLiteral("SELECT IPS_ID, PRD_ID, IPS_VALUETOT FROM ITEMPOINTSALE ORDER BY IPS_ID")),
              (QStringList{QStringLiteral("1|100|17.50"), QStringLiteral("2|101|17.50")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POINTSALEXPAYMENT")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(PSL_XML AS VARCHAR(20)) FROM POINTSALEXML")), QStringLiteral("<CFe/>"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")), QStringLiteral("0"));
    // Five flags in one text: header, lowest and highest of the items, payment, XML. MIN and MAX
    // together cover both items, since one left at 'N' would make MIN return 'N'. The subqueries
    // need exactly one staged payment and one XML row.
    EXPECT_EQ(value(QStringLiteral("SELECT POS_EXPORTED || (SELECT MIN(IPS_EXPORTED) || MAX(IPS_EXPORTED) FROM ITEMPOINTSALESTG) || "
                                   "(SELECT PPS_EXPORTED FROM POINTSALEXPAYMENTSTG) || "
                                   "(SELECT PSL_EXPORTED FROM POINTSALEXMLSTG) FROM POINTSALESTG")),
              QStringLiteral("SSSSS"));

    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCK(1, 1, 1)"));
    // One unit of each staged product leaves the stock. The earlier quantity of 9 no longer
    // counts, or product 100 would not stand at -1.
    EXPECT_EQ(rows(QStringLiteral("SELECT PRD_ID, PRS_QTDE FROM PRODUCTXSTOCK ORDER BY PRD_ID")),
              (QStringList{QStringLiteral("100|-1.000"), QStringLiteral("101|-1.000")}));
}

// The staged copy belongs to company 1 while the procedure is called for company 2. The main
// items, their posted stock row and the staged flag must all come through unchanged, so a call
// that finds nothing to carry may not clear anything first.
TEST_F(StagedSales, SaleWithoutAStagedCopyOfTheCompanyStaysAsItIs)
{
    insertSale({.items = {{.product = 100, .quantity = QStringLiteral("9")}}});
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCK(1, 1, 1)"));
    stageSale(1);
    exec(QStringLiteral("EXECUTE PROCEDURE SP_STAGESALES(2, 1, 1)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT PRD_ID, IPS_QUANTIDY FROM ITEMPOINTSALE")), QStringList{QStringLiteral("100|9.000")});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT POS_EXPORTED FROM POINTSALESTG")), QStringLiteral("N"));
}

// Each kept sale misses just one of the conditions for clearing, so a failure points at the
// condition that was dropped.
TEST_F(StagedSales, FinishedStagedSalesAreClearedAndOffLineOnesKept)
{
    stageSale(1);                     // closed, exported, emitted normally: cleared
    stageSale(2, 1, "OFF LINE");      // emitted off line: kept
    stageSale(3);                     // not closed yet: kept
    stageSale(4, 1, nullptr);         // no emission mode: kept
    // Every staged header has status 'C', so what sets sale 3 apart is the status of its main
    // copy: 'C' there, 'Z' for the others.
    for (int sale = 1; sale <= 4; ++sale)
        insertSale({.sale = sale, .status = sale == 3 ? QStringLiteral("C") : QStringLiteral("Z")});
    // Only the main copies are flagged as exported; the staged rows still say 'N'. Sale 1 being
    // cleared therefore shows that the flag of POINTSALE decides.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_EXPORTED = 'S'"));
    exec(QStringLiteral("EXECUTE PROCEDURE SP_DELETESTAGESALES"));
    // The items, payment and XML of sale 1 have to go together with its header. DISTINCT folds the
    // two item rows of a sale into one line.
    for (const char* table : {"POINTSALESTG", "ITEMPOINTSALESTG", "POINTSALEXPAYMENTSTG", "POINTSALEXMLSTG"})
        EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT POS_ID FROM %1 ORDER BY 1").arg(QLatin1String(table))),
                  (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}))
            << table;
}

// Terminal 1 closed day D with a Z reduction of serial BE0901; terminal 2 did not.
class Record60 : public ProcedureTest
{
protected:
    // Builds a day in which each sale or rate stands for one case: counted, cancelled, inactive,
    // from a terminal without a reduction, or from other equipment. The expected lists of the
    // tests depend on these numbers.
    void SetUp() override
    {
        ProcedureTest::SetUp();
        d = date(QDate::currentDate().addDays(-1));
        // RDZ_STICMS is left NULL on purpose: SP_RECORD60OUTROS has to answer 0.00 for it.
        exec(QStringLiteral("INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_NUMSERIE, RDZ_STATUS, "
                            "RDZ_CANCICMS, RDZ_DSCTICMS, RDZ_STICMS, RDZ_ISEICMS) "
                            "VALUES (1, 1, 1, '%1', 'BE0901', 'A', 3.00, 1.00, NULL, 2.00)")
                 .arg(d));
        // The plain arg(n) fills %1 and the call with three texts then fills %2 to %4. The rate
        // 17.00 comes twice, to be summed, and 12.00 is inactive, to be left out.
        const QString rate = QStringLiteral(
            "INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_ALIQUOTA, RDA_TOTALAQTA, RDA_STATUS) "
            "VALUES (%1, 1, 1, %2, %3, '%4')");
        exec(rate.arg(1).arg(QStringLiteral("17.00"), QStringLiteral("50.00"), QStringLiteral("A")));
        exec(rate.arg(2).arg(QStringLiteral("7.00"), QStringLiteral("20.00"), QStringLiteral("A")));
        exec(rate.arg(3).arg(QStringLiteral("17.00"), QStringLiteral("5.00"), QStringLiteral("A")));
        exec(rate.arg(4).arg(QStringLiteral("12.00"), QStringLiteral("9.00"), QStringLiteral("I")));

        const QDate day = QDate::fromString(d, Qt::ISODate);
        insertSale({.sale = 1, .date = day,
                    .items = {{.product = 100, .quantity = QStringLiteral("2")},
                              {.product = 101, .unit = QStringLiteral("5.00"), .cancelled = true},
                              {.product = 102, .quantity = QStringLiteral("0.5"), .unit = QStringLiteral("30.00")}}});
        insertSale({.sale = 2, .terminal = 2, .date = day, .items = {{.product = 100}}});
        insertSale({.sale = 3, .date = day, .items = {{.product = 100}}});
        insertSale({.sale = 4, .date = day, .status = QStringLiteral("I"), .cancel = QStringLiteral("S"),
                    .items = {{.product = 101}}});
        // Coupon numbers become 101 to 104 and every stored serial is emptied. This has to run
        // before the next two updates, which give sales 3 and 4 serials of their own.
        exec(QStringLiteral("UPDATE POINTSALE SET POS_COO = 100 + POS_ID, POS_NUMBERSERECF = ''"));
        exec(QStringLiteral("UPDATE POINTSALE SET POS_TYPEEQPT = 'S', POS_NUMBERSERECF = '900001' WHERE POS_ID = 3"));
        // Differs from the reduction's BE0901, so the tests can tell the stored serial from the
        // one taken from the reduction.
        exec(QStringLiteral("UPDATE POINTSALE SET POS_NUMBERSERECF = 'BE0900' WHERE POS_ID = 4"));
        exec(QStringLiteral("UPDATE ITEMPOINTSALE SET IPS_ST = CASE PRD_ID WHEN 100 THEN '17' ELSE 'F' END"));
    }

    static QString date(const QDate& day) { return day.toString(Qt::ISODate); }
    QString d;
};

TEST_F(Record60, ReductionTotals)
{
    // The two active rows of 17.00 add up, 50.00 + 5.00 = 55.00, and the rates come in ascending
    // order.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM SP_RECORD60ALQTA(1, 1)")),
              (QStringList{QStringLiteral("7.00|20.00"), QStringLiteral("17.00|55.00")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM SP_RECORD60OUTROS(1, 1, 1)")),
              QStringList{QStringLiteral("3.00|1.00|0.00|2.00")});
    // A reduction that is not the company's still answers its one row.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM SP_RECORD60OUTROS(2, 1, 1)")),
              QStringList{QStringLiteral("0.00|0.00|0.00|0.00")});
}

TEST_F(Record60, DayItemsOfTheFiscalPrinterCouponsCarryTheirReductionsSerial)
{
    // Coupons 101 and 104 only: sale 2 is from the terminal without a reduction and sale 3 has
    // POS_TYPEEQPT 'S'. A cancelled item and an item of a cancelled sale both show CANC, yet
    // IPS_CANCEL keeps the item's own flag. Item 102 is 0.5 x 30.00 = 15.00.
    const QStringList expected = {
        QStringLiteral("%1|BE0901|100|1|101|20.00|17|N|1").arg(d),
        QStringLiteral("%1|BE0901|101|2|101|5.00|CANC|S|1").arg(d),
        QStringLiteral("%1|BE0901|102|3|101|15.00|FF|N|1").arg(d),
        QStringLiteral("%1|BE0901|101|1|104|10.00|CANC|N|1").arg(d),
    };
    const QString items = QStringLiteral("SELECT SYS_DATE, POS_NUMBERSERECF, PRD_ID, IPS_ID, POS_COO, IPS_VALUETOT, IPS_ST, "
                                         "IPS_CANCEL, PST_ID FROM SP_RECORD60(1, '%1', '%1')")
                              .arg(d);
    EXPECT_EQ(rows(items), expected);

    // The correction run before the day summaries fills in the serial a coupon was
    // stored without, keeps one stored, and reports no rows.
    EXPECT_EQ(db.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATESERIEMFA(1, '%1', '%1')").arg(d)), 0);
    // Sale 2 stays empty because terminal 2 has no reduction to take a serial from.
    EXPECT_EQ(rows(QStringLiteral("SELECT POS_ID, POS_NUMBERSERECF FROM POINTSALE ORDER BY POS_ID")),
              (QStringList{QStringLiteral("1|BE0901"), QStringLiteral("2|"), QStringLiteral("3|900001"),
                           QStringLiteral("4|BE0900")}));
    // The listing is the same after the correction, as it showed the reduction's serial even while
    // the coupons had none or another one.
    EXPECT_EQ(rows(items), expected);
}

} // namespace
