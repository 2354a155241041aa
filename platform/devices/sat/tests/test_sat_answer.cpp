/*
 * Pins how SatAnswer::parse reads one answer text, whose fields are separated by bars, against the
 * session number the caller expects. A table runs good and broken texts through it: a good one
 * must be known and carry its code, a broken one must be unknown and say why. The second test then
 * checks field by field what a sale, a refusal and a status answer yield.
 */
#include "platform/devices/sat/SatAnswer.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

// Every answer that cannot be read is an unknown outcome, never a refusal: the
// unit may have done the work.
TEST(SatAnswer, ReadsEachAnswerOrCallsItUnknown)
{
    // Some rows below break a copy of this text in one place. QString::replace changes every
    // match, so "25.50" and "1234568|" must each occur just once here.
    const QString sale = QStringLiteral("123456|06000|0000|Emitido com sucesso|||PENGZT4=|20240105101112|CFe35240111222333000181599000040190000011234568|"
                                        "25.50|12345678909|QRSIG");
    const struct {
        const char* name;
        QString text;
        // The session handed to parse() as the expected one; another_session passes 654321 with a
        // text that says 123456.
        int session;
        bool known;
        const char* code;
    } cases[] = {
        {"sale_emitted", sale, 123456, true, "06000"},
        {"sale_refused", QStringLiteral("123456|06010|0000|Rejeição|1999|Rejeição: x"), 123456, true, "06010"},
        {"activated", QStringLiteral("7|04000|Ativado corretamente|||"), 7, true, "04000"},
        {"status", QStringLiteral("8|10000|Resposta com Sucesso|||900004019|DHCP"), 8, true, "10000"},
        {"empty", QString(), 1, false, ""},
        {"short_of_fields", QStringLiteral("123456|06000"), 123456, false, ""},
        {"emitted_without_document_fields", QStringLiteral("123456|06000|0000|ok|||PENGZT4="), 123456, false, ""},
        {"code_of_four_digits", QStringLiteral("123456|6000|0000|ok|||"), 123456, false, ""},
        {"code_not_numeric", QStringLiteral("123456|06A00|0000|ok|||"), 123456, false, ""},
        {"another_session", sale, 654321, false, ""},
        {"session_not_a_number", QStringLiteral("abc|06000|0000|ok|||"), 0, false, ""},
        {"total_unreadable", QString(sale).replace(QStringLiteral("25.50"), QStringLiteral("x")), 123456, false, ""},
        {"key_check_digit_wrong", QString(sale).replace(QStringLiteral("1234568|"), QStringLiteral("1234561|")), 123456, false, ""},
        {"garbled", QStringLiteral("\x01\x7f#?|xx"), 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SatAnswer a = SatAnswer::parse(c.text, c.session);
        EXPECT_EQ(a.known(), c.known);
        if (c.known)
            EXPECT_EQ(a.code, QLatin1String(c.code));
        else
            EXPECT_FALSE(a.reason.isEmpty());
    }
}

TEST(SatAnswer, SaleAnswerFieldsAreTyped)
{
    const SatAnswer a = SatAnswer::parse(
        QStringLiteral("42|06000|0000|Emitido|||PENGZT4=|20240105101112|CFe3524011122233300018159900004019000001123456"
                       "8|1234.56|12345678909|QRSIG"),
        42);
    ASSERT_TRUE(a.known());
    EXPECT_EQ(a.warningCode, QStringLiteral("0000"));
    EXPECT_EQ(a.message, QStringLiteral("Emitido"));
    EXPECT_EQ(a.cfeXml(), QByteArray("<CFe>"));
    EXPECT_EQ(a.timestamp, QStringLiteral("20240105101112"));
    // The prefix CFe and 44 digits: 3 + 44 = 47.
    EXPECT_EQ(a.key.size(), 47);
    // fromUnits() counts ten-thousandths: 1234.56 is 12345600 units.
    EXPECT_EQ(a.total, Money::fromUnits(12345600));
    EXPECT_EQ(a.buyerDocument, QStringLiteral("12345678909"));
    EXPECT_EQ(a.qrSignature, QStringLiteral("QRSIG"));
    const SatAnswer refused = SatAnswer::parse(QStringLiteral("42|06010|0000|Rejeição|1999|Rejeição: tag"), 42);
    EXPECT_EQ(refused.sefazCode, QStringLiteral("1999"));
    EXPECT_EQ(refused.sefazMessage, QStringLiteral("Rejeição: tag"));
    const SatAnswer status = SatAnswer::parse(QStringLiteral("9|10000|ok|||900004019|DHCP"), 9);
    // The fields past the two empty ones of a status answer are kept in extra, in their order.
    EXPECT_EQ(status.extra, QStringList({QStringLiteral("900004019"), QStringLiteral("DHCP")}));
}
