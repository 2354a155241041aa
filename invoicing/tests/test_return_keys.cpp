// The referenced keys of a return invoice: what the key field keeps of a typed text,
// which keys are kept, and the key read from a registered purchase invoice.

#include "invoicing/InvoiceReturnKeys.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/testsupport/QtTestPrinters.h"

using namespace invoicetest;

namespace {

// Each test starts on a fresh return invoice, as the keys are rows of the invoice that is open in
// the data module.
class ReturnKeyTest : public InvoiceFixture
{
protected:
    void SetUp() override
    {
        InvoiceFixture::SetUp();
        newInvoice(kReturn, kAna, kCash);
    }
    // Reads the current row only, so the dataset must stand on the row in question.
    QString key() const { return dm->cdsInvoiceReturn->FieldByName(QStringLiteral("IVR_KEY"))->asString(); }
};

TEST_F(ReturnKeyTest, OnlyAnAccessKeyWithItsCheckDigitIsKept)
{
    const QString valid = OtherKey();
    QString wrongDigit = valid;
    // The check digit is the last of the 44, at index 43. It moves to the next digit, with 9 going
    // to 0, so it is still a digit but never the right one.
    wrongDigit[43] = QLatin1Char(valid.at(43) == QLatin1Char('9') ? '0' : char(valid.at(43).toLatin1() + 1));
    // The sign and the letter replace one character, keeping the length at 44, so it is the digits
    // check and not the length check that refuses them.
    struct Case {
        const char* name;
        QString key;
        const char* message; // nullptr: kept
    } cases[] = {
        {"43 digits", valid.left(43), "A Chave da NF-e deve ter 44 caracteres!"},
        {"45 digits", valid + QLatin1Char('1'), "A Chave da NF-e deve ter 44 caracteres!"},
        {"a sign among the digits", valid.left(20) + QLatin1Char('-') + valid.mid(21), "A Chave da NF-e deve conter apenas números!"},
        {"a letter among the digits", valid.left(43) + QLatin1Char('A'), "A Chave da NF-e deve conter apenas números!"},
        {"a wrong check digit", wrongDigit, "A Chave da NF-e é inválida: o dígito verificador não confere!"},
        {"an access key", valid, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartReturnKey(*dm);
        dm->cdsInvoiceReturn->FieldByName(QStringLiteral("IVR_KEY"))->setAsString(c.key);
        const Outcome r = SaveReturnKey(*dm);
        // The kept key stands last in the table, so its row is still the current one when key() is
        // read after the loop.
        if (!c.message) {
            EXPECT_TRUE(done(r));
            continue;
        }
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.field, QStringLiteral("IVR_KEY"));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // A refused row stays open for correction. Cancelling it lets the next case start clean
        // and keeps the final count at 1.
        CancelReturnKey(*dm);
    }
    EXPECT_EQ(dm->cdsInvoiceReturn->RecordCount(), 1);
    EXPECT_EQ(key(), valid);
    // Everything but digits is dropped, and the length is not judged: 16 digits come back here.
    EXPECT_EQ(ReturnKeyDigits(QStringLiteral("3524 0311.2223/33-00 abc")), QStringLiteral("3524031122233300"));
}

TEST_F(ReturnKeyTest, TheKeyOfAPurchaseInvoiceOfTheCompany)
{
    StartReturnKey(*dm);
    EXPECT_EQ(dm->cdsInvoiceReturn->FieldByName(QStringLiteral("MODEL"))->asString(), QStringLiteral("NF-E"));
    EXPECT_EQ(dm->cdsInvoiceReturn->FieldByName(QStringLiteral("STATUS"))->asString(), QStringLiteral("Ativo"));
    // Another company has no purchase 1; an unknown purchase leaves what was typed.
    dm->cdsInvoiceReturn->FieldByName(QStringLiteral("IVR_KEY"))->setAsString(QStringLiteral("123"));
    // The purchase exists but not for company 2. With 0 as the last argument, the same purchase is
    // found below.
    EXPECT_EQ(LoadPurchaseKey(*dm, kPurchase, 2).kind, Outcome::NotFound);
    EXPECT_EQ(LoadPurchaseKey(*dm, 77, 0).kind, Outcome::NotFound);
    EXPECT_EQ(key(), QStringLiteral("123"));
    ASSERT_TRUE(done(LoadPurchaseKey(*dm, kPurchase, 0)));
    EXPECT_EQ(key(), PurchaseKey());
    // Left without saving, the row goes.
    CancelReturnKey(*dm);
    EXPECT_TRUE(dm->cdsInvoiceReturn->IsEmpty());
}

} // namespace
