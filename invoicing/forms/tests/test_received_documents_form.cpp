// The received-document browser on the seeded shop: the filters, one row and one
// total per document whatever its stored XML rows, the marked total, the list print,
// the printed form of an own document saved as PDF, the mail's XML files, and the
// recovery of a purchase's XML from the distribution before and after the shop's
// "Ciência da Operação".

#include "core/maintenanceforms/TFrmSendEmail.h"
#include "invoicing/ReceivedDocuments.h"
#include "invoicing/forms/TFrmNfeEmitidaEntrada.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/forms/tests/BrowserFixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/net/ZipArchive.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/ModalDriver.h"
#include "purchasing/TDmDriveBuy.h"
#include "sales/printing/OrderPrintSet.h"

#include <QAction>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace invoicetest {
namespace {

// Drives the received-document window through its own controls and compares what it lists, totals,
// prints, mails and stores with four invoice rows inserted before each test. SetUp writes the rows
// and then opens the window; a test presses btnSeach to fill the dataset behind list(), moves its
// cursor or marks rows, and starts an action. The cursor and the marks are shared by the helpers
// and the window, so a search has to come before them, and a new search drops the marks. The
// simulated authority is built by the recovery test alone.
class ReceivedBrowserTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        // Two outside documents of 100,00 (the first with three stored XML rows), an
        // own one of 50,00 and an inactive outside one, all of March 2020.
        const char* const invoices[] = {
            "(70, 'T', 'P', 501, '2020-03-02', '2020-03-04', 100.00, 90.00, 18.00, 2.00, 1.00)",
            "(71, 'T', 'P', 502, '2020-03-10', '2020-03-11', 100.00, 95.00, 17.10, 0, 0)",
            "(72, 'P', 'P', 503, '2020-03-15', '2020-03-15', 50.00, 50.00, 9.00, 0, 0)",
            "(73, 'T', 'I', 504, '2020-03-20', '2020-03-20', 70.00, 70.00, 0, 0, 0)",
        };
        // Each tuple ends in a bracket that chopped(1) removes, so that the columns with the same
        // value in all four rows can follow. All four therefore belong to company 1 and supplier
        // 1, and the supplier filter test counts on this when it asks for supplier 2 and expects
        // nothing.
        for (const char* row : invoices)
            exec(QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, DVB_THIRD, DVB_STATUS, DVB_NUMBER, DVB_DATE, "
                                "DVB_DATEDELIVERY, DVB_VALUETOTGERAL, DVB_VALUETOTUNIT, DVB_VALUEICMS, DVB_VALUEICMSST, "
                                "DVB_VALUEIPI, PAY_ID, USU_ID, COP_ID, TPT_ID, SUP_ID, DVB_SERIE) VALUES ") +
                 QString::fromLatin1(row).chopped(1) + QStringLiteral(", 1, 1, 1, 3, 1, '1')"));
        // The mail test expects the files of document 70 to be named by this access key.
        exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_KEYACCESS = :K WHERE DVB_ID = 70"), {{QStringLiteral("K"), OtherKey()}});
        // Takes document 1 out of the active ones, because the tests compare complete id lists
        // that hold just the rows added above.
        exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = 'I' WHERE DVB_ID = 1"));
        // Three XML rows under one document would multiply it in a plain join: 70 would count as
        // 300,00 and the list would total 400,00 instead of 200,00. The mail test uses the same
        // three rows and expects two files from them.
        for (const char* status : {"T", "C", "L"})
            exec(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_STATUS) VALUES (70, :X, :S)"),
                 {{QStringLiteral("X"), QStringLiteral("<xml%1/>").arg(QLatin1String(status))},
                  {QStringLiteral("S"), QString::fromLatin1(status)}});
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmNfeEmitidaEntrada"));
        // A fresh directory for each test keeps saved files apart; the PDF test looks for its
        // output below it.
        window()->DataFolder = TestEnv::newDir(QStringLiteral("received-data"));
    }

    // The window goes first, while the database and the services it may use still exist. The
    // authority was built on a reference to the bed, so it is released before the bed, and the
    // base fixture is taken down last. Resetting a null pointer does nothing, which covers the
    // tests that never create the two.
    void TearDown() override
    {
        f.reset();
        authority.reset();
        bed.reset();
        BrowserFixture::TearDown();
    }

    TFrmNfeEmitidaEntrada* window() const { return f->as<TFrmNfeEmitidaEntrada>(); }
    ClientDataSet& list() const { return *window()->module().cdsConsultBuy; }
    // Reads the listed document numbers in list order by walking the window's own dataset. The
    // cursor ends on the first row, so a test that needs another current row must locate it
    // afterwards.
    QList<int> ids() const
    {
        QList<int> out;
        for (list().First(); !list().Eof(); list().Next())
            out << list().FieldByName(QStringLiteral("Codigo"))->asInteger();
        list().First();
        return out;
    }
    // Toggles the mark of one listed document by making its row current and pressing Space in the
    // grid; a second call for the same id takes the mark away. A failed ASSERT leaves this helper
    // but not the calling test.
    void mark(int id)
    {
        ASSERT_TRUE(list().Locate(QStringLiteral("Codigo"), id)) << id;
        f->key(QStringLiteral("dbgConsultBuy"), Qt::Key_Space);
    }
    // Declared before authority, so that it is destroyed after it even without TearDown.
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
};

