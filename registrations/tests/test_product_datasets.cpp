// The product data module's other sets on a shop database: the stock movements with
// the texts they show and the per-company totals, the tax rows with their regime
// names and item type, the price-table list of the purchasing screens opened from a
// structured filter, and the label-printer settings.
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/tests/ProductFixture.h"

#include "core/session/Session.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

using R = RegistrationResult;

// Adds a ProductService over the fixture's data module, along with helpers to seed stock movements
// and to read a data set as shown on screen.
class ProductDataSets : public ProductFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the service is built on its data module.
        ProductFixture::SetUp();
        products = std::make_unique<ProductService>(DmProduct());
    }
    void TearDown() override
    {
        // Tests open these two sets directly on the data module, so they are closed here. The
        // service is released before the base fixture is torn down, the reverse of SetUp.
        DmProduct().cdsSearchTablePrice->Close();
        DmProduct().cdsTicketArgox->Close();
        products.reset();
        ProductFixture::TearDown();
    }

    // The documents stock movements point at.
    void seedDocuments()
    {
        // The order matters: users, payments, operations and people come before the documents that
        // name them. The documents lie in different companies on purpose: purchase 7 in company 3,
        // sale 42 in company 2, sale 43 in company 1. Order 9 is tied to sale 43 through
        // DRIVESALEXORDERXPOINT.
        for (const char* sql : {
                 "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN) VALUES (1, 'ADMIN', 'ADMIN')",
                 "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'DINHEIRO', 1, 0)",
                 "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (1, 'VENDA', 'A')",
                 "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (1, 'CLIENTE', 1)",
                 "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, COP_ID, TPT_ID, SUP_ID, DVB_STATUS) "
                 "VALUES (7, 1, 1, '2026-03-01', '2026-03-01', 3, 1, 10, 'O')",
                 "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, COP_ID, TPT_ID, DVS_STATUS) "
                 "VALUES (42, 1, 1, '2026-03-02', 2, 1, 'O')",
                 "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, COP_ID, TPT_ID, DVS_STATUS) "
                 "VALUES (43, 1, 1, '2026-03-03', 1, 1, 'O')",
                 "INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, COP_ID, TPT_ID, ODS_STATUS) "
                 "VALUES (9, 1, 1, '2026-03-03', '2026-03-03', 1, 1, 'P')",
                 "INSERT INTO DRIVESALEXORDERXPOINT (DOP_ID, DVS_ID, ODS_ID) VALUES (1, 43, 9)",
                 "INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, COP_ID, TPT_ID, ODB_NUMBER, "
                 "ODB_STATUS) VALUES (5, 10, 1, 1, '2026-03-04', '2026-03-04', 1, 1, 'PC-5', 'O')",
             })
            exec(QString::fromLatin1(sql));
    }
    // Writes an active movement of product 1 in company 1. The quantity carries its own sign, so a
    // "D" movement is passed as a negative number.
    void movement(int id, const char* dc, double quantity, const char* documentColumn, QVariant document, QVariant adjust = {})
    {
        // A column name cannot be bound as a parameter, so documentColumn is put into the SQL text
        // and has to be a literal from the test; the values are bound.
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS, PRS_TYPEADJUST, %1) "
                            "VALUES (:ID, 1, 1, :Q, :DC, 'A', :ADJ, :DOC)")
                 .arg(QString::fromLatin1(documentColumn)),
             {{"ID", id}, {"Q", quantity}, {"DC", QString::fromLatin1(dc)}, {"ADJ", adjust}, {"DOC", document}});
    }
    // Reads the display text, not the stored value, so formats and looked-up names are compared as
    // the user sees them. The loop leaves the cursor at the end: call First() before working on a
    // row afterwards.
    QStringList shown(ClientDataSet* cds, const QStringList& fields)
    {
        QStringList rows;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            QStringList cells;
            for (const QString& f : fields)
                cells << cds->FieldByName(f)->displayText();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    std::unique_ptr<ProductService> products;
};

