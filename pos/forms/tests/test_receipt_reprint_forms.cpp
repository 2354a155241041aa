// The counter's reprint and mail windows on a copy of the counter's shop: the choice
// of reprint or preview (the extract previewed and read back as PDF, the receipt on
// the printer), and the counter's mail dialog sending to a loopback SMTP server of
// the test's own: the terminal's company as account, over STARTTLS, one message per
// address with the files ticked, the copy addresses, the key and the consultation
// address in the body, the accountant's address, and no log-in without TLS.
#include "pos/forms/ReceiptReprintCommand.h"
#include "pos/forms/CounterProgram.h"
#include "pos/forms/TFrmReprint.h"
#include "pos/forms/TFrmReprintEmail.h"
#include "pos/SaleEmission.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/IniDatabaseSection.h"
#include "core/base/testsupport/TrustedMailServer.h"
#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/sql/SqlConnections.h"
#include "core/system/SystemInfo.h"
#include "platform/base/ProgramDir.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/PanelStatusBar.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// Drives the counter's reprint choice, its reprint list and its mail dialog on a copied shop
// database. SetUp writes the ini section, opens the shared connection, loads the terminal from it
// and lays out files to attach. A test that mails starts its own server and hands the port to
// account() before the dialog is opened; a test that reprints first has emitOnSat() emit sale 40.
// Results are read where they end up: sent messages as JSON files in the server's folder, printed
// bytes in PrinterCapture, previews as PDF text.
const QString kKey = QStringLiteral("35261211222333000181650010000000011000000019");

