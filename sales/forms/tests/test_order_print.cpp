// "&Imprimir" of the order window: the receipt on the receipt printer (read back from
// its capture port), the A4 documents previewed and saved as PDF from the preview
// (read back with pdftotext), and the quote mailed as PDF to a loopback SMTP server.

#include "sales/forms/tests/OrderFormFixture.h"

#include "core/base/testsupport/TrustedMailServer.h"
#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "platform/devices/PosPrinterSettings.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/TFrmOrderPreview.h"
#include "sales/forms/TFrmOrderSale.h"
#include "sales/printing/OrderPrintSet.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTime>

using namespace salestest;

namespace {

// Windows opened by a button press are modal, so their answers are queued beforehand: each step
// handed to f->modals() serves one window, in the order queued. A test therefore calls
// queueOptions before queuePreview, presses "btnPrint", and then checks that pendingSteps() is 0,
// which proves that each expected window really opened.
class OrderPrintTest : public OrderFormFixture
{
protected:
    // The print options answered: OK with that item order and document, or Cancel
    // when `ok` is false.
    void queueOptions(bool ok, const char* order = "Descrição", const char* document = "Venda", bool hide = false)
    {
        // The step runs later, inside the press, so the arguments are captured by value. For
        // `order` and `document` that copies just the pointers, so pass literals or strings that
        // live until the press.
        f->modals().then([=](QWidget* modal) {
            auto* d = qobject_cast<TFrmOrderPreview*>(modal);
            // A failed ASSERT here leaves this step alone, not the test that queued it.
            ASSERT_TRUE(d) << modal->windowTitle().toStdString();
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Ordem de Visualização"));
            // The item order has accented letters and is decoded as UTF-8. The document name below
            // goes through Latin-1, so it has to stay plain ASCII, as "Venda" and "Financeiro"
            // are.
            d->cbOrdem->setCurrentText(QString::fromUtf8(order));
            d->cbTypeDoc->setCurrentText(QString::fromLatin1(document));
            (hide ? d->rbOcultarSim : d->rbOcultarNao)->click();
            Click(d, ok ? "btnPrint" : "btnSair");
        });
    }
    // The preview saved as PDF from its own button, then closed; the file's texts.
    void queuePreview(PdfText& out)
    {
        // `out` is captured by reference and filled while the press is running, so the caller's
        // PdfText must outlive that press and holds nothing useful before it.
        f->modals().then([this, &out](QWidget* modal) {
            auto* preview = qobject_cast<ReportPreview*>(modal);
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            const QString pdf = TestEnv::newDir(QStringLiteral("order-pdf")) + QStringLiteral("/preview.pdf");
            EXPECT_TRUE(preview->savePdfTo(pdf));
            out = ReadPdfText(pdf);
            EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
            // The press returns only when the preview is closed, so the step has to close it after
            // reading the file.
            ModalDriver::dismiss(modal);
        });
    }
};

TEST_F(OrderPrintTest, aCounterOrderPrintsItsReceiptOnTheReceiptPrinter)
{
    // Printed when the question after the save is answered Yes...
    keyHeader(kEcfType, kAna, kCard);
    addItemOnForm({kRice, "2"});
    addItemOnForm({kBeans, "1"});
    // Earlier output is dropped, so the lines counted below come from this save alone.
    PrinterCapture::clear();
    // The question comes up inside the press of "btnPost", so its answer must be waiting before
    // that press.
    f->boxes().answer(mrYes); // "Deseja Fazer a Impressão do Pedido ?"
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    ASSERT_FALSE(window()->module().Editing()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    const QString ticket = f->text(QStringLiteral("memTicket"));
    EXPECT_TRUE(ticket.contains(QStringLiteral("ARROZ"))) << ticket.toStdString();

    // The raw bytes are kept beside the decoded lines, because the paper command at the end is
    // checked on the bytes and the text on the lines.
    const QByteArray sent = PrinterCapture::take(QStringLiteral("order"));
    const DecodedPrint paper = DecodePrinterOutput(sent, PosModelEpson);
    EXPECT_EQ(paper.lines.filter(QStringLiteral("ARROZ")).size(), 1) << paper.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(paper.lines.filter(QStringLiteral("FEIJAO")).size(), 1);
    // The date line carries the hour the order was written (it once read "Hora: -").
    const int id = f->text(QStringLiteral("edtCodigo")).toInt();
    // The hour comes from the stored order and not from the clock, which may have moved on since
    // the save.
    const QString hour = value(QStringLiteral("SELECT ODS_OPEN FROM ORDERSALE WHERE ODS_ID = :ID"), {{QStringLiteral("ID"), id}})
                             .toString();
    // Without this check an empty hour would slip through: the pattern below would become " Hora:
    // - Nro: 5" for order 5 and match a receipt that lacks the hour.
    EXPECT_TRUE(QTime::fromString(hour, QStringLiteral("HH:mm:ss")).isValid()) << hour.toStdString();
    EXPECT_EQ(paper.lines.filter(QStringLiteral(" Hora:%1 - Nro: %2").arg(hour).arg(id)).size(), 1)
        << paper.lines.join(QLatin1Char('\n')).toStdString();
    // The maker's paper command follows the text.
    EXPECT_TRUE(sent.endsWith(QByteArray("\x1D\x56\x01", 3)));

    // ... and again with "&Imprimir", the order shown as stored afterwards.
    ASSERT_TRUE(f->press(QStringLiteral("btnPrint")));
    // The first take must have emptied the port, otherwise the rice line would be found twice here
    // and differ from the first receipt.
    const QStringList again = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("order")), PosModelEpson).lines;
    EXPECT_EQ(again.filter(QStringLiteral("ARROZ")), paper.lines.filter(QStringLiteral("ARROZ")));
    EXPECT_TRUE(window()->module().HasOrder());
    EXPECT_FALSE(window()->module().Editing());
}

