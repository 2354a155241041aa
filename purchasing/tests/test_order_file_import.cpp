// The order-file import on the seeded shop: the products of a file found by bar
// code or by the supplier's code, the missing ones listed once and registered with
// the file's values, and the unsaved order built from the records, which then saves
// as any other; a file in the product export's layout with values of 1,000 and more.

#include "purchasing/OrderFileImport.h"

#include "purchasing/tests/OrderFixture.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"
#include "registrations/ProductReferences.h"

#include <QFile>

using namespace purchasetest;

namespace {

const QByteArray kHeading = "Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;ValorDesconto;ValorTotal\r\n";

// Order number, date and unit are fixed, and so are the last two columns: discount and total are
// both 0,00. An item total such as 200 in the build test is therefore quantity times unit value
// and cannot have come from the file's total.
QByteArray row(const QByteArray& code, const QByteArray& description, const QByteArray& ean, const QByteArray& ncm,
               const QByteArray& quantity, const QByteArray& buy, const QByteArray& sale)
{
    return "PC-77;09/03/2026;" + code + ";" + description + ";" + ean + ";" + ncm + ";" + quantity + ";UN;" + buy + ";" + sale +
           ";0,00;0,00\r\n";
}

// Adds the importer and a way to feed it bytes to the seeded shop of OrderFixture.
class OrderImport : public OrderFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the importer is constructed on *orders, which belongs to the
        // base fixture.
        OrderFixture::SetUp();
        import = std::make_unique<OrderFileImport>(*orders);
    }
    void TearDown() override
    {
        import.reset();
        // The importer is released before the base is torn down, since it was built on the base's
        // orders and must not outlive them.
        OrderFixture::TearDown();
    }
    // EXPECT_ and not ASSERT_, as a function that returns a value cannot use the latter. The QFile
    // closes when it goes out of scope, so the bytes are on disk before the importer opens the
    // path.
    QString file(const QByteArray& bytes)
    {
        const QString path = TestEnv::newDir(QStringLiteral("orderimport")) + QStringLiteral("/pedido.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A failed ASSERT_ here leaves only this helper; the calling test goes on and then fails on
    // its own counts.
    void load(const QByteArray& bytes)
    {
        // A second load within one test replaces the records of the first. The refusal test relies
        // on it: NOVO-3 is still unregistered when the next file shows nothing missing.
        const Outcome r = import->LoadOrderFile(file(bytes));
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
    }
    // The order of Missing() is kept, so the comparisons check the sequence of the list as well as
    // its content.
    QStringList missingCodes() const
    {
        QStringList out;
        for (const MissingProduct& m : import->Missing())
            out << m.code;
        return out;
    }
    // Registers the missing row as the dialog does through the product form.
    Outcome registerRow(const MissingProduct& m)
    {
        // The insert is opened before FillNewProduct writes into it. A refusal at that step
        // cancels the insert, so no half-filled product stays open for the next row.
        products->StartInsert();
        const Outcome filled = import->FillNewProduct(*products, m, kPaulista, QStringLiteral("DISTRIBUIDORA PAULISTA"));
        if (!filled.ok()) {
            products->Cancel();
            return filled;
        }
        return products->Save();
    }

    std::unique_ptr<OrderFileImport> import;
};

TEST_F(OrderImport, theProductsAreFoundByBarcodeOrBySupplierCodeAndTheMissingListedOnce)
{
    // The five records in turn: a bar code with a leading blank, no bar code but a known code, an
    // unknown product twice, and a known code with an unknown bar code.
    load(kHeading + row("ARZ-01", "ARROZ", " 7891000100103", "10063021", "10", "20,00", "25,90") +
         row("FJ-02", "FEIJAO", "SEM GTIN", "07133399", "4", "5,00", "8,50") +
         row("NOVO-1", "REFRIGERANTE COLA 2L", "7891000400104", "22021000", "6", "4,00", "7,00") +
         row("NOVO-1", "REFRIGERANTE COLA 2L", "7891000400104", "22021000", "2", "4,00", "7,00") +
         row("ARZ-01", "ARROZ", "7899999999991", "10063021", "1", "20,00", "25,90"));
    EXPECT_EQ(import->RecordCount(), 5);
    EXPECT_EQ(import->cdsImportCsv->RecordCount(), 5);
    // With operation type 0 the answer is Nothing, which is neither a success nor a refusal.
    EXPECT_EQ(import->CheckProducts(0, kPaulista).kind, Outcome::Nothing) << "no operation type";

    // "EAN" ticked: a bar code names the product; "SEM GTIN" is looked up by the code.
    ASSERT_TRUE(import->CheckProducts(kOrderType, kPaulista).ok());
    // NOVO-1 stands on two lines and is listed once. ARZ-01 is listed for its last line only:
    // 7899999999991 is unknown, and while ByBarcode is set a filled bar code does not fall back to
    // the code.
    EXPECT_EQ(missingCodes(), (QStringList{QStringLiteral("NOVO-1"), QStringLiteral("ARZ-01")}));
    EXPECT_EQ(import->cdsItemOrderBuy->RecordCount(), 2);
    // The data set is left on its first row, the first missing product in file order, and carries
    // the purchase value 4,00 and not the sale value 7,00.
    EXPECT_EQ(import->cdsItemOrderBuy->FieldByName(QStringLiteral("ODB_EAN"))->asString(), QStringLiteral("7891000400104"));
    EXPECT_EQ(import->cdsItemOrderBuy->FieldByName(QStringLiteral("ODB_VLRBUY"))->asMoney(), money("4"));

    // Cleared: the supplier's code names it when the bar code does not.
    import->ByBarcode = false;
    // Each check makes the list anew, so ARZ-01 drops out instead of staying from the check
    // before.
    ASSERT_TRUE(import->CheckProducts(kOrderType, kPaulista).ok());
    EXPECT_EQ(missingCodes(), QStringList{QStringLiteral("NOVO-1")});
    ASSERT_TRUE(import->CheckProducts(kOrderType, kParana).ok());
    // The first record is still found, as its bar code needs no supplier. FJ-02 and the last
    // ARZ-01 depended on Paulista's codes and are now missing, in file order.
    EXPECT_EQ(missingCodes(), (QStringList{QStringLiteral("FJ-02"), QStringLiteral("NOVO-1"), QStringLiteral("ARZ-01")}))
        << "another supplier's codes name nothing";
}

TEST_F(OrderImport, aMissingProductIsRegisteredWithTheFilesValuesAndFoundAfterwards)
{
    // The descriptions are in small letters on purpose: the product is expected to store them in
    // capitals.
    load(kHeading + row("NOVO-1", "refrigerante cola 2l", "7891000400104", "22021000", "6", "4,00", "7,00") +
         row("NOVO-2", "biscoito sem codigo de barras", "SEM GTIN", "19053100", "3", "2,00", "3,50"));
    ASSERT_TRUE(import->CheckProducts(kOrderType, kPaulista).ok());
    ASSERT_EQ(import->MissingCount(), 2);
    // CheckProducts, which rebuilds the list being walked, has to wait until the loop is over.
    for (const MissingProduct& m : import->Missing()) {
        SCOPED_TRACE(m.code.toStdString());
        // 0 means that no product was found; otherwise the product's key comes back, as kRice does
        // in the next test.
        EXPECT_EQ(import->ExistingProduct(m, kPaulista), 0);
        const Outcome r = registerRow(m);
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
    }
    // The columns are read by position below, so a change to the SELECT list has to be carried
    // into the indexes.
    const DbResult cola = db.query(QStringLiteral("SELECT PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_NCM, PRG_ID, FGA_ID, PRD_EMBSALE, "
                                                  "PRD_EMBBUY, PRD_ORIGEM, PRD_PRICESALE FROM PRODUCT WHERE PRD_BARCODE = '7891000400104'"));
    ASSERT_EQ(cola.rowCount(), 1);
    EXPECT_EQ(cola.value(0, 0).toString(), QStringLiteral("REFRIGERANTE COLA 2L"));
    EXPECT_EQ(cola.value(0, 1).toString(), QStringLiteral("REFRIGERANTE COLA 2L"));
    EXPECT_EQ(cola.value(0, 2).toString(), QStringLiteral("22021000"));
    EXPECT_EQ(cola.value(0, 3).toInt(), 22);
    EXPECT_EQ(cola.value(0, 4).toInt(), 1) << "FIGUREFISCAL";
    // The file's unit is UN, yet both packing columns hold UND.
    EXPECT_EQ(cola.value(0, 5).toString(), QStringLiteral("UND"));
    EXPECT_EQ(cola.value(0, 6).toString(), QStringLiteral("UND"));
    EXPECT_EQ(cola.value(0, 7).toString(), QStringLiteral("NC"));
    // The sale price is the file's ValorVenda of 7,00, not the 4,00 paid to the supplier.
    EXPECT_EQ(money(cola.value(0, 8)), money("7"));
    // This link between supplier and product is what lets a later file find the product by the
    // supplier's code.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSUPPLIER WHERE SUP_ID = 10 AND PDS_IDSUP = 'NOVO-1' "
                                   "AND PDS_BARCODE = '7891000400104' AND PDS_STATUS = 'A'")),
              1);
    // "SEM GTIN" is no bar code: the product has none and is known by the code.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCT WHERE PRD_DESCRIPTION = 'BISCOITO SEM CODIGO DE BARRAS' "
                                   "AND (PRD_BARCODE IS NULL OR PRD_BARCODE = '')")),
              1);
    // NOVO-1 is now found by its bar code. NOVO-2 has none, so it can only be found through the
    // supplier link written when it was registered.
    ASSERT_TRUE(import->CheckProducts(kOrderType, kPaulista).ok());
    EXPECT_EQ(import->MissingCount(), 0);
}

