// Manual adjustments and zeroing on the seeded shop: what reaches the ledger, the
// documents they leave behind, and the refusals that leave the ledger alone. The
// fixture checks after each test that the balances agree with a direct sum.

#include "stock/StockAdjustment.h"

#include "core/lookups/BusinessLookups.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/tests/PurchaseFixture.h"
#include "platform/testsupport/QtTestPrinters.h"

using namespace purchasetest;

namespace {

// These helpers build a ledger, a ready-made adjustment request and the classification that
// zeroing depends on. Tests of refusals compare the number of ledger rows before and after, which
// also catches a pair of rows that would cancel out in the balance.
class StockAdjust : public PurchaseFixture
{
protected:
    // The row is dated yesterday. The quantity keeps the sign it is given, so a debit has to be
    // passed as a negative number, such as "-3" with "D".
    void stockRow(int id, int product, const char* quantity, const char* dc, QVariant company = kCompany)
    {
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID, SYS_DATE) "
                            "VALUES (:ID, :PRD, :Q, :DC, 'A', :COP, CURRENT_DATE - 1)"),
             {{"ID", 900000 + id}, {"PRD", product}, {"Q", QVariant::fromValue(money(quantity))}, {"DC", QString::fromLatin1(dc)},
              {"COP", company}});
    }
    // Counts all ledger rows, whatever their status, product or company.
    int rows() { return count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")); }
    // The defaults make a valid request for the rice in company 1, so a test states only what it
    // wants to vary. Company and quantity are passed as typed text, with a decimal comma, because
    // checking that text is part of what is tested. The fixed date comes back as SYS_DATE in the
    // ledger checks.
    StockAdjustRequest request(StockDirection direction, const char* quantity, const char* company = "1", int kind = 0)
    {
        return {.direction = direction, .companyText = QString::fromLatin1(company), .date = QDate(2026, 3, 2), .kind = kind,
                .productId = kRice, .description = {}, .quantityText = QString::fromUtf8(quantity), .userId = 1,
                .login = QStringLiteral("MARIA")};
    }
    // Puts products 1 and 2 in an active section, group and subgroup, as zeroing asks.
    void classify()
    {
        exec(QStringLiteral("INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, GRP_ID, SSP_ID, SBG_STATUS) VALUES (1, 'ARROZ', 1, 1, 'A')"));
        exec(QStringLiteral("UPDATE SESSIONPRODUCT SET SSP_STATUS = 'A'"));
        exec(QStringLiteral("UPDATE GROUPPRODUCT SET GRP_STATUS = 'A'"));
        exec(QStringLiteral("UPDATE PRODUCT SET SSP_ID = 1, SBG_ID = 1 WHERE PRD_ID IN (1, 2)"));
    }
};

TEST_F(StockAdjust, aDebitAndACreditMoveTheStockThroughZeroValuedDocuments)
{
    stockRow(1, kRice, "5", "C");
    // Debit 2 from 5 with kind 3. On success the outcome's value is the key of the document that
    // was written, and the queries below use it to find the document and its ledger row.
    const auto debit = PostStockAdjustment(db, request(StockDirection::Debit, "2", "1", 3));
    ASSERT_TRUE(debit.ok()) << debit.message.toStdString() << debit.reason.toStdString();
    EXPECT_EQ(GetProductStock(db, kRice), money("3"));
    EXPECT_EQ(directStock(kRice, kCompany), money("3"));
    // A debit is recorded as a sale with the reserved key 999999 as its person, type and payment,
    // and with a total of zero. The stock moves, but no money does.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVESALE WHERE DVS_ID = :ID AND DVS_STATUS = 'S' AND PEO_ID = 999999 "
                                   "AND TPT_ID = 999999 AND PAY_ID = 999999 AND COP_ID = 1 AND DVS_VALUETOTGERAL = 0"),
                    {{"ID", debit.value}}),
              1);
    // The document's item holds the quantity unsigned, as 2, while the ledger row below holds -2
    // with the letter D.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMDRIVESALE WHERE DVS_ID = :ID AND PRD_ID = 1 AND IDS_QUANTIDY = 2"),
                    {{"ID", debit.value}}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE DVS_ID = :ID AND PRS_QTDE = -2 AND PRS_DC = 'D' "
                                   "AND PRS_TYPEADJUST = 3 AND COP_ID = 1 AND SYS_DATE = '2026-03-02'"),
                    {{"ID", debit.value}}),
              1);

    // The credit goes to company 2 and becomes a purchase document instead of a sale. 3 plus 4,5
    // gives 7.5 over both companies, of which the branch holds 4.5.
    const auto credit = PostStockAdjustment(db, request(StockDirection::Credit, "4,5", "2", 6));
    ASSERT_TRUE(credit.ok()) << credit.message.toStdString() << credit.reason.toStdString();
    EXPECT_EQ(GetProductStock(db, kRice), money("7.5"));
    EXPECT_EQ(StockBalance(db, kRice, kBranch), money("4.5"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVEBUY WHERE DVB_ID = :ID AND DVB_STATUS = 'S' AND SUP_ID = 999999 "
                                   "AND COP_ID = 2"),
                    {{"ID", credit.value}}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE DVB_ID = :ID AND PRS_QTDE = 4.5 AND PRS_DC = 'C' "
                                   "AND PRS_TYPEADJUST = 6"),
                    {{"ID", credit.value}}),
              1);

    // Neither document is an invoice: the invoice lists leave them out.
    TDmDriveBuy buys(db);
    buys.OpenConsultBuy();
    // The list without a filter may hold other purchases, so the check searches for this
    // document's key. Filtered to the branch, where the credit was posted, the list has to be
    // empty.
    EXPECT_FALSE(buys.cdsConsultBuy->Locate(QStringLiteral("Codigo"), credit.value));
    buys.OpenConsultBuy(QStringLiteral("DVB.COP_ID = :COP"), {{QStringLiteral("COP"), kBranch}});
    EXPECT_TRUE(buys.cdsConsultBuy->IsEmpty());
    TDmDriveSale sales(db);
    sales.OpenConsultSale();
    EXPECT_TRUE(sales.cdsConsultSale->IsEmpty());
}