// One object of this class serves one test, so the recorded boxes and the module pointers start
// empty each time. The shared SQL connection and the printer capture are reached through free or
// static functions, and are therefore opened, cleared and closed by hand.
class CounterWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = CopyPosShop(QStringLiteral("counter-mail"));
        // Removed first so that nothing an interrupted run left in the file is mixed with the
        // section written next.
        QFile::remove(ProgramFile(QStringLiteral("Zafiranta.ini")));
        WriteIniDatabaseSection(ProgramFile(QStringLiteral("Zafiranta.ini")), path, QString());
        // An assertion that fails in SetUp keeps the test body from running, so the tests can
        // count on an open connection and a loaded terminal. TearDown runs even then.
        ASSERT_TRUE(ConnectDataBase(path));
        // INSERT ... SELECT takes the city from company 1's own row, so no CIT_ID has to be known
        // here. Without a company 1 it would insert nothing, and the test that fills the recipient
        // from the accountant would find the box empty.
        exec(QStringLiteral("INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_EMAIL, COU_STATUS) SELECT 1, CIT_ID, "
                            "1, 'Contábil Exata', 'contador@escritorio.com.br', 'A' FROM COMPANY WHERE COP_ID = 1"));
        // Built on the shared connection, so it has to come after ConnectDataBase; LoadTerminal
        // then finds the terminal by this machine's volume serial.
        ecf = std::make_unique<TDmBasicEcf>(SqlConection());
        ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
        dm = std::make_unique<TDmConexao>();
        files = TestEnv::newDir(QStringLiteral("counter-mail-files"));
        // Two names start with the key and one does not. memoria.txt lies in the same folder to be
        // left out: the first mail test expects just the two others to be offered.
        for (const QString& name : {kKey + QStringLiteral("-Processado.xml"), kKey + QStringLiteral(".pdf"),
                                    QStringLiteral("memoria.txt")}) {
            QFile file(files + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("conteúdo de " + name.toUtf8());
        }
        out = TestEnv::newDir(QStringLiteral("counter-smtp"));
        // The capture does not belong to the fixture, so bytes printed by an earlier test in the
        // same process could still be in it.
        PrinterCapture::clear();
    }
    void TearDown() override
    {
        // Taken down from the users to what they use: the mail dialog was made from *ecf, ecf's
        // SAT device was configured from sat, and ecf was built on the connection, which is closed
        // after all of them. Changing the order would leave an object holding a reference to
        // something already gone.
        f.reset();
        mail.reset();
        server.reset();
        dm.reset();
        ecf.reset();
        sat.reset();
        SqlConection().close();
        QFile::remove(ProgramFile(QStringLiteral("Zafiranta.ini")));
        for (const QString& dir : {files, out})
            QDir(dir).removeRecursively();
    }

    void exec(const QString& sql, const QVariantMap& params = {}) { SqlConection().execute(sql, params); }

    // The company's mail account on the server's port; TLS asked or not.
    void account(int port, bool tls)
    {
        // The password goes in through ProtectSecret, not as plain text, and the port is bound as
        // text. Asking for TLS sets COP_AUTHSECURITY to 'S', otherwise 'N'; COP_AUTHTSL stays 'N'
        // in both cases. The port comes from a running server, so that has to be started first.
        exec(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = 'loja@exemplo.com.br', COP_USEREMAIL = 'loja@exemplo.com.br', "
                            "COP_PASSWORDEMAIL = :PW, COP_HOSTEMAIL = '127.0.0.1', COP_PORTEMAIL = :PORT, "
                            "COP_AUTHSECURITY = :TLS, COP_AUTHTSL = 'N' WHERE COP_ID = 1"),
             {{QStringLiteral("PW"), ProtectSecret(QStringLiteral("Mail-S3nha"))},
              {QStringLiteral("PORT"), QString::number(port)},
              {QStringLiteral("TLS"), tls ? QStringLiteral("S") : QStringLiteral("N")}});
    }

    // The fixture owns the dialog; the returned pointer is good until the next call, which
    // replaces it, or until TearDown. It is opened with show() and not as a modal window, so
    // control returns to the test, which clicks the buttons itself.
    TFrmSendEmail* dialog(const CounterMailRequest& request)
    {
        mail = MakeCounterMailDialog(nullptr, *ecf, request);
        mail->show();
        return mail.get();
    }

    // Messages come in the order of their file names, and the tests take mails[0] for the one sent
    // first, so the server's names have to sort in order of arrival. With no file the list is
    // empty, which is how a test sees that nothing was sent.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> mails;
        for (const QString& name : QDir(out).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(out + QLatin1Char('/') + name);
            file.open(QIODevice::ReadOnly);
            mails << QJsonDocument::fromJson(file.readAll()).object();
        }
        return mails;
    }

    // The emulated unit, activated, and sale 40 emitted on it.
    void emitOnSat()
    {
        sat = std::make_unique<SatEmulatorControl>(TestEnv::newDir(QStringLiteral("counter-mail-sat")));
        sat->reset(true);
        // A reference into the device, so the assignments below change its own settings. They have
        // to be made before initialize(), which is called once they are all in place.
        SatSettings& s = ecf->Devices.AcbrSat.settings();
        s.libraryPath = SatEmulatorControl::libraryPath();
        s.activationCode = QLatin1String(SatEmulatorControl::kActivationCode);
        s.signature = QLatin1String(SatEmulatorControl::kSignature);
        s.softwareHouseCnpj = QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj);
        s.waitMs = 5000;
        ecf->Devices.AcbrSat.initialize();
        // Paid 30,00 less 4,10 change gives the 25,90 total, and the one item inserted below comes
        // to 1 x 25,90, so items, payments and total agree when the sale is emitted.
        InsertSale(SqlConection(), {.posId = 40, .total = Cents(2590), .change = Cents(410), .payments = {{kCash, Cents(3000)}}});
        exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
                            "IPS_VALUETOT, IPS_CANCEL, IPS_EMBSALE, IPS_ST, IPS_VALTRI) VALUES (1, 40, 1, 1, 1, 1, 25.90, "
                            "25.90, 'N', 'UN', 'T18', 3.48)"));
        SaleEmission emission(*ecf);
        // A failed ASSERT returns from this helper alone; the calling test carries on with its
        // next statement.
        ASSERT_EQ(emission.TransmitSale({.kind = u'S', .posId = 40}).end, EmissionEnd::Emitted);
        // Drops what the emission itself printed, so that a later check sees the output of the
        // reprint and nothing else.
        PrinterCapture::clear();
    }

    // path is the copied database, files the folder offered for attachment, and out the folder
    // where the mail server writes its messages and the preview test saves its PDF.
    QString path, files, out;
    std::unique_ptr<TDmBasicEcf> ecf;
    std::unique_ptr<TDmConexao> dm;
    std::unique_ptr<LocalServer> server;
    std::unique_ptr<SatEmulatorControl> sat;
    std::unique_ptr<TFrmSendEmail> mail;
    std::unique_ptr<FormDriver> f;
    // Holds the texts of the message boxes for the tests that show the dialog directly. Tests that
    // work through a FormDriver read that driver's own boxes() instead.
    MessageRecorder boxes;
};