TEST_F(OrderImport, aProductThatCannotBeRegisteredIsRefusedWithItsLine)
{
    // The NCM has the usual eight characters, but two of them are letters.
    load(kHeading + row("NOVO-3", "PRODUTO", "7891000500101", "AB123456", "1", "1,00", "2,00"));
    ASSERT_TRUE(import->CheckProducts(kOrderType, kPaulista).ok());
    ASSERT_EQ(import->MissingCount(), 1);
    const Outcome r = registerRow(import->Missing().front());
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.message, QStringLiteral("O NCM [AB123456] do produto NOVO-3 (linha 2) é inválido: o produto não foi cadastrado."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCT WHERE PRD_BARCODE = '7891000500101'")), 0);

    // A product the shop has under the supplier's code but another bar code is not
    // registered again: the clerk puts it right in the product form.
    load(kHeading + row("ARZ-01", "ARROZ", "7891000500101", "10063021", "1", "1,00", "2,00"));
    import->ByBarcode = false;
    // The same record is found by its code and, three lines on, missing by its bar code
    // 7891000500101; only ByBarcode differs.
    ASSERT_TRUE(import->CheckProducts(kOrderType, kPaulista).ok());
    EXPECT_EQ(import->MissingCount(), 0) << "found by its code";
    import->ByBarcode = true;
    ASSERT_TRUE(import->CheckProducts(kOrderType, kPaulista).ok());
    ASSERT_EQ(import->MissingCount(), 1);
    import->ByBarcode = false;
    // Changing ByBarcode does not touch the list, so the row from the last check is still there to
    // be asked about. With the flag cleared, its code ARZ-01 leads to the rice.
    EXPECT_EQ(import->ExistingProduct(import->Missing().front(), kPaulista), kRice);
}

TEST_F(OrderImport, theOrderIsBuiltFromTheRecordsAndSavesAsAnyOther)
{
    // The second record has a purchase value of 0 and a sale value of 12,5; the third has a
    // fractional quantity.
    load(kHeading + row("ARZ-01", "ARROZ", "7891000100103", "10063021", "10", "20,00", "25,90") +
         row("FJ-02", "FEIJAO", "7891000200209", "07133399", "4", "0", "12,5") +
         row("AG-08", "AGUA", "7891000300107", "22011000", "2,5", "1,00", "3,50"));
    int done = 0;
    // No CheckProducts comes before: BuildOrder looks the products up itself. The callback keeps
    // the last count it was given, which must end at the number of records.
    const Outcome r = import->BuildOrder(*orderEntry, 0, kOrderType, kPaulista, [&done](int n) { done = n; });
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(orders->Editing());
    EXPECT_EQ(order("ODB_NUMBER")->asString(), QStringLiteral("PC-77"));
    EXPECT_EQ(order("TPT_DESCNF")->asString(), QStringLiteral("PEDIDO DE COMPRA"));
    EXPECT_EQ(order("SUP_NAME")->asString(), QStringLiteral("DISTRIBUIDORA PAULISTA"));
    EXPECT_EQ(orders->cdsItemOrderBuy->RecordCount(), 3);
    EXPECT_EQ(orders->cdsPriceProduct->RecordCount(), 3);
    // The beans are priced at 12.5 from ValorVenda because ValorCompra is 0, giving 4 x 12.5 = 50.
    const struct {
        int product;
        const char* quantity;
        const char* unit;
        const char* total;
    } items[] = {{kRice, "10", "20", "200"}, {kBeans, "4", "12.5", "50"}, {kWater, "2.5", "1", "2.5"}};
    for (const auto& i : items) {
        SCOPED_TRACE(i.product);
        // Items and prices are separate data sets, so each is moved to the product before its
        // fields are read.
        ASSERT_TRUE(orders->cdsItemOrderBuy->Locate(QStringLiteral("PRD_ID"), i.product));
        EXPECT_EQ(item("IOB_QUANTIDY")->asMoney(), money(i.quantity));
        EXPECT_EQ(item("IOB_VALUEUNIT")->asMoney(), money(i.unit));
        EXPECT_EQ(item("IOB_VALUETOT")->asMoney(), money(i.total));
        ASSERT_TRUE(orders->cdsPriceProduct->Locate(QStringLiteral("PRD_ID"), i.product));
        EXPECT_EQ(money(price("PRP_PRICECUST")->value()), money(i.unit));
    }
    // The clerk completes the header and saves.
    order("PAY_ID")->setAsInteger(kThreeTimes);
    // The order file names no payment method, and the save refuses an order without one.
    ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::Payment).ok());
    ASSERT_TRUE(postOrder().ok());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMORDERBUY WHERE ODB_ID = :ID"), {{QStringLiteral("ID"), orderId()}}), 3);
    // 200 + 50 + 2.5.
    EXPECT_EQ(order("ODB_VALUETOTGERAL")->asMoney(), money("252.5"));
}