TEST_F(ReceivedBrowserTest, eachDocumentIsListedAndTotalledOnceWhateverItsXmlRows)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    EXPECT_EQ(ids(), (QList<int>{70, 71})) << "outside documents only, the inactive one left out";
    // The sums of 70 and 71: ICMS 18,00 + 17,10 = 35,10, products 90,00 + 95,00 = 185,00,
    // documents 100,00 + 100,00 = 200,00. ST and IPI come from 70 alone, so a document counted
    // three times would show here as 6,00 and 3,00.
    EXPECT_EQ(window()->lblTotals->text(), QStringLiteral("ICMS: R$ 35,10 - ICMS ST: R$ 2,00 - IPI: R$ 1,00 - "
                                                          "NF-E: R$ 200,00  - Produto(s): R$ 185,00"));
    EXPECT_FALSE(window()->btnNfe->isVisible());

    mark(70);
    mark(71);
    EXPECT_EQ(window()->lblMarkedTotal->text(), QStringLiteral("Total Marcado(s): R$ 200,00"));
    // The second Space on 71 removes its mark, and the marked total falls by its 100,00.
    mark(71);
    EXPECT_EQ(window()->lblMarkedTotal->text(), QStringLiteral("Total Marcado(s): R$ 100,00"));

    f->choose(QStringLiteral("rgStatus"), QStringLiteral("Própria"));
    // The label follows the choice at once, before any new search.
    EXPECT_EQ(window()->lblSupplier->text(), QStringLiteral("Cliente"));
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    EXPECT_EQ(ids(), QList<int>{72});
    // The new search starts without marks, although 70 was still marked in the previous list.
    EXPECT_EQ(window()->lblMarkedTotal->text(), QStringLiteral("Total Marcado(s): R$ 0,00"));
    EXPECT_TRUE(window()->btnNfe->isVisible());
}

