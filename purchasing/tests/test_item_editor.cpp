// The purchase invoice's item editor without its window: the tax figures of the
// worked examples, the cost formation, the checks of "Gravar" and the ways a product
// is found.

#include "purchasing/tests/PurchaseFixture.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "purchasing/ItemTaxes.h"

using namespace purchasetest;

namespace {

// Drives the item editor through its datasets and event methods, with no window involved. A test
// opens an invoice, startItem fills one item as a user would, and the results are read from the
// item and price fields or from the editor's Last... figures. Tests that save go on to PostItem,
// whose Outcome carries the refused field, the message or a warning. The item must be inserted
// before the editor is shown, and it stays in editing until PostItem or Cancel ends it, so a test
// that needs a second item on the same invoice ends the first one. The rules of CalcItemIcms and
// UnitItemCosts are also tested on their own, without fixture or database.
class ItemEditor : public PurchaseFixture
{
protected:
    // "Incluir" with the CST box left empty, so that the rule's CST applies.
    void startItem(int product, const char* quantity, const char* total, const char* cst = "")
    {
        // The ASSERT lines in this helper end only the helper when they fail, since it is a plain
        // void function; the calling test runs on and reports further failures.
        ASSERT_TRUE(entry->StartItemInsert().ok());
        items->Show();
        // The CST is set before ProductEntered, so the product's rule meets the box as the test
        // wants it.
        itemField("IDB_CST")->setAsString(QString::fromLatin1(cst));
        itemField("PRD_ID")->setAsInteger(product);
        // The product must be accepted before quantity and total are keyed; its Outcome text goes
        // into the failure message.
        const Outcome found = items->ProductEntered();
        ASSERT_TRUE(found.ok()) << found.text().toStdString();
        itemField("IDB_QUANTIDY")->setAsMoney(money(quantity));
        itemField("IDB_VALUETOT")->setAsMoney(money(total));
        // Runs after both quantity and total are set, as the two together give the unit cost: 2
        // units for 20 cost 10 each.
        items->TotalEntered();
        // Comes last, when the product, the total and the CST that the tax figures depend on are
        // all in the item.
        ASSERT_TRUE(items->LoadItemFiscalData(1).ok());
    }
    // Reads the column as the item row holds it, at the column's decimals, while LastIcms and
    // LastCost keep the unrounded figures.
    Money item(const char* name) const { return itemField(name)->asMoney(); }
    Money price(const char* name) const { return priceField(name)->asMoney(); }
};

// One ICMS example with its figures as decimal text, so that they reach Money exactly and never
// pass through a double. The rate, base and exact value are compared with the editor's last
// calculation, the base and stored value with the item's columns.
struct IcmsCase {
    const char* name;
    int supplier;
    int product;
    const char* total;
    const char* rate;
    const char* base;
    const char* exact;   // the ICMS as worked out
    const char* stored;  // the item's column, at its two decimals
};

// The first row shows the two precisions: a base of 66.67 at 18 % gives 12.0006, which the editor
// reports in full and the item column holds as 12.00. The second row has the same product from a
// Simples supplier, where the reduction is not applied and 100 at 18 % gives 18.
TEST_F(ItemEditor, theIcmsOfTheWorkedExamples)
{
    const IcmsCase cases[] = {
        {"cst020_reduced_for_a_supplier_outside_the_simples", kPaulista, kReduced, "100", "18", "66.67", "12.0006", "12"},
        {"cst020_whole_base_for_a_simples_supplier", kSimplesSp, kReduced, "100", "18", "100", "18", "18"},
        {"cst010_at_rate_0_has_neither_rate_nor_base", kPaulista, kSubstituted, "100", "0", "0", "0", "0"},
        {"cst000_whole_base", kPaulista, kRice, "100", "18", "100", "18", "18"},
    };
    for (const IcmsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp for the test, so each round first takes that state
        // down and then builds a new one. This gives every case a fresh database and invoice, and
        // leaves the last SetUp to be matched by the framework's own TearDown.
        TearDown();
        SetUp();
        newInvoice(kPurchase, c.supplier);
        startItem(c.product, "1", c.total);
        EXPECT_EQ(items->LastIcms().rate, money(c.rate));
        EXPECT_EQ(items->LastIcms().base, money(c.base));
        EXPECT_EQ(items->LastIcms().value, money(c.exact));
        EXPECT_EQ(item("IDB_BCICMS"), money(c.base));
        EXPECT_EQ(item("IDB_VALUEICMS"), money(c.stored));
    }
}

// Both products are entered on the same invoice, one after the other, so the second also shows
// that nothing of the substitution item gets in the way of the interstate one.
TEST_F(ItemEditor, substitutionAndInterstateSharesOfTheWorkedExamples)
{
    newInvoice(kPurchase, kPaulista);
    startItem(kSubstituted, "1", "100");
    // startItem left the CST empty, so 010 can only have come from the product's rule.
    EXPECT_EQ(itemField("IDB_CST")->asString(), QStringLiteral("010"));
    EXPECT_EQ(item("IDB_MVAIVA"), money("40"));
    EXPECT_EQ(item("IDB_ICMSSTDEBIT"), money("18"));
    EXPECT_EQ(item("IDB_ICMSSTCREDIT"), money("12"));
    EXPECT_EQ(item("IDB_ICMSCREDITST"), money("12"));
    // Ends the first item without saving it, so that startItem can insert the next one.
    items->Cancel();

    startItem(kInterstate, "1", "80");
    const InterstateShares& s = items->LastInterstate();
    // The figures hang together: 1.60 is 2 % of the base of 80, while 2.88 and 1.92 add up to
    // 4.80, which is 6 % of it, split 60 to 40 between destination and origin.
    EXPECT_EQ(s.base, money("80"));
    EXPECT_EQ(s.fcp, money("1.60"));
    EXPECT_EQ(s.destination, money("2.88"));
    EXPECT_EQ(s.origin, money("1.92"));
    EXPECT_EQ(item("IDB_ICMSUFDEST"), money("2.88"));
    EXPECT_EQ(item("IDB_ICMSUFREMET"), money("1.92"));
}

// Calls the two calculations directly. Every ICMS case has the same amounts, so the full base is
// 100 + 15 freight - 5 discount = 110, and only the CST, the supplier's regime and the rates
// differ.
TEST(ItemTaxes, theRulesAtTheirEdges)
{
    // In the forced-rate case the 50 % reduction turns 110 into 55 and the forced 12 % gives 6.6,
    // yet the rate returned is still the rule's 18. The first two cases differ only in the
    // supplier's regime: at rate 0 CST 000 loses its base outside the Simples and keeps 110 inside
    // it. CST 070 loses the base at rate 0 even for a Simples supplier.
    const struct {
        const char* name;
        const char* cst;
        bool notSimples;
        const char* ruleRate;
        const char* reduction;
        const char* forced;
        const char* rate;
        const char* base;
        const char* value;
    } cases[] = {
        {"outside_the_simples_at_rate_0_has_no_base", "000", true, "0", "0", "0", "0", "0", "0"},
        {"a_simples_supplier_keeps_the_base_at_rate_0", "000", false, "0", "0", "0", "0", "110", "0"},
        {"a_forced_rate_prices_the_base", "020", true, "18", "50", "12", "18", "55", "6.6"},
        {"cst070_at_rate_0_has_no_base", "070", false, "0", "10", "0", "0", "0", "0"},
        {"another_situation_has_no_base_and_keeps_its_rate", "060", true, "18", "0", "0", "7", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemIcmsInput in;
        in.cst = QString::fromLatin1(c.cst);
        in.itemTotal = *Money::parse(QStringLiteral("100"));
        in.freight = *Money::parse(QStringLiteral("15"));
        in.discount = *Money::parse(QStringLiteral("5"));
        in.supplierNotSimples = c.notSimples;
        in.ruleRate = *Money::parse(QString::fromLatin1(c.ruleRate));
        in.reduction = *Money::parse(QString::fromLatin1(c.reduction));
        in.forcedRate = *Money::parse(QString::fromLatin1(c.forced));
        // The rate already on the item, 7, differs from every rule rate and forced rate in the
        // table, so a 7 in the result proves that the old rate was kept, as it is for CST 060.
        in.rate = *Money::parse(QStringLiteral("7"));
        const ItemIcms r = CalcItemIcms(in);
        EXPECT_EQ(r.rate, *Money::parse(QString::fromLatin1(c.rate)));
        EXPECT_EQ(r.base, *Money::parse(QString::fromLatin1(c.base)));
        EXPECT_EQ(r.value, *Money::parse(QString::fromLatin1(c.value)));
    }
    const ItemCosts item{Money::fromInt(10), Money::fromInt(4), Money(), Money::fromInt(-1), Money::fromInt(50)};
    // With mode 0 the costs are amounts for the whole item and are divided by the quantity of 4:
    // the discount of 10 becomes 2.5 and the freight of 4 becomes 1.
    const ItemCosts byValue = UnitItemCosts(0, item, Money::fromInt(4), Money::fromInt(20));
    EXPECT_EQ(byValue.discount, *Money::parse(QStringLiteral("2.5")));
    EXPECT_EQ(byValue.freight, Money::fromInt(1));
    EXPECT_EQ(byValue.st, Money()) << "a cost below 0 spreads nothing";
    // With mode 1 the same numbers are percentages of the last argument, 20: 10 % gives a discount
    // of 2 and 50 % gives an entry IPI of 10. The quantity plays no part in these results.
    const ItemCosts byPercent = UnitItemCosts(1, item, Money::fromInt(4), Money::fromInt(20));
    EXPECT_EQ(byPercent.discount, Money::fromInt(2));
    EXPECT_EQ(byPercent.entryIpi, Money::fromInt(10));
    // A quantity of 0 yields 0 instead of a division by zero.
    EXPECT_EQ(UnitItemCosts(0, item, Money(), Money::fromInt(20)).discount, Money()) << "no quantity";
    // A mode other than 0 and 1 spreads nothing, although the item has a freight of 4.
    EXPECT_EQ(UnitItemCosts(2, item, Money::fromInt(4), Money::fromInt(20)).freight, Money());
}

// One unit costs 10 and bears 1 of freight, so the replacement cost is 11. Taking off the purchase
// ICMS, 18 % of 10 = 1.8, leaves a net cost of 9.2.
TEST_F(ItemEditor, costFormationOfTheWorkedExample)
{
    newInvoice(kPurchase, kPaulista);
    startItem(kRice, "1", "10");
    // The unit freight is keyed after startItem, so CostKey has to run afterwards for the prices
    // to include it.
    itemField("IDB_VALUEUNITFRETE")->setAsMoney(money("1"));
    ASSERT_TRUE(items->CostKey(true).ok());
    EXPECT_EQ(items->PurchaseRate(), money("18"));
    EXPECT_EQ(items->SaleRate(), money("18"));
    const SalePriceOutput& cost = items->LastCost();
    EXPECT_EQ(cost.replacementCost, money("11"));
    EXPECT_EQ(cost.netCost, money("9.2"));
    // Both prices agree with the net cost divided by a remaining share: 9.2 / 0.4835 = 19.0279
    // here and 9.2 / 0.7835 = 11.7422 for the zero margin. The two shares differ by 0.30.
    EXPECT_EQ(cost.markupPrice, money("19.0279"));
    EXPECT_EQ(cost.zeroMarginPrice, money("11.7422"));
    // The price row keeps them at its columns' decimals; the markup price is
    // PRP_MARKUP and the replacement cost with the margin (40 %) PRP_MARGIN, as the
    // product registration's price rows hold them.
    EXPECT_EQ(price("PRP_PRICEREP"), money("11"));
    EXPECT_EQ(price("PRP_CUSTMER"), money("9.2"));
    EXPECT_EQ(price("PRP_MARKUP"), money("19.03"));
    EXPECT_EQ(price("PRP_PRICEMARGZERO"), money("11.74"));
    // 11 * 1.4 = 15.4: this margin is laid on the replacement cost, not on the net cost.
    EXPECT_EQ(price("PRP_MARGIN"), money("15.4"));
    EXPECT_EQ(items->MarkupReal(), money("42.8286"));

    ASSERT_TRUE(items->PostItem().ok());
    EXPECT_EQ(item("IDB_PRICEREP"), money("11"));
    EXPECT_EQ(priceField("PRP_INCIDE")->asString(), QStringLiteral("S")) << "Lucro Presumido";
    EXPECT_EQ(priceField("PRP_STATUS")->asString(), QStringLiteral("A"));
    // The unit freight of 1 times the quantity of 1 gives the item's freight.
    EXPECT_EQ(item("IDB_VALUEFRETE"), money("1"));
}

// The same rice takes a different rule for each supplier. The first two suppliers share CFOP 1102,
// so only the rule's id tells them apart; the third gets 2102, the leading 2 marking a purchase
// from another state.
TEST_F(ItemEditor, aSimplesSupplierTakesOnlyTheRulesOfFinality15)
{
    const struct {
        int supplier;
        int rule;
        const char* cfop;
    } cases[] = {{kPaulista, 1, "1102"}, {kSimplesSp, 4, "1102"}, {kParana, 3, "2102"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.supplier);
        TearDown();
        SetUp();
        newInvoice(kPurchase, c.supplier);
        startItem(kRice, "1", "10");
        EXPECT_EQ(itemField("IFG_ID")->asInteger(), c.rule);
        EXPECT_EQ(itemField("CFO_CODE")->asString(), QString::fromLatin1(c.cfop));
    }
}

// Each case starts from an item that would pass and spoils a single field, so the refusal can only
// come from that field. The Outcome must name the field as well as the message, because a product
// that is missing and one without a rule share a field but not a text.
TEST_F(ItemEditor, gravarChecksTheItemInOrder)
{
    const struct {
        const char* name;
        // The lambdas capture the fixture and run only after startItem, when there is an open item
        // to spoil. They set the field without calling its ...Entered method, so that PostItem
        // itself has to find the problem.
        std::function<void()> spoil;
        const char* field;
        const char* message;
    } cases[] = {
        {"no_product", [this] { itemField("PRD_ID")->clear(); }, "PRD_ID",
         "O campo produto deve ser preenchido!"},
        {"product_without_a_rule", [this] { itemField("PRD_ID")->setAsInteger(kNoRule); },
         "PRD_ID", "O campo produto é inválido"},
        {"cfop_the_operation_does_not_allow",
         [this] { itemField("CFO_ID")->setAsInteger(kCfop1403); }, "CFO_ID",
         "CFOP inválido!"},
        {"zero_quantity", [this] { itemField("IDB_QUANTIDY")->setAsMoney(Money()); },
         "IDB_QUANTIDY", "O campo quantidade deve ser preenchido!"},
        {"negative_quantity",
         [this] { itemField("IDB_QUANTIDY")->setAsMoney(Money::fromInt(-2)); },
         "IDB_QUANTIDY", "O campo quantidade deve ser preenchido!"},
        {"no_unit_cost", [this] { itemField("IDB_VALUEUNIT")->clear(); },
         "IDB_VALUEUNIT", "O campo Custo Fornecedor deve ser preenchido!"},
    };
    newInvoice(kPurchase, kPaulista);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startItem(kRice, "2", "20");
        c.spoil();
        const Outcome r = items->PostItem();
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_NE(dm->cdsItemDriveBuy->State(), DataSetState::Browse) << "the item stays being edited";
        // PostItem left the refused item in editing; it is cancelled here because all cases share
        // one invoice.
        items->Cancel();
    }
    // Neither the refused attempts nor the cancels may leave an item or a price row behind.
    EXPECT_TRUE(dm->cdsItemDriveBuy->IsEmpty());
    EXPECT_TRUE(dm->cdsPriceProduct->IsEmpty());
}

// An item with a total of 0 is accepted for both issuers. With a third-party issuer the Outcome is
// ok but still carries a message, so ok() alone does not mean there is nothing to show; with an
// own issuer the message is empty.
TEST_F(ItemEditor, aSuppliersFreeItemWarnsAndUpdatesNoCost)
{
    const struct {
        IssuerKind kind;
        int issuer;
        bool warned;
    } cases[] = {{IssuerKind::Third, kPaulista, true}, {IssuerKind::Own, kCustomer, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TearDown();
        SetUp();
        newInvoice(kBonus, c.issuer, kCash, c.kind);
        startItem(kRice, "3", "0");
        const Outcome r = items->PostItem();
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        EXPECT_EQ(r.message.isEmpty(), !c.warned);
        if (c.warned) {
            EXPECT_EQ(r.message, QStringLiteral("Erro ao gerar Sug. de Venda Markup, Percentual não permitido!"));
        }
        EXPECT_EQ(dm->cdsItemDriveBuy->RecordCount(), 1);
        EXPECT_TRUE(dm->cdsPriceProduct->IsEmpty()) << "no price row tells the product it costs 0";
        // Margin and markup stay null rather than 0, as there is no cost to work them out from.
        EXPECT_TRUE(itemField("MARGEM")->isNull());
        EXPECT_TRUE(itemField("MARKUP")->isNull());
    }
    // Posts the invoice of the last round only, since SetUp replaced the earlier one. The stock
    // must rise by the 3 free units while the price table gets no row for the product.
    ASSERT_TRUE(post().ok());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEPRODUCT WHERE PRD_ID = :P"), {{"P", kRice}}), 0);
    EXPECT_EQ(directStock(kRice), money("3"));
}

// The total starts at 0 and only the unit cost is keyed afterwards, so once the item is posted its
// total must be 2 * 4.5 = 9. The price row takes the unit cost of 4.5.
TEST_F(ItemEditor, anItemPostedWithoutATotalGetsQuantityTimesUnitCost)
{
    newInvoice(kPurchase, kPaulista);
    startItem(kBeans, "2", "0");
    itemField("IDB_VALUEUNIT")->setAsMoney(money("4.5"));
    items->UnitCostEntered();
    ASSERT_TRUE(items->PostItem().ok());
    EXPECT_EQ(item("IDB_VALUETOT"), money("9"));
    EXPECT_EQ(price("PRP_PRICECUST"), money("4.5"));
}

TEST_F(ItemEditor, anEmptyCstOutsideTheProfitRegimesBecomes090)
{
    newInvoice(kPurchase, kPaulista);
    // The company is changed before the item is started and announced through HeaderEntered, so
    // that the item is worked out under the branch's regime.
    field("COP_ID")->setAsInteger(kBranch);
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::Company).ok());
    // The item is filled by hand instead of through startItem, because ProductEntered would let
    // the rule supply a CST and here it has to reach PostItem empty.
    ASSERT_TRUE(entry->StartItemInsert().ok());
    itemField("PRD_ID")->setAsInteger(kRice);
    itemField("IDB_CST")->setAsString(QString());
    // A base of 10 is planted so that the 0 expected below shows PostItem clearing it along with
    // the change to 090.
    itemField("IDB_BCICMS")->setAsMoney(money("10"));
    itemField("IDB_QUANTIDY")->setAsMoney(money("2"));
    itemField("IDB_VALUETOT")->setAsMoney(money("10"));
    ASSERT_TRUE(items->PostItem(QStringLiteral("I")).ok());
    EXPECT_EQ(itemField("IDB_CST")->asString(), QStringLiteral("090"));
    EXPECT_EQ(item("IDB_BCICMS"), Money());
    // No unit cost was keyed: 10 / 2 = 5.
    EXPECT_EQ(item("IDB_VALUEUNIT"), money("5")) << "the import's unit cost comes from the total";
    EXPECT_EQ(priceField("PRP_INCIDE")->asString(), QStringLiteral("N"));
}

