// The printed sales invoice and the texts of its fields: the display texts as a
// table of values, the supplier reference read from the product's supplier rows,
// and the invoice printed from a saved invoice, read back from the PDF.

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/DriveSaleReport.h"
#include "invoicing/DriveSaleTexts.h"
#include "invoicing/PrintSaleDocument.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/testsupport/TestSupplierFiles.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/testsupport/TestEnv.h"
#include "purchasing/TDmDriveBuy.h"

namespace invoicetest {
namespace {

// The parsed value is dereferenced while the constant is initialised, so the literal has to be one
// that Money::parse accepts. The invoice test writes the same 12.34 to DVS_TOTVALTRI as plain SQL,
// so changing the amount here does not change it there.
const Money kTax = *Money::parse(QStringLiteral("12.34"));

// Needs no shop or database: the text functions are called with literal arguments. Every call runs
// while the table is being built, before the first comparison is made.
TEST(DriveSaleTexts, eachFieldShowsItsText)
{
    // Pairs of rows show where a switch matters. 1234.5 becomes 1.234,50 with "0" and 1.234,500
    // with "1"; the codes 000 and 102 give 0102 under SI, while under RN the first code is shown
    // as it stands. The 44 digits of the key come out as eleven groups of four.
    const struct {
        // Printed when a row fails, since the two texts alone would not tell which function was
        // called.
        const char* name;
        // Already the result of the call, not its input, so a new row must put the function call
        // itself here.
        QString shown;
        QString expected;
    } rows[] = {
        {"CPF of 11 digits", cdsDriveSalePEO_DOCGetText(QStringLiteral("12345678909")), QStringLiteral("123.456.789-09")},
        {"CNPJ of 14 digits", cdsDriveSalePEO_DOCGetText(QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81")},
        {"12 digits show nothing", cdsDriveSalePEO_DOCGetText(QStringLiteral("123456789012")), QString()},
        {"CEP", cdsDriveSalePEO_CEPGetText(QStringLiteral("80020310")), QStringLiteral("80020-310")},
        {"telephone", cdsDriveSalePEO_TELEPHONE1GetText(QStringLiteral("4133334444")), QStringLiteral("(41)3333-4444")},
        {"aggregate", ItemAggregateGetText(QVariant::fromValue(*Money::parse(QStringLiteral("1234.5")))), QStringLiteral("1.234,50")},
        {"null aggregate", ItemAggregateGetText(QVariant()), QString()},
        {"last price S", cdsItemDriveSaleIDS_REPLASTPRICEGetText(QStringLiteral("S")), QStringLiteral("Sim")},
        {"last price N", cdsItemDriveSaleIDS_REPLASTPRICEGetText(QStringLiteral("N")), QStringLiteral("Não")},
        {"fixed discount", cdsItemDriveSalePRD_TYPEDISCOUNTGetText(QStringLiteral("F")), QStringLiteral("R$")},
        {"percent discount", cdsItemDriveSalePRD_TYPEDISCOUNTGetText(QStringLiteral("P")), QStringLiteral("%")},
        {"number 7", InvoiceNumberText(7), QStringLiteral("000.000.007")},
        {"number 123", InvoiceNumberText(123), QStringLiteral("000.000.123")},
        {"company address", CompanyAddressText(QStringLiteral("RUA XV"), QStringLiteral("100"), QStringLiteral("CENTRO")),
         QStringLiteral("RUA XV, 100 - CENTRO")},
        {"company city", CompanyCityText(QStringLiteral("80020310"), QStringLiteral("CURITIBA"), QStringLiteral("PR")),
         QStringLiteral("CEP:80020-310 - CURITIBA - PR")},
        {"mobile first", PhoneText(QStringLiteral("41999998888"), QStringLiteral("4133334444"), QStringLiteral("Fone:")),
         QStringLiteral("Fone:(41)99999-8888")},
        {"else the telephone", PhoneText(QStringLiteral("  "), QStringLiteral("4133334444"), QStringLiteral("Fone:")),
         QStringLiteral("Fone:(41)3333-4444")},
        {"no phone", PhoneText(QString(), QStringLiteral(" "), QStringLiteral("Fone:")), QString()},
        {"company CNPJ", DocumentByTypeText(1, QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81")},
        {"person CPF", DocumentByTypeText(0, QStringLiteral("12345678909")), QStringLiteral("123.456.789-09")},
        {"person registration", StateRegistrationText(0, QStringLiteral("1234567890"), QStringLiteral("PR")), QStringLiteral("ISENTO")},
        {"PR registration", StateRegistrationText(1, QStringLiteral("1234567890"), QStringLiteral("PR")), QStringLiteral("12345678-90")},
        {"address with number and complement",
         RecipientAddressText(QStringLiteral("RUA A"), QStringLiteral("10"), QStringLiteral("AP 2")),
         QStringLiteral("RUA A, Nro: 10 - Comp. AP 2")},
        {"address with complement only", RecipientAddressText(QStringLiteral("RUA A"), QString(), QStringLiteral("FUNDOS")),
         QStringLiteral("RUA A - Comp. FUNDOS")},
        {"address alone", RecipientAddressText(QStringLiteral("RUA A"), QString(), QString()), QStringLiteral("RUA A")},
        {"hours shown", HoursText(QStringLiteral("1"), QStringLiteral("10:30")), QStringLiteral("10:30")},
        {"hours hidden", HoursText(QStringLiteral("0"), QStringLiteral("10:30")), QString()},
        {"hours only the separator", HoursText(QStringLiteral("1"), QStringLiteral(" : ")), QString()},
        {"two places", DecimalNfeText(QStringLiteral("0"), *Money::parse(QStringLiteral("1234.5"))), QStringLiteral("1.234,50")},
        {"three places", DecimalNfeText(QStringLiteral("1"), *Money::parse(QStringLiteral("1234.5"))), QStringLiteral("1.234,500")},
        {"freight by the recipient", PrepaidText(QStringLiteral("S")), QStringLiteral("1")},
        {"freight by the sender", PrepaidText(QStringLiteral("N")), QStringLiteral("0")},
        {"key", KeyAccessText(QStringLiteral("41240311222333000181550010000000011234567890")),
         QStringLiteral("4124.0311.2223.3300.0181.5500.1000.0000.0112.3456.7890")},
        {"Simples caption", SituationCaption(QStringLiteral("SI")), QStringLiteral("CSOSN")},
        {"normal caption", SituationCaption(QStringLiteral("RN")), QStringLiteral("CST")},
        {"Simples situation", SituationText(QStringLiteral("SI"), QStringLiteral("000"), QStringLiteral("102")), QStringLiteral("0102")},
        {"LR situation", SituationText(QStringLiteral("LR"), QStringLiteral("000"), QStringLiteral("101")), QStringLiteral("0101")},
        {"normal situation", SituationText(QStringLiteral("RN"), QStringLiteral("060"), QStringLiteral("102")), QStringLiteral("060")},
        {"EAN caption", ProductCodeCaption(QStringLiteral("1")), QStringLiteral("EAN")},
        {"code caption", ProductCodeCaption(QStringLiteral("0")), QStringLiteral("CÓDIGO")},
        {"EAN", ProductCodeText(QStringLiteral("1"), QStringLiteral("7891000100103"), QStringLiteral("A1")), QStringLiteral("7891000100103")},
        {"code", ProductCodeText(QStringLiteral("0"), QStringLiteral("7891000100103"), QStringLiteral("A1")), QStringLiteral("A1")},
        {"approximate tax", ApproximateTaxText(kTax), QStringLiteral("Valor Aprox. dos Tributos: 12,34 Fonte IBPT.")},
        {"no approximate tax", ApproximateTaxText(Money()), QString()},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the wrong rows.
    for (const auto& row : rows)
        EXPECT_EQ(row.shown, row.expected) << row.name;
}

// Adds to the seeded shop what a printed invoice also needs: the shared database connection and a
// TDmConexao that holds the company's data. The base fixture's dm supplies the invoice itself.
class DriveSalePrintTest : public InvoiceFixture
{
protected:
    // The base fixture goes first, because the steps after it connect to the database it has
    // prepared.
    void SetUp() override
    {
        InvoiceFixture::SetUp();
        // The configuration is shared through Config(), so it starts from defaults here; otherwise
        // settings left by another test would reach this one. The user name is filled in before
        // connecting.
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        // A failed connection ends SetUp here. GoogleTest then skips the test body but still runs
        // TearDown, with conexao still empty.
        ASSERT_TRUE(ConnectDataBase(path));
        conexao = std::make_unique<TDmConexao>();
    }
    // Undoes SetUp in reverse: the data module goes before the connection it was created on, and
    // the base fixture is taken down last.
    void TearDown() override
    {
        // Resetting an empty pointer does nothing, so this also holds when SetUp stopped before
        // creating the module.
        conexao.reset();
        SqlConection().close();
        Config() = TConfig();
        InvoiceFixture::TearDown();
    }
    // Prints the invoice as it is stored now: reload brings the saved rows into dm, the company is
    // loaded, and the report built on both is rendered to a PDF whose text is returned. Changes
    // made by SQL before the call therefore show up. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    PdfText print(int id)
    {
        reload(id);
        EXPECT_TRUE(conexao->LoadCompanyMail(kCompany));
        // The report receives the datasets themselves, so both have to be loaded before this line,
        // and dm and conexao must outlive the report.
        DriveSaleReport report(*dm, *conexao->cdsCompany);
        const QString pdf = TestEnv::newDir(QStringLiteral("venda")) + QStringLiteral("/venda.pdf");
        RenderReportPdf(report.report(), pdf);
        PdfText text = ReadPdfText(pdf);
        // Checked here so that an unreadable PDF is reported with its own error and not merely as
        // missing lines in the caller's checks.
        EXPECT_TRUE(text.error.isEmpty()) << text.error.toStdString();
        return text;
    }
    // Created once the connection is open and released before it closes.
    std::unique_ptr<TDmConexao> conexao;
};

// Checks the reference twice: first by calling the function with the parameter's value given, then
// through the item fields of a saved invoice, where the value comes from the company's parameter
// row.
TEST_F(DriveSalePrintTest, theSupplierReferenceFollowsTheCompanysParameter)
{
    // The inactive row has the lower key and comes first, so a lookup that ignored PDS_STATUS
    // could return OLD-1 where REF-9 is expected.
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_STATUS) VALUES (1, 1, 'OLD-1', 'I')"));
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_STATUS) VALUES (2, 1, 'REF-9', 'A')"));
    const QString rice = QStringLiteral("ARROZ TIPO 1 5KG");
    EXPECT_EQ(SupplierReferenceText(db, QStringLiteral("1"), kRice, rice), rice + QStringLiteral(" - REF-9"));
    // Beans have no supplier row here: the separator is still added, with nothing after it. With
    // the parameter at "0" the description stays as it is, and an empty description stays empty
    // although rice has a reference.
    EXPECT_EQ(SupplierReferenceText(db, QStringLiteral("1"), kBeans, QStringLiteral("FEIJAO")), QStringLiteral("FEIJAO - "));
    EXPECT_EQ(SupplierReferenceText(db, QStringLiteral("0"), kRice, rice), rice);
    EXPECT_EQ(SupplierReferenceText(db, QStringLiteral("1"), kRice, QString()), QString());

    // The invoice's item datasets show it through their fields, each for its own row.
    exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, COP_ID) "
                        "VALUES ('BACKOFFICE', 'SHOWREFENCE', '1', 'A', CURRENT_DATE, 'ADM', 1)"));
    newInvoice(kSale, kAna, kCash);
    // Beans go in before rice, so a row without a reference precedes one with it. A reference
    // looked up once and reused for all rows would be noticed.
    ASSERT_TRUE(done(addItem(kBeans, "1")));
    ASSERT_TRUE(done(addItem(kRice, "1")));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    // The parameter row was inserted by SQL, behind the module's back. Dropping cached values
    // before the reload makes the fields work from the stored one.
    dm->ClearParameterCache();
    reload(saved.value);
    EXPECT_EQ(header("PEO_DOC")->displayText(), QStringLiteral("123.456.789-09"));
    // The invoice's items are held in two datasets, each with its own fields, so the text has to
    // be right in both.
    for (ClientDataSet* rows : {dm->cdsItemDriveSale, dm->cdsItemDriveSale1}) {
        QStringList shown;
        // displayText is read because the reference belongs to what the field shows. The loop
        // moves the dataset's current row and leaves it at the end.
        for (rows->First(); !rows->Eof(); rows->Next())
            shown << rows->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->displayText();
        // Comparing whole lists also fixes the number of rows and their order.
        EXPECT_EQ(shown, (QStringList{QStringLiteral("FEIJAO CARIOCA 1KG - "), rice + QStringLiteral(" - REF-9")}));
    }
}

// Prints one saved invoice twice: first with the shop's default settings, then after SQL changes
// to its order link, the company's regime and the product code parameter. The second print shows
// which blocks and captions depend on those.
TEST_F(DriveSalePrintTest, theInvoicePrintsItsBlocksItemsInstalmentsAndLinks)
{
    newInvoice(kSale, kAna, kBillet3);
    ASSERT_TRUE(done(addItem(kRice, "2")));
    // The arguments after the product are quantity, unit price and discount; the empty unit price
    // leaves the table price in force.
    ASSERT_TRUE(done(addItem(kBeans, "3", "", "1.50")));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    const int id = saved.value;
    // Contains 000000007, in agreement with the DVS_NUMBER of 7 written below, and is expected in
    // the print in groups of four.
    const QString key = QStringLiteral("41240311222333000181550010000000071234567890");
    // Number, key, protocol, approximate tax and note are written straight to the saved row, with
    // values distinctive enough to be looked for in the PDF.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBER = 7, DVS_KEYACCESS = :KEY, DVS_NUMBERPROT = '141240000012345', "
                        "DVS_TOTVALTRI = 12.34, DVS_OBS = 'ENTREGAR PELA MANHA' WHERE DVS_ID = :ID"),
         {{QStringLiteral("KEY"), key}, {QStringLiteral("ID"), id}});

