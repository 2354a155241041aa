// The sale screen's rules without the window, on a copy of the counter's test shop
// (a SAT terminal): the receipt's texts, products found by code, bar code and
// scale label, the item's limits and its save, the cancellation in one apply, the
// discount's total, the NCM check and the payments with the credit limit.
#include "pos/CounterSale.h"
#include "pos/CounterTef.h"
#include "pos/ProductSearch.h"
#include "pos/SaleReceipt.h"
#include "pos/TDmBasicEcf.h"
#include "pos/TefSaleEvents.h"
#include "pos/testsupport/PosFixture.h"
#include "pos/testsupport/QuietTefScreen.h"

#include "core/base/testsupport/TestQueries.h"
#include "core/system/SystemInfo.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// A decimal as the database gave it, "12.50"; NULL as "NULL".
QString VariantText(const QVariant& v)
{
    // An invalid value and a database NULL read alike, so an expected row can tell a missing tax,
    // "NULL", from a tax of zero, "0.00".
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    // The cast to two places keeps trailing zeros, so 51.8 reads "51.80". It also hides a third
    // decimal: 3.801 reads "3.80", which matters when a quantity goes through here.
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>().toPlain(2);
    return v.toString();
}

// The shop's extra products: weighed, on promotion, without a fiscal rule, a unit
// product whose bar code reads as a label, a 12-digit bar code, one without NCM;
// the NCM table's rates of rice and meat (not of beans).
const char* const kCatalogue[] = {
    "UPDATE POSXSETTIGNS SET PST_PREFIXBAL = '2CCCC0TTTTTTX' WHERE PST_ID = 1",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (2, 'INATIVA', 'I')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (3, 1, 1, 1, 'PICANHA BOVINA KG', 'PICANHA', '123', '02013000', 49.90, 'KG', 'S', 'A', 'S')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_PRPROMOTION, PRD_DTPROMOTION, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (4, 1, 1, 1, 'LEITE INTEGRAL 1L', 'LEITE', '7891000300305', '04011010', 5.00, 3.99, CURRENT_DATE, 'UN', 'S', 'A', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_PRPROMOTION, PRD_DTPROMOTION, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (5, 1, 1, 1, 'IOGURTE NATURAL', 'IOGURTE', '7891000400401', '04031000', 4.00, 2.50, CURRENT_DATE - 1, 'UN', 'S', 'A', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (6, 1, 1, 2, 'SEM REGRA FISCAL', 'SEM REGRA', '7891000500507', '10063021', 1.00, 'UN', 'S', 'A', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (7, 1, 1, 1, 'VELA AROMATICA', 'VELA', '2012300015002', '34060000', 12.00, 'UN', 'S', 'A', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (8, 1, 1, 1, 'CAFE TORRADO 500G', 'CAFE', '0789100040047', '09012100', 18.90, 'UN', 'S', 'A', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (9, 1, 1, 1, 'PRODUTO SEM NCM', 'SEM NCM', '7891000600603', 2.00, 'UN', 'S', 'A', 'N')",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA, TBT_STATUS) VALUES (1, 'ARROZ', '10063021', 13.45, 'A')",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA, TBT_STATUS) VALUES (2, 'CARNE', '02013000', 20, 'A')",
};

// The fixture builds the chain the screen uses: the data module on the database, the TEF events on
// the module's devices, the TEF on the events and the sale on both. GoogleTest makes a new fixture
// for each test, so a test may change products, settings or triggers after SetUp.
class CounterSaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.open(ScratchDbParams(CopyPosShop(QStringLiteral("counter-sale"))));
        // The catalogue goes in before the terminal is loaded because its first statement changes
        // a terminal setting, the layout of the scale label. A setting of that table changed later
        // needs another LoadTerminal, as the NCM test does.
        for (const char* sql : kCatalogue)
            ExecOrFail(db, QString::fromUtf8(sql));
        ecf = std::make_unique<TDmBasicEcf>(db);
        // A failed assertion here leaves SetUp and GoogleTest skips the test's body but still runs
        // TearDown. The pointers not yet filled are then null, and resetting them does nothing.
        ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
        // The events take the terminal's kind and devices from the loaded module, so this has to
        // follow LoadTerminal.
        events = std::make_unique<TefSaleEvents>(ecf->TerminalKind(), ecf->Devices, screen);
        tef = std::make_unique<CounterTef>(*events);
        sale = std::make_unique<CounterSale>(*ecf, *tef);
        sale->OperatorId = kOperator;
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so no object goes while one built on it still
        // stands. The connection closes last, after the data module that was given it.
        sale.reset();
        tef.reset();
        events.reset();
        ecf.reset();
        db.close();
    }
    QVariant value(const QString& sql) { return db.queryValue(sql); }

    // The code field's entry: the sale opened (or taken up again) with a new item row.
    void enterCode()
    {
        // A sale already in edit is left as it is, so a second call neither starts the record
        // again nor inserts another row. Once a save has ended the edit, the next call opens the
        // row of the following item.
        if (!sale->SaleEditing()) {
            // An assertion that fails in this helper returns from the helper only. The calling
            // test goes on, and its own checks then fail on a sale that was not opened.
            ASSERT_TRUE(sale->StartSaleRecord(kOperator).ok());
            ASSERT_TRUE(sale->InsertMaster());
        }
    }
    // One item keyed by bar code with its quantity, added as the screen adds it.
    OutcomeWith<AddedSaleItem> keyItem(const QString& code, std::optional<Money> quantity = {}, bool byBarcode = true)
    {
        // Opens the row first because the search writes the product, price and quantity into it.
        enterCode();
        const SaleProductEntry found = sale->FindSaleProduct(code, byBarcode);
        if (!found.found)
            return Outcome::Missing(code);
        // Set after the search, which puts a quantity of 1 in the row. Without a quantity given,
        // that 1 is what gets sold.
        if (quantity)
            sale->SetItemQuantity(*quantity);
        return sale->AddSaleItem(QString());
    }

    // The connection and the screen are declared before the objects that use them. Members are
    // destroyed in reverse order, so even without TearDown the sale would go first and the
    // connection last.
    DbConnection db;
    QuietTefScreen screen;
    std::unique_ptr<TDmBasicEcf> ecf;
    std::unique_ptr<TefSaleEvents> events;
    std::unique_ptr<CounterTef> tef;
    std::unique_ptr<CounterSale> sale;
};

} // namespace

// Compares whole lines with their trailing spaces, because the columns on paper depend on each
// field's width. It needs no database: the functions get all they print as arguments.
TEST(SaleReceipt, TheHeaderTheItemLinesAndTheSummaryAsPrinted)
{
    ReceiptShop shop{"LOJA MODELO LTDA", "RUA XV DE NOVEMBRO", "100", "CENTRO", "SAO PAULO", "SP", "11222333000181",
                     "111111111111"};
    // Ten lines come back, the two rules included. The test of the saved items counts on this: its
    // first item returns these ten plus its own line, 11 in all.
    const QStringList header = ReceiptHeaderLines(shop, "05/03/2024 10:15:00", "12", "345", "CONSUMIDOR FINAL",
                                                  kFinalConsumerDocument);
    const QString rule(61, '-');
    EXPECT_EQ(header, QStringList({
                          "LOJA MODELO LTDA                             ",
                          "RUA XV DE NOVEMBRO, 100                      ",
                          "CENTRO - SAO PAULO SP                        ",
                          "CNPJ: 11.222.333/0001-81                     ",
                          "IE: 111.111.111.111                          ",
                          rule,
                          "05/03/2024 10:15:00         CCF:12             COO:345",
                          "CNPJ/CPF  : 111.111.111-11                   ",
                          "Consumidor: CONSUMIDOR FINAL                 ",
                          rule,
                      }));
    // The item number is padded to three digits and the product to four, while a five-digit
    // product is printed whole. The description is cut at 14 characters, so "ARROZ TIPO 1 5KG"
    // ends at the 5. Money::fromUnits counts ten-thousandths: 3010 is 0.3010, printed as 0,30,
    // though the total of 15,02 comes from the full 0.301 x 49.90.
    const struct {
        const char* name;
        ReceiptItem item;
        const char* line;
    } items[] = {
        {"a unit product", {1, 1, "ARROZ TIPO 1 5KG", Money::fromInt(2), "UN", "18", Cents(2590), Cents(5180)},
         "001 0001 ARROZ TIPO 1 5    2,00 UN   18   25,90        51,80 "},
        {"a weighed product", {12, 3, "PICANHA", Money::fromUnits(3010), "KG", "7", Cents(4990), Cents(1502)},
         "012 0003 PICANHA           0,30 KG    7   49,90        15,02 "},
        {"a reversal row", {3, 2, CancelledItemDescription(3), Money::fromInt(1), "UN", "18", Cents(-849), Cents(-849)},
         "003 0002 Item (03) Canc    1,00 UN   18   -8,49        -8,49 "},
        {"a price with thousands", {100, 12345, "TV", Money::fromInt(1), "UN", "FF", Cents(249900), Cents(249900)},
         "100 12345 TV                1,00 UN   FF 2.499,00     2.499,00"},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReceiptItemLine(c.item), QString::fromUtf8(c.line));
    }
    // The total is printed before the discount: 34,39 stays 34,39 with a discount of 1,00 below
    // it. The 33,39 of the payment line further down is what is left to pay.
    EXPECT_EQ(ReceiptSummaryLines(Cents(3439), Cents(100)),
              QStringList({QString(51, ' ') + "----------",
                           "   Total R$                                             34,39",
                           "Desconto R$                                              1,00", ""}));
    EXPECT_EQ(ReceiptSummaryLines(Cents(3439), Money()).size(), 3) << "no discount line without a discount";
    // The second argument is the number of instalments. "3" is printed as 3x, and "0" leaves that
    // column blank without moving the amount.
    EXPECT_EQ(ReceiptPaymentLine("CREDIARIO 3X", "3", Cents(3339)),
              "CREDIARIO 3X                   3x                       33,39");
    EXPECT_EQ(ReceiptPaymentLine("DINHEIRO", "0", Cents(5000)),
              "DINHEIRO                                                50,00");
    // The change is passed in, not worked out: 50,00 paid less 34,39 due gives the 15,61. The rule
    // above the change has nine dashes where the first has ten.
    EXPECT_EQ(CompletedSaleLines(Cents(5000), Cents(1561), "Obrigado!"),
              QStringList({QString(51, ' ') + "----------", "   Soma  R$                                             50,00",
                           QString(51, ' ') + "---------", "   Troco R$                                             15,61",
                           "Obrigado!", " ", " "}));
    // From the seven lines above, the change takes away two, its rule and its amount, and the
    // footer one, which leaves four.
    EXPECT_EQ(CompletedSaleLines(Cents(5000), Money(), QString()).size(), 4) << "no change, no footer";
}

