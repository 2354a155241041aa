// The emission routine without the screens, on a copy of the counter's test shop:
// the means code of a payment description, the CF-e filled with its discount
// declared and its cancelled items left out, the ends of the dispatch, a sale of
// only cancelled items refused by the unit, and a refused CF-e of an imported
// order, which goes back to the back office with its receivables.
#include "pos/CfeEmission.h"
#include "finance/PointSalePosting.h"
#include "pos/SaleEmission.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include "core/base/testsupport/TestQueries.h"
#include "core/system/SystemInfo.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

class SaleEmissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.open(ScratchDbParams(CopyPosShop(QStringLiteral("sale-emission"))));
        ecf = std::make_unique<TDmBasicEcf>(db);
        ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    }

    void exec(const QString& sql, const QVariantMap& params = {}) { ExecOrFail(db, sql, params); }
    QString value(const QString& sql, const QVariantMap& params = {}) { return db.queryValue(sql, params).toString(); }

    // Sale 40: rice 25.90 and beans 8.49 sold, a second rice cancelled with its
    // reversal row, 4.39 of discount, paid 30.00 in cash; `order` imports it.
    void insertSale(int order = 0)
    {
        InsertSale(db, {.posId = 40, .total = Cents(3439), .payments = {{kCash, Cents(3000)}}});
        exec(QStringLiteral("UPDATE POINTSALE SET POS_VALUEDISCOUNT = 4.39, ODS_ID = :O WHERE POS_ID = 40"),
             {{"O", order > 0 ? QVariant(order) : QVariant()}});
        const char* const items[] = {
            "(1, 40, 1, 1, 1, 1, 25.90, 25.90, 'N', 'UN', 'T18', 3.48)",
            "(2, 40, 1, 2, 2, 1, 8.49, 8.49, 'N', 'UN', 'F', NULL)",
            "(3, 40, 1, 3, 1, 1, 25.90, 25.90, 'S', 'UN', 'T18', 3.48)",
            "(4, 40, 1, 3, 1, 1, -25.90, -25.90, 'S', 'UN', 'T18', NULL)",
        };
        for (const char* row : items)
            exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                                "IPS_VALUEUNIT, IPS_VALUETOT, IPS_CANCEL, IPS_EMBSALE, IPS_ST, IPS_VALTRI) VALUES ") +
                 QLatin1String(row));
    }
    // Order 7, imported by the counter (ODS_EXPORTED 'S').
    void insertOrder()
    {
        exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, ODS_NUMBER, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, "
                            "COP_ID, TPT_ID, PAY_ID, SLM_ID, ODS_STATUS, ODS_EXPORTED, ODS_VALUETOTGERAL, ODS_VALUETOTUNIT, "
                            "ODS_VALUEDISCOUNT) VALUES (7, 507, CURRENT_DATE, CURRENT_DATE, CURRENT_DATE, 888888, 1, 1, 50, "
                            "1, 1, 'F', 'S', 30, 34.39, 4.39)"));
    }
    // The emission prepared for sale 40 as TransmitSale prepares it, then filled.
    FilledCfe fill()
    {
        SaleEmission emission(*ecf);
        // A kind that emits nothing runs the preparation alone.
        EXPECT_EQ(emission.TransmitSale({.kind = u'C', .posId = 40}).end, EmissionEnd::NothingToEmit);
        return FillCfeSale(emission);
    }

    // The emulated unit, activated, driven by the data module's SAT client.
    std::unique_ptr<SatEmulatorControl> startSat()
    {
        auto sat = std::make_unique<SatEmulatorControl>(TestEnv::newDir(QStringLiteral("sale-emission-sat")));
        sat->reset(true);
        SatSettings& s = ecf->Devices.AcbrSat.settings();
        s.libraryPath = SatEmulatorControl::libraryPath();
        s.activationCode = QLatin1String(SatEmulatorControl::kActivationCode);
        s.signature = QLatin1String(SatEmulatorControl::kSignature);
        s.softwareHouseCnpj = QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj);
        s.waitMs = 5000;
        ecf->Devices.AcbrSat.initialize();
        return sat;
    }

    DbConnection db;
    std::unique_ptr<TDmBasicEcf> ecf;
};

} // namespace