TEST_F(ProductDataSets, MovementsShowTheirKindDocumentsAndTheCompanyOfTheFirstDocument)
{
    // The documents must be there before the movements that point at them.
    seedDocuments();
    movement(1, "C", 10, "DVB_ID", 7);
    movement(2, "D", -2, "DVS_ID", 42);
    // An order's movement shows the invoice made from the order.
    movement(3, "D", -1, "ODS_ID", 9);
    // An adjustment shows its kind and no invoice codes.
    movement(4, "D", -0.5, "DVS_ID", 42, 1);
    movement(5, "C", 4, "ODB_ID", 5);
    // An inactive movement of 99 that must appear neither in the list nor in the total.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (6, 1, 1, 99, 'C', 'I')"));
    ASSERT_TRUE(products->Load(1).ok());
    ClientDataSet* stock = DmProduct().cdsProductxStock;
    const QStringList fields{"PRS_DC", "PRS_QTDE", "DVB_ID", "DVS_ID", "ODS_ID", "ODB_ID", "COP_ID", "AJUSTE"};
    // The movements all belong to company 1, but COP_ID shows the company of the document: 3 for
    // purchase 7, 2 for sale 42. Order 9 takes both its sale, 43, and company 1 from the link row.
    // The adjustment hides the sale's code yet keeps its company 2, and a purchase order alone
    // gives no company.
    EXPECT_EQ(shown(stock, fields), (QStringList{
                                        "Entrada|10,000|00007||||00003|   -   ",
                                        "Saída|-2,000||00042|||00002|   -   ",
                                        "Saída|-1,000||00043|00009||00001|   -   ",
                                        "Saída|-0,500|||||00002|QUEBRA",
                                        "Entrada|4,000||||00005||   -   ",
                                    }));
    // 10 - 2 - 1 - 0.5 + 4 makes 10.5; the inactive 99 would have made it 109.5.
    EXPECT_DOUBLE_EQ(stock->FieldByName(QStringLiteral("TOTAL"))->asFloat(), 10.5);
}

TEST_F(ProductDataSets, TotalsArePerCompanyAndAProductWithoutStockControlShowsNone)
{
    // The arguments are the movement's id, product, company and quantity.
    insertStock(1, 1, 1, 10);
    insertStock(2, 1, 1, -3);
    insertStock(3, 1, 2, 5);
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (4, 1, 2, 50, 'C', 'I')"));
    ASSERT_TRUE(products->Load(1).ok());
    // Debits keep their minus sign, so the total is the plain sum: 10 + (-3) = 7. A company
    // without debits shows 0,000 and not a blank, and the inactive 50 is left out.
    EXPECT_EQ(shown(DmProduct().cdsTotStock, {"COP_NAME", "CREDITO", "DEBITO", "TOTAL"}),
              (QStringList{"LOJA MATRIZ|10,000|-3,000|7,000", "FILIAL SIMPLES|5,000|0,000|5,000"}));

    // The movements stay in the table; only the product's flag changes. The product is loaded
    // again because the sets were filled before the change.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_CONTROLSTOCK = 'N' WHERE PRD_ID = 1"));
    ASSERT_TRUE(products->Load(1).ok());
    EXPECT_TRUE(DmProduct().cdsTotStock->IsEmpty());
    EXPECT_TRUE(DmProduct().cdsProductxStock->IsEmpty());
}

TEST_F(ProductDataSets, TaxRowsShowTheRegimeByNameAndNeedAnItemType)
{
    // PRI_TYPEITEM is left null on purpose, so that the first attempt to post a row below is
    // refused.
    for (int company : {1, 2, 3})
        exec(QStringLiteral("INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_PISSAIDA) VALUES (1, :C, 1.65)"), {{"C", company}});
    ASSERT_TRUE(products->Load(1).ok());
    ClientDataSet* taxes = DmProduct().cdsImpost;
    // COP_REGFED shows the regime's name for the row's company, not a stored code.
    EXPECT_EQ(shown(taxes, {"COP_ID", "COP_REGFED"}), (QStringList{"1|LUCRO REAL", "2|SIMPLES NACIONAL", "3|LUCRO PRESUMIDO"}));

    // The product is put into edit before one of its tax rows is.
    ASSERT_TRUE(products->StartEdit());
    // Reading the rows left the cursor at the end, so it goes back to company 1's row.
    taxes->First();
    ASSERT_TRUE(products->EditTaxRow());
    // Nothing was typed yet: the missing item type alone is enough to refuse the row.
    const R refused = products->PostTaxRow();
    EXPECT_EQ(refused.kind, R::Refused);
    EXPECT_EQ(refused.message, QStringLiteral("O Campo Tipo do Item é inválido"));
    // The refused row is still being edited, so the fields can be set without another EditTaxRow.
    // With a type given, the post gets as far as the check for negative rates.
    taxes->FieldByName(QStringLiteral("PRI_TYPEITEM"))->setAsString(QStringLiteral("MB"));
    taxes->FieldByName(QStringLiteral("PRI_PISSAIDA"))->setAsMoney(Money::fromInt(-1));
    EXPECT_EQ(products->PostTaxRow().message, QStringLiteral("O campo Alqta Pis Saída não pode ser negativo!"));
    // "Cancelar" drops what was typed in the row.
    products->CancelTaxRow();
    // Both typed values must be gone: the rate is back at 1.65 and the item type is null again.
    EXPECT_EQ(taxes->FieldByName(QStringLiteral("PRI_PISSAIDA"))->asMoney(), *Money::parse(QStringLiteral("1.65")));
    EXPECT_TRUE(taxes->FieldByName(QStringLiteral("PRI_TYPEITEM"))->isNull());

    // Cancelling ended the edit, so the row has to be opened anew.
    ASSERT_TRUE(products->EditTaxRow());
    taxes->FieldByName(QStringLiteral("PRI_TYPEITEM"))->setAsString(QStringLiteral("MC"));
    ASSERT_TRUE(products->PostTaxRow().ok());
    // The row is posted first and the product saved after it; only then is the table itself read.
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(value(QStringLiteral("SELECT PRI_TYPEITEM FROM PRODUCTXIMPOST WHERE PRD_ID = 1 AND COP_ID = 1")), QStringLiteral("MC"));
}