TEST(SaleReceipt, TheSignatureSlipTheMarkupAndTheDocuments)
{
    // The terminal number is padded to two digits, so 1 is printed as 01. The blank lines are rows
    // of 27 spaces, not empty strings, and the comparison tells them apart.
    EXPECT_EQ(TermSaleSlipLines("12", "345", "ANA MARIA", Cents(9000), 1),
              QStringList({"CCF:12             COO:345         ", QString(27, ' '), "Cliente: ANA MARIA                 ",
                           QString(27, ' '), QString(19, ' ') + "Total: 90,00", QString(27, ' '),
                           "     " + QString(35, '_'), "            Assinatura do Sacado", "Terminal  : 01"}));
    // Six lines are the smallest input that shows the switch: the first five get one tag, the
    // sixth gets a second one around it. Lines are joined by a line break, with none after the
    // last.
    EXPECT_EQ(TicketMemoMarkup({"a", "b", "c", "d", "e", "f"}),
              "<n>a</n>\n<n>b</n>\n<n>c</n>\n<n>d</n>\n<n>e</n>\n<c><n>f</c></n>");
    // The document given for this sale comes before the customer's own. A customer's 14-digit CNPJ
    // is printed when the buyer gave none, but a customer's 11-digit number is not: the receipt
    // then shows the final consumer's 111.111.111-11.
    const struct {
        const char* buyer;
        const char* customer;
        const char* shown;
    } documents[] = {
        {"12345678909", "", "123.456.789-09"},
        {"11222333000181", "", "11.222.333/0001-81"},
        {"", "11222333000181", "11.222.333/0001-81"},
        {"", "12345678909", "111.111.111-11"},
        {"", "", "111.111.111-11"},
    };
    for (const auto& d : documents)
        EXPECT_EQ(ReceiptBuyerDocument(d.buyer, d.customer), QString::fromLatin1(d.shown)) << d.buyer << "/" << d.customer;
    // The item number is padded to three digits here as on the receipt, but the product code is
    // not: product 9 reads 9, not 0009.
    EXPECT_EQ(ItemWithoutNcmText(3, 9, "SEM NCM"), "Item[ 003 ] -  Produto[ 9 - SEM NCM ] sem NCM cadastrado ! ");
    EXPECT_EQ(ItemWithInvalidNcmText(12, 2, "FEIJAO"), "Item[ 012 ] -  Produto[ 2 - FEIJAO ] com NCM Inválido ! ");
}