TEST_F(ReceivedBrowserTest, theFiltersNarrowTheListAndBadValuesAreRefused)
{
    // Document 70 is dated 02/03 and delivered 04/03, 71 is dated 10/03 and delivered 11/03. The
    // range 05/03 to 31/03 therefore leaves 71, and 01/03 to 05/03 leaves 70. Both have supplier
    // 1, so code 2 lists nothing.
    const struct {
        const char* field;
        const char* text;
        QList<int> listed;
    } filters[] = {
        {"dtBuyIni", "05032020", {71}},  // with dtBuyFin 31032020
        {"dtSaleIni", "01032020", {70}}, // with dtSaleFin 05032020
        {"edtNfe", "502", {71}},
        {"edtCodigo", "2", {}},
    };
    for (const auto& c : filters) {
        SCOPED_TRACE(c.field);
        // Emptying all six fields first keeps the filter of the previous pass from narrowing this
        // one as well.
        for (const char* name : {"dtBuyIni", "dtBuyFin", "dtSaleIni", "dtSaleFin", "edtNfe", "edtCodigo"})
            f->type(QString::fromLatin1(name), QString());
        f->type(QString::fromLatin1(c.field), QString::fromLatin1(c.text));
        // A start date alone is refused, as the date cases below show, so each range needs its end
        // date before the search.
        if (QByteArray(c.field) == "dtBuyIni")
            f->type(QStringLiteral("dtBuyFin"), QStringLiteral("31032020"));
        if (QByteArray(c.field) == "dtSaleIni")
            f->type(QStringLiteral("dtSaleFin"), QStringLiteral("05032020"));
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
        EXPECT_EQ(ids(), c.listed);
    }

    // A missing end date and an end date before the start are both refused with the focus on the
    // end field, the one the user has to correct.
    const struct {
        const char* from;
        const char* to;
        const char* message;
        const char* focus;
    } dates[] = {
        {"01032020", "", "Informe uma Data Final para pesquisa !", "dtBuyFin"},
        {"31032020", "01032020", "A Data Final deve ser maior ou igual à Data Inicial !", "dtBuyFin"},
    };
    for (const auto& d : dates) {
        SCOPED_TRACE(d.message);
        f->type(QStringLiteral("dtBuyIni"), QString::fromLatin1(d.from));
        f->type(QStringLiteral("dtBuyFin"), QString::fromLatin1(d.to));
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
        // One message per pass: the second pass would see two if shown() still held the first one.
        EXPECT_EQ(shown(), QStringList{QString::fromUtf8(d.message)});
        EXPECT_EQ(f->focused(), QString::fromLatin1(d.focus));
    }
    f->type(QStringLiteral("dtBuyIni"), QString());
    f->type(QStringLiteral("dtBuyFin"), QString());
    // F9 picks the supplier from the search dialog and shows its name.
    f->answerSearch(1);
    // The search dialog is modal, so its answer was queued before the key that opens it.
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F9);
    EXPECT_EQ(f->text(QStringLiteral("edtCodigo")), QStringLiteral("1"));
    EXPECT_EQ(f->text(QStringLiteral("edtPessoaDesc")), QStringLiteral("DISTRIBUIDORA SUL"));
    EXPECT_EQ(f->dialogs().value(0), QStringLiteral("Consulta Fornecedor"));
    f->type(QStringLiteral("edtCodigo"), QString());

    // Letters never enter a code field, not even pasted; the check refuses them anyway.
    f->paste(QStringLiteral("edtEmpId"), QStringLiteral("1a"));
    // Asserts just that the pasted text did not arrive whole; what the field keeps instead is left
    // open.
    EXPECT_NE(f->text(QStringLiteral("edtEmpId")), QStringLiteral("1a"));
    // The field does not take letters, so the check can't be reached with them through the window.
    // It is called directly with a filter built by hand, and it names the offending field by its
    // column, COP_ID, not by the control.
    ReceivedFilter pasted;
    pasted.company = QStringLiteral("1a");
    const Outcome refused = CheckReceivedFilter(pasted);
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.field, QStringLiteral("COP_ID"));
    EXPECT_EQ(refused.message, QStringLiteral("Informe somente números !"));
}

