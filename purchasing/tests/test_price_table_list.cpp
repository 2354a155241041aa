// The price table's list handed to its actions: labels by the counts of the ticked
// rows, the stock as the active balance, the rows of the bulk change, the scale
// file and the export, the label count and the "counted" stamp.
#include "purchasing/PriceTableList.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "registrations/PriceTableFilter.h"

namespace {

using namespace purchasetest;

// Checks the functions that turn the rows of cdsSearchTablePrice into shelf labels, price changes,
// scale rows and export rows, along with the label count parser and the checked stamp. open() has
// to run before tick(), because it seeds the stock and fills the dataset that tick() then edits in
// place. The row builders run one after another on that same dataset, so they share its cursor and
// its ticks.
class PriceTableListTest : public PurchaseFixture
{
protected:
    ClientDataSet& list() { return *productData->cdsSearchTablePrice; }
    void open()
    {
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_TIKET = 'S'"));
        // Active credits of 5 and a debit of 1.5; a voided credit does not count.
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (901, 1, 1, 5, 'C', 'A')"));
        // The debit is stored with its sign, so a plain sum gives 5 - 1.5 = 3.5. If the voided row
        // below counted too, the balance would be 103.5.
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (902, 1, 1, -1.5, 'D', 'A')"));
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (903, 1, 1, 100, 'C', 'I')"));
        PriceTableFilter f;
        // Code order puts product 1 in the first row, which the checks on all[0] rely on.
        f.order = PriceTableFilter::Order::Code;
        productData->OpenSearchTablePrice(f);
        ASSERT_GE(list().RecordCount(), 3);
    }
    // Leaves the cursor on the edited row, so a test that cares about position must move it
    // afterwards. A failed ASSERT here ends only this helper, not the calling test.
    void tick(int id, const char* count)
    {
        for (list().First(); !list().Eof(); list().Next())
            if (list().FieldByName(QStringLiteral("PRD_ID"))->asInteger() == id)
                break;
        // Eof means the loop ran out without finding the id, and the edit below would then land on
        // the wrong row.
        ASSERT_FALSE(list().Eof());
        list().Edit();
        list().FieldByName(QStringLiteral("X"))->setAsString(QStringLiteral("X"));
        list().FieldByName(QStringLiteral("ETIQUETA"))->setAsString(QString::fromLatin1(count));
        list().Post();
    }
};

TEST_F(PriceTableListTest, TickedRowsGiveTheirLabelsAndTheActionsTheirRows)
{
    open();
    tick(1, "3");
    // A count of blanks on a ticked row still gives one label, hence 3 + 1 = 4 labels below.
    tick(2, "    ");
    list().First();
    const auto at = list().GetBookmark();
    int products = 0;
    int labels = 0;
    const std::vector<ShelfLabel> ticket = BuildPrintTicket(list(), QStringLiteral("BOA VISTA"), &products, &labels);
    EXPECT_EQ(products, 2);
    EXPECT_EQ(labels, 4);
    ASSERT_EQ(ticket.size(), 4u);
    EXPECT_EQ(ticket[0].productId, 1);
    EXPECT_EQ(ticket[2].productId, 1);
    EXPECT_EQ(ticket[3].productId, 2);
    EXPECT_EQ(ticket[0].price, QStringLiteral("25,90"));
    EXPECT_EQ(ticket[0].barcode, QStringLiteral("7891000100103"));
    EXPECT_EQ(ticket[0].tradeName, QStringLiteral("BOA VISTA"));
    // Building the ticket walks the whole dataset but must put the cursor back on the row it
    // started from.
    EXPECT_EQ(list().GetBookmark(), at);

    // Here a product stays one entry carrying its number of copies, where the ticket repeats the
    // entry once per label.
    const std::vector<ShelfLabel> gondola = GondolaLabels(list(), QString());
    ASSERT_EQ(gondola.size(), 2u);
    EXPECT_EQ(gondola[0].copies, 3);
    EXPECT_EQ(gondola[1].copies, 1);

    const std::vector<TickedProduct> priced = TickedPriceRows(list());
    ASSERT_EQ(priced.size(), 2u);
    EXPECT_EQ(priced[1].id, 2);
    EXPECT_EQ(priced[1].listedPrice, money("8.50"));
    EXPECT_EQ(TickedScaleRows(list()).size(), 2u);

    // The export takes every row; the stock is the active balance.
    const std::vector<ExportProduct> all = ExportRows(list());
    EXPECT_EQ(int(all.size()), list().RecordCount());
    EXPECT_EQ(all[0].id, 1);
    EXPECT_EQ(all[0].stock, money("3.5"));
}

TEST_F(PriceTableListTest, LabelCountsAndTheCountedStamp)
{
    // The cases sit on both sides of the limits 1 and 9999. Blanks around a number are accepted,
    // but an empty text is refused.
    const struct {
        const char* text;
        int count; // 0: refused
    } cases[] = {{"1", 1}, {" 12 ", 12}, {"9999", 9999}, {"0", 0}, {"10000", 0}, {"-3", 0}, {"", 0}, {"dois", 0}};
    for (const auto& c : cases) {
        const auto n = ParseLabelCount(QString::fromLatin1(c.text));
        EXPECT_EQ(n.ok() ? n.value : 0, c.count) << c.text;
        if (!n.ok()) {
            EXPECT_EQ(n.message, QStringLiteral("A quantidade de etiquetas deve ser de 1 a 9999"));
        }
    }
    // The stamp is read back from the table itself, since this test never opens the list.
    ASSERT_TRUE(StampProductChecked(db, kBeans).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_CHECKLIST FROM PRODUCT WHERE PRD_ID = 2")).toString(), QStringLiteral("S"));
}

} // namespace
