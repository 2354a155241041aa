// "&DANFE" of an authorised invoice opens the print and e-mail dialog: the view shows
// the DANFE of the authorised nfeProc, the mail carries the XML, the DANFE and each
// correction letter to a loopback SMTP server; the work files go on every way out,
// nothing but an authorised XML prints and a view records no authorisation it has
// not seen.

#include "invoicing/forms/tests/DriveSaleFormFixture.h"

#include "core/base/testsupport/TrustedMailServer.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "invoicing/PrintSaleDocument.h"
#include "invoicing/forms/TFrmDriveSale.h"
#include "invoicing/forms/TFrmPrintSale.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/testsupport/TestEventFiles.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "sales/printing/OrderPrintSet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QRadioButton>
#include <QTextEdit>
#include <QLineEdit>

namespace invoicetest {
namespace {

// Takes a sale through authorisation on a simulated authority and then prints or mails it,
// checking the PDF, the mail, the stored status and that no work files remain. SetUp enters the
// invoice and presses "btnNfe" to authorise it; pressed again on the authorised invoice, the same
// button opens the print dialog, which is what run() relies on. run() queues the print dialog's
// handler and then the one for whatever "btnPrint" opens, and afterwards checks the cleanup. The
// derived mail fixture adds a local SMTP server, whose received messages are read back from its
// output directory.
class PrintSaleTest : public DriveSaleFormFixture
{
protected:
    void SetUp() override
    {
        DriveSaleFormFixture::SetUp();
        // A directory of its own for each test, passed on through the environment, so run() can
        // require it to be empty afterwards.
        work = TestEnv::newDir(QStringLiteral("work"));
        qputenv("TIVRA_WORKDIR", QFile::encodeName(work));
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("print-sale")));
        // The simulator has to be running before the invoice is sent for authorisation below.
        bed->start();
        authority = std::make_unique<InvoiceAuthority>(db, *bed);
        // The customer's address, which the mail dialog later offers as the recipient.
        exec(QStringLiteral("UPDATE PEOPLE SET PEO_EMAIL = 'ana@example.com' WHERE PEO_ID = 1"));
        id = enterInvoice(kSale, {{kRice, "2"}, {kBeans, "3"}});
        ASSERT_GT(id, 0);
        f->boxes().clear();
        ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
        // The tests need an authorised invoice, so SetUp stops here if the authority did not
        // accept it and shows the message boxes as the reason.
        ASSERT_EQ(column("DVS_STATUS"), QStringLiteral("P")) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        // The access key is read only now, after the authorisation; file names and the printed
        // DANFE are compared with it.
        key = column("DVS_KEYACCESS");
        f->boxes().clear();
    }
    void TearDown() override
    {
        // The authority was built on the simulator and the database, so it goes first, then the
        // simulator, and the base fixture last.
        authority.reset();
        bed.reset();
        qunsetenv("TIVRA_WORKDIR");
        DriveSaleFormFixture::TearDown();
    }
    QString column(const char* name)
    {
        // The column name is put into the statement as text, since a name cannot be bound; the id
        // is bound. Trimming removes padding that would spoil comparisons such as with "P".
        return value(QStringLiteral("SELECT %1 FROM DRIVESALE WHERE DVS_ID = :ID").arg(QLatin1String(name)), {{QStringLiteral("ID"), id}})
            .toString()
            .trimmed();
    }
    QByteArray storedXml()
    {
        // Only the row with status 'P' is the authorised XML; rows with other statuses may stand
        // beside it for the same invoice.
        return value(QStringLiteral("SELECT DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS = 'P'"), {{QStringLiteral("ID"), id}})
            .toByteArray();
    }
    // "&DANFE" pressed (or, for an invoice the window would not print, the dialog
    // opened on the window's module), the dialog answered with the choice and
    // "&Executar", then left with "&Sair"; `inside` works what the action opens.
    void run(bool byMail, const std::function<void(QWidget*)>& inside = {}, bool fromWindow = true)
    {
        // Queued first because this dialog opens first. "btnPrint" then opens the next modal while
        // this handler is still running, and the handler queued after it takes that one.
        f->modals().then([this, byMail](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPrintSale*>(modal);
            ASSERT_TRUE(dialog) << modal->windowTitle().toStdString();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("DANFE"));
            EXPECT_TRUE(dialog->rbVisualizar->isChecked());
            f->within(dialog, [&] {
                // Viewing is the default, as checked just above, so only mailing needs a choice.
                if (byMail)
                    f->choose(QStringLiteral("rgType"), QStringLiteral("Enviar por e-mail"));
                f->press(QStringLiteral("btnPrint"));
                f->press(QStringLiteral("btnSair"));
            });
        });
        if (inside)
            f->modals().then(inside);
        if (fromWindow) {
            ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
        } else {
            // Created without an owner on the stack because the dialog deletes itself when it
            // closes.
            auto* dialog = new TFrmPrintSale(window(), module());
            dialog->TypeDocument = QStringLiteral("S");
            dialog->exec();
        }
        // A step still waiting means that an expected window never opened.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
        // The deletion on close is deferred, and no event loop is running here to carry it out, so
        // it is forced before Instance() is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TFrmPrintSale::Instance(), nullptr); // deleted once, on close
        EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList()); // the view's work file is gone
    }
    // The preview's PDF read back, then the preview closed.
    std::function<void(QWidget*)> readPreview(PdfText& out)
    {
        // The lambda holds a reference to the caller's PdfText, which must therefore live until
        // run() has returned.
        return [&out](QWidget* modal) {
            auto* preview = qobject_cast<ReportPreview*>(modal);
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            // Saved to a separate directory, so that this PDF does not count as a leftover in the
            // work directory.
            const QString pdf = TestEnv::newDir(QStringLiteral("danfe-view")) + QStringLiteral("/view.pdf");
            EXPECT_TRUE(preview->savePdfTo(pdf));
            out = ReadPdfText(pdf);
            ModalDriver::dismiss(modal);
        };
    }

    QString work;
    int id = 0;
    QString key;
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
};