TEST_F(ReceivedBrowserTest, theListPrintsWithTheReceivedColumnsAndTotals)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    TextDocument doc;
    // The handler must be queued before the button is pressed, because the press does not return
    // until the preview is closed. It copies the document out first, since the preview is
    // dismissed right after.
    f->modals().then([&doc](QWidget* m) {
        auto* preview = qobject_cast<TextPrintPreview*>(m);
        ASSERT_NE(preview, nullptr);
        doc = preview->document();
        ModalDriver::dismiss(m);
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnImprimir")));
    const QStringList page = doc.pageText(0);
    // Guards the fixed indexes below, the highest of which is page[8].
    ASSERT_GE(page.size(), 9);
    EXPECT_EQ(page[0], QStringLiteral("Notas Emitidas / Recebidas [ Terceiro ]"));
    EXPECT_TRUE(page[2].startsWith(QStringLiteral("Codigo  Compra      Entrega      Fornecedor"))) << page[2].toStdString();
    EXPECT_TRUE(page[4].startsWith(QStringLiteral("70      02/03/2020  04/03/2020   DISTRIBUIDORA SUL"))) << page[4].toStdString();
    // Skips the first 87 characters of the total line and compares the amounts with their spacing,
    // so a shifted column fails too. The sums are those of the on-screen label, in another order.
    EXPECT_EQ(page[8].mid(87), QStringLiteral("Total Geral:          200,00         185,00       35,10        2,00        1,00"));
}

TEST_F(ReceivedBrowserTest, anOwnDocumentsPrintedFormIsSavedAsPdfWithItsKeyAndTotals)
{
    // SetUp leaves 72 without an access key, and the printed form is checked for one.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_KEYACCESS = :K WHERE DVB_ID = 72"), {{QStringLiteral("K"), PurchaseKey()}});
    f->choose(QStringLiteral("rgStatus"), QStringLiteral("Terceiro"));
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    // The button is hidden while outside documents are listed, so the handler is called directly
    // to reach its own refusal.
    window()->btnNfeClick();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Reimpressão de NF-E somente Própria!")});

    f->choose(QStringLiteral("rgStatus"), QStringLiteral("Própria"));
    f->type(QStringLiteral("dtBuyIni"), QStringLiteral("01032020"));
    f->type(QStringLiteral("dtBuyFin"), QStringLiteral("31032020"));
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    mark(72);
    // With cbPrint cleared, the expected outcome is the saved file and one message naming its
    // folder.
    f->tick(QStringLiteral("cbPrint"), false);
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    // The folder name matches the start date typed above, 01/03/2020, and not the document's own
    // date of 15/03/2020.
    const QString folder = QDir(window()->DataFolder).filePath(QStringLiteral("NfeEmitida_2020.03.01"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("NF-E Salva no Diretório: ") + folder});
    // The file is named by the document number 503, not by its id 72.
    const PdfText pdf = ReadPdfText(QDir(folder).filePath(QStringLiteral("503.pdf")));
    ASSERT_TRUE(pdf.error.isEmpty()) << pdf.error.toStdString();
    // Rebuilds the key as the form prints it: 44 digits in eleven groups of four with ten dots
    // between them, and no dot before the first group.
    QString grouped;
    for (int i = 0; i < 44; i += 4)
        grouped += (i ? QStringLiteral(".") : QString()) + PurchaseKey().mid(i, 4);
    // Checks the order of the texts as well as their presence, so the 50,00 has to come after the
    // caption of the total.
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("N. 000.000.503"), grouped, QStringLiteral("VALOR TOTAL DA NOTA"),
                             QStringLiteral("50,00")}))
        << pdf.allLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReceivedBrowserTest, theMailTakesEachXmlRowOfTheMarkedDocumentsZippedAndCleansUp)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    // Nothing marked: no file, no mail window.
    ASSERT_TRUE(f->press(QStringLiteral("btnSendEmail")));
    EXPECT_TRUE(f->dialogs().isEmpty());

    mark(70);
    const QString folder = MailFolderOf(QDate::currentDate());
    QStringList files, entries;
    // The folder has to be read while the mail window is open, because it is emptied once the
    // window closes. The handler therefore stores both listings for the checks further down.
    f->modals().then([&](QWidget* m) {
        auto* mail = qobject_cast<TFrmSendEmail*>(m);
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->PathAttach, folder);
        EXPECT_TRUE(mail->edtSubject->text().contains(QStringLiteral("- Relação de Nf-e de Entrada do Período ")));
        files = QDir(folder).entryList(QDir::Files, QDir::Name);
        entries = ZipEntryNames(QDir(folder).filePath(QStringLiteral("NFEENTRADA_") +
                                                      QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) +
                                                      QStringLiteral(".zip")));
        ModalDriver::dismiss(m);
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnSendEmail")));
    const QString key = OtherKey();
    // The loose XML files lie beside the archive. The listing is sorted by name, which puts
    // _Cancelado before _Processado.
    EXPECT_EQ(files, (QStringList{key + QStringLiteral("_Cancelado.xml"), key + QStringLiteral("_Processado.xml"),
                                  QStringLiteral("NFEENTRADA_") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) +
                                      QStringLiteral(".zip")}));
    // The order of entries inside the archive is not part of the check, so they are sorted before
    // comparing.
    entries.sort();
    EXPECT_EQ(entries, (QStringList{key + QStringLiteral("_Cancelado.xml"), key + QStringLiteral("_Processado.xml")}));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the mail folder is emptied afterwards";
}

