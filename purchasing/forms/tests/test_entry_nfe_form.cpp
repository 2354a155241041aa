// The entry NF-e of the shop's own purchase invoices through the purchase window,
// against a simulated authority each test starts: the kinds of invoice issued,
// validated by xmllint and authorised; their cancellation, correction letters and
// DANFE; lost answers and refusals; the bad input each refused by name.

#include "core/conexao/TDmConexao.h"
#include "invoicing/forms/InvoicingForms.h"
#include "invoicing/forms/TFrmPrintSale.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/ModalDriver.h"
#include "purchasing/EntryNfeService.h"
#include "purchasing/forms/tests/InvoiceWindowFixture.h"
#include "purchasing/tests/PurchaseFixture.h"
#include "platform/fiscal/tests/ToolRun.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

#include <atomic>
#include <functional>

using namespace purchasetest;

namespace {

// The clock installed in SetUp reads this at each call, so a test moves the authority's time by
// assigning here, without a restart. It is atomic so that a read from another thread is well
// defined.
std::atomic<qint64> g_clockShift{0}; // seconds the authority's clock runs ahead

// xmllint's verdict on a stored nfeProc against the layout's schemas (empty: valid).
QString Xmllint(const QByteArray& xml, const QString& dir)
{
    // The schema folder is joined to the file name by literal concatenation, so TIVRA_SCHEMA_DIR
    // must be defined as a quoted string.
    return XmllintVerdict(xml, QStringLiteral(TIVRA_SCHEMA_DIR "/procNFe_v4.00.xsd"), dir, QStringLiteral("proc.xml"));
}

// One item for the headless save. The figures are text with a decimal point, such as "79.00",
// unlike the decimal comma the window shows.
struct Line {
    int product;
    const char* quantity;
    const char* total;
    // Null leaves the item as it was added; a value makes saved() open the row again and set the
    // discount.
    const char* discount = nullptr;
};

// A document that a return refers to, in the form SaveReturn takes it.
struct Reference {
    int model; // 0 coupon, 1 NF-e
    // The number of the fiscal printer, used for a coupon; null for an NF-e, and the field is then
    // not touched.
    const char* ecf;
    // The 44 digits of the access key for an NF-e, but the coupon's own number for a coupon:
    // "123456" comes out as nCOO in the issued document.
    QString key;
};

// What saved() turns into a stored invoice. The defaults are a plain purchase that can be
// authorised, 79.00 of rice and 34.00 of beans, 113.00 together, so a case states just what makes
// it different.
struct Purchase {
    int operation = kPurchase;
    int supplier = kPaulista;
    QList<Line> lines{{kRice, "10", "79.00"}, {kBeans, "4", "34.00"}};
    QList<Reference> references;
    bool imported = false; // the import declaration of a supplier abroad
};

// Invoices are prepared headless by saved() and then sent, printed, corrected and cancelled
// through the window. The outcome is read from three sides: the boxes shown, the stored rows and
// the state of the simulated authority.
class EntryNfeForm : public InvoiceWindowFixture<PurchaseFixture>
{
protected:
    // Being static, this hides the base's function of the same name and does not extend it, so the
    // purchasing windows have to be registered here as well.
    static void SetUpTestSuite()
    {
        RegisterPurchasingForms();
        RegisterEntryNfeDialogs();
    }