TEST_F(ProductDataSets, TheTaxDialogIsOfferedToCompaniesInLucroRealOrPresumido)
{
    // Company 1 is in Lucro Real, 2 in Simples Nacional and 3 in Lucro Presumido, as the tax rows
    // above show.
    for (const auto& [company, offered] : {std::pair{1, true}, {2, false}, {3, true}}) {
        // The service was created in SetUp, before these logons, so TaxesOffered has to ask the
        // current session on every call and not remember a company.
        CurrentSession().logOn(QStringLiteral("shop"), CurrentSession().user(), SessionCompany{company, QString()});
        EXPECT_EQ(products->TaxesOffered(), offered) << company;
    }
}

TEST_F(ProductDataSets, ThePriceTableListsLabelledActiveProductsWithTheirStock)
{
    // Products 3 and 4 must never be listed: the first has its label flag off, the second is
    // inactive. Product 5 carries the values most of the filters look for.
    insertProduct(3, QStringLiteral("SEM ETIQUETA"), QString(), QStringLiteral("3"));
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_TIKET = 'N' WHERE PRD_ID = 3"));
    insertProduct(4, QStringLiteral("RETIRADO"), QString(), QStringLiteral("4"), QStringLiteral("I"));
    insertProduct(5, QStringLiteral("AGUA 100% NATURAL"), QStringLiteral("0036000291452"), QStringLiteral("2050"));
    // PRD_DESCREFERENCE is made different from PRD_DESCRIPTION, so the last check can tell which
    // of the two the list shows.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_DESCREFERENCE = PRD_DESCRIPTION || ' - REF9', PRD_PESADO = 'S', "
                        "PRD_CHECKLIST = 'S', PRD_MARK = 'FONTE' WHERE PRD_ID = 5"));
    // The balances become 4.5 for product 1 and -2 for product 2; product 5 has no movement at
    // all.
    insertStock(1, 1, 1, 6);
    insertStock(2, 1, 1, -1.5);
    insertStock(3, 2, 1, -2);

    struct Case {
        const char* name;
        PriceTableFilter filter;
        QList<int> products;
    };
    PriceTableFilter byCode;
    byCode.order = PriceTableFilter::Order::Code;
    // Builds a filter ordered by code with a single change, so each case tests one condition and
    // its ids come in a known order.
    const auto with = [](auto change) {
        PriceTableFilter f;
        f.order = PriceTableFilter::Order::Code;
        change(f);
        return f;
    };
    // "%MINERAL" finds nothing although product 1 is AGUA MINERAL 500ML, so the percent sign is
    // matched as a character. "05" is found inside fiscal code 2050, whereas brand "font" does not
    // find FONTE. The twelve-digit bar code finds the thirteen-digit one stored with a leading
    // zero. An invoice number that is not a number gives an empty list; it is not ignored, which
    // would list all three products.
    const Case cases[] = {
        {"default_by_description", PriceTableFilter{}, {5, 1, 2}},
        {"by_code", byCode, {1, 2, 5}},
        {"one_product", with([](PriceTableFilter& f) { f.productId = 2; }), {2}},
        {"description_contains_literally", with([](PriceTableFilter& f) { f.description = QStringLiteral("100%"); }), {5}},
        {"percent_is_no_wildcard", with([](PriceTableFilter& f) { f.description = QStringLiteral("%MINERAL"); }), {}},
        {"fiscal_code_contains", with([](PriceTableFilter& f) { f.fiscalCode = QStringLiteral("05"); }), {5}},
        {"brand", with([](PriceTableFilter& f) { f.brand = QStringLiteral("font"); }), {}},
        {"weighed", with([](PriceTableFilter& f) { f.weighedOnly = true; }), {5}},
        {"checked", with([](PriceTableFilter& f) { f.checked = PriceTableFilter::Checked::Yes; }), {5}},
        {"not_checked", with([](PriceTableFilter& f) { f.checked = PriceTableFilter::Checked::No; }), {1, 2}},
        {"upc_finds_its_ean13", with([](PriceTableFilter& f) { f.barcode = QStringLiteral("036000291452"); }), {5}},
        {"sale_unit", with([](PriceTableFilter& f) { f.saleUnit = QStringLiteral("CXA"); }), {}},
        {"in_stock_only", with([](PriceTableFilter& f) { f.inStockOnly = true; }), {1}},
        {"invoice_number_not_a_number", with([](PriceTableFilter& f) { f.invoiceNumber = QStringLiteral("1 OR 1=1"); }), {}},
    };
    ClientDataSet* list = DmProduct().cdsSearchTablePrice;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same set is opened again for each case, so nothing from the previous filter may
        // remain in it.
        DmProduct().OpenSearchTablePrice(c.filter);
        QList<int> ids;
        for (list->First(); !list->Eof(); list->Next())
            ids << list->FieldByName(QStringLiteral("PRD_ID"))->asInteger();
        EXPECT_EQ(ids, c.products);
    }

    DmProduct().OpenSearchTablePrice(byCode);
    // The description comes from PRD_DESCREFERENCE, hence the REF9 ending. Stock is 6 - 1.5 = 4,50
    // for product 1, may be negative, and shows 0,00 for a product without movements.
    EXPECT_EQ(shown(list, {"PRD_ID", "PRD_DESCRIPTION", "ESTOQUE", "TYPEDISCOUNT", "Conferido", "X"}),
              (QStringList{"1|AGUA MINERAL 500ML|4,50|%|NÃO| ", "2|SABAO EM PO 1KG|-2,00|%|NÃO| ",
                           "5|AGUA 100% NATURAL - REF9|0,00|R$|SIM| "}));
}