// Each search writes into the open item row, so the test checks both the returned entry and the
// row's fields. A search that fails must leave no product in the row, or the next save would sell
// the wrong one.
TEST_F(CounterSaleTest, ProductsFoundByCodeBarCodeAndScaleLabel)
{
    // The code 2012300015002 also fits the label layout, yet product 7 holds it as its bar code,
    // and that exact match wins with no label total. The 12 digits typed match a stored code that
    // has a zero in front. Prices are compared as the field's text, with a decimal comma and no
    // trailing zeros: 25.90 reads "25,9".
    const struct {
        const char* name;
        const char* typed;
        bool byBarcode;
        int product; // 0: not found
        const char* code;
        const char* price;
        std::optional<Money> labelTotal;
    } cases[] = {
        {"a bar code", "7891000100103", true, 1, "7891000100103", "25,9", {}},
        {"a product code", "2", false, 2, "2", "8,49", {}},
        {"a code that is no number", "2 OR 1=1", false, 0, "", "", {}},
        {"a quote in a bar code", "' OR ''='", true, 0, "", "", {}},
        {"an unknown bar code", "7890000000000", true, 0, "", "", {}},
        {"a scale label names the weighed product", "2012300015002", true, 7, "2012300015002", "12", {}},
        {"a weighed product by its own code", "123", true, 3, "123", "49,9", {}},
        {"a 12-digit code finds its EAN-13", "789100040047", true, 8, "0789100040047", "18,9", {}},
        {"a promotion dated today", "7891000300305", true, 4, "7891000300305", "3,99", {}},
        {"a promotion dated yesterday", "7891000400401", true, 5, "7891000400401", "4", {}},
        {"a product without its fiscal rule", "7891000500507", true, 0, "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enterCode();
        const SaleProductEntry found = sale->FindSaleProduct(QString::fromUtf8(c.typed), c.byBarcode);
        EXPECT_EQ(found.found, c.product != 0);
        ClientDataSet* items = ecf->cdsItemPosSale;
        // Also checked when nothing is found: the expected product is then 0, which is how an
        // empty number field reads.
        EXPECT_EQ(items->FieldByName("PRD_ID")->asInteger(), c.product);
        if (c.product) {
            EXPECT_EQ(found.code, QString::fromLatin1(c.code));
            EXPECT_EQ(items->FieldByName("IPS_VALUEUNIT")->asString(), QString::fromLatin1(c.price));
            // A found product starts with quantity 1, which is why the helper can leave the
            // quantity out.
            EXPECT_EQ(items->FieldByName("IPS_QUANTIDY")->asString(), QStringLiteral("1"));
            // No case in the table expects a label total, so this proves that ordinary codes are
            // not taken for labels.
            EXPECT_EQ(found.labelTotal, c.labelTotal);
        } else {
            EXPECT_TRUE(items->FieldByName("PRD_BARCODE")->isNull());
            EXPECT_TRUE(items->FieldByName("PRD_DESCRIPTION")->isNull());
        }
    }
    // The unit product holding that code is gone: the label reads as its weighed product.
    ExecOrFail(db, QStringLiteral("UPDATE PRODUCT SET PRD_STATUS = 'I' WHERE PRD_ID = 7"));
    // Read by the layout 2CCCC0TTTTTTX, 2012300015002 splits into 2, code 0123, 0, total 001500
    // and check digit 2. The leading zero of the code is dropped, which gives bar code 123,
    // product 3.
    const SaleProductEntry label = sale->FindSaleProduct(QStringLiteral("2012300015002"), true);
    EXPECT_EQ(ecf->cdsItemPosSale->FieldByName("PRD_ID")->asInteger(), 3);
    EXPECT_EQ(label.code, QStringLiteral("123"));
    // The label's digits are cents: 001500 is 15.00. It is the total to pay, not a weight, so the
    // caller has to divide it by the price to get the quantity.
    EXPECT_EQ(label.labelTotal, std::optional<Money>(Money::fromInt(15)));
    EXPECT_TRUE(label.weighed);
    // A wrong check digit is no label: the code is looked up as typed.
    EXPECT_FALSE(sale->FindSaleProduct(QStringLiteral("2012300015003"), true).found);
    // The short description unless the company's PRODUTOECF asks for the long one.
    sale->FindSaleProduct(QStringLiteral("7891000100103"), true);
    EXPECT_EQ(ecf->cdsItemPosSale->FieldByName("PRD_DESCRIPTION")->asString(), QStringLiteral("ARROZ 5KG"));
}

TEST_F(CounterSaleTest, TheLongDescriptionWhenTheCompanyAsksForIt)
{
    // Inserted after SetUp has loaded the terminal and with no reload, so the test also shows that
    // this parameter is read later than the terminal's settings.
    ExecOrFail(db, QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                  "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', 'PRODUTOECF', '1', 'A', CURRENT_DATE, 'ADM', 1)"));
    enterCode();
    sale->FindSaleProduct(QStringLiteral("7891000100103"), true);
    EXPECT_EQ(ecf->cdsItemPosSale->FieldByName("PRD_DESCRIPTION")->asString(), QStringLiteral("ARROZ TIPO 1 5KG"));
}