    void SetUp() override
    {
        // The base comes first: it connects the database that the authority helper and the
        // statements below work on.
        InvoiceWindowFixture<PurchaseFixture>::SetUp();
        work = TestEnv::newDir(QStringLiteral("entry-nfe-work"));
        // Points the program's working folder at a fresh directory, where the cancellation test
        // later looks for left-over message files.
        qputenv("TIVRA_WORKDIR", QFile::encodeName(work));
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("entry-nfe")), QStringLiteral("12345678000195"));
        // The shift is global and may still hold the value of an earlier test, so it goes back to
        // zero before the authority starts.
        g_clockShift = 0;
        // The clock is set before start(), so the authority has the movable time from its first
        // answer.
        bed->config().now = [] { return QDateTime::currentDateTime().addSecs(g_clockShift); };
        bed->start();
        // Takes references to the database and the bed, so both must outlive it; TearDown keeps to
        // that.
        authority = std::make_unique<invoicetest::InvoiceAuthority>(db, *bed);
        // Without a proxy or port on the company, its calls go straight to the simulated
        // authority.
        exec(QStringLiteral("UPDATE COMPANY SET COP_WEBUF = 'SP', COP_PROXY = NULL, COP_PORT = NULL WHERE COP_ID = 1"));
        // The suppliers' addresses the document's recipient needs.
        exec(QStringLiteral("UPDATE SUPPLIER SET SUP_ADDRESS = 'RUA DO FORNECEDOR', SUP_NEIGHBOR = 'CENTRO', "
                            "SUP_CEP = COALESCE(SUP_CEP, '01310100')"));
        exec(QStringLiteral("UPDATE SUPPLIER SET SUP_DOC = '04252011000110' WHERE SUP_ID = 11"));
        // The interstate figure's rule for a purchase from Paraná in the Simples.
        exec(QStringLiteral("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, "
                            "IFG_FINALITY, IFG_OPERATION, IFG_ALIQUOTA, IFG_REDUCTION, IFG_DIFICMSFCPUFDST, "
                            "IFG_DIFICMSUFDEST, IFG_ICMSINTEREST, IFG_ICMSPARTILHA, IFG_STATUS) "
                            "VALUES (40, 4, 1, 'PR', 'SP', 2, '15', '00', 12, 0, 2, 18, 12, 100, 'A')"));
        // Handed to the entry service by the one test that calls it without the window.
        conexao = std::make_unique<TDmConexao>();
    }
    void TearDown() override
    {
        // Taken down from the user inwards: the window first, then the connection module, then the
        // authority helper before the bed it refers to. The base closes the database last, and
        // finds the window already gone.
        f.reset();
        conexao.reset();
        authority.reset();
        bed.reset();
        // The variable belongs to the whole process and would otherwise reach the tests that run
        // later.
        qunsetenv("TIVRA_WORKDIR");
        InvoiceWindowFixture<PurchaseFixture>::TearDown();
    }

    // An own invoice of `p` saved headless; its id.
    int saved(const Purchase& p)
    {
        // IssuerKind::Own makes it an invoice the shop issues itself, the kind that is sent to the
        // authority.
        newInvoice(p.operation, kCustomerSupplier, kThreeTimes, IssuerKind::Own);
        // The draft starts with kPaulista. Another supplier is set in the field and then entered
        // through HeaderEntered, so that it passes the same check as a code confirmed in the
        // header.
        if (p.supplier != kPaulista) {
            field("SUP_ID")->setAsInteger(p.supplier);
            EXPECT_TRUE(entry->HeaderEntered(HeaderKind::Issuer).ok());
        }
        for (const Line& l : p.lines) {
            const Outcome r = addItem(l.product, l.quantity, l.total);
            EXPECT_TRUE(r.ok()) << r.text().toStdString();
            if (l.discount) {
                // Relies on the cursor still standing on the item just added; the discount is a
                // second edit of that row.
                ClientDataSet* rows = dm->cdsItemDriveBuy;
                rows->Edit();
                itemField("IDB_VALUEDISCOUNT")->setAsMoney(money(l.discount));
                rows->Post();
            }
        }
        for (const Reference& r : p.references) {
            // The order matters: the insert opens the row, the chosen model sets its kind, and
            // then the key, and for a coupon the printer, are filled in before SaveReturn checks
            // it.
            entry->StartReturnInsert();
            entry->ReturnModelChosen(r.model);
            ClientDataSet* rows = dm->cdsInvoiceReturn;
            rows->FieldByName(QStringLiteral("IVR_KEY"))->setAsString(r.key);
            if (r.ecf)
                rows->FieldByName(QStringLiteral("IVR_ECF"))->setAsString(QString::fromLatin1(r.ecf));
            const Outcome s = entry->SaveReturn();
            EXPECT_TRUE(s.ok()) << s.text().toStdString();
        }
        DriveBuyPostInput input;
        // The import declaration needs its number, the place and state of clearance and the way of
        // transport. The last goes both into the field and into the input of the post, with the
        // same value 0.
        if (p.imported) {
            field("DVB_PROTDI")->setAsString(QStringLiteral("2612345678"));
            field("DVB_DIDESEMB")->setAsString(QStringLiteral("PORTO DE SANTOS"));
            field("DVB_DIDESEMBUF")->setAsString(QStringLiteral("SP"));
            field("DVB_DITPTRANSP")->setAsInteger(0);
            input.transportWay = 0;
        }
        // A refused post is reported here but does not stop the function; callers that need the
        // invoice also check that the id is above 0.
        const Outcome posted = post(input);
        EXPECT_TRUE(posted.ok()) << posted.text().toStdString();
        return invoiceId();
    }
    void load(int id)
    {
        f->type(QStringLiteral("edtCodigo"), QString::number(id));
        f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
    }
    // The column name is put into the SQL text because a name cannot be a bound parameter. The
    // result is trimmed, since fixed-width character columns come back padded with blanks and
    // would not equal "P".
    QString column(int id, const char* name)
    {
        return value(QStringLiteral("SELECT %1 FROM DRIVEBUY WHERE DVB_ID = :ID").arg(QLatin1String(name)),
                     {{QStringLiteral("ID"), id}})
            .toString()
            .trimmed();
    }
    // The stored XML of one invoice by its row's status: 'P' the authorised document, 'W' the one
    // waiting for an answer, 'L' the correction letter, 'C' the cancellation. Tests take an empty
    // result to mean that there is no such row.
    QByteArray xmlRow(int id, const char* status)
    {
        return value(QStringLiteral("SELECT DVB_XML FROM DRIVEBUYXML WHERE DVB_ID = :ID AND DVB_STATUS = :ST"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("ST"), QString::fromLatin1(status)}})
            .toByteArray();
    }
    // Reads and clears in one step, so each call returns the boxes since the last one. A bare call
    // throws away what a load or a letter has shown.
    QStringList shown()
    {
        const QStringList t = f->boxes().texts();
        f->boxes().clear();
        return t;
    }
    // The sequence numbers the authority holds for one key, in the order it recorded them; type
    // 110110 is the correction letter and 110111 the cancellation.
    QList<int> sequences(const QString& key, int type)
    {
        QList<int> s;
        for (const SimEvent& e : bed->authority().state().events)
            if (e.type == type && e.key == key)
                s << e.sequence;
        return s;
    }
    // The saved own invoice loaded, "&Alterar" and "Gravar" again, and Yes to
    // "Deseja Processar NF-E ?": what the clerk was shown.
    QStringList processOnForm(int id)
    {
        load(id);
        // Whatever the load showed is dropped, so the returned list begins with the question
        // whether to process. No answer is queued for it: the box driver's default lets the send
        // go on.
        shown();
        EXPECT_TRUE(f->press(QStringLiteral("btnEdit")));
        EXPECT_TRUE(f->press(QStringLiteral("btnPost")));
        return shown();
    }
    // "&Imprimir" of the loaded invoice (sent first when it has no protocol yet),
    // then the DANFE dialog in "Visualizar", its preview read back.
    void printOnForm(PdfText& printed)
    {
        // Both steps are queued before the button is pressed, in the order the windows open: first
        // the DANFE dialog, whose "btnPrint" opens the preview, then the preview itself. "btnSair"
        // closes the dialog afterwards.
        f->modals().then([this](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPrintSale*>(modal);
            ASSERT_TRUE(dialog) << modal->windowTitle().toStdString();
            // "E" is how the window tells the shared print dialog that the document is an entry.
            EXPECT_EQ(dialog->TypeDocument, QStringLiteral("E"));
            f->within(dialog, [&] {
                f->press(QStringLiteral("btnPrint"));
                f->press(QStringLiteral("btnSair"));
            });
        });
        f->modals().then([&printed](QWidget* modal) {
            auto* preview = qobject_cast<ReportPreview*>(modal);
            // A failing ASSERT leaves just this lambda. The caller goes on with an empty text, and
            // its own page checks fail as well.
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            const QString pdf = TestEnv::newDir(QStringLiteral("entry-danfe")) + QStringLiteral("/danfe.pdf");
            EXPECT_TRUE(preview->savePdfTo(pdf));
            printed = ReadPdfText(pdf);
            // The text has been read into memory by now, so the file is no longer needed.
            QFile::remove(pdf);
            ModalDriver::dismiss(modal);
        });
        // The caption follows the state of the invoice and turns to "&Importar XML" after a
        // cancellation, so this makes sure the press below will print.
        EXPECT_EQ(window()->btnNfe->text(), QStringLiteral("&Imprimir"));
        EXPECT_TRUE(f->press(QStringLiteral("btnNfe")));
    }
    // "Canc. NF-&E": Yes to the question and the motive typed into its dialog.
    void cancelOnForm(const QString& motive)
    {
        // The same button deletes an invoice that was not authorised; the caption shows that this
        // press will cancel at the authority.
        EXPECT_EQ(window()->btnDelete->text(), QStringLiteral("Canc. NF-&E"));
        // Return in the motive confirms the dialog, so no button has to be pressed. The motive is
        // captured by value because the step outlives this line.
        f->modals().then([this, motive](QWidget* dialog) {
            f->within(dialog, [&] {
                f->type(QStringLiteral("edtMotiveCancel"), motive);
                f->key(QStringLiteral("edtMotiveCancel"), Qt::Key_Return);
            });
        });
        EXPECT_TRUE(f->press(QStringLiteral("btnDelete")));
    }
    // "CC-E" with the two texts, and No to viewing an accepted letter.
    void letterOnForm(const QString& fields, const QString& corrections, bool accepted = true)
    {
        // "btnPrint" in this dialog is what sends the letter.
        f->modals().then([this, fields, corrections](QWidget* dialog) {
            f->within(dialog, [&] {
                f->type(QStringLiteral("mField"), fields);
                f->type(QStringLiteral("mCorrection"), corrections);
                f->press(QStringLiteral("btnPrint"));
            });
        });
        // The question about viewing comes up just for an accepted letter. An answer queued for a
        // refused one would wait there and be given to some later box.
        if (accepted)
            f->boxes().answer(mrNo);
        EXPECT_TRUE(f->press(QStringLiteral("btnCCe")));
    }
    // The authority holds one document per number, each under one key.
    void expectOneKeyPerNumber()
    {
        // A number met twice would mean that a repeated send had produced a second document
        // instead of settling the first. The scan covers whatever the test has issued so far.
        QMap<int, QString> keys;
        for (const SimDocument& d : bed->authority().state().documents) {
            EXPECT_FALSE(keys.contains(d.number)) << "number " << d.number << " twice";
            keys.insert(d.number, d.key);
        }
    }

    // An own purchase of rice and beans, authorised after "Gravar"; its id.
    int authorised(const Purchase& p = {})
    {
        // Saves headless and sends through the window. A status other than 'P' is reported
        // together with the boxes shown, and the id is still returned.
        const int id = saved(p);
        const QStringList boxes = processOnForm(id);
        EXPECT_EQ(column(id, "DVB_STATUS"), QStringLiteral("P")) << boxes.join(QLatin1Char('|')).toStdString();
        return id;
    }
    // Counts the invoice's rows that meet a condition given as SQL text. Table and condition go in
    // by one arg call, so a percent sign in the condition would not be expanded again.
    int rows(const char* table, int id, const char* condition)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DVB_ID = :ID AND %2")
                         .arg(QLatin1String(table), QLatin1String(condition)),
                     {{QStringLiteral("ID"), id}});
    }
    // The shop's CANCELDATESALE of company 1; empty: none.
    void cancelLimit(const QString& days)
    {
        // Deleting first leaves one row at most, so a second call replaces the limit and does not
        // add another.
        exec(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'CANCELDATESALE'"));
        if (!days.isEmpty())
            exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', 'CANCELDATESALE', :V, 'A', CURRENT_DATE, "
                                "'ADM', 1)"),
                 {{QStringLiteral("V"), days}});
    }

    QString work;
    // Declared before the helper that refers to it, so that even plain member destruction, which
    // runs backwards, removes the helper first.
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<invoicetest::InvoiceAuthority> authority;
    std::unique_ptr<TDmConexao> conexao;
};