TEST_F(StockAdjust, badInputIsRefusedWithItsFieldAndTheLedgerUnchanged)
{
    stockRow(1, kRice, "5", "C");
    const int before = rows();
    const struct {
        const char* name;
        const char* company;
        const char* quantity;
        int kind;
        // The outcome names the input that was refused, which lets a window put the focus there
        // without reading the message.
        const char* field;
        const char* message;
    } cases[] = {
        {"empty_company", "", "2", 0, kAdjustCompanyField, "O Campo Empresa deve ser informado um valor!"},
        {"letters_in_company", "1A", "2", 0, kAdjustCompanyField, "O campo Empresa é inválido"},
        {"not_a_company", "77", "2", 0, kAdjustCompanyField, "O campo Empresa é inválido"},
        {"zero", "1", "0", 0, kAdjustQuantityField, "O Campo Qtde deve ser informado um valor!"},
        {"empty_quantity", "1", "", 0, kAdjustQuantityField, "O Campo Qtde deve ser informado um valor!"},
        {"negative", "1", "-2", 0, kAdjustQuantityField, "A quantidade deve ser positiva."},
        {"too_large", "1", "1000000000", 0, kAdjustQuantityField,
         "Quantidade fora do limite (até 999.999.999 com três decimais)."},
        {"four_decimals", "1", "1,0001", 0, kAdjustQuantityField,
         "Quantidade fora do limite (até 999.999.999 com três decimais)."},
        {"not_a_number", "1", "dois", 0, kAdjustQuantityField, "O campo Qtde é inválido"},
        {"kind_7", "1", "2", 7, kAdjustKindField, "Tipo de Ajuste inválido."},
        {"kind_negative", "1", "2", -1, kAdjustKindField, "Tipo de Ajuste inválido."},
    };
    // The cases stay close to the limits: 1000000000 is one above the largest whole quantity,
    // 1,0001 has one decimal too many, and the kinds -1 and 7 lie just outside the 0 to 6 used
    // elsewhere in these tests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Debits and credits write different documents but must share the same input rules, so
        // each of the 11 cases runs twice.
        for (const StockDirection d : {StockDirection::Debit, StockDirection::Credit}) {
            const auto o = PostStockAdjustment(db, request(d, c.quantity, c.company, c.kind));
            EXPECT_EQ(o.kind, Outcome::Refused);
            EXPECT_EQ(o.field, QString::fromLatin1(c.field));
            EXPECT_EQ(o.message, QString::fromUtf8(c.message));
        }
    }
    // The row count must be unchanged after all 22 attempts; the balance alone would not show a
    // row of zero.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(GetProductStock(db, kRice), money("5"));
}

TEST_F(StockAdjust, aFailedSaveIsReportedAndWritesNothing)
{
    stockRow(1, kRice, "5", "C");
    exec(QStringLiteral("CREATE EXCEPTION E_NO_STOCK 'estoque bloqueado'"));
    // The trigger refuses every new ledger row, so it has to come after stockRow, which inserts
    // one itself.
    exec(QStringLiteral("CREATE TRIGGER T_NO_STOCK FOR PRODUCTXSTOCK BEFORE INSERT AS BEGIN EXCEPTION E_NO_STOCK; END"));
    for (const StockDirection d : {StockDirection::Debit, StockDirection::Credit}) {
        const auto o = PostStockAdjustment(db, request(d, "2"));
        EXPECT_EQ(o.kind, Outcome::Failed);
        EXPECT_TRUE(o.message.startsWith(QStringLiteral("Erro ao Atualizar Estoque"))) << o.message.toStdString();
        // The message is for the user, while the database's own text is kept apart in the reason.
        EXPECT_TRUE(o.reason.contains(QStringLiteral("estoque bloqueado"))) << o.reason.toStdString();
    }
    // The document and its ledger row are saved together: when the ledger row is refused, no
    // finished sale or purchase may be left without its movement.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVESALE WHERE DVS_STATUS = 'S'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVEBUY WHERE DVB_STATUS = 'S'")), 0);
    exec(QStringLiteral("DROP TRIGGER T_NO_STOCK"));
    EXPECT_EQ(GetProductStock(db, kRice), money("5"));
}

