// The bulk postings: a company's PIS and COFINS rows per product by tax regime, and
// the stock catch-up of the counter sales of past days.
#include "core/lookups/BulkPosting.h"
#include "core/lookups/tests/LookupsFixture.h"

namespace {

// Seeds NCM rates and reads back the rows UpdateImpost writes, as one line of text that can be
// compared whole.
class BulkPosting : public LookupsFixture
{
protected:
    // With base 10 the entry CST is 11, the entry rates 12 and 13, the exit CST 14, the LR exit
    // rates 15 and 16 and the LP ones 17 and 18. Bases must lie at least 8 apart, or two rows
    // could give the same number.
    void ncm(int id, const char* code, int base, const char* status = "A")
    {
        // Every rate of an NCM row is `base` plus its own offset, so each column shows
        // where it came from.
        exec(QStringLiteral("INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_CSTENT, TBT_PISENT, TBT_COFENT, "
                            "TBT_CSTSAI, TBT_PISSAIREAL, TBT_COFSAIREAL, TBT_PISSAIPRES, TBT_COFSAIPRES, TBT_STATUS) "
                            "VALUES (:ID, 'NCM', :NCM, :B + 1, :B + 2, :B + 3, :B + 4, :B + 5, :B + 6, :B + 7, :B + 8, :S)"),
             {{"ID", id}, {"NCM", QString::fromLatin1(code)}, {"B", base}, {"S", QString::fromLatin1(status)}});
    }

    // The company's row of a product, columns in the order of the regime tables.
    QString impost(int product, int company = 1)
    {
        // A row dated with the server's current day reads `hoje`, so the expected text does not
        // depend on when the test runs.
        const DbResult r = db.query(
            QStringLiteral("SELECT PRI_CSTPISENTRADA, PRI_CSTCOFINSENTRADA, PRI_PISENTRADA, PRI_COFINSENTRADA, "
                           "PRI_CSTPISSAIDA, PRI_CSTCOFINSSAIDA, PRI_PISSAIDA, PRI_COFINSSAIDA, PRI_TYPEITEM, "
                           "IIF(SYS_DATE = CURRENT_DATE, 'hoje', SYS_DATE) FROM PRODUCTXIMPOST "
                           "WHERE PRD_ID = :PRD AND COP_ID = :COP"),
            {{"PRD", product}, {"COP", company}});
        // A dash stands for no row, which keeps it apart from a row whose columns are blank.
        if (r.isEmpty())
            return QStringLiteral("-");
        QStringList parts;
        for (int c = 0; c < r.columnCount(); ++c) {
            const QVariant v = r.value(0, c);
            // Money is printed without decimals, so a rate of 12 reads 12 whatever its scale; the
            // other columns are trimmed because padding would break the comparison.
            parts << (v.canConvert<Money>() && v.userType() == qMetaTypeId<Money>() ? v.value<Money>().toPlain(0)
                                                                                    : v.toString().trimmed());
        }
        return parts.join(QLatin1Char(' '));
    }
};

// LR takes entry and exit values from the NCM row, with each CST used for both PIS and COFINS. LP
// puts a fixed 70 and zero rates on the entry side and reads the other pair of exit rates. SI and
// an empty regime write nothing.
TEST_F(BulkPosting, ImpostRowsFollowTheRegime)
{
    const struct {
        const char* regime;
        const char* product10; // NCM 1111 (row base 10)
        const char* product13; // NCM 4444, an inactive row (base 40) beside the active one (base 90)
    } cases[] = {
        {"LR", "11 11 12 13 14 14 15 16 MB hoje", "91 91 92 93 94 94 95 96 MB hoje"},
        {"LP", "70 70 0 0 14 14 17 18 MB hoje", "70 70 0 0 94 94 97 98 MB hoje"},
        {"SI", "-", "-"},
        {"", "-", "-"},
    };
    ncm(1, "1111", 10);
    // The inactive row comes first and shares the code, so choosing it by mistake would show 41
    // where 91 is expected.
    ncm(2, "4444", 40, "I");
    ncm(3, "4444", 90);
    addProduct(10, QString(), QStringLiteral("1111"));
    addProduct(11, QString(), QStringLiteral("2222")); // no NCM row
    addProduct(12, QString(), QStringLiteral("1111")); // has its row already
    addProduct(13, QString(), QStringLiteral("4444"));
    addCompany(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regime);
        // Rows already there are not replaced, so those of the previous regime must go or they
        // would answer for this one.
        exec(QStringLiteral("DELETE FROM PRODUCTXIMPOST"));
        exec(QStringLiteral("INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_TYPEITEM) VALUES (12, 1, 'XX')"));
        // Product 10 has a row for company 2 only; that must not stop company 1 from getting its
        // own.
        exec(QStringLiteral("INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_TYPEITEM) VALUES (10, 2, 'XX')"));
        UpdateImpost(db, QString::fromLatin1(c.regime), 1);
        // The second run meets the rows of the first, and the checks below must hold all the same.
        UpdateImpost(db, QString::fromLatin1(c.regime), 1);
        EXPECT_EQ(impost(10), QString::fromLatin1(c.product10));
        EXPECT_EQ(impost(13), QString::fromLatin1(c.product13));
        EXPECT_EQ(impost(11), QStringLiteral("-"));
        EXPECT_EQ(count(QStringLiteral("PRODUCTXIMPOST"), QStringLiteral("PRI_TYPEITEM = 'XX'")), 2)
            << "rows already there stay as they are";
    }
    // Checked once after the loop, so a failure logged under any of the regimes shows here.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

TEST_F(BulkPosting, AFailedImpostInsertIsLoggedAndAnsweredFalse)
{
    ncm(1, "1111", 10);
    addProduct(10, QString(), QStringLiteral("1111"));
    // The product and its NCM row are valid, which leaves the company as the one reason for the
    // insert to fail.
    EXPECT_FALSE(UpdateImpost(db, QStringLiteral("LR"), 404)); // no such company
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro ao executar UpdateImpost( "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char(')')));
    EXPECT_EQ(count(QStringLiteral("PRODUCTXIMPOST")), 0);
}

// Seeds finished counter sales of chosen ages and counts the stock rows posted for them.
class PointSaleStock : public LookupsFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it opens the connection that these inserts use. They
        // supply the terminal, operator, customer and products that each sale points at.
        LookupsFixture::SetUp();
        exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL) VALUES (1, 1)"));
        exec(QStringLiteral("INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME) VALUES (1, 'CAIXA')"));
        addCustomer(888888, QStringLiteral("CONSUMIDOR FINAL - ECF"));
        addProduct(10);
        addProduct(11);
    }

    // A finished counter sale of `daysAgo` days ago: two of product 10, one of 11.
    void sale(int id, int daysAgo, const char* synced)
    {
        // The day is counted back from the server's date; the log clock is fixed and would put the
        // sales on unrelated days.
        const QDate day = value(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate().addDays(-daysAgo);
        exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, PEO_ID, UPS_ID, COP_ID, POS_STATUS, POS_SYNCSTOCK, "
                            "SYS_DATE) VALUES (:ID, 1, 888888, 1, 1, 'F', :SYNC, :DAY)"),
             {{"ID", id}, {"SYNC", QString::fromLatin1(synced)}, {"DAY", day}});
        int item = 0;
        for (const auto& [product, quantity] : {std::pair{10, 2.0}, std::pair{11, 1.0}}) {
            ++item;
            // Item ids are the sale id times ten plus the position, so sale 3 gets 31 and 32; they
            // stay distinct while a sale has fewer than ten items.
            exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY) "
                                "VALUES (:IPT, :POS, 1, :IPS, :PRD, :Q)"),
                 {{"IPT", id * 10 + item}, {"POS", id}, {"IPS", item}, {"PRD", product}, {"Q", quantity}});
        }
    }

    int stockRows(int saleId) { return count(QStringLiteral("PRODUCTXSTOCK"), QStringLiteral("POS_ID = %1").arg(saleId)); }
};