// Takes six kinds of invoice through the same path in one database: saved, sent, printed, checked
// against the schema and read back. The individual checks look at the XML the program stored, so
// they cover what the authority accepted and not the rows it was built from.
TEST_F(EntryNfeForm, everyKindOfOwnInvoiceIsIssuedValidatedAuthorisedAndPrinted)
{
    const struct {
        const char* name;
        Purchase purchase;
        // Gets the document parsed from the stored XML and looks at what sets this kind apart; the
        // checks common to the kinds are in the loop.
        std::function<void(const NfeDocument&)> check;
    } kinds[] = {
        {"purchase", {}, [](const NfeDocument& d) {
             // In the NF-e layout tpNF 0 is an entry, and idDest 1 an operation within the state.
             EXPECT_EQ(d.ide.tpNF, QStringLiteral("0"));
             EXPECT_EQ(d.ide.idDest, QStringLiteral("1"));
             EXPECT_EQ(d.det.size(), 2);
         }},
        {"return of an NF-e", {kReturn, kPaulista, {{kRice, "1", "7.90"}}, {{1, nullptr, ValidNfeKey(555)}}},
         [](const NfeDocument& d) {
             // finNFe 4 marks a return of goods, which must carry the key of the document it
             // returns.
             EXPECT_EQ(d.ide.finNFe, QStringLiteral("4"));
             ASSERT_EQ(d.ide.NFref.size(), 1);
             EXPECT_EQ(d.ide.NFref.first().refNFe, ValidNfeKey(555));
         }},
        {"return of a coupon", {kReturn, kPaulista, {{kBeans, "2", "17.00"}}, {{0, "001", QStringLiteral("123456")}}},
         [](const NfeDocument& d) {
             // A coupon is referred to by its printer and number instead of an access key, so
             // refECF must be filled in.
             ASSERT_EQ(d.ide.NFref.size(), 1);
             ASSERT_TRUE(d.ide.NFref.first().refECF.has_value());
             EXPECT_EQ(d.ide.NFref.first().refECF->mod, QStringLiteral("2D"));
             EXPECT_EQ(d.ide.NFref.first().refECF->nCOO, QStringLiteral("123456"));
         }},
        {"supplier abroad", {kPurchase, kImporter, {{kRice, "5", "39.50"}}, {}, true}, [](const NfeDocument& d) {
             // idDest 3 is an operation with a foreign country; the import declaration then
             // appears on the item, not in the header.
             EXPECT_EQ(d.ide.idDest, QStringLiteral("3"));
             ASSERT_EQ(d.det.first().prod.DI.size(), 1);
             EXPECT_EQ(d.det.first().prod.DI.first().nDI, QStringLiteral("2612345678"));
         }},
        {"interstate", {kPurchase, kParana, {{kInterstate, "3", "60.00"}}}, [](const NfeDocument& d) {
             // idDest 2 is an operation between states and indIEDest 9 a recipient who does not
             // contribute. Together with the tax rule added in SetUp for PR to SP, this must bring
             // out the group that shares the ICMS with the destination state.
             EXPECT_EQ(d.ide.idDest, QStringLiteral("2"));
             EXPECT_EQ(d.dest->indIEDest, QStringLiteral("9"));
             EXPECT_FALSE(d.det.first().imposto.ICMSUFDest.isEmpty());
         }},
        {"item discounts", {kPurchase, kPaulista, {{kRice, "10", "79.00", "5.00"}, {kBeans, "4", "34.00", "1.50"}}},
         [](const NfeDocument& d) {
             // The two item discounts add up in the totals: 5.00 + 1.50 = 6.50. With products of
             // 79.00 + 34.00 = 113.00, the invoice comes to 106.50.
             EXPECT_EQ(d.total.ICMSTot.vDesc, *Money::parse(QStringLiteral("6.50")));
             EXPECT_EQ(d.total.ICMSTot.vNF, d.total.ICMSTot.vProd - d.total.ICMSTot.vDesc);
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const int id = saved(k.purchase);
        ASSERT_GT(id, 0);
        const QStringList boxes = processOnForm(id);
        ASSERT_EQ(column(id, "DVB_STATUS"), QStringLiteral("P")) << boxes.join(QLatin1Char('|')).toStdString();
        // Exactly these two boxes, in this order; a warning in between would fail the case even
        // though the invoice was authorised.
        EXPECT_EQ(boxes, (QStringList{QStringLiteral("Deseja Processar NF-E ?"), QStringLiteral("NF-E processada com sucesso!")}));
        PdfText printed;
        printOnForm(printed);
        // Both the dialog and the preview must have opened, or a step would still be waiting here.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
        const QString key = column(id, "DVB_KEYACCESS");
        EXPECT_EQ(key.size(), 44);
        EXPECT_FALSE(column(id, "DVB_NUMBERPROT").isEmpty());
        const QByteArray proc = xmlRow(id, "P");
        // An empty verdict is xmllint's approval; otherwise the comparison prints its complaint.
        EXPECT_EQ(Xmllint(proc, work), QString());
        const NfeDocument doc = NfeXmlReader::read(proc);
        // The key inside the XML and the one in the invoice's column are stored apart and must
        // agree.
        EXPECT_EQ(doc.accessKey().digits(), key);
        k.check(doc);
        // The DANFE prints the key in groups, so the search uses the grouped form, and it must be
        // on the first page.
        EXPECT_EQ(printed.pageOf(GroupedAccessKey(key)), 1) << printed.error.toStdString();
        // The total may be on whichever page; it is enough that it is found, written with the
        // decimal comma.
        EXPECT_GT(printed.pageOf(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), doc.total.ICMSTot.vNF)), 0);
        EXPECT_EQ(window()->StatusBar1->panelText(0), QStringLiteral("Situação: Processado"));
    }
    // Run once after the loop, so that it compares the numbers of the six invoices with one
    // another.
    expectOneKeyPerNumber();
}