    PdfText pdf = print(id);
    // The texts must appear in this sequence, so a block that is printed but out of place fails as
    // well. All lines of the PDF are added to the failure message.
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("RECEBEMOS DE LOJA MODELO LTDAOS PRODUTOS/SERVIÇOS"), QStringLiteral("N. 000.000.007"),
                             QStringLiteral("RUA XV DE NOVEMBRO, 100 - CENTRO"), QStringLiteral("CEP:80020-310"),
                             QStringLiteral("4124.0311.2223.3300.0181.5500.1000.0000.0712.3456.7890"), QStringLiteral("Fone:(41)3333-4444"),
                             QStringLiteral("141240000012345"), QStringLiteral("11.222.333/0001-81"),
                             QStringLiteral("DESTINÁRIO / REMETENTE"), QStringLiteral("Vencimento(s)"),
                             QStringLiteral("CÁLCULO DO IMPOSTO"), QStringLiteral("DADOS DO PRODUTO/SERVIÇO"),
                             QStringLiteral("ARROZ TIPO 1 5KG"), QStringLiteral("FEIJAO CARIOCA 1KG"), QStringLiteral("CÁLCULO DO ISSQN"),
                             QStringLiteral("Valor Aprox. dos Tributos: 12,34 Fonte IBPT."), QStringLiteral("ENTREGAR PELA MANHA")}))
        << pdf.allLines().join(QLatin1Char('\n')).toStdString();
    // Two units of rice at 25.90 make 51,80. The product shows its own code A1 because the bar
    // code parameter is not yet set.
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("A1"), QStringLiteral("51,80")}));
    // Three instalments; no linked orders, so no sub-report of them.
    EXPECT_EQ(pdf.pageOf(QStringLiteral("Data Pedido")), 0);
    // Counts the lines made up of nothing but an instalment number from 1 to 3, an amount with two
    // decimals and a full date, such as "2 1.234,50 10/05/2024". The anchors keep out longer lines
    // that merely contain such a piece.
    EXPECT_EQ(pdf.allLines().filter(QRegularExpression(QStringLiteral("^[123] [0-9.]+,[0-9]{2} \\d\\d/\\d\\d/\\d{4}$"))).size(), 3)
        << pdf.allLines().join(QLatin1Char('\n')).toStdString();

    // With a linked order, EAN codes and the Simples regime.
    exec(QStringLiteral("INSERT INTO DRIVESALEXORDERXPOINT (DOP_ID, DVS_ID, ODS_ID, DOP_STATUS) VALUES (9001, :ID, :ODS, 'A')"),
         {{QStringLiteral("ID"), id}, {QStringLiteral("ODS"), int(kOrder)}});
    // The regime decides both the caption and the code of the tax situation: with SI the print
    // shows CSOSN where it would otherwise show CST.
    exec(QStringLiteral("UPDATE COMPANY SET COP_REGEST = 'SI'"));
    // Both items get 102, which is expected in the print as 0102, with the extra leading digit
    // that the table of texts also shows.
    exec(QStringLiteral("UPDATE ITEMDRIVESALE SET IDS_CSOSN = '102' WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}});
    exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, COP_ID) "
                        "VALUES ('BACKOFFICE', 'VALIDATEDBARCODE', '1', 'A', CURRENT_DATE, 'ADM', 1)"));
    // The first print may already have read the bar code parameter as unset, so the cache is
    // cleared before printing again.
    dm->ClearParameterCache();
    pdf = print(id);
    // The heading of the linked orders, absent from the first print, must now appear, followed by
    // the order's number.
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("EAN"), QStringLiteral("CSOSN"), QStringLiteral("7891000100103"), QStringLiteral("0102"),
                             QStringLiteral("Pedido Data Pedido Valor Pedido Cupom Data Cupom Valor Cupom"),
                             QString::number(int(kOrder))}))
        << pdf.allLines().join(QLatin1Char('\n')).toStdString();
}

