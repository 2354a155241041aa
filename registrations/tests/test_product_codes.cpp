// The product's codes without a database: the EAN the shop makes for its own
// articles, which bar codes a product may carry, the NCM as it is kept, and the texts
// and incidences the stored regime and status codes give.
#include "registrations/ProductCodes.h"
#include "registrations/ProductReferences.h"

#include "registrations/tests/RegistrationsFixture.h"

#include <gtest/gtest.h>

namespace {

struct EanCase {
    // The name becomes part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* document;
    const char* fiscalCode;
    const char* ean; // empty: refused
};

// TEST_P needs a fixture class that carries the parameter type; it has no state of its own.
class GeneratedEan : public ::testing::TestWithParam<EanCase>
{
};

// A refused case must come back empty and with a reason. An accepted one is also run through
// IsValidGtin, so a mistyped expected code cannot pass unnoticed.
TEST_P(GeneratedEan, IsAValidThirteenDigitCodeOrRefused)
{
    const EanCase& c = GetParam();
    QString refusal;
    const QString ean = GenerateProductEan(QString::fromLatin1(c.document), QString::fromLatin1(c.fiscalCode), &refusal);
    EXPECT_EQ(ean, QString::fromLatin1(c.ean));
    if (ean.isEmpty()) {
        EXPECT_FALSE(refusal.isEmpty());
    } else {
        EXPECT_EQ(ean.size(), 13);
        EXPECT_TRUE(IsValidGtin(ean)) << ean.toStdString();
    }
}

// The prefix is the last seven digits of the document, and the fiscal code is appended before
// zeros fill the left up to twelve. For 12345 the twelve digits are 890123412345; weighted 1 and 3
// in turn they add up to 86, so the check digit is 4. Blanks around the fiscal code are dropped,
// but letters in it and punctuation in the document are refused, not stripped.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratedEan,
    ::testing::Values(
        // Prefix 8901234, the twelve digits 000890123457, check digit 9.
        EanCase{"two_digit_code", "12345678901234", "57", "0008901234579"},
        EanCase{"one_digit_code", "00000000000000", "1", "0000000000017"},
        EanCase{"twelve_digits_exactly", "12345678901234", "12345", "8901234123454"},
        EanCase{"code_with_blanks_around", "12345678901234", " 57 ", "0008901234579"},
        // Seven of prefix and six of code would need a fourteenth digit: never an
        // invalid code such as 89012341234564.
        EanCase{"too_long_for_thirteen", "12345678901234", "123456", ""},
        EanCase{"code_with_letters", "12345678901234", "5A", ""},
        EanCase{"no_fiscal_code", "12345678901234", "", ""},
        EanCase{"no_company_document", "", "57", ""},
        EanCase{"document_too_short_for_the_prefix", "123456789", "57", ""},
        EanCase{"document_with_punctuation", "12.345.678/0001-90", "57", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty or blank code counts as accepted, because a product may have none. SEM GTIN must be
// written in capitals. Blanks around a code do not matter, while the length, the digits and the
// check digit do: 789100000001 gives 46 with weights 1 and 3, so only 4 may follow it.
TEST(ProductBarcodes, AcceptedAreGtinsOfEveryLengthTheDocumentsUseAndTheNoGtinWord)
{
    struct Case {
        const char* code;
        bool accepted;
    };
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"SEM GTIN", true},
        {"96385074", true},       // GTIN-8
        {"036000291452", true},   // GTIN-12
        {"7891000000014", true},  // GTIN-13
        {" 7891000000014 ", true},
        {"10012345678902", true}, // GTIN-14
        {"7891000000015", false}, // wrong check digit
        {"78910000000A4", false}, // a letter
        {"12345", false},         // no GTIN length
        {"789100000001444", false},
        {"sem gtin", false},
    };
    // The code is printed between quotes so that blanks show in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptedProductBarcode(QString::fromLatin1(c.code)), c.accepted) << '"' << c.code << '"';
}

// The well-formed check does not normalize by itself: 2201100 is refused there, though
// NormalizedNcm would pad a seven-digit code. Callers have to normalize first.
TEST(ProductNcm, SevenDigitsGetTheirLeadingZeroBackAndOnlyEightDigitsAreWellFormed)
{
    EXPECT_EQ(NormalizedNcm(QStringLiteral("1012100")), QStringLiteral("01012100"));
    EXPECT_EQ(NormalizedNcm(QStringLiteral(" 22011000 ")), QStringLiteral("22011000"));
    EXPECT_TRUE(IsWellFormedNcm(QStringLiteral("22011000")));
    // The last two have eight characters, so length alone is not enough: each must be a digit.
    for (const char* bad : {"2201100", "220110001", "2201A000", "2201.100"})
        EXPECT_FALSE(IsWellFormedNcm(QString::fromLatin1(bad))) << bad;
}

TEST(ProductCodesShown, RegimeTextsIncidencesAndReferenceStatus)
{
    struct Regime {
        const char* stored;
        const char* text;
        // A null QChar stands for no incidence.
        QChar incidence;
    };
    // SI and SN show the same text, but only SI gives an incidence, so the incidence cannot be
    // derived from the text. An unknown code such as DC gives an empty text and no incidence.
    const Regime regimes[] = {
        {"SI", "SIMPLES NACIONAL", u'N'}, {"SN", "SIMPLES NACIONAL", QChar()}, {"LR", "LUCRO REAL", u'A'},
        {"LP", "LUCRO PRESUMIDO", u'S'},  {"II", "ISENTO IMUNE", u'N'},         {"DC", "", QChar()},
        {"", "", QChar()},
    };
    for (const Regime& r : regimes) {
        EXPECT_EQ(FederalRegimeText(QString::fromLatin1(r.stored)), QString::fromLatin1(r.text)) << r.stored;
        EXPECT_EQ(IncidenceOfRegime(QString::fromLatin1(r.stored)), r.incidence) << r.stored;
    }
    EXPECT_EQ(ReferenceStatusText(QStringLiteral("A")), QStringLiteral("ATIVO"));
    EXPECT_EQ(ReferenceStatusText(QStringLiteral("I")), QStringLiteral("INATIVO"));
    EXPECT_EQ(ReferenceStatusText(QStringLiteral("ATIVO")), QStringLiteral("ATIVO"));
    EXPECT_EQ(ReferenceStatusText(QStringLiteral("X")), QStringLiteral("X"));
}

// Blanks and tabs inside the code go too, not just those at the ends. Spellings that differ only
// in case or spacing thus end up as the same stored code.
TEST(ProductCodesShown, ASupplierCodeIsKeptInUpperCaseWithoutBlanks)
{
    EXPECT_EQ(ProductReferences::StoredReference(QStringLiteral("AB 12 3")), QStringLiteral("AB123"));
    EXPECT_EQ(ProductReferences::StoredReference(QStringLiteral(" ab\t12 ")), QStringLiteral("AB12"));
}

} // namespace