TEST(CfePaymentMeans, DescriptionsMapToTheMeansCodesWithoutAccents)
{
    const struct {
        const char* description;
        const char* means;
    } cases[] = {
        {"DINHEIRO", "01"},          {"dinheiro ", "01"},           {"CHEQUE PRÉ-DATADO", "02"},
        {"CARTÃO DE CRÉDITO", "03"}, {"CARTAO CREDITO PARCELADO", "03"}, {"Crédito", "03"},
        {"CARTÃO DÉBITO", "04"},     {"DEBITO", "04"},              {"CARTAO", "99"},
        {"PIX", "99"},               {"", "99"},                    {"DINHEIRO E CARTAO", "99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CfePaymentMeans(QString::fromUtf8(c.description)), QLatin1String(c.means)) << c.description;
}

TEST_F(SaleEmissionTest, TheCfeDeclaresTheDiscountAndLeavesTheCancelledItemOut)
{
    // Without an order the discount is spread over the items sold.
    insertSale();
    FilledCfe filled = fill();
    QStringList items;
    for (const CfeItem& i : filled.sale.items)
        items << i.code + ":" + i.unitPrice.toPlain(2) + ":" + i.discount.toPlain(2) + ":" + i.icms.cst + i.icms.csosn;
    // The shop is in the Simples Nacional: the items' CSOSN, PIS and COFINS 49.
    EXPECT_EQ(items, QStringList({"1:25.90:3.31:102", "2:8.49:1.08:102"}));
    EXPECT_EQ(filled.sale.items[0].pis.cst + filled.sale.items[0].cofins.cst, QStringLiteral("4949"));
    EXPECT_EQ(filled.sale.subtotalDiscount.toPlain(2), QStringLiteral("0.00"));
    EXPECT_EQ(filled.productsTotal.toPlain(2), QStringLiteral("34.39"));
    EXPECT_EQ(filled.discount.toPlain(2), QStringLiteral("4.39"));
    ASSERT_EQ(filled.sale.payments.size(), 1) << "no payment stands for the discount";
    EXPECT_EQ(filled.sale.payments[0].means + ":" + filled.sale.payments[0].value.toPlain(2), QStringLiteral("01:30.00"));
    EXPECT_EQ(filled.sale.approximateTaxTotal.toPlain(2), QStringLiteral("3.48"));
    EXPECT_EQ(filled.sale.dest.document, QString()) << "the sale has no buyer's document";

    // In the normal regime the ICMS follows the item's rate letter.
    exec(QStringLiteral("UPDATE COMPANY SET COP_REGEST = 'RN' WHERE COP_ID = 1"));
    ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    filled = fill();
    items.clear();
    for (const CfeItem& i : filled.sale.items)
        items << i.code + ":" + i.icms.cst + i.icms.csosn;
    EXPECT_EQ(items, QStringList({"1:00", "2:60"}));

    // An imported order's sale keeps its items' values: the discount is the subtotal's.
    db.execute(QStringLiteral("DELETE FROM ITEMPOINTSALE"));
    db.execute(QStringLiteral("DELETE FROM POINTSALEXPAYMENT"));
    db.execute(QStringLiteral("DELETE FROM POINTSALE"));
    insertOrder();
    insertSale(7);
    filled = fill();
    Money itemDiscounts;
    for (const CfeItem& i : filled.sale.items)
        itemDiscounts += i.discount;
    EXPECT_EQ(filled.sale.items.size(), 2);
    EXPECT_EQ(itemDiscounts.toPlain(2), QStringLiteral("0.00"));
    EXPECT_EQ(filled.sale.subtotalDiscount.toPlain(2), QStringLiteral("4.39"));
}

TEST_F(SaleEmissionTest, TheBuyersDocumentOfTheFinalConsumerIsNoDocument)
{
    insertSale();
    const struct {
        const char* stored;
        const char* sent;
    } cases[] = {{"11111111111", ""}, {"52998224725", "52998224725"}, {"11222333000181", "11222333000181"}};
    for (const auto& c : cases) {
        db.execute(QStringLiteral("DELETE FROM POINTSALEDOC"));
        exec(QStringLiteral("INSERT INTO POINTSALEDOC (POS_ID, PST_ID, DPS_DOC, DPS_NAME) VALUES (40, 1, :D, 'JOANA')"),
             {{"D", QString::fromLatin1(c.stored)}});
        const FilledCfe filled = fill();
        EXPECT_EQ(filled.sale.dest.document, QLatin1String(c.sent)) << c.stored;
        EXPECT_EQ(filled.sale.dest.name, QStringLiteral("JOANA"));
    }
}

TEST_F(SaleEmissionTest, TheDispatchEndsByTerminalKind)
{
    insertSale();
    exec(QStringLiteral("UPDATE POINTSALE SET POS_EXPORTED = 'S' WHERE POS_ID = 40"));
    SaleEmission emission(*ecf);
    // Nothing to emit: only the export flag is reset, for the posting to take the sale.
    SaleEmissionReport r = emission.TransmitSale({.kind = u'E', .posId = 40});
    EXPECT_EQ(r.end, EmissionEnd::NothingToEmit);
    EXPECT_TRUE(r.boxes.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT POS_STATUS || POS_EXPORTED FROM POINTSALE WHERE POS_ID = 40")), QStringLiteral("CN"));

    // A sale that does not exist is not transmitted.
    r = emission.TransmitSale({.kind = u'S', .posId = 41});
    EXPECT_EQ(r.end, EmissionEnd::NotStored);
    ASSERT_EQ(r.boxes.size(), 1);
    EXPECT_EQ(r.boxes[0].message, QStringLiteral("Erro ao transmitir a venda!"));
    EXPECT_FALSE(EmissionReachedEnd(r.end));
}

TEST_F(SaleEmissionTest, ARefusedCfeOfAnImportedOrderHandsTheOrderBackWithItsReceivables)
{
    const std::unique_ptr<SatEmulatorControl> sat = startSat();

    insertOrder();
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, ACR_VALUE, PAY_ID, ACR_SYSDATE, "
                        "ACR_DATEVENCTO, ACR_NUMBERPARC, ACR_STATUS, PEO_ID, ODS_ID) "
                        "VALUES (900, 900, 1, 30, 1, CURRENT_DATE, CURRENT_DATE, '1/1', 'O', 888888, 7)"));
    insertSale(7);
    sat->setup(QStringLiteral("fault.EnviarDadosVenda=06010"));
    SaleEmission emission(*ecf);
    const SaleEmissionReport r = emission.TransmitSale({.kind = u'S', .posId = 40});
    EXPECT_EQ(r.end, EmissionEnd::RefusedCancelled);
    EXPECT_FALSE(EmissionPostsFinance(r.end));
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = 7")), QStringLiteral("N"));
    EXPECT_EQ(value(QStringLiteral("SELECT ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 900")), QStringLiteral("O"));
    EXPECT_EQ(value(QStringLiteral("SELECT POS_STATUS || POS_EXPORTED FROM POINTSALE WHERE POS_ID = 40")), QStringLiteral("IN"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POINTSALEXML WHERE POS_ID = 40")), QStringLiteral("1"));
    // The back office's catch-up of sales still at 'N' leaves the order's receivable standing.
    PostPointSales(db, kCompany);
    EXPECT_EQ(value(QStringLiteral("SELECT ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 900")), QStringLiteral("O"));

    // An NFC-e on a terminal without its consumer security code: refused with the
    // reason, the sale left completed without a document.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'C' WHERE POS_ID = 40"));
    const SaleEmissionReport nfce = emission.TransmitSale({.kind = u'N', .posId = 40});
    EXPECT_EQ(nfce.end, EmissionEnd::Unconfirmed);
    ASSERT_EQ(nfce.boxes.size(), 1);
    EXPECT_TRUE(nfce.boxes[0].refused());
    EXPECT_EQ(value(QStringLiteral("SELECT POS_STATUS FROM POINTSALE WHERE POS_ID = 40")), QStringLiteral("C"));
}

TEST_F(SaleEmissionTest, ASaleOfOnlyCancelledItemsIsRefusedByTheUnitAndCancelled)
{
    const std::unique_ptr<SatEmulatorControl> sat = startSat();
    insertSale();
    db.execute(QStringLiteral("DELETE FROM ITEMPOINTSALE WHERE IPS_ID <> 3"));
    SaleEmission emission(*ecf);
    const SaleEmissionReport r = emission.TransmitSale({.kind = u'S', .posId = 40});
    EXPECT_EQ(r.end, EmissionEnd::RefusedCancelled);
    EXPECT_TRUE(r.key.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT POS_STATUS || POS_EXPORTED || COALESCE(POS_KEYACCESS, '-') FROM POINTSALE "
                                   "WHERE POS_ID = 40")),
              QStringLiteral("IN-"));
    // Nor does the back office's catch-up of sales still at 'N' make it a receivable.
    PostPointSales(db, kCompany);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE POS_ID = 40 AND ACR_STATUS <> 'I'")),
              QStringLiteral("0"));
}