// Follows a purchase-side invoice from its stored rows to the bytes to be printed: ReadBuyDocument
// collects kind, key and recipient from the open invoice, and AuthorisedXmlOf finds the matching
// XML. No PDF is rendered here.
TEST_F(DriveSalePrintTest, aPurchaseSideInvoicePrintsItsOwnAuthorisedXmlAndMailsTheSupplier)
{
    TestSigner signing(TestEnv::newDir(QStringLiteral("buy-signer")));
    const NfeDocument nfe = TestDocuments::nfe(2, QStringLiteral("11222333000181"), 123);
    const QByteArray proc = TestSupplierFiles::write(nfe, signing.certificate);
    // Taken from the generated document, so the invoice row and the stored XML carry the same key
    // until the test changes one of them.
    const QString key = nfe.accessKey().digits();
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_KEYACCESS = :KEY, DVB_STATUS = 'P' WHERE DVB_ID = 1"), {{QStringLiteral("KEY"), key}});
    exec(QStringLiteral("UPDATE SUPPLIER SET SUP_EMAIL = 'compras@sul.com.br' WHERE SUP_ID = 1"));
    // A row of status W is stored before the authorised one of status P. Its content is not XML at
    // all, so picking it by mistake could not give the expected bytes.
    exec(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_STATUS) VALUES (1, 'assinado', 'W')"));
    exec(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_STATUS) VALUES (1, :XML, 'P')"), {{QStringLiteral("XML"), proc}});
    TDmDriveBuy buy(db);
    // ReadBuyDocument works from the invoice open in the module, so this has to come first.
    buy.OpenInvoice(1, kCompany);
    PrintSaleDocument d = ReadBuyDocument(buy);
    EXPECT_EQ(d.kind, QStringLiteral("E"));
    EXPECT_EQ(d.key, key);
    EXPECT_EQ(d.recipient, QStringLiteral("compras@sul.com.br"));
    const OutcomeWith<QByteArray> xml = AuthorisedXmlOf(d);
    ASSERT_TRUE(xml.ok()) << xml.text().toStdString();
    // The stored bytes must come back unchanged, not parsed and written out again.
    EXPECT_EQ(xml.value, proc);

    // An authorised row of another NF-e is never printed for this one.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_KEYACCESS = :KEY WHERE DVB_ID = 1"), {{QStringLiteral("KEY"), PurchaseKey()}});
    // The invoice is opened again because the module still holds the row read before the key was
    // changed.
    buy.OpenInvoice(1, kCompany);
    const OutcomeWith<QByteArray> other = AuthorisedXmlOf(ReadBuyDocument(buy));
    EXPECT_TRUE(other.refused());
    // The message names the key found inside the stored XML, not the new key of the invoice.
    EXPECT_EQ(other.message, QStringLiteral("NF-e sem XML autorizado para imprimir: O XML autorizado guardado é de outra NF-e (chave %1).")
                                 .arg(key));
    // The sequence number follows the key directly, without a separator: 1234 and 1 give 12341.
    EXPECT_EQ(LetterFileName(QStringLiteral("1234"), 1, QStringLiteral("XML")), QStringLiteral("12341_CCE.XML"));
    EXPECT_EQ(LetterFileName(QStringLiteral("1234"), 2, QStringLiteral("PDF")), QStringLiteral("12342_CCE.PDF"));
}

} // namespace
} // namespace invoicetest
