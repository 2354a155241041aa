// Orders and counter sales brought into an invoice: the checks before the picker,
// which sales it offers, its marks and totals, what an import adds to the invoice,
// a sale left out whole with its reasons, and what the save then moves to the invoice.

#include "invoicing/DriveSaleImports.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "sales/TDmOrderSale.h"

using namespace invoicetest;

namespace {

class ImportTest : public InvoiceFixture
{
protected:
    QList<int> offered(SalePicker& picker)
    {
        QList<int> codes;
        ClientDataSet* rows = picker.cdsSaleOrderxEcf;
        for (rows->First(); !rows->Eof(); rows->Next())
            codes << rows->FieldByName(QStringLiteral("Codigo"))->asInteger();
        rows->First();
        return codes;
    }
    // Marks the row of that code.
    void mark(SalePicker& picker, int code)
    {
        ASSERT_TRUE(picker.Locate(QString::number(code)));
        picker.ToggleCurrent();
    }
};

TEST_F(ImportTest, TheButtonsCheckCustomerPaymentAndOperationFirst)
{
    struct Case {
        const char* name;
        SaleImportKind kind;
        int operation;
        bool noCustomer;
        bool noPayment;
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {"no customer", SaleImportKind::Orders, kOrderImport, true, false, "PEO_ID", "O Cliente deve ser preenchido!"},
        {"no payment", SaleImportKind::Orders, kOrderImport, false, true, "PAY_ID",
         "A Forma de Pagamento deve ser preenchido!"},
        {"orders into an operation with receivables", SaleImportKind::Orders, kSale, false, false, "TPT_ID",
         "Para Importar Pedido a Operação não deve Gerar Financeiro e Estoque"},
        {"counter sales into an operation with stock", SaleImportKind::CounterSales, kReturn, false, false, "TPT_ID",
         "Para Importar Venda \"ECF\" a Operação não deve Gerar Financeiro e Estoque"},
        {"counter sales without CFOP 5929 or 6929", SaleImportKind::CounterSales, kOrderImport, false, false, "TPT_ID",
         " Tipo de operação não permitido, para importar venda ECF deve se\n usar um tipo de operação configurado com os "
         "CFOP's [ 5929 ou 6929 ]"},
        {"counter sales with CFOP 5929", SaleImportKind::CounterSales, kImportSale, false, false, "", nullptr},
        {"orders", SaleImportKind::Orders, kOrderImport, false, false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newInvoice(c.operation, kAna, kCash);
        if (c.noCustomer)
            header("PEO_NAME")->clear();
        if (c.noPayment)
            header("PAY_ID")->clear();
        const Outcome r = CheckSaleImport(*dm, c.kind);
        if (!c.message) {
            EXPECT_TRUE(done(r));
            continue;
        }
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
}

TEST_F(ImportTest, ThePickerOffersUncoveredOrdersWithTheirTotalsAndMarks)
{
    newInvoice(kOrderImport, kAna, kCash);
    SalePicker picker;
    ASSERT_TRUE(done(LoadSaleOrderxEcf(*dm, SaleImportKind::Orders, picker)));
    // 101 is covered by an invoice and 102 by a counter sale; the newest first.
    EXPECT_EQ(offered(picker), (QList<int>{kOrder, kOrderService}));
    EXPECT_EQ(picker.Total(), money("201.70"));
    EXPECT_TRUE(picker.Accept().refused());
    EXPECT_EQ(picker.Accept().message, QStringLiteral("Não há registro(s) marcado!"));

    ASSERT_TRUE(picker.MarkAll(true));
    EXPECT_EQ(picker.MarkedTotal(), money("201.70"));
    EXPECT_EQ(picker.MarkedCount(), 2);
    mark(picker, kOrder); // unmarked again
    EXPECT_EQ(picker.MarkedTotal(), money("125.90"));
    EXPECT_EQ(picker.MarkedCount(), 1);
    EXPECT_TRUE(done(picker.Accept()));
    ASSERT_TRUE(picker.MarkAll(false));
    EXPECT_TRUE(picker.MarkedTotal().isZero());
    EXPECT_EQ(picker.MarkedCount(), 0);
    EXPECT_FALSE(picker.Locate(QStringLiteral("9")));
    EXPECT_TRUE(picker.Locate(QStringLiteral("10")));

    SalePicker empty;
    empty.DefineSaleOrderxEcfFields();
    EXPECT_FALSE(empty.MarkAll(true));
}

TEST_F(ImportTest, AnImportedOrderBecomesTheInvoicesItemsAndItsReceivableMovesWithTheSave)
{
    newInvoice(kOrderImport, kAna, kBillet3);
    SalePicker picker;
    ASSERT_TRUE(done(LoadSaleOrderxEcf(*dm, SaleImportKind::Orders, picker)));
    mark(picker, kOrder);
    mark(picker, kOrderService);
    ASSERT_TRUE(picker.Locate(QString::number(kOrder)));
    const OutcomeWith<SaleImportReport> imported = ImportSales(*dm, SaleImportKind::Orders, picker);
    ASSERT_TRUE(done(imported));
    EXPECT_EQ(imported.value.sales, 2);
    // The order's payment, its discount, and no service of order 103.
    EXPECT_EQ(header("PAY_ID")->asInteger(), kCash);
    EXPECT_EQ(FieldMoney(header("DVS_VALUEDISCOUNT")), money("1.50"));
    ClientDataSet* items = dm->cdsItemDriveSale;
    ASSERT_EQ(items->RecordCount(), 3);
    items->First();
    EXPECT_EQ(item("PRD_ID")->asInteger(), kRice);
    EXPECT_EQ(FieldMoney(item("IDS_QUANTIDY")), money("2"));
    items->Next();
    EXPECT_EQ(item("PRD_ID")->asInteger(), kBeans);
    EXPECT_EQ(FieldMoney(item("IDS_VALUEDISCOUNT")), money("1.50"));
    EXPECT_EQ(FieldMoney(item("IDS_VALUETOT")), money("24"));
    items->Next();
    EXPECT_EQ(item("PRD_ID")->asInteger(), kRice);
    EXPECT_EQ(dm->cdsDrivexOrderxPoint->RecordCount(), 2);

    // Offered again, the orders already linked in memory are left out.
    SalePicker again;
    ASSERT_TRUE(done(LoadSaleOrderxEcf(*dm, SaleImportKind::Orders, again)));
    EXPECT_TRUE(offered(again).isEmpty());

    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_ID FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 9001")).toInt(), saved.value);
    EXPECT_EQ(value(QStringLiteral("SELECT PAY_ID FROM ORDERSALE WHERE ODS_ID = 103")).toInt(), int(kCash));
    EXPECT_EQ(rows("DRIVESALEXORDERXPOINT", saved.value, "DOP_STATUS = 'A'"), 2);
    // The invoice generates no titles of its own.
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", saved.value, "ODS_ID IS NULL"), 0);

    // A link removed before the next save is kept inactive, and its order takes its
    // receivable back.
    reload(saved.value);
    ClientDataSet* links = dm->cdsDrivexOrderxPoint;
    ASSERT_EQ(links->RecordCount(), 2);
    ASSERT_TRUE(links->Locate(QStringLiteral("ODS_ID"), int(kOrder)));
    dm->cdsDriveSale->Edit();
    links->Edit();
    links->FieldByName(QStringLiteral("DOP_STATUS"))->setAsString(QStringLiteral("I"));
    links->Post();
    ASSERT_TRUE(done(post()));
    EXPECT_EQ(rows("DRIVESALEXORDERXPOINT", saved.value, "DOP_STATUS = 'I'"), 1);
    EXPECT_TRUE(value(QStringLiteral("SELECT DVS_ID FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 9001")).isNull());
}

TEST_F(ImportTest, CounterSalesPaidAsTheInvoiceAreImportedWithoutTheirCancelledItems)
{
    newInvoice(kImportSale, kAna, kCash);
    SalePicker picker;
    ASSERT_TRUE(done(LoadSaleOrderxEcf(*dm, SaleImportKind::CounterSales, picker)));
    // 78 was paid by billet; 79 carries an order but is a sale of its own here.
    ASSERT_EQ(offered(picker), (QList<int>{77}));
    EXPECT_EQ(picker.Total(), money("42")); // the cancelled item left out
    mark(picker, 77);
    QList<int> positions;
    const OutcomeWith<SaleImportReport> imported =
        ImportSales(*dm, SaleImportKind::CounterSales, picker, [&positions](int p) { positions << p; });
    ASSERT_TRUE(done(imported));
    EXPECT_EQ(positions, QList<int>{0});
    EXPECT_EQ(dm->cdsItemDriveSale->RecordCount(), 2);
    ClientDataSet* links = dm->cdsDrivexOrderxPoint;
    ASSERT_EQ(links->RecordCount(), 1);
    EXPECT_EQ(links->FieldByName(QStringLiteral("POS_ID"))->asInteger(), kCounterSale);
    EXPECT_EQ(links->FieldByName(QStringLiteral("POS_CCF"))->asInteger(), 77);
    EXPECT_EQ(links->FieldByName(QStringLiteral("STATUS"))->asString(), QStringLiteral("ATIVO"));

    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_ID FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 9002")).toInt(), saved.value);
    EXPECT_EQ(money(value(QStringLiteral("SELECT DVS_VALUETOTUNIT FROM DRIVESALE WHERE DVS_ID = :ID"),
                          {{QStringLiteral("ID"), saved.value}})),
              money("42.00"));
}

TEST_F(ImportTest, ASaleWithARefusedItemIsLeftOutWholeAndNamedWithItsReason)
{
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, PEO_ID, UPS_ID, POS_STATUS, POS_CCF, COP_ID) "
                        "VALUES (503, 1, 1, 1, 'A', 80, 1)"));
    exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
                        "IPS_VALUETOT) VALUES (10, 503, 1, 1, 2, 1, 8.50, 8.50)"));
    exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
                        "IPS_VALUETOT) VALUES (11, 503, 1, 2, 7, 1, 1, 1)"));
    exec(QStringLiteral("INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (3, 1, 503, 1, 9.50)"));
    newInvoice(kImportSale, kAna, kCash);
    SalePicker picker;
    ASSERT_TRUE(done(LoadSaleOrderxEcf(*dm, SaleImportKind::CounterSales, picker)));
    ASSERT_TRUE(picker.MarkAll(true));
    const OutcomeWith<SaleImportReport> imported = ImportSales(*dm, SaleImportKind::CounterSales, picker);
    EXPECT_TRUE(imported.ok());
    EXPECT_TRUE(imported.warns);
    EXPECT_EQ(imported.value.sales, 1);
    EXPECT_EQ(imported.value.refused,
              QStringList{QStringLiteral("Cupom 80 (terminal 1) - Produto 7: Produto não configurado para essa Figura Fiscal")});
    EXPECT_EQ(imported.message, QStringLiteral("Venda(s) não importada(s):\nCupom 80 (terminal 1) - Produto 7: Produto não "
                                               "configurado para essa Figura Fiscal"));
    // Sale 80 left no item behind: only sale 77's two items and its link.
    EXPECT_EQ(dm->cdsItemDriveSale->RecordCount(), 2);
    EXPECT_EQ(dm->cdsDrivexOrderxPoint->RecordCount(), 1);
    EXPECT_EQ(dm->cdsDrivexOrderxPoint->FieldByName(QStringLiteral("POS_ID"))->asInteger(), kCounterSale);
}

} // namespace
