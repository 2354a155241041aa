// The stock ledger's rules: what a row holds, and that a product's stock is the sum
// of its active rows, in all and per company.

#include "purchasing/StockLedger.h"

#include "purchasing/tests/PurchaseFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/testsupport/QtTestPrinters.h"

using namespace purchasetest;

namespace {

// Describes one column of an in-memory dataset; the size matters just for the text columns, the
// others leave it at 0.
FieldDef def(const char* name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

// Adds a way to put stock rows straight into the table, so the balance queries are tested apart
// from the code that writes movements.
class StockLedger : public PurchaseFixture
{
protected:
    // The quantity is stored as given, so the caller supplies the minus sign of a debit; the D or
    // C does not change it. A null QVariant as company writes a row that belongs to no company.
    void stockRow(int id, int product, const char* quantity, const char* dc, const char* status, QVariant company = kCompany)
    {
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID, SYS_DATE) "
                            "VALUES (:ID, :PRD, :Q, :DC, :ST, :COP, CURRENT_DATE)"),
             {{"ID", id}, {"PRD", product}, {"Q", QVariant::fromValue(money(quantity))}, {"DC", QString::fromLatin1(dc)},
              {"ST", QString::fromLatin1(status)}, {"COP", company}});
    }
};

// Works on a dataset in memory and needs no database. The rows pile up over the cases, and the
// voiding at the end relies on all four being there.
TEST(StockRows, aMovementIsWrittenActiveWithItsSignedQuantityAndDocument)
{
    ClientDataSet rows;
    rows.CreateDataSet({def("PRS_ID", FieldType::Integer), def("PRD_ID", FieldType::Integer), def("PRS_QTDE", FieldType::Float),
                        def("PRS_STATUS", FieldType::FixedChar, 1), def("PRS_DC", FieldType::FixedChar, 1),
                        def("SYS_DATE", FieldType::Date), def("COP_ID", FieldType::Integer), def("DVB_ID", FieldType::Integer),
                        def("DVS_ID", FieldType::Integer), def("PRS_TYPEADJUST", FieldType::Integer)});
    // The sign follows the direction and the size follows the quantity given: a debit of 3 is
    // stored as -3, a debit of -2 stays -2, a credit of -4 becomes 4.
    const struct {
        const char* name;
        StockDirection direction;
        const char* given;
        const char* stored;
        const char* dc;
        // The document's id goes into the column named here; in these cases credits name DVB_ID
        // and debits DVS_ID.
        const char* column;
        // A null kind means that the row is no adjustment, which differs from kind 0.
        QVariant kind;
    } cases[] = {
        {"credit_keeps_the_quantity", StockDirection::Credit, "5.5", "5.5", "C", "DVB_ID", QVariant()},
        {"debit_negates_it", StockDirection::Debit, "3", "-3", "D", "DVS_ID", 1},
        {"a_debit_given_negative_stays_negative", StockDirection::Debit, "-2", "-2", "D", "DVS_ID", 0},
        {"a_credit_given_negative_is_positive", StockDirection::Credit, "-4", "4", "C", "DVB_ID", 6},
    };
    // Numbers the rows and, added to 900, their documents: 901 to 904. A value left from the row
    // before would therefore show.
    int key = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppendStockRow(rows, {.key = key, .productId = 7, .quantity = *Money::parse(QString::fromLatin1(c.given)),
                              .direction = c.direction, .date = QDate(2024, 5, 2), .companyId = 2,
                              .documentColumn = QString::fromLatin1(c.column), .documentId = 900 + key, .adjustKind = c.kind});
        // The row must be posted on return, not left open for insertion, as the caller does not
        // post it.
        EXPECT_EQ(rows.State(), DataSetState::Browse);
        EXPECT_EQ(rows.FieldByName(QStringLiteral("PRS_QTDE"))->asMoney(), *Money::parse(QString::fromLatin1(c.stored)));
        EXPECT_EQ(rows.FieldByName(QStringLiteral("PRS_DC"))->asString(), QString::fromLatin1(c.dc));
        EXPECT_EQ(rows.FieldByName(QStringLiteral("PRS_STATUS"))->asString(), QStringLiteral("A"));
        EXPECT_EQ(rows.FieldByName(QString::fromLatin1(c.column))->asInteger(), 900 + key);
        // Compared as a QVariant, so that a null kind is not taken for 0.
        EXPECT_EQ(rows.FieldByName(QStringLiteral("PRS_TYPEADJUST"))->value(), c.kind);
        EXPECT_EQ(rows.FieldByName(QStringLiteral("COP_ID"))->asInteger(), 2);
        ++key;
    }
    // The count covers just the rows that change from active to void, which is why a second call
    // returns 0.
    EXPECT_EQ(VoidStockRows(rows), 4);
    EXPECT_EQ(VoidStockRows(rows), 0);
    // Voided rows are still in the dataset; clearing is what takes them out.
    ClearStockRows(rows);
    EXPECT_TRUE(rows.IsEmpty());
}