// Shows that letters and cancellation count separately: two letters take sequences 1 and 2, and
// the cancellation after them still goes as 1 and leaves the letter counter at 2.
TEST_F(EntryNfeForm, lettersTakeTheNextSequenceAndTheCancellationIsRecordedWithSequenceOne)
{
    const int id = authorised();
    const QString key = column(id, "DVB_KEYACCESS");
    // Kept from before the cancellation, to prove later that the cancellation's protocol goes into
    // its own column and does not replace this one.
    const QString authorisation = column(id, "DVB_NUMBERPROT");
    load(id);
    shown();
    letterOnForm(QStringLiteral("Peso bruto"), QStringLiteral("Peso bruto de 12,5 kg"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja Visualizar a CC-e ? ")});
    letterOnForm(QStringLiteral("Volumes"), QStringLiteral("Quantidade de volumes: 3"));
    shown();
    EXPECT_EQ(sequences(key, 110110), (QList<int>{1, 2}));
    EXPECT_EQ(column(id, "DVB_SEQLETCOR"), QStringLiteral("2"));
    // There is one 'L' row for the invoice, not one per letter: the second letter has replaced the
    // first, and its text is the one found.
    EXPECT_EQ(rows("DRIVEBUYXML", id, "DVB_STATUS = 'L'"), 1);
    EXPECT_TRUE(xmlRow(id, "L").contains("Quantidade de volumes: 3"));
    EXPECT_EQ(window()->module().cdsLetterCorretion->RecordCount(), 1);

    // A correction under fifteen characters, or none, sends nothing.
    const struct {
        // "3 volumes" has 9 characters, short of the 15 needed. The second case has a long enough
        // correction but no field named.
        QString fields, corrections;
        const char* says;
    } refused[] = {{QStringLiteral("Volumes"), QStringLiteral("3 volumes"), "mínimo 15"},
                   {QString(), QStringLiteral("Quantidade de volumes: 4"), "Correções não adicionado"}};
    for (const auto& r : refused) {
        // Passed as not accepted, so no answer is queued for a viewing question that will not
        // come.
        letterOnForm(r.fields, r.corrections, false);
        const QStringList seen = shown();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen.first().contains(QString::fromUtf8(r.says))) << seen.first().toStdString();
    }
    // Still the two letters from before: the refusals came from the program, without a request to
    // the authority.
    EXPECT_EQ(sequences(key, 110110).size(), 2);

    cancelOnForm(QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Nota fiscal já processada, Deseja Cancelar ? "),
                                    QStringLiteral("NF-E Cancelada com sucesso!!")}));
    // The cancellation is its own event type, so its sequence starts at 1 although two letters
    // came before it.
    EXPECT_EQ(sequences(key, 110111), QList<int>{1});
    EXPECT_EQ(column(id, "DVB_STATUS"), QStringLiteral("C"));
    // The protocol of the authorisation stays in place; the cancellation's goes beside it into
    // DVB_NUMBERPROTCAN and must differ.
    EXPECT_EQ(column(id, "DVB_NUMBERPROT"), authorisation);
    EXPECT_FALSE(column(id, "DVB_NUMBERPROTCAN").isEmpty());
    EXPECT_NE(column(id, "DVB_NUMBERPROTCAN"), authorisation);
    EXPECT_EQ(column(id, "DVB_SEQLETCOR"), QStringLiteral("2"));
    // The stored XML is the event together with the authority's answer to it, not just the
    // request.
    EXPECT_TRUE(xmlRow(id, "C").contains("<procEventoNFe"));
    // Cancelling takes the purchase back: no stock movement and no payable of the invoice is left
    // active.
    EXPECT_EQ(rows("PRODUCTXSTOCK", id, "PRS_STATUS <> 'I'"), 0);
    EXPECT_EQ(rows("ACCOUNTPAYABLE", id, "ACP_STATUS <> 'I'"), 0);
    EXPECT_EQ(window()->StatusBar1->panelText(0), QStringLiteral("Situação: Cancelado"));
    // The exchanged messages were kept under the data folder for the send and gone after.
    EXPECT_TRUE(QDir(work + QStringLiteral("/CANCEL")).entryList({key + QStringLiteral("*")}, QDir::Files).isEmpty());

    // A cancelled invoice prints and corrects no more.
    shown();
    // The first press shows no box, so the one text expected below comes from the correction
    // letter's button.
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    ASSERT_TRUE(f->press(QStringLiteral("btnCCe")));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Só é possível fazer uma Carta de Correção após a NF-e já ter sido processada!")}));
    EXPECT_EQ(window()->btnNfe->text(), QStringLiteral("&Importar XML"));
}

