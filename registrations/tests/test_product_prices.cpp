// A product's price rows on a shop database: the sale-price suggestion from the fiscal
// figure's ICMS rules as a table of worked examples, the checks of a row in their
// order, the incidence its company's regime gives it, the real markup, and what
// reaches the database with the product's save.
#include "registrations/ProductPrices.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/tests/ProductFixture.h"

#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"

#include <vector>

namespace {

using R = RegistrationResult;

// The text has to be a number Money can parse, written with a decimal point, because the parse
// result is dereferenced without a check. Only literals from this file are passed in.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Each test starts with product 1 loaded and already in edit, since price rows are changed as part
// of an open product. A test that inserts rows by SQL must therefore cancel and load again before
// it can see them.
class ProductPricesTest : public ProductFixture
{
protected:
    void SetUp() override
    {
        ProductFixture::SetUp();
        products = std::make_unique<ProductService>(DmProduct());
        // A fatal assertion in SetUp makes googletest skip the test body, so no test runs on a
        // product that failed to load or open.
        ASSERT_TRUE(products->Load(1).ok());
        ASSERT_TRUE(products->StartEdit());
    }
    void TearDown() override
    {
        // The service was built on the fixture's data module, so it is destroyed before the
        // fixture is torn down.
        products.reset();
        ProductFixture::TearDown();
    }

    ProductPrices& prices() { return products->prices(); }
    // The field is looked up in the current row on every call, so the helpers follow whichever row
    // was last started, edited or loaded.
    DataField* field(const char* name) { return prices().rows()->FieldByName(QString::fromLatin1(name)); }
    Money amount(const char* name) { return field(name)->asMoney(); }
    void set(const char* name, const Money& value) { field(name)->setAsMoney(value); }