// The checks are static and need no sale or database. The bounds are inclusive: 999,00 weighed and
// a price of 9.999,00 pass, one cent more is refused. The upper limit on quantity holds for
// weighed products only, so 5000 units pass.
TEST(CounterSaleLimits, QuantityAndPrice)
{
    const struct {
        const char* name;
        Money value;
        bool weighed;
        bool price;
        const char* message; // empty: accepted
    } cases[] = {
        {"a quantity of zero", Money(), false, false, "Informe a quantidade da Venda!"},
        {"a negative quantity", Money::fromInt(-1), false, false, "Informe a quantidade da Venda!"},
        {"a large unit quantity", Money::fromInt(5000), false, false, ""},
        {"a weighed zero", Money(), true, false, "A Quantidade deve ser maior que zero!"},
        {"a negative weighed quantity", Money::fromUnits(-5000), true, false, "A Quantidade deve ser maior que zero!"},
        {"999 weighed", Money::fromInt(999), true, false, ""},
        {"999,01 weighed", Money::fromUnits(9990100), true, false, "Quantidade máxima permitidade: 999,00"},
        {"a price of zero", Money(), false, true, "Informe o valor unitário da venda!"},
        {"9.999,00", Money::fromInt(9999), false, true, ""},
        {"9.999,01", Cents(999901), false, true, "Valor unitário máximo permitidade: 9.999,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The weighed flag reaches the quantity check only; the price cases leave it false.
        const Outcome r = c.price ? CounterSale::CheckPrice(c.value) : CounterSale::CheckQuantity(c.value, c.weighed);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // Ties the two results together: a refusal carries a message, and an accepted value
        // carries none.
        EXPECT_EQ(r.ok(), QString::fromUtf8(c.message).isEmpty());
    }
}

TEST_F(CounterSaleTest, EachItemSavedWithItsNumberTotalsTaxesKeysAndCounters)
{
    // Read before the sale so that the new key can be compared with it. COALESCE gives 0 when the
    // sequence has no row yet.
    const int posKey = value("SELECT COALESCE(MAX(SEQ_VALUE), 0) FROM SEQUENCES WHERE SEQ_NAME = 'POS_ID'").toInt();
    const OutcomeWith<AddedSaleItem> first = keyItem(QStringLiteral("7891000100103"), Money::fromInt(2));
    ASSERT_TRUE(first.ok()) << first.text().toStdString();
    EXPECT_TRUE(first.value.firstItem);
    EXPECT_EQ(first.value.customerShown, QStringLiteral("CONSUMIDOR FINAL"));
    // The ten header lines come with the first item only because it opens the receipt, and its own
    // line is the eleventh.
    EXPECT_EQ(first.value.receiptLines.size(), 11);
    EXPECT_EQ(first.value.receiptLines.last(), "001 0001 ARROZ 5KG         2,00 UN   18   25,90        51,80 ");
    const int posId = ecf->cdsPointSale->FieldByName("POS_ID")->asInteger();
    EXPECT_GT(posId, posKey);
    EXPECT_NE(posId, 99999999);
    EXPECT_EQ(sale->CurrentSaleId, posId);
    EXPECT_TRUE(sale->NewSalePending);
    // On this terminal the coupon number is the sale's own key, and the saved head below holds the
    // same number in both POS_CCF and POS_COO.
    EXPECT_EQ(sale->CouponCcf, QString::number(posId));

    // The weighed product by its label: the quantity comes from the label's total.
    ExecOrFail(db, QStringLiteral("UPDATE PRODUCT SET PRD_STATUS = 'I' WHERE PRD_ID = 7"));
    enterCode();
    const SaleProductEntry label = sale->FindSaleProduct(QStringLiteral("2012300015002"), true);
    ASSERT_TRUE(label.labelTotal);
    // 15.00 / 49.90 is 0.3006, saved as 0.301. The total is then worked out again from the rounded
    // quantity: 0.301 x 49.90 = 15.02, two cents above the label.
    sale->SetItemQuantity(label.labelTotal->div(sale->ItemPrice()));
    ASSERT_TRUE(sale->AddSaleItem(QString()).ok());
    ASSERT_TRUE(keyItem(QStringLiteral("2"), Money::fromUnits(15000), false).ok());

    const DbResult items = db.query(QStringLiteral(
        "SELECT IPS_ID, IPT_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUETOT, IPS_VALUEBC, IPS_VALUEICMS, IPS_VALTRI, IPS_ST "
        "FROM ITEMPOINTSALE WHERE POS_ID = :P ORDER BY IPS_ID"), {{"P", posId}});
    ASSERT_EQ(items.rowCount(), 3);
    QStringList rows;
    for (int r = 0; r < 3; ++r)
        rows << QStringList{items.value(r, "IPS_ID").toString(), items.value(r, "PRD_ID").toString(),
                            QString::number(items.value(r, "IPS_QUANTIDY").toDouble()),
                            VariantText(items.value(r, "IPS_VALUETOT")), VariantText(items.value(r, "IPS_VALUEBC")),
                            QString::number(items.value(r, "IPS_VALUEICMS").toDouble(), 'f', 4),
                            VariantText(items.value(r, "IPS_VALTRI")), items.value(r, "IPS_ST").toString()}
                    .join(' ');
    // Each tax is taken on the rounded item total. For rice, 18% of 51.80 is 9.3240 and 13.45% is
    // 6.97; for meat, 20% of 15.02 is 3.00. The beans' total is 1.5 x 8.49 = 12.735, rounded to
    // 12.74.
    EXPECT_EQ(rows, QStringList({"1 1 2 51.80 51.80 9.3240 6.97 18", "2 3 0.301 15.02 15.02 2.7036 3.00 18",
                                 "3 2 1.5 12.74 12.74 2.2932 NULL 18"}))
        << "beans' NCM is not in the table: no approximate tax";
    EXPECT_NE(items.value(0, "IPT_ID").toInt(), 99999999);
    const DbResult head = db.query(QStringLiteral("SELECT POS_STATUS, POS_QUANTIDY, POS_VALUETOTGERAL, POS_CCF, POS_COO, "
                                                  "POS_DATEHOUR, PEO_ID, UPS_ID FROM POINTSALE WHERE POS_ID = :P"), {{"P", posId}});
    EXPECT_EQ(head.value(0, "POS_STATUS").toString(), QStringLiteral("O"));
    // The quantities are added across units and kilos: 2 + 0.301 + 1.5 = 3.801, shown with two
    // decimals.
    EXPECT_EQ(VariantText(head.value(0, "POS_QUANTIDY")), QStringLiteral("3.80"));
    // 51.80 + 15.02 + 12.74, the rounded item totals and not a sum rounded at the end.
    EXPECT_EQ(VariantText(head.value(0, "POS_VALUETOTGERAL")), QStringLiteral("79.56")) << "the sum of the items";
    EXPECT_EQ(head.value(0, "POS_CCF").toInt(), posId);
    EXPECT_EQ(head.value(0, "POS_COO").toInt(), posId);
    // Only the length can be checked, as the time changes with each run: 05/03/2024 10:15:00 has
    // 19 characters.
    EXPECT_EQ(head.value(0, "POS_DATEHOUR").toString().size(), 19);
    EXPECT_EQ(head.value(0, "PEO_ID").toInt(), kDefaultCustomer);
    EXPECT_EQ(head.value(0, "UPS_ID").toInt(), kOperator);
}

// A failed save must not leave its amount in the sale's running total or use up an item number,
// because the operator tries again with the same row.
TEST_F(CounterSaleTest, ARefusedSaveCountsTheItemOnceWhenSavedAgain)
{
    ASSERT_TRUE(keyItem(QStringLiteral("7891000100103")).ok());
    // The database refuses the next item once.
    ExecOrFail(db, QStringLiteral("CREATE EXCEPTION E_TESTE 'recusado'"));
    // The trigger refuses product 2 alone, so the rice already saved is untouched and the failure
    // falls on the second item.
    ExecOrFail(db, QStringLiteral("CREATE TRIGGER T_TESTE FOR ITEMPOINTSALE BEFORE INSERT AS "
                                  "BEGIN IF (NEW.PRD_ID = 2) THEN EXCEPTION E_TESTE; END"));
    enterCode();
    ASSERT_TRUE(sale->FindSaleProduct(QStringLiteral("2"), false).found);
    const OutcomeWith<AddedSaleItem> refused = sale->AddSaleItem(QString());
    EXPECT_EQ(refused.message, QStringLiteral("Erro ao Gravar Venda"));
    EXPECT_EQ(refused.field, QStringLiteral("IPS_VALUEUNIT"));
    EXPECT_TRUE(sale->ItemEditing()) << "the item waits on the screen";
    ExecOrFail(db, QStringLiteral("DROP TRIGGER T_TESTE"));
    // Called again without a new search: the row kept in edit still holds the product, quantity
    // and price.
    ASSERT_TRUE(sale->AddSaleItem(QString()).ok());
    const int posId = sale->CurrentSaleId;
    // 25.90 + 8.49 = 34.39. Had the refused try been counted too, the total would be 42.88.
    EXPECT_EQ(VariantText(db.queryValue(QStringLiteral("SELECT POS_VALUETOTGERAL FROM POINTSALE WHERE POS_ID = :P"),
                                        {{"P", posId}})),
              QStringLiteral("34.39"));
    // The second item is number 2, so the refused try left no gap in the numbering.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT MAX(IPS_ID) FROM ITEMPOINTSALE WHERE POS_ID = :P"), {{"P", posId}}).toInt(), 2);
}

// A cancellation makes three changes: it flags the item, inserts a reversal row and lowers the
// sale's total. They have to be saved together, or the total would no longer match the rows.
TEST_F(CounterSaleTest, ACancelledItemIsFlaggedReversedAndTotalledInOneApply)
{
    for (const char* code : {"7891000100103", "7891000200209", "7891000100103"})
        ASSERT_TRUE(keyItem(QString::fromLatin1(code)).ok());
    const int posId = sale->CurrentSaleId;
    ASSERT_TRUE(sale->OpenCancellableItems());
    EXPECT_EQ(ecf->cdsItemSaleCancel->RecordCount(), 3);

    // A refusal between the flag and the reversal row leaves nothing changed.
    ExecOrFail(db, QStringLiteral("CREATE EXCEPTION E_TESTE 'recusado'"));
    // Only a reversal has a negative unit price, so normal items can still be inserted while the
    // trigger stands.
    ExecOrFail(db, QStringLiteral("CREATE TRIGGER T_TESTE FOR ITEMPOINTSALE BEFORE INSERT AS "
                                  "BEGIN IF (NEW.IPS_VALUEUNIT < 0) THEN EXCEPTION E_TESTE; END"));
    enterCode();
    const OutcomeWith<QString> refused = sale->CancelItem(3);
    EXPECT_EQ(refused.message, QStringLiteral("Erro ao atualizar Cancelamento de Item [3 ]"));
    // The flag must be undone with the refused reversal. An item flagged without its reversal
    // would still be in the total but could not be cancelled again.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM ITEMPOINTSALE WHERE POS_ID = :P AND IPS_CANCEL = 'S'"),
                            {{"P", posId}}).toInt(), 0);
    EXPECT_EQ(VariantText(db.queryValue(QStringLiteral("SELECT POS_VALUETOTGERAL FROM POINTSALE WHERE POS_ID = :P"),
                                        {{"P", posId}})),
              QStringLiteral("60.29"));
    ExecOrFail(db, QStringLiteral("DROP TRIGGER T_TESTE"));

    // Starts the record again whatever its state. The helper would skip this if the sale still
    // counted as in edit after the refusal.
    sale->StartSaleRecord(kOperator);
    const OutcomeWith<QString> cancelled = sale->CancelItem(3);
    ASSERT_TRUE(cancelled.ok()) << cancelled.text().toStdString();
    // The reversal keeps the item's number and product, takes its own description and has price
    // and total negative, with the quantity still printed as 1,00.
    EXPECT_EQ(cancelled.value, "003 0001 Item (03) Canc    1,00 UN   18  -25,90       -25,90 ");
    // The item and its reversal share IPS_ID 3, so the price in descending order is what puts the
    // sold row before the reversed one.
    const DbResult rows = db.query(QStringLiteral("SELECT IPS_ID, IPS_VALUEUNIT, IPS_CANCEL, PRD_ID FROM ITEMPOINTSALE "
                                                  "WHERE POS_ID = :P ORDER BY IPS_ID, IPS_VALUEUNIT DESC"), {{"P", posId}});
    QStringList seen;
    for (int r = 0; r < rows.rowCount(); ++r)
        seen << rows.value(r, "IPS_ID").toString() + ":" + VariantText(rows.value(r, "IPS_VALUEUNIT")) + ":" +
                    rows.value(r, "IPS_CANCEL").toString();
    // Both rows of item 3 carry the S. The reversal is thereby kept out of the list of items that
    // can be cancelled, which the last check counts.
    EXPECT_EQ(seen, QStringList({"1:25.90:N", "2:8.49:N", "3:25.90:S", "3:-25.90:S"}));
    const DbResult head = db.query(QStringLiteral("SELECT POS_VALUETOTGERAL, POS_QUANTIDY FROM POINTSALE WHERE POS_ID = :P"),
                                   {{"P", posId}});
    // 60.29 - 25.90 = 34.39.
    EXPECT_EQ(VariantText(head.value(0, "POS_VALUETOTGERAL")), QStringLiteral("34.39"));
    EXPECT_EQ(VariantText(head.value(0, "POS_QUANTIDY")), QStringLiteral("2.00")) << "the reversal takes its quantity back";
    // Nothing left to cancel of item 3; the others still are.
    ASSERT_TRUE(sale->OpenCancellableItems());
    EXPECT_EQ(ecf->cdsItemSaleCancel->RecordCount(), 2);
}

