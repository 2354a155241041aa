// The texts the import reads: numbers in pt-BR general format, dates from serial
// numbers in both date systems, number formats told apart, and code columns given
// back their leading zeros.
#include "platform/spreadsheet/SheetValues.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pins the text a number cell turns into. The turn to an exponent lies between fifteen digits and
// sixteen: 999999999999999 is written whole, while 1e15 needs a sixteenth digit and becomes 1E15.
// Codes of 13 and 14 digits stay below that limit, so they keep all their digits. The sum 0.1 +
// 0.2 is stored as 0.30000000000000004, which rounds to 0,3 at fifteen digits.
TEST(SheetValues, NumbersReadWithADecimalCommaAndFifteenDigits)
{
    struct Case
    {
        const char* name;
        double value;
        const char* text;
    } const cases[] = {
        {"whole", 17, "17"},
        {"negative zero", -0.0, "0"},
        {"cents", 12.5, "12,5"},
        {"negative fraction", -0.25, "-0,25"},
        {"binary noise cut at 15 digits", 0.1 + 0.2, "0,3"},
        {"EAN-13 stays whole", 7894900011517.0, "7894900011517"},
        {"CNPJ of 14 digits", 12345678000195.0, "12345678000195"},
        {"fifteen digits", 999999999999999.0, "999999999999999"},
        {"past fifteen digits", 1e15, "1E15"},
        {"large with a mantissa", 1.5e20, "1,5E20"},
        {"tiny", 1e-7, "1E-7"},
        {"small but plain", 0.0001, "0,0001"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "#NUM!"},
    };
    // EXPECT lets the remaining rows run after one fails, and the streamed name tells which row it
    // was.
    for (const Case& c : cases)
        EXPECT_EQ(FormatSheetNumber(c.value), QString::fromLatin1(c.text)) << c.name;
}

