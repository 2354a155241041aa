// The e-mail dialog's rules: the files each kind offers, the recipient list, and one
// message per address through a loopback SMTP server of the test's own.
#include "core/maintenance/EmailComposer.h"
#include "core/maintenance/tests/MaintenanceFixture.h"

#include "core/base/testsupport/TrustedMailServer.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(EmailComposer, RecipientsSplitAtSemicolonsAndLineBreaks)
{
    const struct {
        const char* name;
        const char* text;
        QStringList addresses;
    } cases[] = {
        {"two_by_semicolon", "a@x.com;b@y.com", {QStringLiteral("a@x.com"), QStringLiteral("b@y.com")}},
        {"accountant_on_its_own_line", "cliente@x.com\r\ncontador@y.com",
         {QStringLiteral("cliente@x.com"), QStringLiteral("contador@y.com")}},
        {"blanks_and_empty_entries", "  a@x.com ; ;\n", {QStringLiteral("a@x.com")}},
        {"empty", "  ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitRecipients(QString::fromUtf8(c.text)), c.addresses) << c.name;
}

TEST(EmailComposer, EachKindOffersItsFilesPatternAfterPattern)
{
    const QString dir = TestEnv::newDir(QStringLiteral("anexos"));
    for (const char* name : {"nota.xml", "danfe.pdf", "lote.zip", "sintegra.txt", "outro.doc"}) {
        // Opening for writing is enough to create each empty file. There is one per extension, and
        // outro.doc is there to show that a file outside the patterns is not offered by the kinds
        // below.
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
    }
    // The order inside each list matters: nota.xml comes before danfe.pdf because the xml pattern
    // is taken first, while sorting by name would turn them round. A kind may also offer nothing,
    // as ekBoleto does with all five files present.
    const struct {
        int kind;
        QStringList files;
        bool accountant;
    } cases[] = {
        {ekNfeIssuedList, {QStringLiteral("nota.xml"), QStringLiteral("danfe.pdf")}, false},
        {ekQuotation, {QStringLiteral("danfe.pdf")}, false},
        {ekBoleto, {}, false},
        {ekNfe, {QStringLiteral("nota.xml"), QStringLiteral("danfe.pdf")}, false},
        {ekNfeReceivedList, {QStringLiteral("nota.xml")}, true},
        {ekNfeReceivedZip, {QStringLiteral("lote.zip")}, true},
        {ekSintegra, {QStringLiteral("sintegra.txt")}, true},
        {ekSatList, {QStringLiteral("nota.xml")}, true},
        {ekSaleFile, {QStringLiteral("sintegra.txt")}, false},
        {ekNfeIssuedZip, {QStringLiteral("lote.zip")}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OfferedAttachments(c.kind, dir), c.files) << "kind " << c.kind;
        // Whether a kind goes to the accountant does not follow from its files: ekNfeReceivedZip
        // and ekNfeIssuedZip both offer lote.zip, but only the first goes there.
        EXPECT_EQ(KindGoesToAccountant(c.kind), c.accountant) << "kind " << c.kind;
    }
}

TEST(EmailComposer, OneMessagePerAddressUntilTheFirstRefusal)
{
    // The server leaves one JSON file here for each message it accepts, which is how the test sees
    // what really arrived.
    const QString out = TestEnv::newDir(QStringLiteral("mail-out"));
    // A server that offers STARTTLS with a certificate of the shop's own making: the
    // company's settings ask for neither SSL nor TLS, and the log-in still goes over
    // TLS, trusting the authority the ini names.
    const QStringList secure = TrustedMailServerArguments(out);
    ASSERT_FALSE(secure.isEmpty()) << "no certificate for the mail server";
    // The log-in given here must match mail.user and mail.password below, and the address after
    // --reject is the third of the four recipients.
    LocalServer server(QStringLiteral("smtp_server.py"),
                       secure + QStringList{QStringLiteral("--user"), QStringLiteral("loja@exemplo.com.br"),
                                            QStringLiteral("--password"), QStringLiteral("Mail-S3nha"),
                                            QStringLiteral("--reject"), QStringLiteral("recusado@exemplo.com.br"),
                                            QStringLiteral("--lifetime"), QStringLiteral("60")});
    ASSERT_TRUE(server.started()) << server.errors().toStdString();
    MailSettings mail;
    mail.from = QStringLiteral("loja@exemplo.com.br");
    mail.fromName = QStringLiteral("Mercado");
    mail.host = QStringLiteral("127.0.0.1");
    // The port is known only once the server has started, so the settings are filled in after that
    // check.
    mail.port = QString::number(server.port());
    mail.user = QStringLiteral("loja@exemplo.com.br");
    mail.password = QStringLiteral("Mail-S3nha");
    const QString files = TestEnv::newDir(QStringLiteral("mail-files"));
    QFile pdf(files + QStringLiteral("/orcamento.pdf"));
    pdf.open(QIODevice::WriteOnly);
    pdf.write("%PDF-1.4 orçamento");
    // Closing flushes the buffered bytes to disk. Without it the attachment could be read while
    // still empty.
    pdf.close();
    // The authority read from the settings must be the very certificate the server was started
    // with, found as the argument after --cert. If they differed, the TLS log-in would fail and
    // the checks below would say nothing about the recipients.
    ASSERT_EQ(ReadMailAuthorities(), secure[secure.indexOf(QStringLiteral("--cert")) + 1]);

    QStringList sent;
    // The addresses are served in order and the callback reports each one that went out. The first
    // two are accepted, the third is refused and ends the run, so the fourth is not tried although
    // the server would take it.
    const QString error = SendEmails(SmtpSettingsFrom(mail, ReadMailAuthorities()), mail,
                                     {QStringLiteral("um@exemplo.com.br"), QStringLiteral("dois@exemplo.com.br"),
                                      QStringLiteral("recusado@exemplo.com.br"), QStringLiteral("quatro@exemplo.com.br")},
                                     {}, QStringLiteral("Orçamento"), QStringLiteral("<p>corpo</p>"), {pdf.fileName()},
                                     [&](const QString& a) { sent << a; });
    // The error passes on the server's reply code, 550 for a refused mailbox, but must not repeat
    // the password.
    EXPECT_TRUE(error.contains(QStringLiteral("550"))) << error.toStdString();
    EXPECT_FALSE(error.contains(mail.password));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("um@exemplo.com.br"), QStringLiteral("dois@exemplo.com.br")}));
    // Sorting by name puts the files in the order of arrival, so that mails[i] can be compared
    // with sent[i].
    const QStringList mails = QDir(out).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // This has to stop the test on failure, because the loop indexes both entries.
    ASSERT_EQ(mails.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QFile f(out + QLatin1Char('/') + mails[i]);
        f.open(QIODevice::ReadOnly);
        const QJsonObject m = QJsonDocument::fromJson(f.readAll()).object();
        // One recipient per envelope: no customer's message also carries another customer's
        // address.
        EXPECT_EQ(m[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{sent[i]});
        EXPECT_TRUE(m[QStringLiteral("tls")].toBool());
        const QJsonArray att = m[QStringLiteral("attachments")].toArray();
        ASSERT_EQ(att.size(), 1);
        // Compared as bytes after decoding, so a change of encoding on the way would show in the
        // UTF-8 ç.
        EXPECT_EQ(QByteArray::fromBase64(att[0].toObject()[QStringLiteral("base64")].toString().toLatin1()),
                  QByteArray("%PDF-1.4 orçamento"));
    }
}

} // namespace