TEST_F(CounterSaleTest, TheDiscountStartsFromTheSumOfTheItems)
{
    ASSERT_TRUE(keyItem(QStringLiteral("7891000100103")).ok());
    ASSERT_TRUE(keyItem(QStringLiteral("7891000200209")).ok());
    // Another program left a stored total that is not the items' sum.
    ExecOrFail(db, QStringLiteral("UPDATE POINTSALE SET POS_VALUETOTGERAL = 99 WHERE POS_ID = :P"),
               {{"P", sale->CurrentSaleId}});
    // Leaves the current edit before the record is started again, so that the discount opens on a
    // sale taken up anew after the stored total was changed.
    sale->ContinueSelling();
    ASSERT_TRUE(sale->StartSaleRecord(kOperator).ok());
    const OutcomeWith<Money> subtotal = sale->OpenDiscount();
    ASSERT_TRUE(subtotal.ok());
    // 25.90 + 8.49, not the stored 99. The limit of the discount is measured against this amount,
    // so a wrong stored total cannot widen it.
    EXPECT_EQ(subtotal.value, Cents(3439));
    ecf->cdsPointSale->FieldByName("POS_VALUEDISCOUNT")->setAsMoney(Cents(3439));
    EXPECT_TRUE(sale->CheckDiscount(subtotal.value).ok()) << "a discount of the whole subtotal";
    // One cent above the subtotal is the smallest discount refused. The check reads the field in
    // the open record, so nothing needs to be saved between the two tries.
    ecf->cdsPointSale->FieldByName("POS_VALUEDISCOUNT")->setAsMoney(Cents(3440));
    EXPECT_EQ(sale->CheckDiscount(subtotal.value).message, QStringLiteral("Valor do Desconto não deve ser maior que o SubTotal"));
}