// An empty code leaves the decision to the built-in id, and a code that is present wins over it:
// id 14 alone is a date, but id 14 with 0.00 is plain. The letter m is a month in mmm/yy and
// minutes beside h or s. Letters in quotes, in a locale or colour bracket or after a backslash
// must not count, or the d in [Red] and in "dias" would turn numbers into dates. The bracketed h
// in [h]:mm does count. A date pattern in the fourth section, the one for text, leaves numbers
// plain.
TEST(SheetValues, NumberFormatsAreToldApart)
{
    struct Case
    {
        const char* name;
        int id;
        const char* code;
        NumberFormatStyle style;
    } const cases[] = {
        {"general", 0, "", NumberFormatStyle::Plain},
        {"built-in money", 4, "", NumberFormatStyle::Plain},
        {"built-in date", 14, "", NumberFormatStyle::Date},
        {"built-in time", 21, "", NumberFormatStyle::Time},
        {"built-in date and time", 22, "", NumberFormatStyle::DateTime},
        {"built-in elapsed", 46, "", NumberFormatStyle::Time},
        {"built-in text", 49, "", NumberFormatStyle::Plain},
        {"pt-BR date", 164, "dd/mm/yyyy", NumberFormatStyle::Date},
        {"month and year", 165, "mmm/yy", NumberFormatStyle::Date},
        {"minutes next to hours", 166, "hh:mm", NumberFormatStyle::Time},
        {"minutes and seconds", 167, "mm:ss", NumberFormatStyle::Time},
        {"elapsed hours", 168, "[h]:mm", NumberFormatStyle::Time},
        {"date and time with AM/PM", 169, "d/m/yy h:mm AM/PM", NumberFormatStyle::DateTime},
        {"money with locale and colour", 170, "[$R$-416] #,##0.00;[Red]-[$R$-416] #,##0.00", NumberFormatStyle::Plain},
        {"quoted letters", 171, "0 \"dias\"", NumberFormatStyle::Plain},
        {"escaped letters", 172, "0\\h", NumberFormatStyle::Plain},
        {"zero-padded code", 173, "00000000", NumberFormatStyle::Plain},
        {"scientific", 174, "0.00E+00", NumberFormatStyle::Plain},
        {"date after a text section", 175, "General;;;dd/mm", NumberFormatStyle::Plain},
        {"code overrides a built-in id", 14, "0.00", NumberFormatStyle::Plain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyNumberFormat(c.id, QString::fromLatin1(c.code)), c.style) << c.name;
}

// The 1900 system counts 01/01/1900 as 1 and keeps a number for 29/02/1900, a day that did not
// exist. So 59 is 28/02, 60 has no date and stays a number, and 61 is 01/03. The 1904 system
// counts from 0 at 01/01/1904, which puts the same day 1462 lower: 45366 - 1462 = 43904. The last
// serial with a date is 2958465, for 31/12/9999.
TEST(SheetValues, SerialNumbersBecomeDatesInBothDateSystems)
{
    struct Case
    {
        const char* name;
        double serial;
        // The style does not settle the kind by itself. A Date style with a fraction in the serial
        // gives DateTime, and a DateTime style on a whole serial gives Date, so no time of day is
        // lost and no midnight is made up.
        NumberFormatStyle style;
        bool date1904;
        SheetValueKind kind;
        // Times come from the fraction of a day: 0.34375 * 24 = 8.25, which is 08:15:00. The
        // fraction 0.99998842592 is 86398.9999995 seconds, so cutting it down to whole seconds
        // would show 23:59:58 instead of 23:59:59.
        const char* text;
    } const cases[] = {
        {"a day", 45366, NumberFormatStyle::Date, false, SheetValueKind::Date, "15/03/2024"},
        {"the same day in 1904", 43904, NumberFormatStyle::Date, true, SheetValueKind::Date, "15/03/2024"},
        {"first day of 1900", 1, NumberFormatStyle::Date, false, SheetValueKind::Date, "01/01/1900"},
        {"before the phantom leap day", 59, NumberFormatStyle::Date, false, SheetValueKind::Date, "28/02/1900"},
        {"the phantom 29/02/1900 stays a number", 60, NumberFormatStyle::Date, false, SheetValueKind::Number, "60"},
        {"after the phantom leap day", 61, NumberFormatStyle::Date, false, SheetValueKind::Date, "01/03/1900"},
        {"day zero of 1904", 0, NumberFormatStyle::Date, true, SheetValueKind::Date, "01/01/1904"},
        {"day zero of 1900 is no date", 0, NumberFormatStyle::Date, false, SheetValueKind::Number, "0"},
        {"negative is no date", -3, NumberFormatStyle::Date, false, SheetValueKind::Number, "-3"},
        {"past 9999 is no date", 2958466, NumberFormatStyle::Date, false, SheetValueKind::Number, "2958466"},
        {"a date with a time", 45366.6041666667, NumberFormatStyle::Date, false, SheetValueKind::DateTime,
         "15/03/2024 14:30:00"},
        {"date-time format at midnight", 45366, NumberFormatStyle::DateTime, false, SheetValueKind::Date, "15/03/2024"},
        {"time of day", 0.34375, NumberFormatStyle::Time, false, SheetValueKind::Time, "08:15:00"},
        {"time of day in 1904", 0.5, NumberFormatStyle::Time, true, SheetValueKind::Time, "12:00:00"},
        {"midnight", 0, NumberFormatStyle::Time, false, SheetValueKind::Time, "00:00:00"},
        {"a second short of midnight rounds to the millisecond", 0.99998842592, NumberFormatStyle::Time, false,
         SheetValueKind::Time, "23:59:59"},
        {"a plain format keeps the number", 45366, NumberFormatStyle::Plain, false, SheetValueKind::Number, "45366"},
    };
    for (const Case& c : cases) {
        const SheetCell cell = MakeNumberCell(c.serial, c.style, c.date1904);
        EXPECT_EQ(cell.kind, c.kind) << c.name;
        EXPECT_EQ(cell.text, QString::fromLatin1(c.text)) << c.name;
        // The comparison is exact, so the stored number must keep enough digits to give back the
        // same double, whatever kind the cell has.
        EXPECT_EQ(cell.number.toDouble(), c.serial) << c.name << ": the stored number stays";
    }
    // Beside its text a cell carries a typed value. The fraction .6041666667 is 52200.000003
    // seconds, and the value must come out as 14:30 to the millisecond to equal the QDateTime
    // below.
    const SheetCell at = MakeNumberCell(45366.6041666667, NumberFormatStyle::DateTime, false);
    EXPECT_EQ(at.value.toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(14, 30)));
    EXPECT_EQ(MakeNumberCell(45366, NumberFormatStyle::Date, false).value.toDate(), QDate(2024, 3, 15));
}