TEST_F(StockAdjust, theProductIsFoundByKeyOrBarCodeTheTwelveDigitFormWithALeadingZeroFirst)
{
    // Two products now differ only by a leading zero: product 2 has the 12-digit code and product
    // 4 the same digits with "0" in front. This makes the order in which the two forms are tried
    // visible.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = '012345678905' WHERE PRD_ID = 2"));
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = '0012345678905' WHERE PRD_ID = 4"));
    const QString hint = QStringLiteral("Marque a Opção EAN para pesquisar pelo código de barra");
    const struct {
        const char* typed;
        bool ean;
        Outcome::Kind kind;
        int product;
    } cases[] = {
        {"7891000100103", true, Outcome::Done, kRice},
        {"012345678905", true, Outcome::Done, 4},     // "0" + the 12 digits first
        {"99999999999", true, Outcome::Refused, 0},   // 11 digits
        {"78910001001030", true, Outcome::Refused, 0}, // 14 digits
        {"7891000999999", true, Outcome::Refused, 0}, // no such bar code
        {"2", false, Outcome::Done, 2},
        {"12A", false, Outcome::Refused, 0},
        {"7891000100103", false, Outcome::Refused, 0}, // a bar code with EAN cleared
        {"555", false, Outcome::NotFound, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A key that exists nowhere, such as 555, is NotFound, while text that cannot be a key is
        // Refused. In both cases the value stays 0, so no product id is handed on.
        const auto o = FindStockProduct(db, QString::fromLatin1(c.typed), c.ean);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.value, c.product);
        // Codes of 11 and 14 digits are left out because they are refused for their length. The
        // other refusals, including a well-formed bar code that no product has, must carry the EAN
        // hint.
        if (c.kind == Outcome::Refused && !(c.ean && (strlen(c.typed) == 11 || strlen(c.typed) == 14))) {
            EXPECT_EQ(o.message, hint);
        }
    }
    // With product 4's code gone, the form with the added zero matches nothing, and the search
    // falls back to the 12 digits as typed, which belong to product 2.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = NULL WHERE PRD_ID = 4"));
    EXPECT_EQ(FindStockProduct(db, QStringLiteral("012345678905"), true).value, 2); // then as typed
}

TEST_F(StockAdjust, zeroingOneProductOrAllOfThemLinksTheRowsToAdjustmentOrders)
{
    classify();
    stockRow(1, kRice, "5", "C");
    // The beans are at -3 in the branch and 1 in company 1, so their total is -2. This covers a
    // negative balance, which zeroing has to raise.
    stockRow(2, kBeans, "-3", "D", kBranch);
    stockRow(3, kBeans, "1", "C");

    const Outcome one = ZeroStock(db, QStringLiteral("1"), kRice);
    EXPECT_EQ(one.kind, Outcome::Done) << one.reason.toStdString();
    EXPECT_EQ(one.message, QStringLiteral("Estoque zerado com sucesso!"));
    EXPECT_EQ(GetProductStock(db, kRice), Money());
    EXPECT_EQ(GetProductStock(db, kBeans), money("-2"));
    // A positive balance is brought to zero by a debit row tied to a sales order of the chosen
    // company. The beans, not asked for, stay at -2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK PRS JOIN ORDERSALE ODS ON ODS.ODS_ID = PRS.ODS_ID "
                                   "WHERE PRS.PRD_ID = 1 AND PRS.PRS_DC = 'D' AND ODS.ODS_STATUS = 'S' AND ODS.COP_ID = 1")),
              1);

    // A product id of 0 means every product. The rice is already at zero, so the beans are what
    // this run has to correct.
    EXPECT_EQ(ZeroStock(db, QStringLiteral("1"), 0).kind, Outcome::Done);
    EXPECT_EQ(GetProductStock(db, kBeans), Money());
    // A negative balance takes the opposite path: a credit tied to a purchase order. One row of 2
    // settles the total of -3 + 1, not one row for each company.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK PRS JOIN ORDERBUY ODB ON ODB.ODB_ID = PRS.ODB_ID "
                                   "WHERE PRS.PRD_ID = 2 AND PRS.PRS_DC = 'C' AND PRS.PRS_QTDE = 2 AND ODB.ODB_STATUS = 'S'")),
              1);

    // An unknown company and a text that is no number are both refused before any row is written,
    // even when the request is for the whole stock.
    const int before = rows();
    EXPECT_EQ(ZeroStock(db, QStringLiteral("77"), 0).kind, Outcome::Refused);
    EXPECT_EQ(ZeroStock(db, QStringLiteral("x"), 0).kind, Outcome::Refused);
    EXPECT_EQ(rows(), before);
}

} // namespace