// There are two separate checks: a product without any NCM is refused whatever the terminal's
// setting, while the look-up in the table depends on PST_VALIDNCM.
TEST_F(CounterSaleTest, EveryItemSoldNeedsAnNcmTheTableHolds)
{
    ASSERT_TRUE(keyItem(QStringLiteral("7891000100103")).ok());
    EXPECT_TRUE(sale->CheckItemsNcm().ok());
    ASSERT_TRUE(keyItem(QStringLiteral("7891000600603")).ok());
    EXPECT_EQ(sale->CheckItemsNcm().message, QStringLiteral("Item[ 002 ] -  Produto[ 9 - SEM NCM ] sem NCM cadastrado ! "));
    // Cancelled, it no longer counts; beans' NCM is not in the table.
    sale->StartSaleRecord(kOperator);
    // The record has to be started before the cancellation, but the list of cancellable items need
    // not be opened first.
    ASSERT_TRUE(sale->CancelItem(2).ok());
    ASSERT_TRUE(keyItem(QStringLiteral("7891000200209")).ok());
    EXPECT_TRUE(sale->CheckItemsNcm().ok()) << "the table is asked only when the terminal validates NCM";
    ExecOrFail(db, QStringLiteral("UPDATE POSXSETTIGNS SET PST_VALIDNCM = 'S' WHERE PST_ID = 1"));
    // The setting was changed in the database only, and the loaded terminal keeps its old value
    // until it is read again.
    ecf->LoadTerminal(GetVolumeSerial());
    // The beans are item 003: the cancelled item keeps number 2 and it is not given out again.
    EXPECT_EQ(sale->CheckItemsNcm().message, QStringLiteral("Item[ 003 ] -  Produto[ 2 - FEIJAO 1KG ] com NCM Inválido ! "));
}