TEST(StockRows, adjustmentKindsAreNamedAndAnythingElseIsADash)
{
    // 0 to 6 are the known kinds. Null and "x" would both turn into 0 in a plain integer
    // conversion and be named "ACERTO", so the conversion has to be checked first.
    const struct {
        QVariant kind;
        const char* name;
    } cases[] = {{0, "ACERTO"},       {1, "QUEBRA"},   {2, "CONSUMO INTERNO"}, {3, "VALIDADE"},
                 {4, "TRANSF. INDUSTRIALIZACAO"}, {5, "PRODUCAO"}, {6, "OUTROS"}, {7, " - "},
                 {-1, " - "},     {QVariant(), " - "}, {QStringLiteral("x"), " - "}};
    for (const auto& c : cases)
        EXPECT_EQ(StockAdjustKindName(c.kind), QString::fromLatin1(c.name)) << c.kind.toString().toStdString();
}

TEST_F(StockLedger, aProductsStockIsTheSumOfItsActiveRows)
{
    // A product without any row has a balance of zero, not an error.
    EXPECT_EQ(StockBalance(db, kRice), Money());
    stockRow(1, kBeans, "5", "C", "I");
    EXPECT_EQ(StockBalance(db, kBeans), Money()) << "only void rows";

    stockRow(2, kRice, "5", "C", "A");
    stockRow(3, kRice, "-3", "D", "A");
    EXPECT_EQ(StockBalance(db, kRice), money("2"));
    // Voiding the debit of 3 takes the balance from 2 back to 5; the row itself stays.
    exec(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE PRS_ID = 3"));
    EXPECT_EQ(StockBalance(db, kRice), money("5"));

    stockRow(4, kRice, "1.25", "C", "A", kBranch);
    // 5 + 1.25 + 10 = 16.25 over all companies, while the 10 without a company appears in neither
    // company's own balance.
    stockRow(5, kRice, "10", "C", "A", QVariant());
    EXPECT_EQ(StockBalance(db, kRice), money("16.25")) << "a row without company counts in all";
    EXPECT_EQ(StockBalance(db, kRice, kCompany), money("5"));
    EXPECT_EQ(StockBalance(db, kRice, kBranch), money("1.25"));
    const QHash<int, Money> viewed = StockBalances(db, {kRice, kBeans, kService});
    EXPECT_EQ(viewed.value(kRice), money("16.25"));
    // value() would also give zero for an absent key, so this check alone does not show that beans
    // were answered.
    EXPECT_EQ(viewed.value(kBeans), Money());
    // A product without rows must still have its key in the result, so that a caller can tell
    // "zero" from "not asked".
    EXPECT_TRUE(viewed.contains(kService));
}

TEST_F(StockLedger, theCompanySummaryLeavesOutVoidRowsAndRowsWithoutACompany)
{
    stockRow(1, kRice, "5", "C", "A");
    stockRow(2, kRice, "-3", "D", "A");
    // If void rows counted, the debit below would be -4 instead of -3.
    stockRow(3, kRice, "-1", "D", "I");
    stockRow(4, kRice, "2", "C", "A", kBranch);
    stockRow(5, kRice, "7", "C", "A", QVariant());
    const QList<CompanyStock> summary = StockByCompany(db, kRice);
    // Two companies, so the row of 7 without a company makes no third entry.
    ASSERT_EQ(summary.size(), 2);
    EXPECT_EQ(summary[0].companyId, kCompany);
    EXPECT_EQ(summary[0].credit, money("5"));
    // The debit keeps its minus sign, and the total is therefore a plain sum: 5 + (-3) = 2.
    EXPECT_EQ(summary[0].debit, money("-3"));
    EXPECT_EQ(summary[0].total(), money("2"));
    EXPECT_EQ(summary[1].companyId, kBranch);
    EXPECT_EQ(summary[1].total(), money("2"));
}

} // namespace
