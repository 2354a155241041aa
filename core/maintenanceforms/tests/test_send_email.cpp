// The e-mail dialog over the connection module's company and accountant, sending
// to a loopback SMTP server of the test's own: what it offers, who gets what, and
// the guards and errors it shows.
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/maintenanceforms/tests/ShopFixture.h"

#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/TrustedMailServer.h"
#include "core/conexao/TDmConexao.h"
#include "core/maintenance/tests/MaintenanceFixture.h"
#include "core/sql/SqlConnections.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/testsupport/TestEnv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Runs the dialog against a mail server that leaves each message as a JSON file in a folder of the
// test's own. The server, the folder and the attachments are made anew for a test, so the messages
// a test counts are its own.
class SendEmail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConnectShop();
        out = TestEnv::newDir(QStringLiteral("smtp-out"));
        const QStringList secure = TrustedMailServerArguments(out);
        // A fatal failure in SetUp keeps the test body from running, so a test doesn't go on with
        // a null server.
        ASSERT_FALSE(secure.isEmpty()) << "no certificate for the mail server";
        // The server knows one user and password, which the error case later looks for in the
        // message shown, and refuses one recipient, which that same case puts second of three.
        server = std::make_unique<LocalServer>(
            QStringLiteral("smtp_server.py"),
            secure + QStringList{QStringLiteral("--user"), QStringLiteral("loja@exemplo.com.br"), QStringLiteral("--password"),
                                 QStringLiteral("Mail-S3nha"), QStringLiteral("--reject"),
                                 QStringLiteral("recusado@exemplo.com.br"), QStringLiteral("--lifetime"), QStringLiteral("60")});
        ASSERT_TRUE(server->started()) << server->errors().toStdString();
        // The port is known only once the server has started, so the company row is written after
        // that and before LoadCompanyMail reads it.
        SqlConection().execute(QStringLiteral("UPDATE COMPANY SET COP_PORTEMAIL = :PORT, COP_EMAIL = 'loja@exemplo.com.br'"),
                               {{QStringLiteral("PORT"), QString::number(server->port())}});
        dm = std::make_unique<TDmConexao>();
        dm->LoadCompanyMail(1);
        files = TestEnv::newDir(QStringLiteral("email"));
        // One XML and one PDF file, because the kind of e-mail decides which are offered: kind 4
        // lists just the XML, kind 0 lists both.
        for (const char* name : {"nota.xml", "danfe.pdf"}) {
            QFile f(files + QLatin1Char('/') + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray("conteúdo de ") + name);
        }
    }

    // Recipients are filled in before the dialog is shown. For kind 4 the accountant's address
    // ends up below the one given here, and setting the text afterwards would wipe it out.
    std::unique_ptr<TFrmSendEmail> dialog(int kind, const QString& to)
    {
        auto d = std::make_unique<TFrmSendEmail>();
        d->TypeEmail = kind;
        d->PathAttach = files;
        d->reSendTo->setPlainText(to);
        d->edtSubject->setText(QStringLiteral("Notas de entrada – dezembro"));
        d->show();
        return d;
    }

    // Reads the messages back in order of file name. The tests take mails[0] as the first one
    // sent, which relies on the server's names sorting in the order of arrival.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> mails;
        for (const QString& name : QDir(out).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(out + QLatin1Char('/') + name);
            f.open(QIODevice::ReadOnly);
            mails << QJsonDocument::fromJson(f.readAll()).object();
        }
        return mails;
    }

    QString out, files;
    std::unique_ptr<LocalServer> server;
    std::unique_ptr<TDmConexao> dm;
    MessageRecorder boxes;
};

TEST_F(SendEmail, TheAccountantGetsAMessageOfItsOwnWithTheTickedFiles)
{
    auto d = dialog(4, QStringLiteral("cliente@exemplo.com.br"));
    EXPECT_EQ(d->reSendTo->toPlainText(), QStringLiteral("cliente@exemplo.com.br\ncontador@escritorio.com.br"));
    ASSERT_EQ(d->cbAnexo->count(), 1);
    EXPECT_EQ(d->cbAnexo->item(0)->text(), QStringLiteral("nota.xml"));
    EXPECT_EQ(d->cbAnexo->item(0)->checkState(), Qt::Checked);

    d->btnSendEmail->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("e-mail enviado com sucesso!")});
    EXPECT_EQ(boxes.last().caption, QStringLiteral("AVISO"));
    const QList<QJsonObject> mails = received();
    // Two addresses give two messages, and each envelope holds a single recipient, so neither the
    // client nor the accountant sees the other's address there.
    ASSERT_EQ(mails.size(), 2);
    const QStringList to = {QStringLiteral("cliente@exemplo.com.br"), QStringLiteral("contador@escritorio.com.br")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(mails[i][QStringLiteral("rcpt_tos")].toArray(), QJsonArray{to[i]});
        EXPECT_EQ(mails[i][QStringLiteral("subject")].toString(), QStringLiteral("Notas de entrada – dezembro"));
        const QString html = mails[i][QStringLiteral("html")].toArray()[0].toObject()[QStringLiteral("text")].toString();
        EXPECT_TRUE(html.contains(QStringLiteral("Relação de Nota(s) de Entrada de Própria / Terceiro"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("Powered by Velthora Sistema de Gestão")));
        const QJsonArray att = mails[i][QStringLiteral("attachments")].toArray();
        ASSERT_EQ(att.size(), 1);
        EXPECT_EQ(att[0].toObject()[QStringLiteral("filename")].toString(), QStringLiteral("nota.xml"));
    }
}