TEST_F(CounterWindowsTest, TheReceiptsGoOverStartTlsOneMessagePerAddressFromTheTerminalsCompany)
{
    server = StartTrustedMailServer(out);
    // The helper can return null as well as a server that did not start; the message tells the two
    // apart, and the test stops before server->port() is used.
    ASSERT_TRUE(server && server->started()) << (server ? server->errors().toStdString() : "no certificate");
    account(server->port(), true);
    // Whatever company the connection module held, the terminal's is the account.
    dm->LoadCompanyMail(999);
    // UseAccountant keeps its default although the shop has an accountant on file, so the
    // recipient box must hold just the two addresses given here, separated by a semicolon.
    TFrmSendEmail* d = dialog({.PathAttach = files, .KeyAccess = kKey, .subject = QStringLiteral("COMPRA MERCADORIA"),
                               .sendTo = QStringLiteral("cliente@exemplo.com.br; outro@exemplo.com.br")});
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Send Email"));
    QStringList offered;
    for (int i = 0; i < d->cbAnexo->count(); ++i) {
        offered << d->cbAnexo->item(i)->text();
        EXPECT_EQ(d->cbAnexo->item(i)->checkState(), Qt::Checked);
    }
    // Order counts here: the PDF is offered ahead of the XML, although plain character order would
    // put '-' before '.'. The text file laid out by SetUp must be missing.
    EXPECT_EQ(offered, (QStringList{kKey + QStringLiteral(".pdf"), kKey + QStringLiteral("-Processado.xml")}));
    EXPECT_EQ(d->reSendTo->toPlainText(), QStringLiteral("cliente@exemplo.com.br; outro@exemplo.com.br"))
        << "the accountant is not added unasked";
    d->reCopia->setPlainText(QStringLiteral("gerente@exemplo.com.br"));
    d->btnSendEmail->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("e-mail enviado com sucesso!")});
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open";

    const QList<QJsonObject> mails = received();
    ASSERT_EQ(mails.size(), 2);
    // Two recipients make two messages, and the copy address goes with the first alone, so the
    // manager receives one copy and not one per customer.
    EXPECT_EQ(mails[0][QStringLiteral("rcpt_tos")].toArray(),
              (QJsonArray{"cliente@exemplo.com.br", "gerente@exemplo.com.br"}));
    EXPECT_EQ(mails[1][QStringLiteral("rcpt_tos")].toArray(), QJsonArray{"outro@exemplo.com.br"});
    for (const QJsonObject& m : mails) {
        EXPECT_EQ(m[QStringLiteral("subject")].toString(), QStringLiteral("COMPRA MERCADORIA"));
        EXPECT_TRUE(m[QStringLiteral("mail_from")].toString().contains(QStringLiteral("loja@exemplo.com.br")))
            << m[QStringLiteral("mail_from")].toString().toStdString();
        // The HTML parts of a message are stored as a list of objects; the body to check is the
        // text of the first.
        const QString html = m[QStringLiteral("html")].toArray()[0].toObject()[QStringLiteral("text")].toString();
        EXPECT_TRUE(html.contains(QStringLiteral("digitando a chave de acesso: ") + kKey)) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("ConsultaPublicaCfe.aspx"))) << "a SAT terminal in SP: the CF-e's page";
        EXPECT_TRUE(html.contains(QStringLiteral("Powered by Velthora Sistema de Gestão")));
        QStringList attached;
        for (const QJsonValue& a : m[QStringLiteral("attachments")].toArray())
            attached << a.toObject()[QStringLiteral("filename")].toString();
        EXPECT_EQ(attached, offered);
    }
}

