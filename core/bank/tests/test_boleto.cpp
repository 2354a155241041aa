// Boletos of the three banks read back by the FEBRABAN checker, the due-date factor
// around its restart, the daily interest, the our number without collisions and the
// refusals of what a bank cannot take.

#include "core/bank/Boleto.h"
#include "core/bank/tests/BoletoSamples.h"
#include "core/bank/tests/FebrabanCheck.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// CAIXA's modulo 11 from its manual: weights 2 to 9 from the right, 11 - rest, above 9 is 0.
int caixaDigit(const QString& digits)
{
    // For "654321" the sum is 1x2 + 2x3 + 3x4 + 4x5 + 5x6 + 6x7 = 112, the rest 2 and the digit 9.
    // Rests of 0 and 1 would give 11 and 10, which both become 0.
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i)
        sum += digits[digits.size() - 1 - i].digitValue() * (2 + i % 8);
    const int d = 11 - sum % 11;
    return d > 9 ? 0 : d;
}

// Sicoob's our-number digit: weights 3, 1, 9, 7 from the left, 0 when the rest is 0 or 1.
int sicoobDigit(const QString& digits)
{
    // The weights start at the first digit, so zeros padded on the left shift them: the caller has
    // to pass each part at its full width.
    const int w[] = {3, 1, 9, 7};
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i)
        sum += digits[i].digitValue() * w[i % 4];
    return sum % 11 < 2 ? 0 : 11 - sum % 11;
}

} // namespace