TEST_F(PointSaleStock, PostsThePastDaysSalesNotPostedYetOnce)
{
    sale(1, 1, "N");  // yesterday, not posted
    sale(2, 5, "N");  // last week, not posted
    sale(3, 2, "S");  // posted by the point of sale already
    sale(4, 0, "N");  // today's: the point of sale is still at it
    ASSERT_TRUE(UpdatePointSaleStock(db));
    // Each posted sale leaves one stock row per item, hence two.
    EXPECT_EQ(stockRows(1), 2);
    EXPECT_EQ(stockRows(2), 2);
    EXPECT_EQ(stockRows(3), 0);
    EXPECT_EQ(stockRows(4), 0);
    // Two posted sales of 2 units each make 4, held as a negative quantity on debit rows.
    EXPECT_EQ(value(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = 10 AND PRS_DC = 'D'")).toDouble(),
              -4.0);
    ASSERT_TRUE(UpdatePointSaleStock(db));
    // Still two sales of two items: the second run found nothing left to post.
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSTOCK")), 4);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

TEST_F(PointSaleStock, FailsWhenTheDatabaseCannotPost)
{
    // Only this test's copy loses the procedure; the template keeps it. The first call then fails
    // on a live connection, the second for want of an attachment.
    exec(QStringLiteral("DROP PROCEDURE SP_UPDATEPOINTSALESTOCKDATE"));
    EXPECT_FALSE(UpdatePointSaleStock(db));
    EXPECT_FALSE(UpdatePointSaleStock(brokenConnection()));
}

} // namespace