TEST_F(CounterWindowsTest, TheAccountantFillsAnEmptyRecipientAndNoPasswordGoesWithoutTls)
{
    // The server is given the same user and password that account() stores, so a failure to send
    // comes from the missing TLS and not from a wrong log-in.
    server = std::make_unique<LocalServer>(
        QStringLiteral("smtp_server.py"),
        QStringList{QStringLiteral("--out"), out, QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--user"),
                    QStringLiteral("loja@exemplo.com.br"), QStringLiteral("--password"), QStringLiteral("Mail-S3nha"),
                    QStringLiteral("--lifetime"), QStringLiteral("60")});
    ASSERT_TRUE(server->started()) << server->errors().toStdString();
    account(server->port(), false);
    // No sendTo is given, so the address found in the recipient box can have come only from the
    // COUNTER row that SetUp inserted.
    TFrmSendEmail* d = dialog({.PathAttach = files, .KeyAccess = kKey, .UseAccountant = true});
    EXPECT_EQ(d->reSendTo->toPlainText(), QStringLiteral("contador@escritorio.com.br"));
    // Unticking every file leaves them all out.
    d->cbList->click();
    // The caption names what the next click would do: with all files unticked it offers to tick
    // them all.
    EXPECT_EQ(d->cbList->text(), QStringLiteral("Marcar Todos"));
    EXPECT_EQ(d->cbAnexo->item(0)->checkState(), Qt::Unchecked);
    d->btnSendEmail->click();
    ASSERT_EQ(boxes.texts().size(), 1);
    // Only the opening and the reason are compared, which leaves the wording between them free.
    // The password must not turn up in a text shown on the screen, and the server must have stored
    // no message.
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Erro ao executar SENDMAIL[O servidor de e-mail")))
        << boxes.texts()[0].toStdString();
    EXPECT_TRUE(boxes.texts()[0].contains(QStringLiteral("não oferece conexão segura"))) << "the dialog says why";
    EXPECT_FALSE(boxes.texts()[0].contains(QStringLiteral("Mail-S3nha")));
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(CounterWindowsTest, TheCashierChoosesReprintOrPreviewOfTheReceipt)
{
    emitOnSat();
    // Read back after the emission, because it is the emission that writes the key to the sale.
    const QString key = SqlConection().queryValue(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 40")).toString();
    auto* owner = new QWidget;
    // Steps given to modals().then() are queued and run when a modal window opens. ReprintReceipt
    // does not return until its window has closed, so each step has to be queued before the call.
    // within() makes the driver look for control names in that window instead of the owner.
    f = std::make_unique<FormDriver>(owner);
    // Left without choosing: nothing goes out.
    f->modals().then([this](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("CF-e"));
        f->within(w, [&] { f->press(QStringLiteral("btnSair")); });
    });
    EXPECT_FALSE(ReprintReceipt(owner, *ecf, {.posId = 40, .terminalId = kTerminal}));
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty());

    // "Reimprimir", the default.
    f->modals().then([this](QWidget* w) {
        auto* choice = qobject_cast<TFrmReprint*>(w);
        ASSERT_TRUE(choice);
        EXPECT_TRUE(choice->rbReprint->isChecked());
        f->within(w, [&] { f->press(QStringLiteral("btnExecutar")); });
    });
    EXPECT_TRUE(ReprintReceipt(owner, *ecf, {.posId = 40, .terminalId = kTerminal}));
    // take() hands over the bytes and leaves the capture empty. That lets the check after the
    // preview show that previewing sent nothing to the printer.
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("gaveta")), 1);
    // The barcode carries the key without its first three characters, hence mid(3) on the stored
    // value.
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("barcode")), QStringList{QStringLiteral("barcode(CODE128,%1)").arg(key.mid(3))});

    // "Visualizar": the extract as a report form on the screen.
    const QString pdf = out + QStringLiteral("/extrato.pdf");
    // One call opens two windows in turn, so two steps are queued: the first answers the choice,
    // the second receives the preview it leads to. The check for no pending steps afterwards
    // proves that both windows appeared.
    f->modals().then([this](QWidget* w) {
        f->within(w, [&] {
            f->control<QRadioButton>(QStringLiteral("rbPreview"))->setChecked(true);
            f->press(QStringLiteral("btnExecutar"));
        });
    });
    f->modals().then([&pdf](QWidget* w) {
        auto* preview = qobject_cast<ReportPreview*>(w);
        ASSERT_TRUE(preview) << w->windowTitle().toStdString();
        EXPECT_TRUE(preview->savePdfTo(pdf));
        // The preview has to be closed here, or ReprintReceipt would never return. The PDF was
        // saved before that, while the report still existed.
        ModalDriver::dismiss(w);
    });
    EXPECT_TRUE(ReprintReceipt(owner, *ecf, {.posId = 40, .terminalId = kTerminal}));
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty());
    const PdfText text = ReadPdfText(pdf);
    EXPECT_TRUE(text.inOrder({QStringLiteral("LOJA MODELO"), QStringLiteral("Extrato No."), QStringLiteral("TOTAL R$ 25,90")}))
        << text.allLines().join('\n').toStdString();
    EXPECT_TRUE(f->boxes().texts().isEmpty()) << f->boxes().texts().join('|').toStdString();
}