TEST(DueDateFactor, FollowsTheTableAndStartsAgainOn22February2025)
{
    // The rows stand on both sides of each edge: the first date with a factor and the day before
    // it, the last day of the old count and the first days of the new one. For 01/04/2026, 403
    // days after the restart give 1403.
    const struct {
        QDate due;
        int factor;
    } cases[] = {
        {QDate(2000, 7, 3), 1000},  {QDate(2010, 11, 17), 4789}, {QDate(2025, 2, 21), 9999},
        {QDate(2025, 2, 22), 1000}, {QDate(2025, 2, 23), 1001},  {QDate(2026, 4, 1), 1403},
        {QDate(2000, 7, 2), 0},     {QDate(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DueDateFactor(c.due), c.factor) << qPrintable(c.due.toString());
        // Rows with 0 are dates for which DueDateFactor gives no factor. The checker has no such
        // lower limit and counts 999 for 02/07/2000, so it is compared only where a factor exists.
        if (c.factor) {
            EXPECT_EQ(FebrabanFactor(c.due), c.factor) << qPrintable(c.due.toString());
        }
    }
}

TEST(Boleto, EachBankReadsBackOnBothSidesOfTheRestart)
{
    for (int bank : {1, 104, 756}) {
        // The first two dates are neighbours whose factors are 9999 and 1000, the third lies well
        // inside the new count.
        for (const QDate& due : {QDate(2025, 2, 21), QDate(2025, 2, 22), QDate(2031, 12, 31)}) {
            // Number 4567 and resend 3 are easy to find again in the free fields below, where each
            // bank gives them its own widths.
            BoletoTitle t = SampleTitle(4567, 3);
            t.dueDate = due;
            t.total = *Money::parse(QStringLiteral("1234.56"));
            const BoletoBank b = SampleBank(bank);
            const OutcomeWith<Boleto> built = BuildBoleto(b, t);
            // An ASSERT, because nothing below can be judged without a built boleto; the EXPECT
            // lines after it let one run show several differences.
            ASSERT_TRUE(built.ok()) << bank << qPrintable(built.text());
            const Boleto& boleto = built.value;
            const FebrabanReading read = ReadBoleto(boleto.barCode, boleto.digitableLine);
            const QString where = QStringLiteral("bank %1 due %2").arg(bank).arg(due.toString());
            EXPECT_TRUE(read.problems.isEmpty()) << qPrintable(where + ": " + read.problems.join(QStringLiteral("; ")));
            EXPECT_EQ(read.bank, bank);
            EXPECT_EQ(read.factor, FebrabanFactor(due)) << qPrintable(where);
            EXPECT_EQ(read.cents, 123456);
            const QString ff = read.freeField;
            switch (bank) {
            case 1:
                // 6 + 7 + 10 + 2 positions make the 25 of the free field. The ten in the middle
                // are the resend in two digits and the number in eight: "03" and "00004567".
                EXPECT_EQ(ff, QStringLiteral("000000") + QStringLiteral("1234567") + QStringLiteral("0300004567") + QStringLiteral("17"));
                EXPECT_EQ(boleto.ourNumber, QStringLiteral("12345670300004567"));
                break;
            case 104: {
                // The resend in two digits and the number in thirteen follow the prefix "14".
                const QString ours = QStringLiteral("14") + QStringLiteral("030000000004567");
                EXPECT_EQ(ff.left(6), QStringLiteral("654321"));
                EXPECT_EQ(ff.mid(6, 1).toInt(), caixaDigit(QStringLiteral("654321")));
                EXPECT_EQ(ff.mid(10, 1), QStringLiteral("1"));
                EXPECT_EQ(ff.mid(14, 1), QStringLiteral("4"));
                // The fifteen digits are spread over the free field as "030", "000" and
                // "000004567", with the "1" and the "4" of the prefix standing alone between them.
                // Joined again they must give the our number.
                EXPECT_EQ(QStringLiteral("14") + ff.mid(7, 3) + ff.mid(11, 3) + ff.mid(15, 9), ours);
                // This digit closes the free field and covers the 24 before it, the digit of the
                // beneficiary code among them.
                EXPECT_EQ(ff.mid(24, 1).toInt(), caixaDigit(ff.left(24)));
                EXPECT_EQ(boleto.ourNumberText, ours + QLatin1Char('-') + QString::number(caixaDigit(ours)));
                break;
            }
            default: {
                EXPECT_EQ(ff.left(7), QStringLiteral("1306901"));
                EXPECT_EQ(ff.mid(7, 7), QStringLiteral("0123456"));
                // Sicoob leaves one digit for the resend and six for the number, which is why the
                // refusal cases further down stop at resend 10 and at a number of seven digits.
                EXPECT_EQ(ff.mid(14, 7), QStringLiteral("3004567"));
                // The client code enters this sum with ten digits, though the free field carries
                // only seven of them. Here the sum is 346, the rest 5 and the digit 6.
                EXPECT_EQ(ff.mid(21, 1).toInt(), sicoobDigit(QStringLiteral("3069") + QStringLiteral("0000123456") + QStringLiteral("3004567")));
                EXPECT_EQ(ff.right(3), QStringLiteral("001"));
                break;
            }
            }
        }
    }
}

TEST(Boleto, EveryCheckDigitCaseReadsBack)
{
    // Enough numbers and values that every rest of the check digits comes up
    // (the 0, 10 and 11 of the general digit, the 10 of the field digits).
    for (int bank : {1, 104, 756}) {
        const BoletoBank b = SampleBank(bank);
        QSet<QChar> dacs;
        // Number, resend, value and date all change with each turn, so the check digits vary. The
        // resend stays below 10, the most that Sicoob's single digit can hold.
        for (int i = 1; i <= 300; ++i) {
            BoletoTitle t = SampleTitle(i * 37, i % 10);
            t.total = Money::fromScaled(i * 1234 + 7, 2);
            // Runs from 02/01/2025 to 28/10/2025 and passes the restart of the factor at i = 52.
            t.dueDate = QDate(2025, 1, 1).addDays(i);
            const OutcomeWith<Boleto> built = BuildBoleto(b, t);
            ASSERT_TRUE(built.ok()) << qPrintable(built.text());
            const FebrabanReading read = ReadBoleto(built.value.barCode, built.value.digitableLine);
            // An ASSERT here ends the test at the first bad boleto, so one mistake does not fill
            // the output up to 300 times for each bank.
            ASSERT_TRUE(read.problems.isEmpty()) << bank << " " << i << ": " << qPrintable(read.problems.join(QStringLiteral("; ")));
            ASSERT_EQ(read.factor, FebrabanFactor(t.dueDate));
            // Index 4 is position 5, the general check digit.
            dacs.insert(built.value.barCode[4]);
        }
        EXPECT_EQ(dacs.size(), 9) << bank; // 1 to 9; 0 never
    }
}

TEST(Boleto, ABoletoTheBankHasKeepsItsNumberAfterAResend)
{
    for (int bank : {1, 104, 756}) {
        const BoletoBank b = SampleBank(bank);
        const Boleto sent = BuildBoleto(b, SampleTitle(321, 0)).value;
        // The title keeps the line with blanks for dots.
        const QString stored = QString(sent.digitableLine).replace(QLatin1Char('.'), QLatin1Char(' '));
        // The bar code has to come back from a line whose dots are gone, so the reading may not
        // depend on the printed separators.
        const QString code = BarCodeFromLine(stored);
        EXPECT_EQ(code, sent.barCode) << bank;
        BoletoTitle again = SampleTitle(321, 1); // raised since
        // The sequence is taken out of the old bar code and handed to the title; the checks below
        // show that it wins over the raised resend.
        again.keptSequence = SequenceFromBarCode(b, code);
        const OutcomeWith<Boleto> kept = BuildBoleto(b, again);
        ASSERT_TRUE(kept.ok()) << bank << qPrintable(kept.text());
        EXPECT_EQ(kept.value.ourNumberText, sent.ourNumberText) << bank;
        EXPECT_EQ(kept.value.barCode, sent.barCode) << bank;
        // The counter-proof: without the kept sequence the same title gets another number, so the
        // equalities above do not hold by chance.
        EXPECT_NE(BuildBoleto(b, SampleTitle(321, 1)).value.ourNumber, sent.ourNumber) << bank;

        // A line mistyped or of another account is no line of this boleto.
        QString typo = stored;
        // Swaps the second digit for one that surely differs, whatever the bank's code has there,
        // so the check digit of the first field no longer fits.
        typo[1] = typo[1] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
        EXPECT_TRUE(BarCodeFromLine(typo).isEmpty()) << bank;
        // Forty characters cannot hold the 47 digits of a line.
        EXPECT_TRUE(BarCodeFromLine(stored.left(40)).isEmpty()) << bank;
        // The code is offered to an account of a different bank: 756 for banks 1 and 104, and 1
        // for 756.
        EXPECT_TRUE(SequenceFromBarCode(SampleBank(bank == 756 ? 1 : 756), code).isEmpty()) << bank;
        BoletoTitle wrong = again;
        // Two digits fit no bank's sequence width, so the build must be refused and must name the
        // field of the stored line rather than fall back on a new number.
        wrong.keptSequence = QStringLiteral("12");
        EXPECT_EQ(BuildBoleto(b, wrong).field, "ACR_LINDIGIT");
    }
}

TEST(Boleto, ValueIsWrittenInCents)
{
    const BoletoBank b = SampleBank(1);
    // "99999999.99" makes 9999999999 cents, the largest value the ten positions can hold. "0.015"
    // has half a cent; the expected value comes from toScaled(2), so the bar code must round as
    // Money does.
    for (const char* value : {"150", "0.01", "0.015", "99999999.99"}) {
        BoletoTitle t = SampleTitle();
        t.total = *Money::parse(QString::fromLatin1(value));
        const OutcomeWith<Boleto> built = BuildBoleto(b, t);
        ASSERT_TRUE(built.ok()) << value;
        EXPECT_EQ(ReadBoleto(built.value.barCode, built.value.digitableLine).cents, t.total.toScaled(2)) << value;
    }
    // Positions 10 to 19 hold the value, here 150.00 with zeros on the left.
    EXPECT_EQ(BuildBoleto(b, SampleTitle()).value.barCode.mid(9, 10), QStringLiteral("0000015000"));
}

TEST(DailyInterest, TotalTimesRateOver3000RoundedByNbr5891)
{
    // The first row is 150 x 2 / 3000 = 0.10. The long one gives 1371.6049..., which goes down to
    // 1371.60. Where the total or the rate is zero, or the total is negative, the interest is 0.
    const struct {
        const char* total;
        const char* rate;
        const char* daily;
    } cases[] = {
        {"150", "2", "0.10"},
        {"375", "1", "0.12"},    // 0.125: a 5 alone after an even digit stays
        {"405", "1", "0.14"},    // 0.135: after an odd digit goes up
        {"375.3", "1", "0.13"},  // 0.1251: more than half goes up
        {"1234567.89", "3.333", "1371.60"},
        {"150", "0", "0"},
        {"0", "2", "0"},
        {"-10", "2", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailyInterest(*Money::parse(QString::fromLatin1(c.total)), *Money::parse(QString::fromLatin1(c.rate))),
                  *Money::parse(QString::fromLatin1(c.daily)))
            << c.total << " x " << c.rate;
}

TEST(OurNumber, ResendAndGroupingNeverShareANumber)
{
    for (int bank : {1, 104, 756}) {
        const BoletoBank b = SampleBank(bank);
        // The counter's text followed by the number's would make "0"+"123" and "1"+"23" one number.
        EXPECT_NE(OurNumberSequence(b, QStringLiteral("1"), 0, 123).value, OurNumberSequence(b, QStringLiteral("1"), 1, 23).value);
        // A set drops repeats, so its size equals the count of numbers made only when no two of
        // the 160 pairs of resend and number gave the same sequence.
        QSet<QString> seen;
        int made = 0;
        for (int resend = 0; resend < 10; ++resend)
            for (qint64 grouping : {1, 2, 9, 10, 11, 12, 23, 99, 100, 101, 123, 999, 1000, 1231, 12310, 99999}) {
                const OutcomeWith<QString> s = OurNumberSequence(b, QStringLiteral("1"), resend, grouping);
                ASSERT_TRUE(s.ok()) << bank << " " << resend << " " << grouping;
                // The fixed width is what keeps the two parts apart: with each part padded to its
                // own length, digits cannot move from one to the other.
                EXPECT_EQ(s.value.size(), b.profile.sequenceDigits);
                seen.insert(s.value);
                ++made;
            }
        EXPECT_EQ(seen.size(), made) << bank;
    }
}

TEST(Boleto, RefusesWhatTheBankCannotTakeNamingTheTitle)
{
    // Each row spoils one thing in an account and a title that are otherwise accepted, so the
    // refusal can have only that cause. The field tells which column is to be corrected. The
    // limits follow from the widths of the sequence: BB has eight digits for the number and Sicoob
    // six, so nine and seven digits are refused.
    const struct {
        const char* name;
        int bank;
        std::function<void(BankAccountRow&, BoletoTitle&)> change;
        const char* field;
        const char* message;
    } cases[] = {
        {"another bank", 237, [](BankAccountRow& a, BoletoTitle&) { a.bankNumber = QStringLiteral("237"); }, "AGB_NUMBER", "o banco 237"},
        {"BB agreement of 6 digits", 1, [](BankAccountRow& a, BoletoTitle&) { a.agreement = QStringLiteral("123456"); }, "BAN_CONV", "o convênio"},
        {"BB agreement with letters", 1, [](BankAccountRow& a, BoletoTitle&) { a.agreement = QStringLiteral("12345A7"); }, "BAN_CONV", "o convênio"},
        {"BB account with letters", 1, [](BankAccountRow& a, BoletoTitle&) { a.account = QStringLiteral("12A456"); }, "BAN_ACCOUNT", "a conta"},
        {"CAIXA code of 5 digits", 104, [](BankAccountRow& a, BoletoTitle&) { a.account = QStringLiteral("65432"); }, "BAN_ACCOUNT", "o código do beneficiário"},
        {"Sicoob client code with letters", 756, [](BankAccountRow& a, BoletoTitle&) { a.agreement = QStringLiteral("12X"); }, "BAN_CONV", "o código do cliente"},
        {"Sicoob agency of 3 digits", 756, [](BankAccountRow& a, BoletoTitle&) { a.agency = QStringLiteral("306"); }, "BAN_AGEN", "a cooperativa"},
        {"total 0", 1, [](BankAccountRow&, BoletoTitle& t) { t.total = Money(); }, "TOTAL", "o total a cobrar é zero ou negativo"},
        {"total below a cent", 104, [](BankAccountRow&, BoletoTitle& t) { t.total = *Money::parse(QStringLiteral("0.004")); }, "TOTAL", "o total a cobrar é zero"},
        {"negative total", 756, [](BankAccountRow&, BoletoTitle& t) { t.total = Money::fromInt(-5); }, "TOTAL", "o total a cobrar é zero"},
        {"payer without document", 1, [](BankAccountRow&, BoletoTitle& t) { t.payer.document.clear(); }, "PEO_DOC", "o cliente não tem CPF/CNPJ"},
        {"CPF with a wrong digit", 104, [](BankAccountRow&, BoletoTitle& t) { t.payer.document = QStringLiteral("11144477736"); }, "PEO_DOC", "o CPF/CNPJ \"11144477736\""},
        {"CNPJ with a wrong digit", 756, [](BankAccountRow&, BoletoTitle& t) { t.payer.document = QStringLiteral("11222333000182"); }, "PEO_DOC", "o CPF/CNPJ"},
        {"payer without CEP", 1, [](BankAccountRow&, BoletoTitle& t) { t.payer.cep.clear(); }, "PEO_CEP", "o CEP do cliente"},
        {"our number too long for Sicoob", 756, [](BankAccountRow&, BoletoTitle& t) { t.grouping = 1234567; }, "ACR_GROUPED", "o número 1234567 é longo demais"},
        {"our number too long for BB", 1, [](BankAccountRow&, BoletoTitle& t) { t.grouping = 123456789; }, "ACR_GROUPED", "o número 123456789 é longo demais"},
        {"resend too high for Sicoob", 756, [](BankAccountRow&, BoletoTitle& t) { t.resend = 10; }, "ACR_REENVIO", "o reenvio 10"},
    };
    for (const auto& c : cases) {
        // Bank 237 has no sample of its own: its row starts from the account of bank 1 and changes
        // the bank number.
        BankAccountRow account = SampleAccount(c.bank == 237 ? 1 : c.bank);
        BoletoTitle title = SampleTitle(77);
        c.change(account, title);
        Outcome result = ConfigureBoletoBank(account, QStringLiteral("77"));
        // Faults of the account are refused while the bank is configured, those of the title only
        // while the boleto is built. `result` does not carry the configured bank, so the account
        // is configured again to get it.
        if (result.ok())
            result = BuildBoleto(ConfigureBoletoBank(account, QStringLiteral("77")).value, title);
        EXPECT_TRUE(result.refused()) << c.name;
        EXPECT_EQ(result.field, QString::fromLatin1(c.field)) << c.name;
        // Only the start is compared, so a row may give the first words of the message; the prefix
        // must name the title in both stages.
        EXPECT_TRUE(result.message.startsWith(QStringLiteral("Título 77: ") + QString::fromUtf8(c.message)))
            << c.name << ": " << qPrintable(result.message);
    }
}

TEST(ConfigureBoletoBank, SetsEachBankAsItsTableSays)
{
    const BoletoBank bb = SampleBank(1);
    EXPECT_EQ(bb.profile.layout, RemittanceLayout::Cnab400);
    EXPECT_EQ(bb.profile.collection, CollectionType::BancoDoBrasil);
    EXPECT_EQ(bb.beneficiaryCode, QStringLiteral("123456"));
    EXPECT_EQ(bb.agreement, QStringLiteral("1234567"));
    EXPECT_EQ(bb.modality, QStringLiteral("19"));
    const BoletoBank caixa = SampleBank(104);
    EXPECT_EQ(caixa.profile.layout, RemittanceLayout::Cnab240);
    EXPECT_EQ(caixa.bankName, QStringLiteral("Caixa Economica Federal"));
    EXPECT_EQ(caixa.maxOurNumberLength, 15);
    EXPECT_EQ(caixa.beneficiaryCode, QStringLiteral("654321"));
    EXPECT_EQ(caixa.modality, QStringLiteral("02"));
    EXPECT_EQ(caixa.titleKind, TitleKind::Simple);
    EXPECT_EQ(caixa.issuer, IssuingParty::Beneficiary);
    const BoletoBank sicoob = SampleBank(756);
    EXPECT_EQ(sicoob.profile.layout, RemittanceLayout::Cnab240);
    EXPECT_EQ(sicoob.bankName, QStringLiteral("SICOOB"));
    EXPECT_EQ(sicoob.beneficiaryCode, QStringLiteral("123456"));
    // In this account the client code goes to the beneficiary code, and the agreement is left as
    // 20 blanks, not as empty text.
    EXPECT_EQ(sicoob.agreement, QString(20, QLatin1Char(' ')));
    EXPECT_EQ(sicoob.agencyAccountDigit, QStringLiteral("0"));
    EXPECT_EQ(sicoob.issuer, IssuingParty::Beneficiary);
}

TEST(BoletoPdfName, KeepsOnlySafeCharacters)
{
    // Accented letters become plain ones, while separators, dots and wildcards are removed, so a
    // name cannot lead out of the folder. A name with nothing left gives the number alone, without
    // a blank before the extension.
    const struct {
        const char* payer;
        const char* file;
    } cases[] = {
        {"JOSÉ DA SILVA", "0000000123 JOSE DA SILVA.pdf"},
        {"../../etc/passwd", "0000000123 etcpasswd.pdf"},
        {"A/B\\C:D*E?..F", "0000000123 ABCDEF.pdf"},
        {"...", "0000000123.pdf"},
    };
    for (const auto& c : cases) {
        BoletoTitle t = SampleTitle(123);
        // The table holds UTF-8; read as Latin-1, the accented letter would become two characters.
        t.payer.name = QString::fromUtf8(c.payer);
        const OutcomeWith<Boleto> b = BuildBoleto(SampleBank(756), t);
        ASSERT_TRUE(b.ok());
        EXPECT_EQ(BoletoPdfName(b.value).toStdString(), std::string(c.file)) << c.payer;
    }
}