TEST_F(EntryNfeForm, theCancellationKeepsTheShopsAndTheAuthoritysDeadlines)
{
    // The shop's day limit: six days old may go, seven may not.
    cancelLimit(QStringLiteral("7"));
    const int tooOld = authorised();
    // The date is moved back in the database after the authorisation, while the authority's clock
    // stays put. The refusal can therefore come just from the shop's own limit.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_DATE = CURRENT_DATE - 7 WHERE DVB_ID = :ID"), {{QStringLiteral("ID"), tooOld}});
    load(tooOld);
    shown();
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    // The date is checked before the question and the motive: this message is the one box shown,
    // and no dialog was queued for.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Data da NF-E já ultrapassada para cancelamento! ")});
    EXPECT_EQ(column(tooOld, "DVB_STATUS"), QStringLiteral("P"));
    // With the shop's limit gone, the authority's deadline alone decides the cases that follow.
    cancelLimit(QString());

    // The authority's: within its hours 135, up to its limit of days 155, later 501.
    const struct {
        // Seconds between authorisation and cancellation: none, 30 hours (108000) and 8 days
        // (691200).
        qint64 shift;
        const char* outcome;
        const char* status;
    } cases[] = {{0, "NF-E Cancelada com sucesso!!", "C"},
                 {30 * 3600, "NF-E Cancelada com sucesso!!", "C"},
                 {8 * 24 * 3600, "501", "P"}};
    for (const auto& c : cases) {
        // The invoice has to be authorised at the present time, so the shift of the previous case
        // is undone first. It is set again just before the cancellation, which makes the invoice
        // look that old to the authority.
        g_clockShift = 0;
        const int id = authorised();
        const QString protocol = column(id, "DVB_NUMBERPROT");
        load(id);
        shown();
        g_clockShift = c.shift;
        cancelOnForm(QStringLiteral("CLIENTE DESISTIU DA COMPRA"));
        const QStringList seen = shown();
        // The question and the outcome; the last box carries either the success or the authority's
        // code.
        ASSERT_EQ(seen.size(), 2) << seen.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(seen.last().contains(QString::fromLatin1(c.outcome))) << seen.last().toStdString();
        EXPECT_EQ(column(id, "DVB_STATUS"), QString::fromLatin1(c.status));
        // Accepted or refused, the protocol of the authorisation must stay as it was.
        EXPECT_EQ(column(id, "DVB_NUMBERPROT"), protocol);
        EXPECT_EQ(column(id, "DVB_SEQLETCOR"), QStringLiteral("0")) << "a refusal changes no letter counter";
    }
    g_clockShift = 0;
    const SimAuthorityState state = bed->authority().state();
    int registered = 0;
    // Adds 1 for a cancellation registered in time (135) or out of time (155). Of the three cases
    // the one after 8 days is refused, which leaves 2.
    for (const SimEvent& e : state.events)
        registered += e.type == 110111 && (e.cStat == 135 || e.cStat == 155);
    EXPECT_EQ(registered, 2);
}

// Once the authority has accepted a cancellation it cannot be taken back, so a failure in the
// shop's own follow-up must not hide it.
TEST_F(EntryNfeForm, anAcceptedCancellationIsRecordedWhenThePayablesCannotBeInactivated)
{
    // The trigger refuses just the change of a payable to 'I', so saving and authorising the
    // invoice still work while it is in place.
    exec(QStringLiteral("CREATE EXCEPTION E_PAYABLE_LOCKED 'payable locked'"));
    exec(QStringLiteral("CREATE TRIGGER T_PAYABLE_LOCKED FOR ACCOUNTPAYABLE BEFORE UPDATE AS BEGIN "
                        "IF (NEW.ACP_STATUS = 'I') THEN EXCEPTION E_PAYABLE_LOCKED; END"));
    const int id = authorised();
    load(id);
    shown();
    cancelOnForm(QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    const QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 2);
    // The clerk is told that the financial part failed, in place of the plain success message.
    EXPECT_TRUE(boxes.last().contains(QStringLiteral("financeiro"))) << boxes.last().toStdString();
    EXPECT_EQ(column(id, "DVB_STATUS"), QStringLiteral("C"));
    EXPECT_FALSE(column(id, "DVB_NUMBERPROTCAN").isEmpty());
    EXPECT_TRUE(xmlRow(id, "C").contains("<procEventoNFe"));
    // The stock was still taken back, while the payables stay active: the failing step undoes
    // neither the recorded cancellation nor the stock.
    EXPECT_EQ(rows("PRODUCTXSTOCK", id, "PRS_STATUS <> 'I'"), 0);
    EXPECT_GT(rows("ACCOUNTPAYABLE", id, "ACP_STATUS <> 'I'"), 0);
    exec(QStringLiteral("DROP TRIGGER T_PAYABLE_LOCKED"));
}