TEST_F(PrintSaleTest, theViewShowsTheDanfeOfTheAuthorisedXml)
{
    // An older row set aside and an event row beside the authorised one.
    exec(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_STATUS, SYS_DATE) VALUES (:ID, 'antigo', 'X', '2020-01-01')"),
         {{QStringLiteral("ID"), id}});
    PdfText shown;
    run(false, readPreview(shown));
    EXPECT_TRUE(f->boxes().texts().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // Checks the order on the page too: key, customer, then the items as they were entered.
    EXPECT_TRUE(shown.inOrder({GroupedAccessKey(key), QStringLiteral("ANA PEREIRA"), QStringLiteral("ARROZ TIPO 1 5KG"),
                               QStringLiteral("FEIJAO CARIOCA 1KG")}))
        << shown.allLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PrintSaleTest, onlyAnAuthorisedXmlOfTheInvoicePrintsAndOnlyItRecordsAWaitingInvoice)
{
    // Copied before the loop, because each case deletes the invoice's stored XML.
    const QByteArray good = storedXml();
    const QString other = OtherKey();
    const struct {
        const char* name;
        QByteArray stored;     // the 'P' row (empty: none)
        bool shows;
        const char* status;    // after the view
    } cases[] = {
        {"its own authorised nfeProc", good, true, "P"},
        {"a protocol of another key", QByteArray(good).replace("<chNFe>" + key.toLatin1(), "<chNFe>" + other.toLatin1()), false, "W"},
        {"no authorised row", QByteArray(), false, "W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM DRIVEXML WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}});
        if (!c.stored.isEmpty())
            exec(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_STATUS, SYS_DATE) VALUES (:ID, :XML, 'P', CURRENT_TIMESTAMP)"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XML"), c.stored}});
        exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'W' WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}});
        // The rows were changed directly in the database, so the window's module has to read the
        // invoice again.
        load(id);
        f->boxes().clear();
        PdfText shown;
        // A refused case queues no preview handler. The dialog is opened directly because the
        // invoice is waiting, not authorised.
        run(false, c.shows ? readPreview(shown) : std::function<void(QWidget*)>(), false);
        EXPECT_EQ(column("DVS_STATUS"), QString::fromLatin1(c.status));
        if (c.shows) {
            EXPECT_TRUE(f->boxes().texts().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
            // The access key must already be on the first page.
            EXPECT_EQ(shown.pageOf(GroupedAccessKey(key)), 1);
        } else {
            ASSERT_EQ(f->boxes().texts().size(), 1);
            EXPECT_TRUE(f->boxes().texts()[0].startsWith(QStringLiteral("NF-e sem XML autorizado para imprimir")))
                << f->boxes().texts()[0].toStdString();
        }
    }
}