// "C/Cópia": each address there gets one copy, named in the message's Cc header.
TEST_F(SendEmail, CopyAddressesReceiveOneCopyEach)
{
    // Here the addresses are parted by semicolons, with or without a blank after them, while the
    // accountant's test has them on separate lines.
    auto d = dialog(1, QStringLiteral("cliente@exemplo.com.br;outro@exemplo.com.br"));
    d->reCopia->setPlainText(QStringLiteral("gerente@exemplo.com.br; socio@exemplo.com.br"));
    d->btnSendEmail->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("e-mail enviado com sucesso!")});
    const QList<QJsonObject> mails = received();
    // Two recipients and two copies give two messages, not four: the copies travel with the first
    // one, so its envelope has three addresses and the second has one.
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0][QStringLiteral("rcpt_tos")].toArray(),
              (QJsonArray{"cliente@exemplo.com.br", "gerente@exemplo.com.br", "socio@exemplo.com.br"}));
    EXPECT_EQ(mails[0][QStringLiteral("cc")].toString(), QStringLiteral("gerente@exemplo.com.br, socio@exemplo.com.br"));
    EXPECT_EQ(mails[1][QStringLiteral("rcpt_tos")].toArray(), QJsonArray{"outro@exemplo.com.br"});
    // The server writes a null for a message without the header. A key left out altogether would
    // read as undefined, and isNull() would be false.
    EXPECT_TRUE(mails[1][QStringLiteral("cc")].isNull());
}

TEST_F(SendEmail, UntickedFilesStayHomeAndTheListBoxTogglesItsCaption)
{
    auto d = dialog(0, QStringLiteral("cliente@exemplo.com.br"));
    ASSERT_EQ(d->cbAnexo->count(), 2);
    // Both files start ticked, so the first click clears them all and the caption then offers the
    // opposite action.
    d->cbList->click();
    EXPECT_EQ(d->cbList->text(), QStringLiteral("Marcar Todos"));
    EXPECT_EQ(d->cbAnexo->item(0)->checkState(), Qt::Unchecked);
    d->cbAnexo->item(1)->setCheckState(Qt::Checked);
    d->btnSendEmail->click();
    const QList<QJsonObject> mails = received();
    ASSERT_EQ(mails.size(), 1);
    const QJsonArray att = mails[0][QStringLiteral("attachments")].toArray();
    ASSERT_EQ(att.size(), 1);
    // Compared with the item's own text and not a fixed name, so the test doesn't depend on the
    // order in which the files are listed.
    EXPECT_EQ(att[0].toObject()[QStringLiteral("filename")].toString(), d->cbAnexo->item(1)->text());
    d->cbList->click();
    EXPECT_EQ(d->cbList->text(), QStringLiteral("Desmarcar Todos"));
}

TEST_F(SendEmail, GuardsAndRefusalsAreShownAndSendNothingMore)
{
    // An empty list of boxes means that one error box is expected whose full text isn't fixed, so
    // just its beginning is checked. The before step runs ahead of the dialog's creation, and
    // delivered counts the messages that reached the server's folder.
    struct Case {
        const char* name;
        int kind;
        QString to;
        std::function<void()> before;
        QStringList boxes;
        int delivered;
    };
    const Case cases[] = {
        {"boleto_without_files", 2, QStringLiteral("cliente@exemplo.com.br"), [] {},
         {QStringLiteral("Não existe arquivo em Anexo!"), QStringLiteral("e-mail enviado com sucesso!")}, 1},
        {"no_recipient", 1, QStringLiteral("  "), [] {}, {QStringLiteral("e-mail não enviado, destinatário não preenchido !")}, 0},
        {"sender_settings_missing", 1, QStringLiteral("cliente@exemplo.com.br"),
         [this] {
             SqlConection().execute(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = NULL"));
             dm->LoadCompanyMail(1);
         },
         {QStringLiteral("e-mail não enviado, remetente não preenchido !")}, 0},
        {"refused_after_the_first", 1, QStringLiteral("um@exemplo.com.br;recusado@exemplo.com.br;tres@exemplo.com.br"), [] {},
         {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same server goes on writing to this path, so the folder is emptied and made again;
        // otherwise the messages of the earlier cases would be counted too.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        boxes.clear();
        c.before();
        auto d = dialog(c.kind, c.to);
        d->btnSendEmail->click();
        // In the refused case the first address gets its message, the second is turned down and
        // the third is not tried, hence 1 and not 2. A boleto without files is still sent after
        // its warning, so it counts 1 as well.
        EXPECT_EQ(received().size(), c.delivered);
        if (c.boxes.isEmpty()) {
            ASSERT_EQ(boxes.count(), 1);
            EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Erro ao executar SENDMAIL["))) << boxes.last().text.toStdString();
            // The server's error is shown to the user, and the mail password must not be part of
            // it.
            EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("Mail-S3nha")));
        } else {
            EXPECT_EQ(boxes.texts(), c.boxes);
        }
        // One case blanks the sender's address, so it is restored and loaded again after each
        // round; without that the next case would stop at the missing sender.
        SqlConection().execute(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = 'loja@exemplo.com.br'"));
        dm->LoadCompanyMail(1);
    }
}

} // namespace