// Goes through the ways a send can end without a plain authorisation, and checks that an invoice
// stays 'O' when nothing left, 'W' when the answer is unknown and 'N' when it was denied.
TEST_F(EntryNfeForm, lostAnswersAndRefusalsEndAsTheAuthorityDecided)
{
    // A paused service: nothing leaves, the invoice stays open for a later send.
    bed->authority().addFault({SimFault::Kind::Pause109, QString(), -1});
    const int paused = saved({});
    QStringList seen = processOnForm(paused);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.last().contains(QStringLiteral("109"))) << seen.last().toStdString();
    EXPECT_EQ(column(paused, "DVB_STATUS"), QStringLiteral("O"));
    // A fault added with the count -1 stays until it is cleared here; otherwise it would spill
    // into the next part.
    bed->authority().clearFaults();

    // The status call itself fails while the document is being built: nothing
    // leaves either, and the invoice stays open.
    bed->authority().addFault({SimFault::Kind::Refuse, QStringLiteral("status"), -1});
    const int unasked = saved({});
    seen = processOnForm(unasked);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.last().contains(QStringLiteral("NF-e não enviada"))) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(column(unasked, "DVB_STATUS"), QStringLiteral("O"));
    // No waiting copy either: a 'W' row belongs to a document that may have reached the authority,
    // and this one was not sent.
    EXPECT_TRUE(xmlRow(unasked, "W").isEmpty());
    bed->authority().clearFaults();

    // The authorisation's answers are lost and so are the queries': the invoice waits
    // ('W') with its number and signed bytes, and "&Imprimir" later settles it from
    // the authority without another document being sent.
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("authorisation"), -1});
    // Both services have to be silent. If the query still answered, the send could settle itself
    // at once and the waiting state would not be seen.
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("protocol-query"), -1});
    const int lost = saved({});
    seen = processOnForm(lost);
    ASSERT_EQ(column(lost, "DVB_STATUS"), QStringLiteral("W")) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(seen.last().contains(QStringLiteral("aguardando"))) << seen.last().toStdString();
    const QString number = column(lost, "DVB_NUMBER");
    const QByteArray waiting = xmlRow(lost, "W");
    // The waiting copy is already signed, so the very same document can be matched with the
    // authority's later.
    EXPECT_TRUE(waiting.contains("<Signature")) << waiting.left(100).toStdString();
    EXPECT_EQ(window()->btnNfe->text(), QStringLiteral("&Imprimir"));
    // The button can be pressed, but the window must not go into editing: a changed invoice would
    // no longer match the document already sent.
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    EXPECT_FALSE(window()->module().Editing()) << "a waiting invoice is not edited";
    shown();
    // The authority answers again, so printing can ask it for the result before opening the
    // dialog.
    bed->authority().clearFaults();
    PdfText printed;
    printOnForm(printed);
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_EQ(column(lost, "DVB_STATUS"), QStringLiteral("P")) << shown().join(QLatin1Char('|')).toStdString();
    // Status 'P' under the old number, with the waiting copy gone, shows that the first document
    // was settled and no new one issued.
    EXPECT_EQ(column(lost, "DVB_NUMBER"), number);
    EXPECT_TRUE(xmlRow(lost, "W").isEmpty());
    EXPECT_EQ(printed.pageOf(GroupedAccessKey(column(lost, "DVB_KEYACCESS"))), 1);
    expectOneKeyPerNumber();

    // A denied recipient: recorded 'N', and the print refuses it.
    SimAuthorityConfig& config = bed->config();
    // The document number of kPaulista, the default supplier, so the next ordinary purchase meets
    // the denial.
    config.irregularRecipients.insert(QStringLiteral("11222333000181"));
    // The authority is restarted so that it runs with the changed configuration, and is then
    // installed again as the one the program calls.
    bed->stop();
    bed->start();
    bed->authority().installAsDefault();
    const int denied = saved({});
    seen = processOnForm(denied);
    EXPECT_EQ(column(denied, "DVB_STATUS"), QStringLiteral("N")) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(seen.last().contains(QStringLiteral("Irregularidade fiscal do destinatário"))) << seen.last().toStdString();
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    // The button refuses with this one message; no print dialog is queued for, so none may open.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("NF-E Denegada! ")});
}

TEST_F(EntryNfeForm, aNumberAnotherDocumentHoldsIsPassedOverAndLettersLostAreSettled)
{
    // An own invoice already holds the number the counter gives next.
    const int first = authorised();
    const int number = column(first, "DVB_NUMBER").toInt();
    // Sets the counter back by one, so that it gives the first invoice's number again. If the
    // first holds 5, the counter becomes 4, the next number is 5, which is taken, and the second
    // invoice must get 6.
    exec(QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = :N - 1 WHERE TNF_ID = 1"), {{QStringLiteral("N"), number}});
    const int second = authorised();
    EXPECT_EQ(column(second, "DVB_NUMBER").toInt(), number + 1);
    expectOneKeyPerNumber();

    // The letter's answer is lost: the authority's own record is stored, once.
    load(second);
    shown();
    const QString key = column(second, "DVB_KEYACCESS");
    // Count 1 loses a single answer. The letter has reached the authority, and the program's
    // following question to it gets through.
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("event"), 1});
    letterOnForm(QStringLiteral("Peso bruto"), QStringLiteral("Peso bruto de 12,5 kg"));
    // The clerk sees the same question as after an ordinary letter; the loss is settled without a
    // message.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja Visualizar a CC-e ? ")});
    // Still one event with sequence 1: the letter was not sent again as number 2, and the counter
    // agrees with the authority.
    EXPECT_EQ(sequences(key, 110110), QList<int>{1});
    EXPECT_EQ(column(second, "DVB_SEQLETCOR"), QStringLiteral("1"));
    EXPECT_TRUE(xmlRow(second, "L").contains("<procEventoNFe"));
}

