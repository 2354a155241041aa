/*
 * Turns a configured bank and a title into the 44-digit bar code and its 47-digit line, and reads
 * both back. BuildBoleto checks total, due date and payer, takes or builds the sequence, lays out
 * the bank's free field and wraps it with bank, factor, amount and general digit. BarCodeFromLine
 * and SequenceFromBarCode go the other way, and the sequence they recover has the form
 * keptSequence needs to keep a number. The free field positions are written in BuildBoleto and
 * read in SequenceFromBarCode, so the two must change together. The digit helpers expect ASCII
 * digits of checked length.
 */
#include "core/bank/Boleto.h"

#include "core/helpers/DocumentChecks.h"

namespace {

const QDate kFactorBase(1997, 10, 7);

// Digits built in place: the bar code and its parts are made without a text per step.
struct Digits {
    // Room for the longest text built here, the 44-digit code. The add methods do not test for
    // space, so a caller keeps the sum of its sizes within 48; n marks the end, as there is no
    // closing zero.
    char d[48];
    int n = 0;

    Digits& add(const char* s, int len)
    {
        for (int i = 0; i < len; ++i)
            d[n++] = s[i];
        return *this;
    }
    Digits& add(const Digits& o, int from, int len) { return add(o.d + from, len); }
    Digits& add(char c)
    {
        d[n++] = c;
        return *this;
    }
    // The number right-aligned in `size` digits (its last digits when longer).
    Digits& add(qint64 v, int size)
    {
        // Filled from the last position back: 123 in 5 digits gives 00123, and 12345 in 3 gives
        // 345. The value must not be negative, or the remainders would not be digits.
        for (int i = size - 1; i >= 0; --i, v /= 10)
            d[n + i] = char('0' + v % 10);
        n += size;
        return *this;
    }
    // The digits of a text right-aligned in `size`, zeros in front.
    Digits& add(const QString& digits, int size)
    {
        const int len = int(digits.size());
        for (int i = 0; i < size; ++i) {
            // A negative j is a place in front of the text: "123" in 5 starts at j = -2 and gives
            // 00123. A longer text loses its first digits, so lengths are checked beforehand.
            const int j = len - size + i;
            d[n + i] = j < 0 ? '0' : char(digits[j].unicode());
        }
        n += size;
        return *this;
    }
    QString text() const { return QString::fromLatin1(d, n); }
};

// Weights 2, 3 ... 9 from the right, again from 2.
int weightedSum2to9(const char* digits, int len)
{
    int sum = 0;
    int weight = 2;
    for (int i = len - 1; i >= 0; --i) {
        sum += (digits[i] - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    return sum;
}

// The general check digit of the bar code: 11 - rest; 0, 10 and 11 give 1.
int barCodeDac(const char* digits43)
{
    // The subtraction gives 1 to 11, so rests 0 and 1 (11 and 10) become 1, and rest 5 gives 6.
    const int d = 11 - weightedSum2to9(digits43, 43) % 11;
    return (d == 0 || d > 9) ? 1 : d;
}

// CAIXA's check digits: 11 - rest; above 9 gives 0.
int caixaModulo11(const char* digits, int len)
{
    // For 123456 the sum is 12 + 15 + 16 + 15 + 12 + 7 = 77, rest 0, so 11 becomes 0.
    const int d = 11 - weightedSum2to9(digits, len) % 11;
    return d > 9 ? 0 : d;
}

// Sicoob's our-number digit: weights 3, 1, 9, 7 from the left; rest 0 or 1 gives 0.
int sicoobDigit(const char* digits, int len)
{
    // The weights count from the left, so the caller must pad each part to its fixed width; one
    // zero missing in front would shift every weight after it.
    static const int weights[] = {3, 1, 9, 7};
    int sum = 0;
    for (int i = 0; i < len; ++i)
        sum += (digits[i] - '0') * weights[i % 4];
    const int rest = sum % 11;
    return rest <= 1 ? 0 : 11 - rest;
}

// The field digits of the digitable line: 2, 1, 2 ... from the right, digits of
// each product summed.
int modulo10(const char* digits, int len)
{
    int sum = 0;
    int weight = 2;
    for (int i = len - 1; i >= 0; --i) {
        const int p = (digits[i] - '0') * weight;
        // The product is at most 18, so these are its two digits. For 001900000 the sum is 9 + 2 =
        // 11 and the check digit 9, as in "00190.00009".
        sum += p / 10 + p % 10;
        weight = weight == 2 ? 1 : 2;
    }
    const int d = 10 - sum % 10;
    return d == 10 ? 0 : d;
}

char digitChar(int n)
{
    return char('0' + n);
}

// "AAAAA.AAAAA BBBBB.BBBBBB CCCCC.CCCCCC D EEEEFFFFFFFFFF" of a 44-digit code.
QString lineOf(const char* code)
{
    // Exactly the full line: 12 characters for the first field with its dot and blank, 13 for each
    // of the next two, 2 for the general digit and 14 for factor and amount.
    char out[54];
    int n = 0;
    auto field = [&](const char* a, int alen, const char* b, int blen) {
        char f[10];
        int k = 0;
        for (int i = 0; i < alen; ++i)
            f[k++] = a[i];
        for (int i = 0; i < blen; ++i)
            f[k++] = b[i];
        const char check = digitChar(modulo10(f, k));
        for (int i = 0; i < k; ++i) {
            if (i == 5)
                out[n++] = '.';
            out[n++] = f[i];
        }
        out[n++] = check;
        out[n++] = ' ';
    };
    // The first field joins bank and currency (0 to 3) with the first five free field digits (from
    // 19); the general digit, factor and amount skipped here come last.
    field(code, 4, code + 19, 5);
    field(code + 24, 10, nullptr, 0);
    field(code + 34, 10, nullptr, 0);
    out[n++] = code[4];
    out[n++] = ' ';
    for (int i = 5; i < 19; ++i)
        out[n++] = code[i];
    return QString::fromLatin1(out, n);
}

// Accepts ASCII digits only, as the sums subtract '0' from each character. An empty text passes,
// so callers test the length as well.
bool allDigits(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

OutcomeWith<Boleto> refusal(const QString& title, const QString& field, const QString& message)
{
    return OutcomeWith<Boleto>(Outcome::Refusal(field, TitleMessage(title, message)));
}

// The payer must be one the bank registers: a valid CPF or CNPJ and a CEP.
Outcome checkPayer(const BoletoTitle& t)
{
    const QString& doc = t.payer.document;
    // The length chooses the check: 14 is taken as CNPJ, 11 as CPF, and another length is invalid.
    // An empty document gets its own message below.
    const bool valid = doc.size() == 14 ? ValidateCNPJ(doc) : doc.size() == 11 && ValidateCPF(doc);
    if (doc.isEmpty())
        return Outcome::Refusal(QStringLiteral("PEO_DOC"), TitleMessage(t.title, QStringLiteral("o cliente não tem CPF/CNPJ.")));
    if (!valid)
        return Outcome::Refusal(QStringLiteral("PEO_DOC"),
                                TitleMessage(t.title, QStringLiteral("o CPF/CNPJ \"%1\" do cliente é inválido.").arg(doc)));
    if (t.payer.cep.size() != 8 || !allDigits(t.payer.cep))
        return Outcome::Refusal(QStringLiteral("PEO_CEP"),
                                TitleMessage(t.title, QStringLiteral("o CEP do cliente deve ter 8 dígitos.")));
    return Outcome::Success();
}

// Zero counts as one digit, and so does a negative number, which callers must refuse on their own.
int digitCount(qint64 v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

} // namespace

int DueDateFactor(const QDate& due)
{
    if (!due.isValid())
        return 0;
    qint64 days = kFactorBase.daysTo(due);
    // 0 is free to mean "no factor", since valid ones run from 1000 to 9999; BuildBoleto turns it
    // into a refusal.
    if (days < 1000)
        return 0;
    // Each round has 9000 factors, so day 10000 becomes 1000. The loop also serves later rounds:
    // day 19000 takes two steps.
    while (days > 9999)
        days -= 9000;
    return int(days);
}

Money DailyInterest(Money total, Money monthlyRatePercent)
{
    if (total.units() <= 0 || monthlyRatePercent.units() <= 0)
        return Money();
    // units(10^-4) x units(10^-4) / 100 / 30 = 10^-8 / 3000; in cents: / (3000 x 10^6).
    const __int128 numerator = __int128(total.units()) * monthlyRatePercent.units();
    // The 128-bit type holds the product of two 64-bit amounts, so nothing is rounded before the
    // one division.
    const __int128 divisor = __int128(3000) * 1000000;
    __int128 cents = numerator / divisor;
    const __int128 rest = numerator % divisor;
    // Doubling the rest finds the half without fractions. At 1 percent, 15.00 gives exactly half a
    // cent and stays at 0, while 45.00 gives 1.5 cents and goes up to 2.
    if (rest * 2 > divisor || (rest * 2 == divisor && cents % 2 != 0))
        ++cents;
    return Money::fromUnits(std::int64_t(cents) * 100);
}

OutcomeWith<QString> OurNumberSequence(const BoletoBank& bank, const QString& title, int resend, qint64 grouping)
{
    const int resendDigits = bank.profile.resendDigits;
    const int groupingDigits = bank.profile.sequenceDigits - resendDigits;
    // Refused instead of cut, because Digits would keep only the last digits and two titles could
    // then get the same number.
    if (resend < 0 || digitCount(resend) > resendDigits)
        return OutcomeWith<QString>(Outcome::Refusal(
            QStringLiteral("ACR_REENVIO"),
            TitleMessage(title, QStringLiteral("o reenvio %1 não cabe no nosso número do banco (até %2 dígito(s)).")
                                    .arg(resend).arg(resendDigits))));
    if (grouping <= 0 || digitCount(grouping) > groupingDigits)
        return OutcomeWith<QString>(Outcome::Refusal(
            QStringLiteral("ACR_GROUPED"),
            TitleMessage(title, QStringLiteral("o número %1 é longo demais para o nosso número do banco (até %2 dígitos).")
                                    .arg(grouping).arg(groupingDigits))));
    // ConfigureBoletoBank always sets this maximum; a bank filled in without it keeps 0 and is
    // refused here.
    if (bank.profile.sequenceDigits > bank.maxOurNumberLength)
        return OutcomeWith<QString>(Outcome::Refusal(
            QStringLiteral("ACR_GROUPED"), TitleMessage(title, QStringLiteral("o nosso número é longo demais para o banco."))));
    Digits d;
    // With 10 digits, 2 of them for the resend, resend 1 and grouping 123 give 0100000123.
    d.add(resend, resendDigits).add(grouping, groupingDigits);
    return OutcomeWith<QString>(Outcome::Success(), d.text());
}

QString DigitableLine(const QString& barCode)
{
    if (barCode.size() != 44 || !allDigits(barCode))
        return QString();
    const QByteArray code = barCode.toLatin1();
    return lineOf(code.constData());
}

QString BarCodeFromLine(const QString& line)
{
    char d[47];
    int n = 0;
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            if (n == 47)
                return QString();
            d[n++] = char(u);
        } else if (u != '.' && u != ' ') {
            return QString();
        }
    }
    // The count comes first, as the other tests read fixed places: field digits stand at 9, 20 and
    // 31, each over the digits of its own field.
    if (n != 47 || d[9] != digitChar(modulo10(d, 9)) || d[20] != digitChar(modulo10(d + 10, 10))
        || d[31] != digitChar(modulo10(d + 21, 10)))
        return QString();
    Digits code;
    // Undoes lineOf: bank and currency, the general digit at 32, factor and amount from 33, then
    // the 25 free field digits without their check digits.
    code.add(d, 4).add(d[32]).add(d + 33, 14).add(d + 4, 5).add(d + 10, 10).add(d + 21, 10);
    Digits body;
    body.add(code, 0, 4).add(code, 5, 39);
    if (code.d[4] != digitChar(barCodeDac(body.d)))
        return QString();
    return code.text();
}

QString SequenceFromBarCode(const BoletoBank& bank, const QString& barCode)
{
    if (barCode.size() != 44 || !allDigits(barCode) || barCode.left(3).toInt() != bank.profile.number)
        return QString();
    // From here on positions count within the free field, which starts at 19 of the code.
    const QString ff = barCode.mid(19);
    switch (bank.profile.collection) {
    case CollectionType::BancoDoBrasil:
        return ff.mid(6, 7) == bank.agreement ? ff.mid(13, 10) : QString();
    case CollectionType::CaixaEconomica:
        // The sequence is split 3, 3 and 9, around the fixed digits at 10 and 14 and after the
        // code's check digit at 6.
        return ff.left(6) == bank.beneficiaryCode.rightJustified(6, QLatin1Char('0'))
                   ? ff.mid(7, 3) + ff.mid(11, 3) + ff.mid(15, 9)
                   : QString();
    case CollectionType::Bancoob:
        return ff.mid(1, 4) == bank.agency && ff.mid(7, 7) == bank.beneficiaryCode.rightJustified(7, QLatin1Char('0'))
                   ? ff.mid(14, 7)
                   : QString();
    }
    return QString();
}

OutcomeWith<Boleto> BuildBoleto(const BoletoBank& bank, const BoletoTitle& t)
{
    const qint64 cents = t.total.toScaled(2);
    if (cents <= 0)
        return refusal(t.title, QStringLiteral("TOTAL"), QStringLiteral("o total a cobrar é zero ou negativo; nenhum boleto."));
    // The amount has ten digits in the code; a larger one would lose its first digits.
    if (cents > 9999999999LL)
        return refusal(t.title, QStringLiteral("TOTAL"), QStringLiteral("o total a cobrar não cabe no código de barras."));
    const int factor = DueDateFactor(t.dueDate);
    if (factor == 0)
        return refusal(t.title, QStringLiteral("ACR_DATEVENCTO"), QStringLiteral("o vencimento é inválido para boleto."));
    if (const Outcome payer = checkPayer(t); !payer.ok())
        return OutcomeWith<Boleto>(payer);
    OutcomeWith<QString> sequence;
    // A kept sequence wins over resend and grouping, but must have exactly this bank's length, or
    // the free field would not come to 25 digits.
    if (t.keptSequence.isEmpty())
        sequence = OurNumberSequence(bank, t.title, t.resend, t.grouping);
    else if (t.keptSequence.size() == bank.profile.sequenceDigits && allDigits(t.keptSequence))
        sequence = OutcomeWith<QString>(Outcome::Success(), t.keptSequence);
    else
        return refusal(t.title, QStringLiteral("ACR_LINDIGIT"), QStringLiteral("a linha digitável gravada não é deste banco."));
    if (!sequence.ok())
        return OutcomeWith<Boleto>(sequence);

    Boleto b;
    b.title = t;
    b.cents = cents;
    b.sequence = std::move(sequence.value);
    Digits seq;
    seq.add(b.sequence, int(b.sequence.size()));
    Digits free;
    // Each case must fill exactly 25 digits, because the body below copies a fixed 39 after its
    // first four.
    switch (bank.profile.collection) {
    case CollectionType::BancoDoBrasil: {
        Digits ours;
        ours.add(bank.agreement, 7).add(seq, 0, seq.n);
        b.ourNumber = ours.text();
        b.ourNumberText = b.ourNumber;
        // The cast is needed: a plain 0 could also be a null const char*, and the call would be
        // ambiguous.
        free.add(qint64(0), 6).add(ours, 0, ours.n).add(bank.wallet, 2);
        break;
    }
    case CollectionType::CaixaEconomica: {
        Digits code;
        code.add(bank.beneficiaryCode, 6);
        Digits full;
        full.add("14", 2).add(seq, 0, seq.n);
        b.ourNumber = b.sequence;
        b.ourNumberText = full.text() + QLatin1Char('-') + QLatin1Char(digitChar(caixaModulo11(full.d, full.n)));
        // Copying starts at 2 to skip the "14", whose digits go in singly as '1' and '4' between
        // the parts of the sequence.
        free.add(code, 0, 6).add(digitChar(caixaModulo11(code.d, 6))).add(full, 2, 3).add('1').add(full, 5, 3).add('4')
            .add(full, 8, 9);
        // Taken over the 24 digits placed so far, so it has to be added last.
        free.add(digitChar(caixaModulo11(free.d, free.n)));
        break;
    }
    case CollectionType::Bancoob: {
        Digits base;
        // The check digit uses the beneficiary code in 10 places, the free field below in 7.
        base.add(bank.agency, 4).add(bank.beneficiaryCode, 10).add(seq, 0, seq.n);
        const char digit = digitChar(sicoobDigit(base.d, base.n));
        b.ourNumber = b.sequence + QLatin1Char(digit);
        b.ourNumberText = b.sequence + QLatin1Char('-') + QLatin1Char(digit);
        free.add(bank.wallet, 1).add(bank.agency, 4).add(bank.modality, 2).add(bank.beneficiaryCode, 7).add(seq, 0, seq.n)
            .add(digit).add("001", 3);
        break;
    }
    }

    // The 43 digits without the check digit, then the code with it in position 5.
    Digits body;
    body.add(qint64(bank.profile.number), 3).add('9').add(qint64(factor), 4).add(cents, 10).add(free, 0, free.n);
    Digits code;
    // The general digit covers the other 43, so it is computed first and then put in at index 4.
    code.add(body, 0, 4).add(digitChar(barCodeDac(body.d))).add(body, 4, 39);
    b.barCode = code.text();
    b.digitableLine = lineOf(code.d);
    return OutcomeWith<Boleto>(Outcome::Success(), std::move(b));
}

QString BoletoPdfName(const Boleto& boleto)
{
    QString name;
    // Form D splits an accented letter into the plain letter and a mark, which the filter then
    // drops: "São João" becomes "Sao Joao".
    const QString decomposed = boleto.title.payer.name.normalized(QString::NormalizationForm_D);
    for (QChar c : decomposed) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            name += c;
        else if (c.isSpace() && !name.endsWith(QLatin1Char(' ')))
            name += QLatin1Char(' ');
    }
    name = name.trimmed();
    // Only pads: a 15-digit sequence stays whole.
    const QString number = boleto.sequence.rightJustified(10, QLatin1Char('0'));
    return name.isEmpty() ? number + QStringLiteral(".pdf") : number + QLatin1Char(' ') + name + QStringLiteral(".pdf");
}