TEST_F(ItemEditor, aProductIsFoundByBarcodeOrByTheSuppliersReference)
{
    // The service product gets a reference from supplier 10, the one on this invoice, because
    // references of other suppliers are refused.
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) "
                        "VALUES (4, :P, 10, 'SAC-03', 'A')"),
         {{"P", kService}});
    newInvoice(kPurchase, kPaulista);
    ASSERT_TRUE(entry->StartItemInsert().ok());
    EXPECT_TRUE(items->BarcodeLeft(QStringLiteral("7891000100103")).ok());
    EXPECT_EQ(itemField("PRD_ID")->asInteger(), kRice);
    EXPECT_EQ(itemField("PDS_IDSUP")->asString(), QStringLiteral("ARZ-01"));
    // The text for a product without a bar code is no error: the Outcome is Nothing and the
    // product found before stays in the item.
    EXPECT_EQ(items->BarcodeLeft(QStringLiteral("SEM GTIN")).kind, Outcome::Nothing);
    EXPECT_EQ(itemField("PRD_ID")->asInteger(), kRice);

    // The reference search shows the bar code as its code; the product comes from the
    // reference, which also finds one without a bar code.
    const Outcome chosen = items->ReferenceChosen(QStringLiteral("SAC-03"));
    ASSERT_TRUE(chosen.ok()) << chosen.text().toStdString();
    EXPECT_EQ(itemField("PRD_ID")->asInteger(), kService);
    EXPECT_EQ(itemField("PDS_ID")->asInteger(), 4);
    EXPECT_EQ(itemField("CFO_CODE")->asString(), QStringLiteral("1102"));

    // ReferenceEntered works from the id in PDS_ID, while ReferenceChosen takes the reference's
    // text; both fill in the product.
    itemField("PDS_ID")->setAsInteger(2);
    ASSERT_TRUE(items->ReferenceEntered().ok());
    EXPECT_EQ(itemField("PRD_ID")->asInteger(), kBeans);
    EXPECT_EQ(itemField("PDS_IDSUP")->asString(), QStringLiteral("FJ-02"));

    // Supplier 11's reference is not this supplier's.
    itemField("PDS_ID")->setAsInteger(3);
    EXPECT_EQ(items->ReferenceEntered().message, QStringLiteral("Referência do Fornecedor inválida!"));
    EXPECT_EQ(items->ReferenceChosen(QStringLiteral("PR-FEIJAO")).message, QStringLiteral("Referência do Fornecedor inválida!"));

    itemField("CFO_ID")->setAsInteger(kCfop1403);
    EXPECT_EQ(items->CfopEntered().message, QStringLiteral("CFOP inválido!"));
    itemField("PRD_ID")->setAsInteger(kNoRule);
    EXPECT_EQ(items->ProductEntered().message, QStringLiteral("Produto não configurado para essa Figura Fiscal"));
    // The product still has no rule, yet the message is now about the operation type, so that
    // check comes before the search for a rule.
    field("TPT_ID")->clear();
    EXPECT_EQ(items->ProductEntered().message, QStringLiteral("O Tipo da Operação deve ser informado!"));
}

} // namespace