class PrintSaleMailTest : public PrintSaleTest
{
protected:
    void SetUp() override
    {
        PrintSaleTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so the failure is checked here
        // before more is built on it.
        if (HasFatalFailure())
            return;
        // The server writes what it receives here, and mails() reads it back.
        out = TestEnv::newDir(QStringLiteral("smtp-out"));
        const QStringList secure = TrustedMailServerArguments(out);
        ASSERT_FALSE(secure.isEmpty()) << "no certificate for the mail server";
        server = std::make_unique<LocalServer>(
            QStringLiteral("smtp_server.py"),
            secure + QStringList{QStringLiteral("--user"), QStringLiteral("loja@exemplo.com.br"), QStringLiteral("--password"),
                                 QStringLiteral("Mail-S3nha"), QStringLiteral("--lifetime"), QStringLiteral("60")});
        ASSERT_TRUE(server->started()) << server->errors().toStdString();
        // The port is known only once the server has started, so the mail settings are pointed at
        // it afterwards.
        pointMailAt(server->port());
        // The mail folder depends on the day, so it is worked out here rather than written as a
        // fixed path.
        folder = MailFolderOf(QDate::currentDate());
    }
    QList<QJsonObject> mails() const { return ReceivedMails(out); }
    QString out;
    QString folder;
    std::unique_ptr<LocalServer> server;
};

TEST_F(PrintSaleMailTest, theMailCarriesTheXmlTheDanfeAndEachLetterAndLeavesNoFile)
{
    // Signs the correction letters with a test certificate, so they can be stored as if they had
    // been issued.
    TestSigner signing(TestEnv::newDir(QStringLiteral("cce-signer")));
    const QString number = column("DVS_NUMBER");
    // Two letters with status 'L', dated 16 and 17 March 2024 (15 + n). Their texts differ by
    // number, so a letter can be told from its neighbour in the PDF.
    for (int n = 1; n <= 2; ++n)
        exec(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_STATUS, SYS_DATE) VALUES (:ID, :XML, 'L', :AT)"),
             {{QStringLiteral("ID"), id},
              {QStringLiteral("XML"), TestEventFiles::correctionLetter(signing.certificate, key, n, QStringLiteral("Correcao numero %1 do endereco").arg(n))},
              {QStringLiteral("AT"), QDate(2024, 3, 15 + n)}});
    load(id);
    // A file of an earlier mail is cleared away first.
    QDir().mkpath(folder);
    // The name matches none of the expected files, so if it survived it would show up among the
    // attachments.
    QFile stale(folder + QStringLiteral("/velho.pdf"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    QStringList offered;
    PdfText letter;
    run(true, [&](QWidget* modal) {
        auto* mail = qobject_cast<TFrmSendEmail*>(modal);
        ASSERT_TRUE(mail) << modal->windowTitle().toStdString();
        EXPECT_EQ(mail->reSendTo->toPlainText(), QStringLiteral("ana@example.com"));
        EXPECT_EQ(mail->edtSubject->text(), QStringLiteral("LOJA MODELO- Nota Fiscal Eletrônica "));
        for (int i = 0; i < mail->cbAnexo->count(); ++i)
            offered << mail->cbAnexo->item(i)->text();
        // Read while the mail dialog is open, because the folder is emptied once the mail is done.
        letter = ReadPdfText(folder + QLatin1Char('/') + number + QStringLiteral("2_CCE.PDF"));
        f->within(mail, [&] {
            f->press(QStringLiteral("btnSendEmail"));
            f->press(QStringLiteral("btnSair"));
        });
    });
    // One PDF and one XML for the invoice, named by its key, and one pair for each letter, named
    // by invoice number and letter number: 2 + 2 x 2 = 6 files.
    const QStringList files{key + QStringLiteral(".PDF"), key + QStringLiteral(".XML"), number + QStringLiteral("1_CCE.PDF"),
                            number + QStringLiteral("1_CCE.XML"), number + QStringLiteral("2_CCE.PDF"), number + QStringLiteral("2_CCE.XML")};
    QStringList expected = files;
    // Both sides are sorted, since the order of the attachments is not part of what is checked.
    expected.sort();
    offered.sort();
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(letter.inOrder({GroupedAccessKey(key), QStringLiteral("Correcao numero 2 do endereco")}))
        << letter.allLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("e-mail enviado com sucesso!")))
        << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    const QList<QJsonObject> sent = mails();
    ASSERT_EQ(sent.size(), 1);
    // The envelope recipient as the server saw it, not just the text shown in the dialog.
    EXPECT_EQ(sent[0][QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("ana@example.com")});
    QStringList attached;
    for (const QJsonValue& a : sent[0][QStringLiteral("attachments")].toArray())
        attached << a.toObject()[QStringLiteral("filename")].toString();
    attached.sort();
    // Compares what arrived with what was offered: a file listed in the dialog but lost on sending
    // fails here.
    EXPECT_EQ(attached, expected);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