TEST_F(OrderImport, anOrderWithAProductStillMissingIsNotBuilt)
{
    load(kHeading + row("ARZ-01", "ARROZ", "7891000100103", "10063021", "10", "20,00", "25,90") +
         row("X", "NAO EXISTE", "7891000600108", "22021000", "1", "1,00", "2,00"));
    const Outcome r = import->BuildOrder(*orderEntry, 0, kOrderType, kPaulista);
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.message, QStringLiteral("Linha 3: o produto [ 7891000600108 ] não está cadastrado; o pedido não foi gerado."));
    // The first record was good, but the order is not even opened: a refusal leaves no partly
    // built order behind.
    EXPECT_FALSE(orders->cdsOrderBuy->Active());
    // The file still lacks a product, yet the message is about the type, so the type is checked
    // first.
    const Outcome wrongType = import->BuildOrder(*orderEntry, 0, kPurchase, kPaulista);
    EXPECT_EQ(wrongType.message, QStringLiteral("O campo Tipo de Operação é inválido"));
    EXPECT_FALSE(orders->cdsOrderBuy->Active());
}

// The product export writes a heading of labels, a ";" after every field, CR LF and
// thousands points; its values of 1,000 and more come back whole.
TEST_F(OrderImport, aFileInTheProductExportLayoutImportsWithValuesOfAThousandAndMore)
{
    // The labels differ from kHeading and the closing ";" makes a thirteenth, empty field. Both
    // are accepted because fields are taken by position and the surplus is ignored.
    load(QByteArray("Pedido;Data;Código;Descrição;EAN;NCM;Quantidade;Und;Valor Compra;Valor Venda;Desconto;Total;\r\n") +
         "1;09/03/2026;1;ARROZ TIPO 1 5KG;7891000100103;10063021;1.200,000;UN;1.234,50;2.345,67;0,00;1.481.400,00;\r\n" +
         "1;09/03/2026;8;AGUA MINERAL 500ML;7891000300107;22011000;3,000;UN;1,10;3,50;0,00;3,30;\r\n");
    ASSERT_EQ(import->RecordCount(), 2);
    ASSERT_TRUE(import->BuildOrder(*orderEntry, 0, kOrderType, kPaulista).ok());
    ASSERT_TRUE(orders->cdsItemOrderBuy->Locate(QStringLiteral("PRD_ID"), kRice));
    EXPECT_EQ(item("IOB_QUANTIDY")->asMoney(), money("1200"));
    EXPECT_EQ(item("IOB_VALUEUNIT")->asMoney(), money("1234.5"));
    // 1,200 x 1,234.50 = 1,481,400, the same as the file's own total, which is checked on the
    // record below.
    EXPECT_EQ(item("IOB_VALUETOT")->asMoney(), money("1481400"));
    EXPECT_EQ(import->Records().front().totalValue, money("1481400"));
}

} // namespace
