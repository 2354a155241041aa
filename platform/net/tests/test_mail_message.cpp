// The message text itself: what outside input can and cannot do to the headers.
// How a real server reads the message back is in test_smtp.cpp.
#include "platform/net/MailMessage.h"
#include "platform/net/NetError.h"

#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Valid in every checked field, with no copy addresses and no attachments, so a test that spoils
// one field knows that a refusal comes from that field.
MailMessage basic()
{
    MailMessage m;
    m.fromAddress = QStringLiteral("loja@exemplo.com.br");
    m.fromName = QStringLiteral("Mercado São João");
    m.to = QStringLiteral("cliente@exemplo.com.br");
    m.subject = QStringLiteral("Orçamento");
    m.html = QStringLiteral("<p>Olá</p>");
    return m;
}

TEST(MailMessage, AddressesOutsideTheirFormAreRefusedBeforeAnythingIsSent)
{
    const struct {
        const char* name;
        const char* address;
        bool valid;
    } cases[] = {
        {"plain", "contador@escritorio.com.br", true},
        {"empty", "", false},
        {"no_at", "contador.escritorio.com.br", false},
        {"blank_inside", "conta dor@escritorio.com.br", false},
        {"two_joined_by_semicolon", "a@x.com;b@y.com", false},
        {"angle_brackets", "<a@x.com>", false},
        {"line_break_smuggling_a_command", "a@x.com\r\nRCPT TO:<b@y.com>", false},
    };
    // Each address is judged by IsMailAddress and then by BuildMimeMessage, first as recipient and
    // then as copy, so the check and the builder cannot drift apart unnoticed.
    for (const auto& c : cases) {
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(IsMailAddress(address), c.valid) << c.name;
        MailMessage m = basic();
        m.to = address;
        if (c.valid)
            EXPECT_NO_THROW(BuildMimeMessage(m)) << c.name;
        else
            EXPECT_THROW(BuildMimeMessage(m), NetError) << c.name;
        // A copy address is held to the same form: it reaches the server's RCPT too.
        MailMessage copy = basic();
        // The address under test comes second, behind a good one; checking just the first copy
        // address would let the bad ones through.
        copy.cc = {QStringLiteral("gerente@exemplo.com.br"), address};
        if (c.valid)
            EXPECT_TRUE(BuildMimeMessage(copy).contains("\r\nCc: gerente@exemplo.com.br, " + address.toLatin1() + "\r\n"))
                << c.name;
        else
            EXPECT_THROW(BuildMimeMessage(copy), NetError) << c.name;
    }
}

TEST(MailMessage, LineBreaksInTheSubjectOpenNoHeaderOfTheirOwn)
{
    MailMessage m = basic();
    m.subject = QStringLiteral("Pedido 12\r\nBcc: intruso@x.com");
    const QByteArray text = BuildMimeMessage(m);
    // Cutting at the first blank line keeps the body out of the checks below.
    const QByteArray headers = text.left(text.indexOf("\r\n\r\n"));
    // The line break belongs to the search: the word Bcc may stay as subject text, but must not
    // begin a line.
    EXPECT_FALSE(headers.contains("\r\nBcc:")) << headers.constData();
    // CR and LF each turn into one space, which is why two spaces stand between "12" and "Bcc:".
    EXPECT_TRUE(headers.contains("Subject: Pedido 12  Bcc: intruso@x.com")) << headers.constData();
}

TEST(MailMessage, AMissingAttachmentIsNamedInTheError)
{
    MailMessage m = basic();
    m.attachments << TestEnv::newDir(QStringLiteral("mime")) + QStringLiteral("/sumiu.pdf");
    try {
        BuildMimeMessage(m);
        FAIL() << "no error";
    } catch (const NetError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("sumiu.pdf"))) << e.what();
        // Trying again would meet the same missing file, so the error must not count as transient.
        EXPECT_FALSE(e.isTransient());
    }
}

} // namespace
