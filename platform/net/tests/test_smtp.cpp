// Sending through a real SMTP server of the test's own on 127.0.0.1 (aiosmtpd):
// STARTTLS (asked for, or only offered) and implicit TLS with log-in, plain without
// one, read back as the server received it; a log-in refused to a server without
// TLS; refusals, retries and error texts that never show the password.
#include "platform/net/NetError.h"
#include "platform/net/SmtpClient.h"
#include "platform/net/tests/LocalServer.h"

#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// The user name serves as log-in and as sender address. start() and settingsFor() both take the
// credentials from here, so server and client agree unless a test changes one side.
const QString kUser = QStringLiteral("loja@exemplo.com.br");
const QString kPassword = QStringLiteral("s3nh@-Secreta");

// The certificate is made once and shared by the suite through static members, while each start()
// points `out` at a new folder. received() and events() read that folder, so they report on the
// server started last and say nothing about an earlier one.
class Smtp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        certDir = TestEnv::newDir(QStringLiteral("smtp-cert"));
        cert = LocalServer::makeCertificate(certDir, &key);
    }

    // Starts a server in `mode` writing into a fresh folder; it asks for a log-in
    // unless `logIn` is false.
    std::unique_ptr<LocalServer> start(const QString& mode, const QStringList& extra = {}, bool logIn = true)
    {
        out = TestEnv::newDir(QStringLiteral("smtp-out"));
        QStringList args{QStringLiteral("--out"), out, QStringLiteral("--mode"), mode, QStringLiteral("--lifetime"),
                         QStringLiteral("60")};
        if (logIn)
            args << QStringLiteral("--user") << kUser << QStringLiteral("--password") << kPassword;
        // Every mode except "plain" needs the certificate, "offered" included, because there too
        // the client is expected to move to TLS.
        if (mode != QLatin1String("plain"))
            args << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
        auto server = std::make_unique<LocalServer>(QStringLiteral("smtp_server.py"), args + extra);
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so this just records the failure. Callers repeat the check with ASSERT_TRUE before they
        // use the server.
        EXPECT_TRUE(server->started()) << server->errors().toStdString();
        return server;
    }

    SmtpSettings settingsFor(const LocalServer& server, const QString& mode) const
    {
        SmtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.user = kUser;
        s.password = kPassword;
        // Only "ssl" and "starttls" set a flag. With "offered" and "plain" both stay false, so
        // whatever the client does about TLS there is its own decision.
        s.ssl = mode == QLatin1String("ssl");
        s.startTls = mode == QLatin1String("starttls");
        // The test's certificate is its own authority for the client. Clearing this field is how a
        // test gets an untrusted certificate.
        s.caFile = cert;
        s.connectTimeoutSeconds = 5;
        s.stallTimeoutSeconds = 10;
        return s;
    }

    // Reads back the JSON files the server wrote, in name order. A file that does not parse still
    // adds an empty object, so the count stays the number of files.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> out;
        // The local list hides the member of the same name, hence `this->out` for the folder.
        const QDir dir(this->out);
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
        return out;
    }

    // A log that cannot be opened gives an empty list, the same as a log without lines. A test
    // that expects some event to be absent should therefore also look for one that must be
    // present.
    QStringList events() const
    {
        QFile f(out + QStringLiteral("/events.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static inline QString certDir, cert, key;
    QString out;
};

QString writeFile(const QString& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

TEST_F(Smtp, EverySecureModeLogsInAndDeliversSubjectBodyAndAttachmentsIntact)
{
    ASSERT_FALSE(cert.isEmpty()) << "openssl could not make a certificate";
    const QString files = TestEnv::newDir(QStringLiteral("smtp-files"));
    QByteArray binary;
    // 7 shares no factor with 256, so the values 0, 7, 14 and so on pass through all 256 bytes
    // before they repeat. NUL, CR and LF are among them, which any text conversion on the way
    // would damage.
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i * 7 % 256));
    const QString pdf = writeFile(files, QStringLiteral("orcamento.pdf"), binary);
    // In SMTP a line with a lone dot ends the message, and a leading dot is doubled by the sender
    // and removed by the receiver. These lines would be cut short or lose a dot if they travelled
    // without that care.
    const QByteArray xmlBytes = QStringLiteral("<nfe>ação</nfe>\n.\n..linha com ponto\n").toUtf8();
    const QString xml = writeFile(files, QStringLiteral("nota fiscal nº 1.xml"), xmlBytes);

    // "offered": the server would take the log-in without TLS, the client upgrades
    // the connection unasked.
    for (const QString& mode : {QStringLiteral("offered"), QStringLiteral("starttls"), QStringLiteral("ssl")}) {
        SCOPED_TRACE(mode.toStdString());
        // A new server and folder for each mode, so the count of exactly one mail below holds in
        // every round.
        auto server = start(mode);
        ASSERT_TRUE(server->started());
        MailMessage m;
        m.fromAddress = kUser;
        m.fromName = QStringLiteral("Mercado São João");
        m.to = QStringLiteral("cliente@exemplo.com.br");
        // Accented and too long for a single encoded word, which the mail standard limits to 75
        // characters. The header has to be split, and must still read back as the same text.
        m.subject = QStringLiteral("Orçamento nº 12 – Café & Açúcar, entrega amanhã às 10h sem falta");
        m.html = QStringLiteral("<font size=5> *** Em Anexo Orçamento *** </font><p></p>\n*** Agradecemos à preferência ***");
        m.attachments = {pdf, xml};
        SmtpClient client(settingsFor(*server, mode));
        client.send(m);
        EXPECT_EQ(client.lastAttempts(), 1);

        const QList<QJsonObject> mails = received();
        // Fatal on purpose: the next line takes the first element.
        ASSERT_EQ(mails.size(), 1);
        const QJsonObject mail = mails[0];
        EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("cliente@exemplo.com.br")});
        EXPECT_EQ(mail[QStringLiteral("subject")].toString(), m.subject);
        EXPECT_TRUE(mail[QStringLiteral("from")].toString().contains(QStringLiteral("Mercado São João")));
        const QJsonArray html = mail[QStringLiteral("html")].toArray();
        ASSERT_EQ(html.size(), 1);
        EXPECT_EQ(html[0].toObject()[QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
        EXPECT_TRUE(html[0].toObject()[QStringLiteral("text")].toString().contains(QStringLiteral("Agradecemos à preferência")));
        const QJsonArray att = mail[QStringLiteral("attachments")].toArray();
        // The order is checked too: the attachments must arrive as they were listed in the
        // message.
        ASSERT_EQ(att.size(), 2);
        EXPECT_EQ(att[0].toObject()[QStringLiteral("filename")].toString(), QStringLiteral("orcamento.pdf"));
        EXPECT_EQ(QByteArray::fromBase64(att[0].toObject()[QStringLiteral("base64")].toString().toLatin1()), binary);
        EXPECT_EQ(att[1].toObject()[QStringLiteral("filename")].toString(), QStringLiteral("nota fiscal nº 1.xml"));
        EXPECT_EQ(QByteArray::fromBase64(att[1].toObject()[QStringLiteral("base64")].toString().toLatin1()), xmlBytes);
        // Holds for "offered" as well, where neither TLS flag was set in the settings.
        EXPECT_TRUE(mail[QStringLiteral("tls")].toBool());
        EXPECT_EQ(mail[QStringLiteral("login")].toString(), kUser);
        EXPECT_TRUE(events().contains(QStringLiteral("auth %1 ok").arg(kUser))) << events().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(events().contains(QStringLiteral("auth over tls"))) << events().join(QLatin1Char('|')).toStdString();
    }
}

// Mail without a log-in still goes to a server without TLS; a log-in never does:
// the send stops before the user and password leave, and says why.
TEST_F(Smtp, ALogInIsNeverSentOverAConnectionWithoutTls)
{
    MailMessage m;
    m.fromAddress = kUser;
    m.to = QStringLiteral("cliente@exemplo.com.br");
    m.subject = QStringLiteral("Orçamento");
    m.html = QStringLiteral("<p>corpo</p>");
    {
        auto server = start(QStringLiteral("plain"), {}, false);
        ASSERT_TRUE(server->started());
        SmtpSettings s = settingsFor(*server, QStringLiteral("plain"));
        // An empty user means no log-in, and that is what allows this mail to go out in plain
        // text. An exception from send() would fail the test, as nothing here catches it.
        s.user.clear();
        s.password.clear();
        SmtpClient(s).send(m);
        const QList<QJsonObject> mails = received();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_FALSE(mails[0][QStringLiteral("tls")].toBool());
    }
    // This second start() switches to a new folder, so the mail delivered above does not show up
    // in the checks at the end.
    auto server = start(QStringLiteral("plain"));
    ASSERT_TRUE(server->started());
    SmtpClient client(settingsFor(*server, QStringLiteral("plain")));
    try {
        client.send(m);
        FAIL() << "logged in without TLS";
    } catch (const NetError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("O servidor de e-mail 127.0.0.1 não oferece conexão segura (SSL ou STARTTLS), por isso o "
                                 "usuário e a senha não foram enviados. Ative SSL ou TLS na configuração de e-mail, "
                                 "na porta que o servidor usa para conexões seguras (465 ou 587)."));
    }
    // One attempt: the server would offer no TLS the next time either.
    EXPECT_EQ(client.lastAttempts(), 1);
    // Proves that the client reached the server and that the log was written. Without it, the
    // missing "auth" lines below could just mean an empty log.
    EXPECT_TRUE(events().contains(QStringLiteral("connect")));
    EXPECT_TRUE(events().filter(QStringLiteral("auth")).isEmpty()) << events().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(Smtp, ARefusedRecipientIsTriedThreeTimesAndReported)
{
    auto server = start(QStringLiteral("starttls"), {QStringLiteral("--reject"), QStringLiteral("sumiu@exemplo.com.br")});
    ASSERT_TRUE(server->started());
    MailMessage m;
    m.fromAddress = kUser;
    m.to = QStringLiteral("sumiu@exemplo.com.br");
    m.subject = QStringLiteral("x");
    SmtpClient client(settingsFor(*server, QStringLiteral("starttls")));
    try {
        client.send(m);
        FAIL() << "no error";
    } catch (const NetError& e) {
        // The server's reply code has to reach the user's text.
        EXPECT_TRUE(e.message().contains(QStringLiteral("550"))) << e.what();
    }
    EXPECT_EQ(client.lastAttempts(), 3);
    // Three "rcpt" lines show that every attempt got as far as naming the recipient, and that the
    // count does not come from failed connections.
    EXPECT_EQ(events().filter(QStringLiteral("rcpt sumiu@exemplo.com.br")).size(), 3);
    EXPECT_TRUE(received().isEmpty());
}

// Refusals the next attempt would meet again are not repeated; none of the texts
// shows the password.
TEST_F(Smtp, FailuresGiveTextsWithoutThePassword)
{
    ASSERT_FALSE(cert.isEmpty());
    // Listening without a port number lets the system pick a free one. Closing it again leaves a
    // port number where a connection should be refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();

    struct Case {
        const char* name;
        QString mode;              // the server's; empty: no server at all
        std::function<void(SmtpSettings&)> change;
        // Attempts expected: 1 where the same answer would come back, 3 where nobody listens,
        // since a server may be back a moment later.
        int attempts;
    };
    const Case cases[] = {
        {"wrong_password", QStringLiteral("starttls"), [](SmtpSettings& s) { s.password = QStringLiteral("errada-Xyz"); }, 1},
        {"untrusted_certificate", QStringLiteral("ssl"), [](SmtpSettings& s) { s.caFile.clear(); }, 1},
        {"starttls_asked_of_a_server_without_it", QStringLiteral("plain"), [](SmtpSettings& s) { s.startTls = true; }, 1},
        {"nobody_listening", QString(), [&](SmtpSettings& s) { s.port = closedPort; }, 3},
    };
    for (const Case& c : cases) {
        // Declared outside the branch so that the server lives until the send is over.
        std::unique_ptr<LocalServer> server;
        SmtpSettings s;
        if (!c.mode.isEmpty()) {
            server = start(c.mode);
            ASSERT_TRUE(server->started()) << c.name;
            s = settingsFor(*server, c.mode);
        } else {
            s.host = QStringLiteral("127.0.0.1");
            s.user = kUser;
            s.password = kPassword;
            s.connectTimeoutSeconds = 5;
        }
        // Applied last, so that a case overrides what settingsFor() or the branch above has filled
        // in.
        c.change(s);
        MailMessage m;
        m.fromAddress = kUser;
        m.to = QStringLiteral("cliente@exemplo.com.br");
        SmtpClient client(s);
        QElapsedTimer clock;
        clock.start();
        try {
            client.send(m);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const NetError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
            // Looks for the password really used, which in "wrong_password" is the changed one. It
            // must not be empty, because every text contains the empty string; that is why the
            // branch without a server sets it too.
            EXPECT_FALSE(e.message().contains(s.password)) << c.name << ": " << e.what();
        }
        EXPECT_EQ(client.lastAttempts(), c.attempts) << c.name;
        // The limit covers all attempts of a case together, with any pause between them.
        EXPECT_LT(clock.elapsed(), 20000) << c.name;
    }
}

} // namespace