// Ctrl+M's list: one row per sale however many payments it had, every terminal's
// documented sales of the period, the totals counted once; the filters; the mail of
// the ticked sales with their XML and PDF, which leave the mail folder afterwards.
TEST_F(CounterWindowsTest, TheReprintListShowsEachDocumentedSaleOnceAndMailsTheTickedOnes)
{
    emitOnSat(); // sale 40, 30,00 paid, 4,10 change
    const QString key = SqlConection().queryValue(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 40")).toString();
    const QDate today = QDate::currentDate();
    // Paid 20,00 and 15,00 less 5,00 change makes 30,00. The two payments must still give a single
    // row, and 30,00 must enter the totals once.
    InsertSale(SqlConection(), {.posId = 50, .total = Cents(3000), .change = Cents(500),
                                .payments = {{kCash, Cents(2000)}, {kCard, Cents(1500)}}});
    InsertSale(SqlConection(), {.posId = 51, .terminal = kOtherTerminal, .total = Cents(700), .payments = {{kCash, Cents(700)}}});
    // Sales 52 to 55 are each to be left out for one reason: 52 cancelled, 53 marked
    // POS_INUTILIZED, 54 without a key, 55 dated yesterday.
    InsertSale(SqlConection(), {.posId = 52, .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    InsertSale(SqlConection(), {.posId = 53, .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    InsertSale(SqlConection(), {.posId = 54, .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    InsertSale(SqlConection(), {.posId = 55, .date = today.addDays(-1), .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    // BETWEEN takes in both ends, so 55 gets a key as well and only its date keeps it out, while
    // 54 is skipped and stays without one.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_KEYACCESS = 'CFe' || POS_ID, POS_SERIE = 1 WHERE POS_ID BETWEEN 50 AND 55 "
                        "AND POS_ID <> 54"));
    exec(QStringLiteral("UPDATE POINTSALE SET POS_CANCEL = 'S' WHERE POS_ID = 52"));
    exec(QStringLiteral("UPDATE POINTSALE SET POS_INUTILIZED = 'S' WHERE POS_ID = 53"));
    // Puts sale 40 alone in series 2, so that the search for series 1 further down has something
    // to drop.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_SERIE = 2 WHERE POS_ID = 40"));

    server = StartTrustedMailServer(out);
    ASSERT_TRUE(server && server->started());
    account(server->port(), true);
    ProvideReceiptReprint();
    auto* owner = new QWidget;
    f = std::make_unique<FormDriver>(owner);
    const QString folder = ReceiptMailFolder();
    // Declared outside the steps because the dialog is gone by the time the names are compared.
    // The steps run inside the reprintEmail call, while these locals are still alive.
    QStringList offered;
    f->modals().then([&](QWidget* w) {
        auto* list = qobject_cast<TFrmReprintEmail*>(w);
        ASSERT_TRUE(list);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("e-mail / Reimprimir"));
        EXPECT_TRUE(list->btnSendEmail->isVisible());
        // Walks the list with its own cursor and then returns to the first row, so the Space key
        // pressed later acts on that row. A sale reads as number and total, as in 40:25.90.
        const auto rows = [list] {
            QStringList seen;
            ClientDataSet* ds = list->cdsSaleEcf;
            for (ds->First(); !ds->Eof(); ds->Next())
                seen << ds->FieldByName(QStringLiteral("POS_ID"))->asString() + ":" +
                            ds->FieldByName(QStringLiteral("VALOR_TOTAL"))->asMoney().toPlain(2);
            ds->First();
            return seen;
        };
        EXPECT_EQ(rows(), (QStringList{"40:25.90", "50:30.00", "51:7.00"}));
        // 25,90 + 30,00 + 7,00 = 62,90, which includes the other terminal's sale and counts sale
        // 50 once despite its two payments.
        EXPECT_EQ(list->StatusBar1->panelText(1),
                  QStringLiteral("Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 62,90   /   Venda Liquida: R$ 62,90"));
        f->within(w, [&] {
            f->type(QStringLiteral("edtSerie"), QStringLiteral("x"));
            f->press(QStringLiteral("btnSeach"));
            EXPECT_EQ(f->boxes().texts().value(0), QStringLiteral("Informe uma série válida!"));
            EXPECT_EQ(f->focused(), QStringLiteral("edtSerie"));
            f->type(QStringLiteral("edtSerie"), QStringLiteral("1"));
            f->press(QStringLiteral("btnSeach"));
            EXPECT_EQ(rows(), (QStringList{"50:30.00", "51:7.00"}));
            // The series has to be emptied before searching by code: with 1 still in it, sale 40
            // of series 2 would not be found.
            f->type(QStringLiteral("edtSerie"), QString());
            f->type(QStringLiteral("edtCodigo"), QStringLiteral("40"));
            f->press(QStringLiteral("btnSeach"));
            EXPECT_EQ(rows(), QStringList{"40:25.90"});
            // Sale 40 ticked with Space and mailed.
            f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_Space);
            EXPECT_EQ(list->cdsSaleEcf->FieldByName(QStringLiteral("X"))->asString(), QStringLiteral("X"));
        });
        // The mail dialog opens from the list's button while the list is still up, so its step is
        // queued inside the list's step, just before that button is pressed.
        f->modals().then([&](QWidget* dialog) {
            auto* mail = qobject_cast<TFrmSendEmail*>(dialog);
            ASSERT_TRUE(mail);
            EXPECT_EQ(mail->edtSubject->text(), QStringLiteral("COMPRA MERCADORIA ") + today.toString(QStringLiteral("dd/MM/yyyy")) +
                                                    QStringLiteral(" - LOJA MODELO"));
            for (int i = 0; i < mail->cbAnexo->count(); ++i)
                offered << mail->cbAnexo->item(i)->text();
            mail->reSendTo->setPlainText(QStringLiteral("cliente@exemplo.com.br"));
            mail->btnSendEmail->click();
            // Sending leaves the dialog open, so it has to be closed by hand before the list gets
            // control back.
            mail->btnSair->click();
        });
        f->within(w, [&] { f->press(QStringLiteral("btnSendEmail")); });
        f->within(w, [&] { f->press(QStringLiteral("btnSair")); });
    });
    CounterCommands().reprintEmail(owner);
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_EQ(offered, (QStringList{key + QStringLiteral(".pdf"), key + QStringLiteral("-Processado.xml")}));
    const QList<QJsonObject> mails = received();
    ASSERT_EQ(mails.size(), 1);
    const QString html = mails[0][QStringLiteral("html")].toArray()[0].toObject()[QStringLiteral("text")].toString();
    EXPECT_TRUE(html.contains(key)) << "the body quotes the mailed sale's key";
    EXPECT_EQ(mails[0][QStringLiteral("attachments")].toArray().size(), 2);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.xml"), QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    // This directory lies beside the program and not in the test's own folders, so TearDown would
    // leave it behind.
    QDir(ProgramFile(QStringLiteral("email"))).removeRecursively();
}

} // namespace