TEST_F(ProductDataSets, ThePriceTableFindsTheProductsOfAPurchaseInvoiceOrOrder)
{
    seedDocuments();
    // The number differs from the id 7, so a search that went by id would find nothing.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_NUMBER = 1234 WHERE DVB_ID = 7"));
    exec(QStringLiteral("INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID) VALUES (7, 1, 2)"));
    exec(QStringLiteral("INSERT INTO ITEMORDERBUY (IOB_ID, ODB_ID, PRD_ID) VALUES (1, 5, 1)"));
    PriceTableFilter f;
    // Purchase 7 belongs to company 3.
    f.companyId = 3;
    f.invoiceNumber = QStringLiteral("1234");
    f.orderNumber = QStringLiteral("PC-5"); // the note number wins
    DmProduct().OpenSearchTablePrice(f);
    ClientDataSet* list = DmProduct().cdsSearchTablePrice;
    // Invoice 1234 holds product 2 and order PC-5 holds product 1, so the id below tells which of
    // the two numbers was used.
    ASSERT_EQ(list->RecordCount(), 1);
    EXPECT_EQ(list->FieldByName(QStringLiteral("PRD_ID"))->asInteger(), 2);
    // With the invoice number empty the order number takes effect. The company changes along with
    // it, because order 5 belongs to company 1.
    f.invoiceNumber.clear();
    f.companyId = 1;
    DmProduct().OpenSearchTablePrice(f);
    ASSERT_EQ(list->RecordCount(), 1);
    EXPECT_EQ(list->FieldByName(QStringLiteral("PRD_ID"))->asInteger(), 1);
}

TEST_F(ProductDataSets, LabelSettingsAreTheCompanysActiveRowAndAreWrittenBack)
{
    exec(QStringLiteral("INSERT INTO TICKETARGOX (TTA_MODELPRINT, COP_ID, TTA_DPIPRINT, TTA_COLPRINT, TTA_STATUS, TTA_PORTPRINT) "
                        "VALUES (1, 1, 203, 2, 'A', 'COM1')"));
    // A second row for the same company, inactive, so the single record expected below must come
    // from the status filter.
    exec(QStringLiteral("INSERT INTO TICKETARGOX (TTA_MODELPRINT, COP_ID, TTA_DPIPRINT, TTA_COLPRINT, TTA_STATUS) "
                        "VALUES (2, 1, 300, 1, 'I')"));
    ClientDataSet* settings = DmProduct().cdsTicketArgox;
    // Company 2 has no row at all: the set opens empty and no other company's settings are
    // offered.
    DmProduct().OpenTicketArgox(2);
    EXPECT_TRUE(settings->IsEmpty());
    DmProduct().OpenTicketArgox(1);
    ASSERT_EQ(settings->RecordCount(), 1);
    settings->Edit();
    settings->FieldByName(QStringLiteral("TTA_PORTPRINT"))->setAsString(QStringLiteral("/dev/usb/lp0"));
    settings->Post();
    // Post changes the row in the set; ApplyUpdates sends it to the database, and 0 means that no
    // row failed. The value is then read from the table itself, not from the set.
    EXPECT_EQ(settings->ApplyUpdates(0), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT TTA_PORTPRINT FROM TICKETARGOX WHERE TTA_MODELPRINT = 1")), QStringLiteral("/dev/usb/lp0"));
}

} // namespace
