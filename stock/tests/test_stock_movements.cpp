// The movement browser's rows and the listing read back as text.

#include "stock/StockAdjustment.h"
#include "stock/StockMovementListing.h"

#include "platform/textprint/TextDocument.h"
#include "purchasing/tests/PurchaseFixture.h"
#include "platform/testsupport/QtTestPrinters.h"

using namespace purchasetest;

namespace {

// Adds to the purchase fixture a way to insert stock movements straight into the table, so a test
// picks key, date and direction itself instead of going through the posting routine.
class StockBrowser : public PurchaseFixture
{
protected:
    void stockRow(int id, int product, const char* quantity, const char* dc, const QDate& date, QVariant adjust = {})
    {
        // Keys are offset by 800000, so stockRow(2, ...) creates PRS_ID 800002, the key a test
        // uses to reach that row again. Rows start active and belong to company 1, and an omitted
        // adjust stores a null type.
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID, SYS_DATE, "
                            "PRS_TYPEADJUST) VALUES (:ID, :PRD, :Q, :DC, 'A', 1, :D, :K)"),
             {{"ID", 800000 + id}, {"PRD", product}, {"Q", QVariant::fromValue(money(quantity))},
              {"DC", QString::fromLatin1(dc)}, {"D", date}, {"K", adjust}});
    }
};

TEST_F(StockBrowser, movementsAreActiveNewestFirstWithTheirDocumentAndCompanyAndFilteredByPeriod)
{
    stockRow(1, kRice, "10", "C", QDate(2026, 1, 5));
    stockRow(2, kRice, "4", "C", QDate(2026, 2, 5));
    // The second row turns inactive and has to disappear from the result, which leaves the first
    // row and the debit posted below.
    exec(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE PRS_ID = 800002"));
    // This movement goes through the real posting routine, so the test also ties kind 2 and the
    // company text "2" to what the browser shows for them.
    StockAdjustRequest debit{.direction = StockDirection::Debit, .companyText = QStringLiteral("2"),
                             .date = QDate(2026, 3, 1), .kind = 2, .productId = kRice, .description = {},
                             .quantityText = QStringLiteral("3"), .userId = 1, .login = QStringLiteral("MARIA")};
    const auto posted = PostStockAdjustment(db, debit);
    ASSERT_TRUE(posted.ok());

    const auto all = StockMovements(db, kRice);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].date, QDate(2026, 3, 1));
    // A debit is posted as a positive 3 and comes back signed, as -3.
    EXPECT_EQ(all[0].quantity, money("-3"));
    EXPECT_EQ(all[0].salesInvoice.toInt(), posted.value);
    EXPECT_EQ(all[0].adjust, QStringLiteral("CONSUMO INTERNO"));
    EXPECT_EQ(all[0].company.toInt(), kBranch);
    EXPECT_EQ(all[1].adjust, QStringLiteral(" - "));
    // Only the row of 5 January falls inside the period; the debit of 1 March is outside it.
    EXPECT_EQ(StockMovements(db, kRice, QDate(2026, 1, 1), QDate(2026, 1, 31)).size(), 1);
    EXPECT_TRUE(StockMovements(db, kService).isEmpty());
}

TEST_F(StockBrowser, theListingHasFortyOneMovementsAPageWithPageAndGrandTotals)
{
    QList<StockMovementRow> rows;
    // Even rows are credits of 2 and odd rows debits of 1. With 41 rows a page, rows 0 to 40 fill
    // the first page and rows 41 (debit) and 42 (credit) go to the second.
    for (int i = 0; i < 43; ++i)
        rows.append({.date = QDate(2026, 1, 1).addDays(i), .quantity = i % 2 ? money("-1") : money("2"),
                     .direction = i % 2 ? QStringLiteral("D") : QStringLiteral("C"), .purchaseInvoice = 12,
                     .purchaseOrder = {}, .salesInvoice = {}, .salesOrder = {}, .coupon = {},
                     .adjust = QStringLiteral(" - "), .company = 1});
    TextDocument doc;
    PrintStockMovements(doc, QStringLiteral("00001"), QStringLiteral("ARROZ"), rows);
    ASSERT_EQ(doc.pages().size(), 2);
    // Five heading lines, 41 movements and three total lines: movements take indexes 5 to 45 and
    // the totals 46 to 48.
    EXPECT_EQ(doc.pages()[0].lines.size(), 5 + 41 + 3);
    const QStringList first = doc.pageText(0);
    EXPECT_EQ(first[0], QStringLiteral("Movimentação de Estoque"));
    EXPECT_EQ(first[1], QStringLiteral("Produto: 00001 - ARROZ"));
    EXPECT_TRUE(first[5].startsWith(QStringLiteral("01/01/2026")));
    EXPECT_EQ(first[5].mid(50, 5), QStringLiteral("00012"));
    // 21 credits of 2 and 20 debits of 1 on the first page.
    EXPECT_EQ(first[46], QStringLiteral("  Crédito:         42,00"));
    EXPECT_EQ(first[47], QStringLiteral("(-)Débito:         20,00"));
    EXPECT_EQ(first[48], QStringLiteral("    Total:         22,00"));
    const QStringList last = doc.pageText(1);
    // Lines are counted from the end because this page is short. Page and grand totals share the
    // same three lines: one credit of 2 here, and 42 + 2 = 44 overall.
    EXPECT_TRUE(last[last.size() - 4].startsWith(QStringLiteral("  Crédito:          2,00"))) << last[last.size() - 4].toStdString();
    EXPECT_TRUE(last[last.size() - 4].contains(QStringLiteral("  Total Crédito:         44,00")));
    EXPECT_TRUE(last[last.size() - 3].contains(QStringLiteral("(-)Total Débito:         21,00")));
    EXPECT_TRUE(last[last.size() - 2].contains(QStringLiteral("    Total Geral:         23,00")));
    EXPECT_EQ(last.last().mid(160), QStringLiteral("Página 002"));
}

} // namespace