// Each case breaks one thing after the invoice is saved, expects the send to name it with nothing
// issued, and then mends it and sends the same invoice successfully. An import without its
// declaration and a return without a document follow separately, as the window handles them
// differently.
TEST_F(EntryNfeForm, badInputIsRefusedByNameAndLeavesTheInvoiceToASend)
{
    // A city of the supplier's state without its IBGE code.
    exec(QStringLiteral("INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_CODPAIS, CIT_NAMEPAIS) "
                        "VALUES (9, 'SEM CODIGO', 'SP', 1058, 'BRASIL')"));
    // A certificate that ran out yesterday. Its name, CNPJ and password are those of the company,
    // so the date is the one thing wrong with it.
    const QString expiredP12 = [this] {
        TestCertificateOptions o;
        o.companyName = QStringLiteral("LOJA MATRIZ LTDA");
        o.cnpj = QStringLiteral("12345678000195");
        o.validFrom = QDateTime::currentDateTime().addYears(-2);
        o.validUntil = QDateTime::currentDateTime().addDays(-1);
        return bed->pki().writePkcs12(bed->pki().issue(QStringLiteral("expired"), o), bed->companyPassword(),
                                      QStringLiteral("expired.p12"));
    }();
    const struct {
        const char* name;
        Purchase purchase;
        // Runs between the save and the send, so the bad data meets the send and does not stop the
        // save.
        std::function<void(int id)> spoil;
        // Puts the data back. It serves both the second send of the same invoice and the next
        // case, which starts from the same database.
        std::function<void()> mend;
        const char* says;
    } cases[] = {
        {"an invalid EAN with validation on", {},
         [this](int) {
             // The last digit is one too high. The first twelve digits of 789100010010, weighted 1
             // and 3 in turn, add up to 47, so the check digit is 3 (47 + 3 = 50) and 4 is refused
             // once validation is on.
             putParameter(QStringLiteral("VALIDATEDBARCODE"), QStringLiteral("1"));
             exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = '7891000100104' WHERE PRD_ID = 1"));
         },
         [this] {
             putParameter(QStringLiteral("VALIDATEDBARCODE"), QStringLiteral("0"));
             exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = '7891000100103' WHERE PRD_ID = 1"));
         },
         "Codigo EAN do produto [ARROZ TIPO 1 5KG] inválido!"},
        {"a recipient without the IBGE code", {},
         [this](int) { exec(QStringLiteral("UPDATE SUPPLIER SET CIT_ID = 9 WHERE SUP_ID = 10")); },
         [this] { exec(QStringLiteral("UPDATE SUPPLIER SET CIT_ID = 1 WHERE SUP_ID = 10")); }, "IBGE"},
        {"a recipient with an invalid CNPJ", {},
         [this](int) { exec(QStringLiteral("UPDATE SUPPLIER SET SUP_DOC = '11222333000100' WHERE SUP_ID = 10")); },
         [this] { exec(QStringLiteral("UPDATE SUPPLIER SET SUP_DOC = '11222333000181' WHERE SUP_ID = 10")); },
         "CNPJ/CPF do fornecedor inválido"},
        {"a contingency send without justification", {},
         [this](int) {
             exec(QStringLiteral("UPDATE COMPANY SET COP_MODEEMISSION = 'SVCAN' WHERE COP_ID = 1"));
             // The contingency mode makes the send open a dialog; dismissing it leaves the
             // justification unfilled.
             f->modals().then([](QWidget* dialog) { ModalDriver::dismiss(dialog); });
         },
         [this] { exec(QStringLiteral("UPDATE COMPANY SET COP_MODEEMISSION = NULL WHERE COP_ID = 1")); },
         "A Emissão da NF-E em modo SCAN deve ser preenchido a Justificativa"},
        {"an expired certificate", {},
         [this, expiredP12](int) {
             exec(QStringLiteral("UPDATE CERTIFYELETRONIC SET CET_PATH = :P WHERE CET_ID = 1"), {{QStringLiteral("P"), expiredP12}});
         },
         [this] {
             // Back to the bed's own certificate file, which the earlier cases were sent with.
             exec(QStringLiteral("UPDATE CERTIFYELETRONIC SET CET_PATH = :P WHERE CET_ID = 1"),
                  {{QStringLiteral("P"), bed->companyPkcs12()}});
         },
         "expir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the send and compared after it, to show that the refused invoice did not
        // become a document at the authority.
        const int documents = int(bed->authority().state().documents.size());
        const int id = saved(c.purchase);
        ASSERT_GT(id, 0);
        c.spoil(id);
        const QStringList seen = processOnForm(id);
        // The question and one refusal, and nothing after it.
        ASSERT_EQ(seen.size(), 2) << seen.join(QLatin1Char('|')).toStdString();
        // Compared without regard to case, since fragments such as "expir" may stand anywhere in
        // the message.
        EXPECT_TRUE(seen.last().contains(QString::fromUtf8(c.says), Qt::CaseInsensitive)) << seen.last().toStdString();
        // Matters for the contingency case: its dialog must have come up and been dismissed.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
        EXPECT_EQ(column(id, "DVB_STATUS"), QStringLiteral("O"));
        EXPECT_EQ(int(bed->authority().state().documents.size()), documents);
        // Mended, the same invoice goes with whatever number it already holds.
        if (c.mend) {
            c.mend();
            // Depending on where the send stopped, the invoice may have taken a number or not. One
            // it already holds must be used again, so that no gap is left in the numbering; an
            // empty one is not compared.
            const QString held = column(id, "DVB_NUMBER");
            const QStringList again = processOnForm(id);
            EXPECT_EQ(column(id, "DVB_STATUS"), QStringLiteral("P")) << again.join(QLatin1Char('|')).toStdString();
            if (!held.isEmpty()) {
                EXPECT_EQ(column(id, "DVB_NUMBER"), held);
            }
        }
    }
    expectOneKeyPerNumber();

    // A supplier abroad without the import declaration: "Gravar" refuses it, and so
    // would the send of one stored without it.
    const int abroad = saved({kPurchase, kImporter, {{kRice, "1", "7.90"}}, {}, true});
    // The declaration is removed directly in the database, because the invoice could not be saved
    // without it.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_PROTDI = NULL WHERE DVB_ID = :ID"), {{QStringLiteral("ID"), abroad}});
    load(abroad);
    shown();
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("O Campo Nro D.I deve ser preenchido!")});
    // The refused save left the window editing; this drops the edit before the invoice is loaded
    // afresh.
    ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    load(abroad);
    {
        // Calls the service on the window's loaded invoice, past the form's own check, to show
        // that the send makes the check itself.
        EntryNfeService service(window()->module(), *conexao);
        const Outcome r = service.IssueEntryNfe(kCompany);
        EXPECT_TRUE(r.refused());
        // The refusal names the field as well as giving a text, so a form can put the focus on it.
        EXPECT_EQ(r.field, QStringLiteral("DVB_PROTDI"));
    }
    EXPECT_EQ(column(abroad, "DVB_STATUS"), QStringLiteral("O"));

    // A return that names no document is sent back to its referenced documents.
    const int ret = saved({kReturn, kPaulista, {{kRice, "1", "7.90"}}});
    // The send opens the dialog for a referenced document by itself; it is dismissed here without
    // a document being given.
    f->modals().then([](QWidget* dialog) { ModalDriver::dismiss(dialog); });
    const QStringList seen = processOnForm(ret);
    EXPECT_EQ(seen.last(), QStringLiteral("Para emitir uma NF-e de Devolução de Entrada deve ser informado uma NF-e ou ECF de Saida!"));
    EXPECT_EQ(f->modals().pendingSteps(), 0) << "the referenced-document dialog opened";
    // The window is left ready for the repair: on the page of the referenced documents and in
    // editing. That is why the edit has to be cancelled before the status is read.
    EXPECT_EQ(window()->pgcDados->currentWidget(), window()->tsReturn);
    EXPECT_TRUE(window()->module().Editing());
    ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    EXPECT_EQ(column(ret, "DVB_STATUS"), QStringLiteral("O"));
}

