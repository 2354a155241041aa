// Posting a purchase invoice on a real embedded shop database.

#include "purchasing/tests/PurchaseFixture.h"

#include "platform/testsupport/QtTestPrinters.h"

using namespace purchasetest;

namespace {

class Posting : public PurchaseFixture
{
};

TEST_F(Posting, anOutsideInvoiceIsWrittenWithItsPayablesPricesAndStock)
{
    newInvoice(kPurchase, kPaulista, kThreeTimes);
    ASSERT_TRUE(addItem(kRice, "10", "100").ok());
    ASSERT_TRUE(addItem(kService, "2", "20").ok());
    const Outcome r = post();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    const int id = invoiceId();
    EXPECT_NE(id, TDmDriveBuy::kNewKey);
    EXPECT_EQ(money(value(QStringLiteral("SELECT DVB_VALUETOTGERAL FROM DRIVEBUY WHERE DVB_ID = :ID"), {{"ID", id}})), money("120"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID"), {{"ID", id}}), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMDRIVEBUY WHERE DVB_ID = :ID"), {{"ID", id}}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEPRODUCT WHERE DVB_ID = :ID"), {{"ID", id}}), 2);
    EXPECT_EQ(directStock(kRice), money("10"));
    EXPECT_EQ(directStock(kService), Money());
}

} // namespace