    std::unique_ptr<ProductService> products;
};

// One worked example: the inputs typed into a row, then the five amounts expected from Calculate.
// Amounts are kept as text so that m() turns them into exact Money values rather than rounded
// doubles.
struct Suggestion {
    // It becomes the end of the googletest name, so it must be unique in the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    int supplier;   // 10 in São Paulo, 11 in the Simples in Paraná
    int company;    // 1 in São Paulo, 2 in Curitiba
    int figure;     // 3 with rules, 4 without
    const char* cost;
    const char* freight;
    const char* expenses;
    // Like freight and expenses, this and the entry IPI are amounts, not percentages. In
    // every_cost the replacement cost is 20 + 2 + 1 + 1.5 + 0.5 - 3 = 22.
    const char* sourceIcms;
    const char* entryIpi;
    const char* discount;
    const char* markup;
    const char* margin;
    // Expected; an empty replacement cost: the suggestion fails.
    const char* replacement;
    // The replacement cost less the purchase ICMS, which is taken on the supplier's cost alone: 11
    // - 12 % of 10 = 9.80, and in every_cost 22 - 12 % of 20 = 19.60. The Simples supplier's rate
    // is 7 %, giving 10.30.
    const char* goodsCost;
    // The goods cost divided by what markup and sale ICMS leave of the price. For a sale to Paraná
    // that is 9.80 / (1 - 0.30 - 0.12) = 16.90.
    const char* markupPrice;
    // The same division without the markup: 9.80 / (1 - 0.18) = 11.95. With no ICMS rules it
    // equals the goods cost.
    const char* zeroMargin;
    // The margin is added on top of the replacement cost, not the goods cost: 11 x 1.40 = 15.40.
    // ICMS therefore does not move it, and it stays the same for both suppliers.
    const char* marginPrice;
};

class PriceSuggestion : public ProductPricesTest, public ::testing::WithParamInterface<Suggestion>
{
};

TEST_P(PriceSuggestion, FollowsTheFiguresRatesExactly)
{
    const Suggestion& c = GetParam();
    // The fiscal figure belongs to the product, not to the row, so it is set there before the row
    // is started.
    products->SetValue(QStringLiteral("FGA_ID"), c.figure);
    ASSERT_TRUE(prices().StartRow().ok());
    // The two lookups also fill in the row's destination and origin states, on which the ICMS
    // rates depend. Setting COP_ID and SUP_ID directly would leave the states empty.
    ASSERT_TRUE(prices().CheckCompany(QString::number(c.company)).ok());
    ASSERT_TRUE(prices().CheckSupplier(QString::number(c.supplier)).ok());
    set("PRP_PRICECUST", m(c.cost));
    set("PRP_FRETE", m(c.freight));
    set("PRP_DESPACES", m(c.expenses));
    set("PRP_ICMSFONT", m(c.sourceIcms));
    set("PRP_IPIENTRADA", m(c.entryIpi));
    set("PRP_BONIF", m(c.discount));
    set("PRP_PERCMARKUP", m(c.markup));
    set("PRP_PERCMARGIN", m(c.margin));
    const R r = prices().Calculate();
    // A refusal is expected when the divisor is zero (82 % markup + 18 % ICMS = 100 %) or when
    // there is no supplier cost, even if freight is given.
    if (*c.replacement == 0) {
        EXPECT_EQ(r.kind, R::Refused);
        EXPECT_EQ(r.message, QStringLiteral("Erro ao gerar Sug. de Venda Markup, Percentual não permitido!"));
        // A failed calculation leaves none of the five results behind, not even the replacement
        // cost, which does not depend on the markup.
        for (const char* result : {"PRP_PRICEREP", "PRP_CUSTMER", "PRP_PRICEMARGZERO", "PRP_MARKUP", "PRP_MARGIN"})
            EXPECT_TRUE(field(result)->isNull()) << result;
        return;
    }
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(amount("PRP_PRICEREP"), m(c.replacement));
    EXPECT_EQ(amount("PRP_CUSTMER"), m(c.goodsCost));
    EXPECT_EQ(amount("PRP_MARKUP"), m(c.markupPrice));
    EXPECT_EQ(amount("PRP_PRICEMARGZERO"), m(c.zeroMargin));
    EXPECT_EQ(amount("PRP_MARGIN"), m(c.marginPrice));
}

// The suggestions go into two-decimal columns: 9,80 / 0,52 = 18,8462 is kept as 18,85.
INSTANTIATE_TEST_SUITE_P(
    Cases, PriceSuggestion,
    ::testing::Values(
        Suggestion{"purchase_12_sale_18", 10, 1, 3, "10", "1", "0", "0", "0", "0", "30", "40", "11", "9.80", "18.85", "11.95", "15.40"},
        // A Simples supplier's purchase rate comes from the rules of finality 15.
        Suggestion{"simples_supplier", 11, 1, 3, "10", "1", "0", "0", "0", "0", "30", "40", "11", "10.30", "19.81", "12.56", "15.40"},
        Suggestion{"every_cost", 10, 1, 3, "20", "2", "1", "1.5", "0.5", "3", "30", "25", "22", "19.60", "37.69", "23.90", "27.50"},
        Suggestion{"sale_to_parana_12", 10, 2, 3, "10", "1", "0", "0", "0", "0", "30", "40", "11", "9.80", "16.90", "11.14", "15.40"},
        Suggestion{"figure_without_rules", 10, 1, 4, "10", "1", "0", "0", "0", "0", "30", "40", "11", "11", "15.71", "11", "15.40"},
        // Markup and sale ICMS above 100 % give a negative suggestion.
        Suggestion{"markup_beyond_100", 10, 1, 3, "10", "1", "0", "0", "0", "0", "92", "40", "11", "9.80", "-98", "11.95", "15.40"},
        Suggestion{"markup_and_icms_100", 10, 1, 3, "10", "1", "0", "0", "0", "0", "82", "40", "", "", "", "", ""},
        Suggestion{"no_cost", 10, 1, 3, "0", "1", "0", "0", "0", "0", "30", "40", "", "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Several faults are planted at once, and each refusal must name the first one still left. The
// order of the steps is therefore the order of the checks in PostRow; a new check needs its step
// at the matching place.
TEST_F(ProductPricesTest, ARowIsCheckedInOrderBeforeItIsPosted)
{
    ASSERT_TRUE(prices().StartRow().ok());
    EXPECT_EQ(field("COP_ID")->asInteger(), 1); // the shop's company
    EXPECT_EQ(amount("PRP_PERCMARKUP"), m("30"));
    field("COP_ID")->clear();
    // Supplier 99 is wrong from the start but surfaces only at the fifth refusal, after the
    // missing states and the company. The negative freight set below comes last of all.
    field("SUP_ID")->setAsInteger(99);
    set("PRP_PERCMARKUP", Money());
    set("PRP_PERCMARGIN", Money());
    set("PRP_FRETE", m("-1"));
    struct Step {
        const char* message;
        const char* field;
        std::function<void()> fix;
    };
    // A fix may plant the next fault: company 9 fills the empty field and then fails as invalid.
    // The missing origin state points to SUP_ID, because the origin comes with the supplier.
    const std::vector<Step> steps{
        {"O campo Origem deve ser preenchido", "SUP_ID", [&] { field("PRP_UFORIGEM")->setAsString("SP"); }},
        {"O campo Destino deve ser preenchido", "PRP_UFDESTINO", [&] { field("PRP_UFDESTINO")->setAsString("SP"); }},
        {"O campo Empresa deve ser preenchido", "COP_ID", [&] { field("COP_ID")->setAsInteger(9); }},
        {"O campo Empresa é inválido", "COP_ID", [&] { field("COP_ID")->setAsInteger(1); }},
        {"O campo Fornecedor é inválido", "SUP_ID", [&] { field("SUP_ID")->setAsInteger(10); }},
        {"O campo Custo Fornecedor deve ser preenchido", "PRP_PRICECUST", [&] { set("PRP_PRICECUST", m("10")); }},
        {"O campo Markup deve ser preenchido", "PRP_PERCMARKUP", [&] { set("PRP_PERCMARKUP", m("30")); }},
        {"O campo Margem deve ser preenchido", "PRP_PERCMARGIN", [&] { set("PRP_PERCMARGIN", m("40")); }},
        {"O campo Frete não pode ser negativo!", "PRP_FRETE", [&] { set("PRP_FRETE", m("1")); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        const R r = prices().PostRow();
        EXPECT_EQ(r.kind, R::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(step.message));
        EXPECT_EQ(r.field, QString::fromLatin1(step.field));
        // A refused post keeps the row open, so the next fix goes into the same row.
        EXPECT_TRUE(prices().IsEditing());
        step.fix();
    }
    const R r = prices().PostRow();
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_FALSE(prices().IsEditing());
    // The real key is given when the row is posted, before the product is saved.
    EXPECT_EQ(field("PRP_ID")->asInteger(), 101);
    EXPECT_EQ(amount("PRP_PRICESALE"), m("2.50"));
    EXPECT_EQ(amount("PRP_MARKUP"), m("18.85"));
    EXPECT_EQ(field("SUP_NAME")->asString(), QStringLiteral("DISTRIBUIDORA PAULISTA"));
    // Nothing is written before the product is.
    EXPECT_EQ(count(QStringLiteral("PRICEPRODUCT")), 0);
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(value(QStringLiteral("SELECT PRP_MARKUP FROM PRICEPRODUCT WHERE PRP_ID = 101 AND PRD_ID = 1")).value<Money>(), m("18.85"));
}

// The markup of 82 % and the sale ICMS of 18 % use up the whole price, so no suggestion exists.
// PostRow still answers ok and carries the text as a warning; callers must look at the message
// even on success.
TEST_F(ProductPricesTest, ASuggestionThatFailsWarnsButTheRowIsStillPosted)
{
    ASSERT_TRUE(prices().StartRow().ok());
    ASSERT_TRUE(prices().CheckCompany(QStringLiteral("1")).ok());
    ASSERT_TRUE(prices().CheckSupplier(QStringLiteral("10")).ok());
    set("PRP_PRICECUST", m("10"));
    set("PRP_PERCMARKUP", m("82"));
    const R r = prices().PostRow();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.message, QStringLiteral("Erro ao gerar Sug. de Venda Markup, Percentual não permitido!"));
    EXPECT_FALSE(prices().IsEditing());
    EXPECT_EQ(amount("PRP_PRICEREP"), m("10")); // the cost, as the row had it
}

TEST_F(ProductPricesTest, TheIncidenceFollowsTheRegimeOfTheRowsOwnCompany)
{
    // The shop works as company 1 (Lucro Real) throughout; the row is company 3's.
    struct Case {
        const char* regime;
        const char* incidence;
    };
    // The last regime has no incidence of its own and must leave the X that was in the row.
    const Case cases[] = {{"LR", "A"}, {"LP", "S"}, {"SI", "N"}, {"II", "N"}, {"DC", "X"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regime);
        // The regime changes while the product is already open, so the lookup has to read it from
        // the database rather than from what was loaded with the product.
        exec(QStringLiteral("UPDATE COMPANY SET COP_REGFED = :R WHERE COP_ID = 3"), {{"R", QString::fromLatin1(c.regime)}});
        ASSERT_TRUE(prices().StartRow().ok());
        field("PRP_INCIDE")->setAsString(QStringLiteral("X"));
        ASSERT_TRUE(prices().CheckCompany(QStringLiteral("3")).ok());
        EXPECT_EQ(field("PRP_INCIDE")->asString(), QString::fromLatin1(c.incidence));
        ASSERT_TRUE(prices().CheckSupplier(QStringLiteral("10")).ok());
        set("PRP_PRICECUST", m("10"));
        ASSERT_TRUE(prices().PostRow().ok());
        // Posting checks the company again and must arrive at the same incidence.
        EXPECT_EQ(field("PRP_INCIDE")->asString(), QString::fromLatin1(c.incidence));
    }
}

// The cost of -3 would be refused by PostRow. Leaving the row has to discard it, or the product's
// save would write it without those checks.
TEST_F(ProductPricesTest, LeavingTheDialogWithoutGravarDropsTheRowInsteadOfSavingItUnchecked)
{
    ASSERT_TRUE(prices().StartRow().ok());
    set("PRP_PRICECUST", m("-3"));
    prices().LeaveRow();
    EXPECT_EQ(prices().rows()->RecordCount(), 0);
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(count(QStringLiteral("PRICEPRODUCT")), 0);
}

TEST_F(ProductPricesTest, ARetiredRowLeavesTheListWithTheSaveAndStaysWhenTheProductIsCancelled)
{
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, SUP_ID, PRP_STATUS, PRP_PRICECUST) VALUES (7, 1, 1, 10, 'A', 5)"));
    // The row was inserted behind the service's back, so the product is loaded again to bring it
    // into the list.
    products->Cancel();
    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->StartEdit());
    ASSERT_TRUE(prices().RetireRow());
    products->Cancel();
    EXPECT_EQ(value(QStringLiteral("SELECT PRP_STATUS FROM PRICEPRODUCT WHERE PRP_ID = 7")).toString(), QStringLiteral("A"));

    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->StartEdit());
    ASSERT_TRUE(prices().RetireRow());
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(value(QStringLiteral("SELECT PRP_STATUS FROM PRICEPRODUCT WHERE PRP_ID = 7")).toString(), QStringLiteral("I"));
    // Save loads the product again, and inactive rows are not part of that load.
    EXPECT_EQ(prices().rows()->RecordCount(), 0);
}

TEST_F(ProductPricesTest, AnEditedRowKeepsItsKeyEvenWhenItLooksLikeANewOnesPlaceholder)
{
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, SUP_ID, PRP_STATUS, PRP_PRICECUST, PRP_UFORIGEM, "
                        "PRP_UFDESTINO) VALUES (99999, 1, 1, 10, 'A', 5, 'SP', 'SP')"));
    products->Cancel();
    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->StartEdit());
    ASSERT_TRUE(prices().EditRow());
    // A row that had none takes the product's markup and margin.
    EXPECT_EQ(amount("PRP_PERCMARKUP"), m("30"));
    EXPECT_EQ(amount("PRP_PERCMARGIN"), m("40"));
    set("PRP_PRICECUST", m("6"));
    ASSERT_TRUE(prices().PostRow().ok());
    // Only a new row draws a key. Replacing this one would lose the link to the stored row, so the
    // count of 1 and the new cost below show an update and not a second insert.
    EXPECT_EQ(field("PRP_ID")->asInteger(), 99999);
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(count(QStringLiteral("PRICEPRODUCT")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT PRP_PRICECUST FROM PRICEPRODUCT WHERE PRP_ID = 99999")).toDouble(), 6.0);
}

// The real markup is the share of the sale price left after taxes and goods cost: (2.50 - 1.50) /
// 2.50 = 40 %. With no price there is nothing to divide by, so the answer is empty and not zero.
TEST_F(ProductPricesTest, TheRealMarkupIsEmptyWithoutASalePrice)
{
    ASSERT_TRUE(prices().StartRow().ok());
    set("PRP_CUSTMER", m("1.50"));
    struct Case {
        const char* price;
        const char* pis;
        const char* cofins;
        const char* saleIcms;
        const char* markup; // empty: none
    };
    // With PIS and COFINS, (2.2688 - 1.50) / 2.50 = 30.752 %. With 18 % ICMS the net value is
    // 2.05, and 0.55 / 2.50 = 22 %.
    const Case cases[] = {
        {"2.50", "0", "0", "0", "40"},
        // Net value 2,50 - 2,50 x 9,25 % = 2,26875, kept at 2,2688.
        {"2.50", "1.65", "7.60", "0", "30.752"},
        {"2.50", "0", "0", "18", "22"},
        {"0", "0", "0", "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        products->SetValue(QStringLiteral("PRD_PRICESALE"), QVariant::fromValue(m(c.price)));
        products->SetValue(QStringLiteral("PRD_PIS"), QVariant::fromValue(m(c.pis)));
        products->SetValue(QStringLiteral("PRD_COFINS"), QVariant::fromValue(m(c.cofins)));
        const std::optional<Money> real = prices().MarkupReal(m(c.saleIcms));
        if (*c.markup == 0) {
            EXPECT_FALSE(real.has_value());
        } else {
            ASSERT_TRUE(real.has_value());
            EXPECT_EQ(*real, m(c.markup));
        }
    }
}

} // namespace