TEST_F(EntryNfeForm, theServiceTestTheXmlRewriteAndThePrintedForm)
{
    const int id = authorised();
    load(id);
    shown();
    window()->acTestService->trigger();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("WebServer Ativo")});
    // Count 1 makes a single call answer with the pause, so the letter sent afterwards goes
    // through without clearing the faults.
    bed->authority().addFault({SimFault::Kind::Pause109, QString(), 1});
    window()->acTestService->trigger();
    QStringList seen = shown();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().startsWith(QStringLiteral("109"))) << seen.first().toStdString();

    // The XML tab: a letter beside the authorised document, then the rewrite.
    letterOnForm(QStringLiteral("Peso bruto"), QStringLiteral("Peso bruto de 12,5 kg"));
    shown();
    const QByteArray stored = xmlRow(id, "P");
    const QByteArray letter = xmlRow(id, "L");
    ASSERT_FALSE(letter.isEmpty());
    // Does what a clerk does on the XML tab: picks the row, opens it, replaces the text and
    // confirms. Returns the boxes shown.
    const auto rewrite = [&](const QByteArray& xml) {
        ClientDataSet* rows = window()->module().cdsXmlBuy;
        // The letter has a row in the same dataset, so the cursor is first put on the authorised
        // document; otherwise the letter could be the one rewritten.
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->FieldByName(QStringLiteral("DVB_STATUS"))->asString() == QLatin1String("P"))
                break;
        window()->pgcDados->setCurrentWidget(window()->tsXml);
        // Return in the grid opens the memo for editing, and Return in the memo asks and saves.
        // The memo must be read-only again afterwards, whether or not the text was accepted.
        f->key(QStringLiteral("dbgXml"), Qt::Key_Return);
        EXPECT_FALSE(window()->memXml->isReadOnly());
        window()->memXml->setPlainText(QString::fromUtf8(xml));
        f->key(QStringLiteral("memXml"), Qt::Key_Return);
        EXPECT_TRUE(window()->memXml->isReadOnly());
        return shown();
    };
    QByteArray tampered = stored;
    // Alters the names inside the signed part, so the XML is still well formed but no longer the
    // document the authority authorised.
    tampered.replace("<xNome>", "<xNome>X");
    const struct {
        const char* name;
        // The accepted text is the stored one with an XML comment after the root element: the
        // bytes differ, but the signed document does not.
        QByteArray xml;
        const char* says;
        // Whether the new text must have replaced the stored one; when false, the stored bytes
        // must be exactly as before.
        bool kept;
    } cases[] = {
        {"not an nfeProc", QByteArray("<NFe/>"), "não é um nfeProc", false},
        {"a changed document", tampered, "XML não aceito", false},
        {"the same document", stored + "\n<!-- conferido -->", "XML salvo com sucesso!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen = rewrite(c.xml);
        ASSERT_EQ(seen.size(), 2) << seen.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(seen.first(), QStringLiteral("Deseja alterar o XML ?"));
        EXPECT_TRUE(seen.last().contains(QString::fromUtf8(c.says))) << seen.last().toStdString();
        // An accepted text is kept as typed, with the added comment, and not written out anew.
        EXPECT_EQ(xmlRow(id, "P"), c.kept ? c.xml : stored);
        // The letter's row must come through each rewrite unchanged, and the invoice's status with
        // it.
        EXPECT_EQ(xmlRow(id, "L"), letter);
        EXPECT_EQ(column(id, "DVB_STATUS"), QStringLiteral("P"));
    }

    // The printed form of the invoice, ppCompra, in the preview.
    const PdfText printed = PreviewedPdf(*f, [this] { window()->acPrintInvoice->trigger(); });
    const QString all = printed.allLines().join(QLatin1Char('\n'));
    // Checks the order as well as the presence of the headings; the joined text is printed on
    // failure.
    EXPECT_TRUE(printed.inOrder({QStringLiteral("DANFE"), QStringLiteral("0 - Entrada"), QStringLiteral("DESTINÁRIO / REMETENTE")}))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("DISTRIBUIDORA PAULISTA"))) << all.toStdString();

    // Without a certificate on the company the service is not asked.
    exec(QStringLiteral("UPDATE COMPANY SET CET_ID = NULL WHERE COP_ID = 1"));
    // Loaded again after the change in the database, so the test does not work on an invoice
    // opened before it.
    load(id);
    shown();
    window()->acTestService->trigger();
    // This warning is the one box: no answer from the authority, active or paused, is shown beside
    // it.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Certificado não relacionado a Empresa!")});
}

} // namespace