TEST_F(OrderPrintTest, theA4DocumentsFollowTheKindAndThePrintOptions)
{
    struct Case {
        const char* name;
        int type;
        int payment;
        bool ok;
        const char* document;
        QStringList texts; // in this order on the pages
        int pages; // 0: as many as the copies take
    };
    // The texts are sought one after the other, so a repeated one must turn up again: the second
    // "ARROZ TIPO 1 5KG" of "order" has to follow "Via Fixa", which proves the second copy has its
    // items too. "optionsCancelled" expects the customer's copy all the same: leaving the options
    // with "btnSair" does not stop the preview.
    const Case cases[] = {
        {"order", kOrderType, kBillet2, true, "Venda",
         {"PEDIDO DE VENDA", "Via do Cliente", "ARROZ TIPO 1 5KG", "FEIJAO CARIOCA 1KG", "VALOR TOTAL R$", "Via Fixa", "ARROZ TIPO 1 5KG"},
         0},
        {"optionsCancelled", kOrderType, kBillet2, false, "Venda", {"Via do Cliente", "ARROZ TIPO 1 5KG"}, 0},
        {"duplicate", kOrderType, kBillet2, true, "Financeiro",
         {"LOJA MODELO LTDA", "Fatura / Duplicata", "Cep: 80020-310", "Nome do Sacado:", "ANA PEREIRA", "Valor por extenso", "ARROZ TIPO 1 5KG",
          "Assinatura do Sacado"},
         1},
        {"serviceOrder", kServiceType, kBillet2, true, "Venda",
         {"ORDEM DE SERVIÇO Nro:", "Produto(s)", "ARROZ TIPO 1 5KG", "Serviço(s)", "INSTALACAO", "Total Geral",
          "Visto Supervisor / Técnico"},
         1},
        {"quoteOnScreen", kQuoteType, kCash, true, "Venda",
         {"ORÇAMENTO Nro:", "NÃO É DOCUMENTO FISCAL", "ARROZ TIPO 1 5KG", "VALOR TOTAL:"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a fresh fixture. The first TearDown ends the SetUp that the test
        // framework ran, and the framework's own TearDown ends the last SetUp, so the pairs stay
        // balanced.
        TearDown();
        SetUp();
        std::vector<ItemKeys> items{{kRice, "1"}, {kBeans, "2"}};
        // The service line is what puts "Serviço(s)" and "INSTALACAO" on the service order; the
        // other kinds carry products alone.
        if (c.type == kServiceType)
            items.push_back({kService, "1"});
        const int id = enterOrder(c.type, items, c.payment);
        ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        f->boxes().clear();
        // A quote first asks whether to mail it, and No leads on to the same options and preview
        // as the other kinds.
        if (c.type == kQuoteType)
            f->boxes().answer(mrNo); // not by e-mail
        queueOptions(c.ok, "Descrição", c.document);
        PdfText pdf;
        queuePreview(pdf);
        ASSERT_TRUE(f->press(QStringLiteral("btnPrint")));
        EXPECT_EQ(f->modals().pendingSteps(), 0);
        // The page count is compared just for the cases that fix one; 0 skips it.
        if (c.pages) {
            EXPECT_EQ(pdf.pageCount(), c.pages);
        }
        // On failure the whole text of the PDF is shown, since the missing text alone would not
        // tell whether it is absent or out of order.
        EXPECT_TRUE(pdf.inOrder(c.texts)) << pdf.allLines().join(QLatin1Char('\n')).toStdString();
        // Printing changes nothing of the order.
        EXPECT_EQ(value(QStringLiteral("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = :ID"), {{QStringLiteral("ID"), id}})
                      .toString(),
                  QStringLiteral("O"));
        EXPECT_TRUE(window()->module().HasOrder());
    }
}

TEST_F(OrderPrintTest, aQuoteIsMailedAsPdfToTheCustomer)
{
    const QString out = TestEnv::newDir(QStringLiteral("smtp-out"));
    // The pointer is checked before started() is called on it. The server stays up until the test
    // ends, and writes the mails it receives to `out`.
    const std::unique_ptr<LocalServer> server = StartTrustedMailServer(out);
    ASSERT_TRUE(server) << "no certificate for the mail server";
    ASSERT_TRUE(server->started()) << server->errors().toStdString();
    // The company's mail settings are pointed at the loopback server, with the port it actually
    // got. The password is stored in its protected form, not as plain text.
    exec(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = 'loja@exemplo.com.br', COP_USEREMAIL = 'loja@exemplo.com.br', "
                        "COP_PASSWORDEMAIL = :PASSWORD, COP_HOSTEMAIL = '127.0.0.1', COP_PORTEMAIL = :PORT, "
                        "COP_AUTHSECURITY = 'N', COP_AUTHTSL = 'N'"),
         {{QStringLiteral("PASSWORD"), ProtectSecret(QStringLiteral("Mail-S3nha"))}, {QStringLiteral("PORT"), QString::number(server->port())}});
    // Two rice at 25,90 make 51,80; both amounts are looked for in the attached PDF.
    const int id = enterOrder(kQuoteType, {{kRice, "2"}}, kCash);
    ASSERT_GT(id, 0);
    // Order 7 gives "00007". The file name and the subject use this padded form, while the heading
    // inside the PDF has the plain number.
    const QString number = QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0'));
    const QString folder = MailFolderOf(QDate::currentDate());
    // A file of an earlier mail is cleared away first.
    QDir().mkpath(folder);
    QFile stale(folder + QStringLiteral("/00001-old.pdf"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Closed at once, so the file lies on disk and is not held open when the folder is cleared.
    stale.close();

    f->boxes().clear();
    f->boxes().answer(mrYes); // "Deseja enviar orçamento por e-mail ? "
    queueOptions(true, "Código", "Venda", true); // values hidden on screen only
    PdfText attached;
    // With the mail question answered Yes, this window takes the place of the preview, so it is
    // the second step after the options.
    f->modals().then([&](QWidget* modal) {
        auto* mail = qobject_cast<TFrmSendEmail*>(modal);
        ASSERT_TRUE(mail) << modal->windowTitle().toStdString();
        EXPECT_EQ(mail->reSendTo->toPlainText(), QStringLiteral("ana@example.com"));
        EXPECT_EQ(mail->edtSubject->text(), QStringLiteral("LOJA MODELO- Orçamento Nro: ") + number);
        // The upper-case ".PDF" is offered like any PDF.
        ASSERT_EQ(mail->cbAnexo->count(), 1);
        EXPECT_EQ(mail->cbAnexo->item(0)->text(), number + QStringLiteral(".PDF"));
        // The attachment is read before sending, because the day's folder is expected to be empty
        // afterwards.
        attached = ReadPdfText(folder + QLatin1Char('/') + number + QStringLiteral(".PDF"));
        Click(mail, "btnSendEmail");
        Click(mail, "btnSair");
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnPrint")));
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    // The whole list is compared, so any further message, such as a sending error, fails the test.
    EXPECT_EQ(f->boxes().texts(), (QStringList{QStringLiteral("Deseja enviar orçamento por e-mail ? "),
                                               QStringLiteral("e-mail enviado com sucesso!")}));
    // The PDF shows the values the screen would hide.
    EXPECT_TRUE(attached.inOrder({QStringLiteral("ORÇAMENTO Nro: ") + QString::number(id), QStringLiteral("ARROZ TIPO 1 5KG"),
                                  QStringLiteral("25,90"), QStringLiteral("51,80")}))
        << attached.allLines().join(QLatin1Char('\n')).toStdString();

    QList<QJsonObject> mails;
    for (const QString& name : QDir(out).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(out + QLatin1Char('/') + name);
        file.open(QIODevice::ReadOnly);
        mails << QJsonDocument::fromJson(file.readAll()).object();
    }
    // Checked before mails[0] is used, and it also shows that one press sends one mail.
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0][QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("ana@example.com")});
    const QJsonArray att = mails[0][QStringLiteral("attachments")].toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0].toObject()[QStringLiteral("filename")].toString(), number + QStringLiteral(".PDF"));
    // Nothing is left in the day's folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

} // namespace
