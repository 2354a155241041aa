// The program's pt-BR money, date and time texts, computed from exact units.
#include "platform/ui/ProgramLocale.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Money is built from whole units of one ten-thousandth, formatted as pt-BR text and parsed back
// to the same value. Tables of units drive the first two tests; the later ones check dates, times,
// Qt's default locale and Qt's own texts. The default locale and the translations belong to the
// whole process, so setting them lasts beyond the test that does it.
TEST(ProgramLocale, CurrencyAndAmountTexts)
{
    // 500 units are 0,05. The half cent case is 1234565050 units, or 123456.5050, which rounds up
    // to ,51; -49 units are -0.0049, which rounds to zero and drops its sign.
    const struct {
        const char* name;
        std::int64_t units;
        const char* currency;
        const char* amount;
    } cases[] = {
        {"zero", 0, "R$0,00", "0,00"},
        {"cents", 500, "R$0,05", "0,05"},
        {"thousands", 12345600, "R$1.234,56", "1.234,56"},
        {"millions", 12345678900000, "R$1.234.567.890,00", "1.234.567.890,00"},
        {"half cent rounds up", 1234565000 / 100 * 100 + 50, "R$123.456,51", "123.456,51"},
        {"negative in parentheses", -12345600, "(R$ 1.234,56)", "-1.234,56"},
        {"negative rounding to zero has no sign", -49, "R$0,00", "0,00"},
    };
    for (const auto& c : cases) {
        const Money m = Money::fromUnits(c.units);
        EXPECT_EQ(FormatLocaleCurrency(m), QString::fromUtf8(c.currency)) << c.name;
        EXPECT_EQ(FormatAmount(m), QString::fromUtf8(c.amount)) << c.name;
    }
    EXPECT_EQ(FormatAmount(Money::fromUnits(12345678), 4), "1.234,5678");
    EXPECT_EQ(FormatAmount(Money::fromUnits(12345678), 0), "1.235");
}

TEST(ProgramLocale, WhatIsWrittenReadsBack)
{
    // Each value is a whole number of cents, since the texts keep two decimals: 1234565050 units
    // would read back as 1234565100.
    for (std::int64_t units : {0LL, 500LL, 12345600LL, -12345600LL, 99999999900LL}) {
        const Money m = Money::fromUnits(units);
        EXPECT_EQ(ParseAmount(FormatLocaleCurrency(m)), m) << units;
        EXPECT_EQ(ParseAmount(FormatAmount(m)), m) << units;
    }
    EXPECT_FALSE(ParseAmount("abc").has_value());
    EXPECT_FALSE(ParseAmount("").has_value());
}

TEST(ProgramLocale, DatesTimesAndTheDefaultLocale)
{
    EXPECT_EQ(FormatShortDate(QDate(2024, 3, 5)), "05/03/2024");
    // Seconds are cut, not rounded.
    EXPECT_EQ(FormatShortTime(QTime(14, 7, 59)), "14:07");
    EXPECT_TRUE(FormatShortDate(QDate()).isEmpty());
    ApplyProgramLocale();
    EXPECT_EQ(QLocale().decimalPoint(), ",");
    EXPECT_EQ(QLocale().groupSeparator(), ".");
    EXPECT_EQ(QLocale().currencySymbol(), "R$");
}

// Qt's own dialogs speak Portuguese: the file dialog's and the standard buttons' texts.
TEST(ProgramLocale, QtsOwnTextsArePortuguese)
{
    // translate() returns the source text when no translation is found, so the checks below depend
    // on this call.
    ASSERT_TRUE(InstallProgramTranslations()) << "the Qt translations are not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Procurar em:"));
    EXPECT_TRUE(InstallProgramTranslations()) << "a second call changes nothing";
}
