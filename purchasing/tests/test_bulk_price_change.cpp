// The bulk change of ticked products on the shop database: each price kind on the
// stored price, the other columns, the checks of the dialog, and a change that would
// leave a negative price refused with every price as it was.
#include "purchasing/BulkPriceChange.h"
#include "purchasing/tests/PurchaseFixture.h"

namespace {

using namespace purchasetest;

// Changes products of a seeded shop with ApplyBulkPriceChange and reads the PRODUCT rows back by
// SQL, so the stored result is compared and not only the Outcome. Products 1, 2 and 3 start at
// 25.90, 8.50 and 3; a ticked entry pairs an id with the price the list showed.
// ValidateBulkPriceChange and BulkPriceChangeNotices work from the filled change alone, without a
// list of products. A refused change has to leave the sale prices, the prior price and the
// discount untouched.
class BulkPriceChangeTest : public PurchaseFixture
{
protected:
    Money price(int id) { return money(value(QStringLiteral("SELECT PRD_PRICESALE FROM PRODUCT WHERE PRD_ID = :ID"), {{"ID", id}})); }
    // The column is NULL until a bulk change reaches the product, and even a change without a new
    // price fills it.
    Money prior(int id) { return money(value(QStringLiteral("SELECT PRD_PRICEPRIOR FROM PRODUCT WHERE PRD_ID = :ID"), {{"ID", id}})); }
    // The list shows other prices than the stored ones, so the prior price is told apart.
    std::vector<TickedProduct> ticked() { return {{1, money("25.00")}, {2, money("8.00")}}; }
};

TEST_F(BulkPriceChangeTest, EachKindChangesTheStoredPriceAndKeepsTheListedOneAsPrior)
{
    // Ten percent on 25.90 is 2.59, hence 28.49 and 23.31; on 8.50 it is 0.85, hence 9.35 and
    // 7.65. Working from the listed 25.00 would give 27.50, so a change that starts from the wrong
    // price fails in each row but the Fixed one.
    const struct {
        PriceChangeKind kind;
        const char* value;
        const char* rice;  // from 25.90
        const char* beans; // from 8.50
    } cases[] = {
        {PriceChangeKind::AddPercent, "10", "28.49", "9.35"},
        {PriceChangeKind::SubtractPercent, "10", "23.31", "7.65"},
        {PriceChangeKind::AddValue, "1.5", "27.40", "10.00"},
        {PriceChangeKind::SubtractValue, "2", "23.90", "6.50"},
        {PriceChangeKind::Fixed, "12", "12", "12"},
        {PriceChangeKind::AddValue, "-0.9", "25.00", "7.60"}, // a negative value is taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rice);
        // Both prices go back to their start for each case; otherwise the second case would work
        // on the 28.49 and 9.35 left by the first.
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = 25.90 WHERE PRD_ID = 1"));
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = 8.50 WHERE PRD_ID = 2"));
        BulkPriceChange change;
        change.kind = c.kind;
        change.price = money(c.value);
        ASSERT_TRUE(ApplyBulkPriceChange(db, ticked(), change).ok());
        EXPECT_EQ(price(1), money(c.rice));
        EXPECT_EQ(price(2), money(c.beans));
        // 25.00 and 8.00 come from ticked(), not from the 25.90 and 8.50 stored just before.
        EXPECT_EQ(prior(1), money("25.00"));
        EXPECT_EQ(prior(2), money("8.00"));
        EXPECT_EQ(price(3), money("3")); // not ticked
    }
}

TEST_F(BulkPriceChangeTest, ANegativeResultIsRefusedNamingTheProductAndNothingChanges)
{
    // 150 percent of 25.90 is 38.85, so the result is -12.95; 5 off leaves 20.90 and 3.50 for the
    // first two products and -2 for the third. The message shows amounts with a decimal comma.
    const struct {
        PriceChangeKind kind;
        const char* value;
        const char* product; // the first that would go negative
        const char* result;
    } cases[] = {
        {PriceChangeKind::SubtractValue, "5", "3 - SACOLA RETORNAVEL", "-2,00"}, // after two products were changed
        {PriceChangeKind::SubtractPercent, "150", "1 - ARROZ TIPO 1 5KG", "-12,95"},
        {PriceChangeKind::Fixed, "-1", "1 - ARROZ TIPO 1 5KG", "-1,00"},
    };
    for (const auto& c : cases) {
        BulkPriceChange change;
        change.kind = c.kind;
        change.price = money(c.value);
        // A discount goes along with the price, so the refusal is shown to hold back the other
        // columns too.
        change.discount = money("5");
        const Outcome o = ApplyBulkPriceChange(db, {{1, money("25.90")}, {2, money("8.50")}, {3, money("3")}}, change);
        ASSERT_TRUE(o.refused()) << c.value;
        EXPECT_EQ(o.field, QStringLiteral("PRD_PRICESALE"));
        EXPECT_EQ(o.message, QStringLiteral("O preço de venda do produto %1 ficaria negativo (%2); nenhum preço foi alterado")
                                 .arg(QString::fromLatin1(c.product), QString::fromLatin1(c.result)));
        EXPECT_EQ(price(1), money("25.90"));
        EXPECT_EQ(price(2), money("8.50"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCT WHERE PRD_PRICEPRIOR IS NOT NULL OR PRD_VALUEDISCOUNT = 5")), 0);
    }
}

TEST_F(BulkPriceChangeTest, DiscountPromotionFigureAndNcmWithoutAPriceChange)
{
    // No price is set, and the default must leave PRD_PRICESALE alone.
    BulkPriceChange change;
    change.discountKind = DiscountChangeKind::Fixed;
    change.discount = money("1.25");
    change.promotionPrice = money("19.90");
    change.promotionDate = QDate(2026, 12, 31);
    change.figure = QStringLiteral("2");
    change.ncm = QStringLiteral("12345678");
    ASSERT_TRUE(ValidateBulkPriceChange(db, change).ok());
    ASSERT_TRUE(ApplyBulkPriceChange(db, ticked(), change).ok());
    for (int id : {1, 2}) {
        // Joining with || gives NULL in Firebird as soon as one part is NULL, so a single
        // unwritten column fails the comparison.
        EXPECT_EQ(value(QStringLiteral("SELECT PRD_TYPEDISCOUNT || '|' || PRD_DTPROMOTION || '|' || FGA_ID || '|' || PRD_NCM FROM PRODUCT "
                                       "WHERE PRD_ID = :ID"),
                        {{"ID", id}})
                      .toString(),
                  QStringLiteral("F|2026-12-31|2|12345678"));
        EXPECT_EQ(money(value(QStringLiteral("SELECT PRD_VALUEDISCOUNT FROM PRODUCT WHERE PRD_ID = :ID"), {{"ID", id}})), money("1.25"));
        EXPECT_EQ(money(value(QStringLiteral("SELECT PRD_PRPROMOTION FROM PRODUCT WHERE PRD_ID = :ID"), {{"ID", id}})), money("19.90"));
    }
    EXPECT_EQ(price(1), money("25.90"));
    EXPECT_EQ(prior(1), money("25.00"));

    // A promotion price of 0 or less is never written.
    change = {};
    change.promotionPrice = money("-1");
    ASSERT_TRUE(ApplyBulkPriceChange(db, ticked(), change).ok());
    EXPECT_EQ(money(value(QStringLiteral("SELECT PRD_PRPROMOTION FROM PRODUCT WHERE PRD_ID = 1"))), money("19.90"));
}

TEST_F(BulkPriceChangeTest, TheDialogsChecksInTheirOrderWithTheirFields)
{
    // The first row breaks three rules and reports the date, the second has a date and reports the
    // figure: the order is date, figure, NCM. A promotion price of 0 needs no date, and an empty
    // figure or NCM is accepted.
    const struct {
        const char* promotion;
        bool dated;
        const char* figure;
        const char* ncm;
        const char* field; // empty: accepted
        const char* message;
    } cases[] = {
        {"5", false, "99", "123", "PRD_DTPROMOTION", "A Validade da Oferta deve ser preenchido!"},
        {"5", true, "99", "123", "FGA_ID", "O campo Figura é inválido"},
        {"0", false, "", "1234567", "PRD_NCM", "Numero do NCM fora do Padão"},
        {"0", false, "3", "12345678", "", ""},
        {"0", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        BulkPriceChange change;
        change.promotionPrice = money(c.promotion);
        // Without this the QDate stays null, which stands for no validity given.
        if (c.dated)
            change.promotionDate = QDate(2026, 1, 31);
        change.figure = QString::fromLatin1(c.figure);
        change.ncm = QString::fromLatin1(c.ncm);
        const Outcome o = ValidateBulkPriceChange(db, change);
        EXPECT_EQ(o.field, QString::fromLatin1(c.field)) << c.field;
        EXPECT_EQ(o.message, QString::fromUtf8(c.message));
        EXPECT_EQ(o.ok(), *c.field == 0);
    }
    BulkPriceChange notices;
    notices.price = money("1234.5");
    notices.discount = money("3");
    // The price notice comes before the discount notice, and the amounts are written with a
    // thousands point and two decimals.
    EXPECT_EQ(BulkPriceChangeNotices(notices),
              (QStringList{QStringLiteral("Alteração de todo(s) produto(s) marcado(s) para o Valor de Venda \r") + QString(55, QLatin1Char(' '))
                               + QStringLiteral("[ 1.234,50 ]"),
                           QStringLiteral("Alteração de todo(s) produto(s) marcado(s) para o Desconto Porcentagem [ 3,00 ]")}));
    // An amount of -1 produces no notice, for the price as for the discount.
    notices.price = money("-1");
    notices.discount = money("-1");
    EXPECT_TRUE(BulkPriceChangeNotices(notices).isEmpty());
}

} // namespace
