/*
 * Checks that TEF exchange text is parsed into fields, survives being written back, and is refused
 * with a TefError that names the problem.
 */
#include "platform/devices/tef/TefError.h"
#include "platform/devices/tef/TefFields.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

TEST(TefFields, ReadsTheExchangeFileOrRefusesIt)
{
    const TefFields f = TefFields::parse(QStringLiteral("000-000 = CRT\r\n001-000 = 77\r\n003-000 = 12050\r\n"
                                                        "029-000 = 2\r\n029-001 = \"VIA\"\r\n029-002 = \"NSU 1\"\r\n999-999 = 0\r\n"));
    EXPECT_EQ(f.value(QStringLiteral("000-000")), QStringLiteral("CRT"));
    EXPECT_EQ(f.intValue(QStringLiteral("001-000")), 77);
    // A money unit here is a hundredth of the field's unit: 12050 is read as 1205000 units, and
    // amountText turns that back into 12050.
    EXPECT_EQ(f.amount(QStringLiteral("003-000")), Money::fromUnits(1205000));
    // The entries 029-001 and 029-002 come back in order without their quotes; the value of
    // 029-000 is not among them.
    EXPECT_EQ(f.lines(QStringLiteral("029")), QStringList({QStringLiteral("VIA"), QStringLiteral("NSU 1")}));
    EXPECT_EQ(TefFields::parse(QString::fromLatin1(f.toText())).all(), f.all());
    EXPECT_EQ(TefFields::amountText(Money::fromUnits(1205000)), QStringLiteral("12050"));

    const struct {
        const char* name;
        const char* text;
        const char* message;
    } bad[] = {
        {"without_999", "000-000 = CRT\n001-000 = 1\n", "falta o campo 999-999"},
        {"bad_field_line", "000-000 = CRT\nlixo sem campo\n999-999 = 0\n", "Linha 2 inválida"},
        {"bad_field_id", "000-00 = CRT\n999-999 = 0\n", "Linha 1 inválida"},
        {"after_999", "000-000 = CRT\n999-999 = 0\n001-000 = 1\n", "após o campo 999-999"},
        {"empty", "", "falta o campo 999-999"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // A parse that returns reaches ADD_FAILURE, which records the failure and lets the
        // remaining cases run. Line numbers in the messages count from 1.
        try {
            TefFields::parse(QString::fromLatin1(c.text));
            ADD_FAILURE() << "read";
        } catch (const TefError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message();
        }
    }
}