TEST_F(ReceivedBrowserTest, recoveryNeedsTheShopsAwarenessAndStoresOnlyTheWholeDocumentOfThatKey)
{
    bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("received-sim")));
    // Set before the bed starts: the authority then hands out a summary until the recipient has
    // registered its awareness, which is what the first recovery attempt must meet.
    bed->config().summaryUntilManifested = true;
    bed->start();
    authority = std::make_unique<InvoiceAuthority>(db, *bed);
    // A supplier authorises its NF-e to the shop.
    const QString supplierCnpj = QStringLiteral("99888777000166");
    TestCertificateOptions options;
    options.companyName = QStringLiteral("DISTRIBUIDORA SUL");
    options.cnpj = supplierCnpj;
    const auto supplier = bed->issue(QStringLiteral("fornecedor"), options);
    // The supplier is the issuer and the shop's CNPJ the recipient, so that the shop may ask for
    // this document.
    SampleNfe nfe;
    nfe.cnpj = supplierCnpj;
    nfe.number = 777;
    nfe.recipientDoc = QStringLiteral("11222333000181");
    // The supplier gets its own client: the bed's settings are copied and the certificate is
    // replaced by one carrying the issuer's CNPJ, the same one that signs the document.
    NfeServiceConfig sc = bed->clientConfig();
    sc.certificate = supplier;
    NfeWebServices supplierWs(sc);
    ASSERT_TRUE(supplierWs.authorise({XmlSigner(*supplier).sign(nfe.xml(), QStringLiteral("infNFe"))}, 1, true)
                    .protocols.first()
                    .authorised());
    // Ties listed document 71 to the authorised NF-e. This comes before the search, so that the
    // listed row already carries the key.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_KEYACCESS = :K WHERE DVB_ID = 71"), {{QStringLiteral("K"), nfe.key()}});
    // Runs the query again at each call, so the same lambda shows the count before and after a
    // recovery.
    const auto xmlRows = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM DRIVEBUYXML WHERE DVB_ID = 71")); };

    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    // The row is current but not marked, which proves that the action goes by the marks and not by
    // the cursor.
    ASSERT_TRUE(list().Locate(QStringLiteral("Codigo"), 71));
    window()->RecuperarXML1->trigger();
    EXPECT_EQ(shown(), QStringList()) << "an unmarked row asks nothing";
    mark(71);
    window()->RecuperarXML1->trigger();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("A SEFAZ devolveu só o resumo da NF-e: registre a manifestação "
                                                  "\"Ciência da Operação\" desta nota e recupere o XML depois.")});
    // A summary must not be stored as if it were the document.
    EXPECT_EQ(xmlRows(), 0);

    // The shop's awareness of the operation, then the whole document.
    NfeEvent aware;
    aware.tpEvento = QString::fromLatin1(NfeEvent::Awareness);
    aware.chNFe = nfe.key();
    aware.CNPJ = QStringLiteral("11222333000181");
    aware.dhEvento = QDateTime::currentDateTime();
    // The event goes straight to the authority with the shop's own client settings, outside the
    // window.
    NfeWebServices shopWs(bed->clientConfig());
    ASSERT_TRUE(shopWs.sendEvents(1, {aware}).events.first().registered());
    // The mark on 71 still stands, so the same action is repeated without a new search.
    window()->RecuperarXML1->trigger();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("XML recuperado com sucesso!")});
    ASSERT_EQ(xmlRows(), 1);
    const QByteArray stored = value(QStringLiteral("SELECT DVB_XML FROM DRIVEBUYXML WHERE DVB_ID = 71 AND DVB_STATUS = 'P'"))
                                  .toByteArray();
    // Looks for the element anywhere, since an XML declaration may precede it.
    EXPECT_TRUE(stored.startsWith("<nfeProc") || stored.contains("<nfeProc")) << stored.left(200).toStdString();
    EXPECT_TRUE(stored.contains(nfe.key().toUtf8()));

    // Asked again, a document with an XML row is left as it is.
    window()->RecuperarXML1->trigger();
    // 71 is still marked, but its stored row makes the action pass over it without a message, and
    // the count stays at one.
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(xmlRows(), 1);
}

} // namespace
} // namespace invoicetest