// Covers the opposite direction, where the date and time arrive already split and the serial
// number is worked out from them. The two flags after the time say which of the parts count, and
// the last argument picks the date system.
TEST(SheetValues, TakenApartDatesMatchTheirSerialNumbers)
{
    // Text and kind must be the same in both systems, since the parts are given; the system shows
    // only in the serial number checked after the loop.
    for (bool date1904 : {false, true}) {
        const SheetCell day = MakeDateTimeCell(QDate(2024, 3, 15), QTime(), true, false, date1904);
        EXPECT_EQ(day.kind, SheetValueKind::Date) << date1904;
        EXPECT_EQ(day.text, QStringLiteral("15/03/2024")) << date1904;
        const SheetCell at = MakeDateTimeCell(QDate(2024, 3, 15), QTime(14, 30, 5), true, true, date1904);
        EXPECT_EQ(at.kind, SheetValueKind::DateTime);
        EXPECT_EQ(at.text, QStringLiteral("15/03/2024 14:30:05"));
    }
    EXPECT_EQ(MakeDateTimeCell(QDate(1900, 1, 1), QTime(), true, false, false).number, QStringLiteral("1"));
    // 1 March comes 59 days after 1 January 1900, which would make 60. The number kept for the
    // phantom 29/02 makes it 61, in step with the table of the test above.
    EXPECT_EQ(MakeDateTimeCell(QDate(1900, 3, 1), QTime(), true, false, false).number, QStringLiteral("61"));
    EXPECT_EQ(MakeDateTimeCell(QDate(2024, 3, 15), QTime(), true, false, true).number, QStringLiteral("43904"));
    // With the date flag off, the null QDate must not matter and the cell becomes a plain time.
    const SheetCell clock = MakeDateTimeCell(QDate(), QTime(8, 15), false, true, false);
    EXPECT_EQ(clock.kind, SheetValueKind::Time);
    EXPECT_EQ(clock.text, QStringLiteral("08:15:00"));
}

// A number is padded with zeros to the shortest listed length that can hold it: for {11, 14}, ten
// digits become 11 and thirteen become 14. A number whose digit count is already listed stays as
// it is, and so does one longer than the whole list. Fractions and negatives keep their normal
// text. Text cells are not padded, because a missing zero there was typed that way; only the
// blanks around the text go.
TEST(SheetValues, CodeColumnsGetTheirLeadingZerosBack)
{
    // Builds the cells through MakeNumberCell, so the padding is tried on cells as the import
    // would hold them. The date-formatted case calls it directly: 1012100 lies in the range of
    // date serials, so its code has to come from the stored number and not from the cell's text.
    const auto number = [](double v) { return MakeNumberCell(v, NumberFormatStyle::Plain, false); };
    struct Case
    {
        const char* name;
        SheetCell cell;
        QList<int> lengths;
        const char* text;
    } const cases[] = {
        {"NCM that lost its zero", number(1012100), {8}, "01012100"},
        {"NCM whole", number(22030000), {8}, "22030000"},
        {"CEP that lost its zero", number(1310100), {8}, "01310100"},
        {"CPF that lost its zero", number(1234567890), {11, 14}, "01234567890"},
        {"CNPJ that lost its zero", number(1234567000195), {11, 14}, "01234567000195"},
        {"CPF whole", number(12345678909), {11, 14}, "12345678909"},
        {"EAN-8 that lost its zero", number(1234565), {8, 12, 13, 14}, "01234565"},
        {"EAN-13 whole", number(7894900011517), {8, 12, 13, 14}, "7894900011517"},
        {"longer than every length stays", number(123456789), {8}, "123456789"},
        {"a fraction is no code", number(1012100.5), {8}, "1012100,5"},
        {"a negative number is no code", number(-5), {8}, "-5"},
        {"text keeps what was typed", MakeTextCell(QStringLiteral(" 0101.21.00 ")), {8}, "0101.21.00"},
        {"digits typed as text stay", MakeTextCell(QStringLiteral("1012100")), {8}, "1012100"},
        {"a date-formatted code gives its number", MakeNumberCell(1012100, NumberFormatStyle::Date, false), {8},
         "01012100"},
        {"empty stays empty", SheetCell(), {8}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetCodeText(c.cell, c.lengths), QString::fromLatin1(c.text)) << c.name;
}

// Column letters work as base 26 with digits from 1 to 26, less one to start from zero. XFD is 24
// * 676 + 6 * 26 + 4 - 1 = 16383, the last column an .xlsx sheet can have.
TEST(SheetValues, ColumnLettersAndPositions)
{
    const struct
    {
        const char* letters;
        int column;
    } cases[] = {{"A", 0}, {"Z", 25}, {"AA", 26}, {"AZ", 51}, {"BA", 52}, {"XFD", 16383}, {"b", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(SheetColumnIndex(QString::fromLatin1(c.letters)), c.column) << c.letters;
        // Lower case is accepted on the way in, but names come out in capitals, so the expected
        // letters are raised first.
        EXPECT_EQ(SheetColumnName(c.column), QString::fromLatin1(c.letters).toUpper()) << c.letters;
    }
    // Each of these must give -1: nothing at all, a digit among the letters, four letters, and a
    // letter outside A to Z. They are read as UTF-8 so that Ç arrives as one character.
    for (const char* bad : {"", "A1", "ABCD", "Ç"})
        EXPECT_EQ(SheetColumnIndex(QString::fromUtf8(bad)), -1) << bad;
}

} // namespace