TEST_F(CounterSaleTest, ThePriceQueryBindsItsTextAndTakesWildcardsAsLetters)
{
    for (const char* sql : {
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, "
             "PRD_PRICESALE, PRD_EMBSALE, PRD_STATUS, PRD_PESADO) "
             "VALUES (10, 1, 1, 1, 'SABAO 50% MAIS', 'SABAO', '7891000700700', 3.00, 'UN', 'A', 'N')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, "
             "PRD_PRICESALE, PRD_EMBSALE, PRD_STATUS, PRD_PESADO) "
             "VALUES (11, 1, 1, 1, 'CAFE_EXPRESSO', 'CAFE EXP', '7891000800800', 9.00, 'UN', 'A', 'N')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, "
             "PRD_PRICESALE, PRD_EMBSALE, PRD_STATUS, PRD_PESADO) "
             "VALUES (12, 1, 1, 1, 'BRINDE SEM PRECO', 'BRINDE', '7891000900900', 0, 'UN', 'A', 'N')",
         })
        ExecOrFail(db, QString::fromUtf8(sql));
    // The percent sign and the underscore are wildcards of LIKE. Taken as such, a lone percent
    // sign would list every product offered and FEIJ_O would find FEIJAO; as letters they find
    // product 10 and nothing.
    const struct {
        const char* name;
        ProductSearchKind kind;
        const char* text;
        bool priceLocked;
        const char* found; // the products' codes in the order the statement gives them, sorted
    } cases[] = {
        {"a bar code", ProductSearchKind::Barcode, "7891000200209", false, "2"},
        {"an unknown bar code", ProductSearchKind::Barcode, "7890000000000", false, ""},
        {"a quote in a bar code", ProductSearchKind::Barcode, "' OR ''='", false, ""},
        {"a part of the description", ProductSearchKind::Description, "FEIJ", false, "2"},
        {"a percent sign is a letter", ProductSearchKind::Description, "50%", false, "10"},
        {"a lone percent sign finds its letter only", ProductSearchKind::Description, "%", false, "10"},
        {"an underscore is a letter", ProductSearchKind::Description, "E_E", false, "11"},
        {"an underscore never stands for another letter", ProductSearchKind::Description, "FEIJ_O", false, ""},
        {"a quote in the description", ProductSearchKind::Description, "' OR ''='", false, ""},
        {"no fiscal rule, not offered", ProductSearchKind::Description, "SEM REGRA", false, ""},
        {"a product without price", ProductSearchKind::Description, "BRINDE", false, "12"},
        {"without price while the price is locked", ProductSearchKind::Description, "BRINDE", true, ""},
    };
    // One dataset serves all the cases, and each search has to replace the rows of the one before.
    ClientDataSet* found = ecf->cdsSearchProduct;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunProductSearch(*found, c.kind, QString::fromUtf8(c.text), c.priceLocked, kCompany);
        QStringList codes;
        for (found->First(); !found->Eof(); found->Next())
            codes << found->FieldByName(QStringLiteral("CODIGO"))->asString();
        // Sorted as text, so 10 comes before 2. A new case that finds several products must list
        // its codes in that order.
        codes.sort();
        EXPECT_EQ(codes.join(' '), QString::fromLatin1(c.found));
    }
    // An empty description lists every product offered.
    RunProductSearch(*found, ProductSearchKind::Description, QString(), false, kCompany);
    // Products 1 to 12 without number 6, whose fiscal rule is inactive. Product 12 has no price
    // and is counted because the price is not locked here.
    EXPECT_EQ(found->RecordCount(), 11);
}