TEST_F(PrintSaleMailTest, aFailedMailAndIncompleteSettingsLeaveNoFileBehind)
{
    // The server is gone: the mail dialog reports the failure, the folder is emptied.
    server.reset();
    run(true, [&](QWidget* modal) {
        auto* mail = qobject_cast<TFrmSendEmail*>(modal);
        ASSERT_TRUE(mail) << modal->windowTitle().toStdString();
        // The file exists while the dialog is open, so the empty folder found later really is the
        // result of a cleanup.
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + key + QStringLiteral(".XML")));
        f->within(mail, [&] {
            f->press(QStringLiteral("btnSendEmail"));
            f->press(QStringLiteral("btnSair"));
        });
    });
    EXPECT_FALSE(f->boxes().texts().contains(QStringLiteral("e-mail enviado com sucesso!")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    // Read from the output directory, which remains after the server has stopped.
    EXPECT_TRUE(mails().isEmpty());

    // Without the sender's host nothing is written at all.
    exec(QStringLiteral("UPDATE COMPANY SET COP_HOSTEMAIL = NULL"));
    f->boxes().clear();
    // No handler for a mail dialog is passed, because the missing host must stop the action before
    // that dialog opens.
    run(true);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Host e-mail do Remetente não preenchido!")});
    // Either outcome is accepted: the folder is absent, or it is there but empty.
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(PrintSaleTest, aKindOtherThanSalesOrPurchaseDoesNothing)
{
    // The number of dialogs before the loop; a kind that is ignored must not add to it.
    const int opened = int(f->dialogs().size());
    for (const char* kind : {"M", "X", ""}) {
        SCOPED_TRACE(kind);
        auto* dialog = new TFrmPrintSale(window(), module());
        dialog->TypeDocument = QString::fromLatin1(kind);
        // Called directly on a dialog that was never shown, so no modal handler is needed.
        dialog->btnPrintClick();
        EXPECT_TRUE(f->boxes().texts().isEmpty());
        EXPECT_EQ(int(f->dialogs().size()), opened);
        dialog->close();
        // Carries out the deferred deletion, so that the next kind starts with no instance left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TFrmPrintSale::Instance(), nullptr);
    }
}

} // namespace
} // namespace invoicetest
