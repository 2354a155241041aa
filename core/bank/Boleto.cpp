#include "core/bank/Boleto.h"

#include "core/helpers/DocumentChecks.h"

namespace {

const QDate kFactorBase(1997, 10, 7);

int digitAt(const QString& s, qsizetype i)
{
    return s.at(i).unicode() - '0';
}

// Weights 2, 3 ... 9 from the right, again from 2.
int weightedSum2to9(const QString& digits)
{
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digitAt(digits, i) * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    return sum;
}

// The general check digit of the bar code: 11 - rest; 0, 10 and 11 give 1.
int barCodeDac(const QString& digits43)
{
    const int d = 11 - weightedSum2to9(digits43) % 11;
    return (d == 0 || d > 9) ? 1 : d;
}

// CAIXA's check digits: 11 - rest; above 9 gives 0.
int caixaModulo11(const QString& digits)
{
    const int d = 11 - weightedSum2to9(digits) % 11;
    return d > 9 ? 0 : d;
}

// Sicoob's our-number digit: weights 3, 1, 9, 7 from the left; rest 0 or 1 gives 0.
int sicoobDigit(const QString& digits)
{
    static const int weights[] = {3, 1, 9, 7};
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digitAt(digits, i) * weights[i % 4];
    const int rest = sum % 11;
    return rest <= 1 ? 0 : 11 - rest;
}

// The field digits of the digitable line: 2, 1, 2 ... from the right, digits of
// each product summed.
int modulo10(const QString& digits)
{
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int p = digitAt(digits, i) * weight;
        sum += p / 10 + p % 10;
        weight = weight == 2 ? 1 : 2;
    }
    const int d = 10 - sum % 10;
    return d == 10 ? 0 : d;
}

QString pad(const QString& digits, int size)
{
    return digits.rightJustified(size, QLatin1Char('0'));
}

QString pad(qint64 n, int size)
{
    return pad(QString::number(n), size);
}

OutcomeWith<Boleto> refusal(const QString& title, const QString& field, const QString& message)
{
    return OutcomeWith<Boleto>(Outcome::Refusal(field, TitleMessage(title, message)));
}

// The payer must be one the bank registers: a valid CPF or CNPJ and a CEP.
Outcome checkPayer(const BoletoTitle& t)
{
    const QString doc = t.payer.document;
    const bool valid = doc.size() == 14 ? ValidateCNPJ(doc) : doc.size() == 11 && ValidateCPF(doc);
    if (doc.isEmpty())
        return Outcome::Refusal(QStringLiteral("PEO_DOC"), TitleMessage(t.title, QStringLiteral("o cliente não tem CPF/CNPJ.")));
    if (!valid)
        return Outcome::Refusal(QStringLiteral("PEO_DOC"),
                                TitleMessage(t.title, QStringLiteral("o CPF/CNPJ \"%1\" do cliente é inválido.").arg(doc)));
    if (t.payer.cep.size() != 8 || !IsAllDigits(t.payer.cep))
        return Outcome::Refusal(QStringLiteral("PEO_CEP"),
                                TitleMessage(t.title, QStringLiteral("o CEP do cliente deve ter 8 dígitos.")));
    return Outcome::Success();
}

} // namespace

int DueDateFactor(const QDate& due)
{
    if (!due.isValid())
        return 0;
    qint64 days = kFactorBase.daysTo(due);
    if (days < 1000)
        return 0;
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
    const __int128 divisor = __int128(3000) * 1000000;
    __int128 cents = numerator / divisor;
    const __int128 rest = numerator % divisor;
    if (rest * 2 > divisor || (rest * 2 == divisor && cents % 2 != 0))
        ++cents;
    return Money::fromUnits(std::int64_t(cents) * 100);
}

OutcomeWith<QString> OurNumberSequence(const BoletoBank& bank, const QString& title, int resend, qint64 grouping)
{
    const int resendDigits = bank.profile.resendDigits;
    const int groupingDigits = bank.profile.sequenceDigits - resendDigits;
    const QString resendText = QString::number(resend);
    const QString groupingText = QString::number(grouping);
    if (resend < 0 || resendText.size() > resendDigits)
        return OutcomeWith<QString>(Outcome::Refusal(
            QStringLiteral("ACR_REENVIO"),
            TitleMessage(title, QStringLiteral("o reenvio %1 não cabe no nosso número do banco (até %2 dígito(s)).")
                                    .arg(resendText).arg(resendDigits))));
    if (grouping <= 0 || groupingText.size() > groupingDigits)
        return OutcomeWith<QString>(Outcome::Refusal(
            QStringLiteral("ACR_GROUPED"),
            TitleMessage(title, QStringLiteral("o número %1 é longo demais para o nosso número do banco (até %2 dígitos).")
                                    .arg(groupingText).arg(groupingDigits))));
    const QString sequence = pad(resendText, resendDigits) + pad(groupingText, groupingDigits);
    if (sequence.size() > bank.maxOurNumberLength)
        return OutcomeWith<QString>(Outcome::Refusal(
            QStringLiteral("ACR_GROUPED"), TitleMessage(title, QStringLiteral("o nosso número é longo demais para o banco."))));
    return OutcomeWith<QString>(Outcome::Success(), sequence);
}

QString DigitableLine(const QString& barCode)
{
    if (barCode.size() != 44)
        return QString();
    const QString f1 = barCode.mid(0, 4) + barCode.mid(19, 5);
    const QString f2 = barCode.mid(24, 10);
    const QString f3 = barCode.mid(34, 10);
    const QString d1 = f1 + QString::number(modulo10(f1));
    const QString d2 = f2 + QString::number(modulo10(f2));
    const QString d3 = f3 + QString::number(modulo10(f3));
    return QStringLiteral("%1.%2 %3.%4 %5.%6 %7 %8")
        .arg(d1.left(5), d1.mid(5), d2.left(5), d2.mid(5), d3.left(5), d3.mid(5), barCode.mid(4, 1), barCode.mid(5, 14));
}

OutcomeWith<Boleto> BuildBoleto(const BoletoBank& bank, const BoletoTitle& t)
{
    Boleto b;
    b.title = t;
    b.cents = t.total.toScaled(2);
    if (b.cents <= 0)
        return refusal(t.title, QStringLiteral("TOTAL"), QStringLiteral("o total a cobrar é zero ou negativo; nenhum boleto."));
    if (b.cents > 9999999999LL)
        return refusal(t.title, QStringLiteral("TOTAL"), QStringLiteral("o total a cobrar não cabe no código de barras."));
    const int factor = DueDateFactor(t.dueDate);
    if (factor == 0)
        return refusal(t.title, QStringLiteral("ACR_DATEVENCTO"), QStringLiteral("o vencimento é inválido para boleto."));
    if (const Outcome payer = checkPayer(t); !payer.ok())
        return OutcomeWith<Boleto>(payer);
    const OutcomeWith<QString> sequence = OurNumberSequence(bank, t.title, t.resend, t.grouping);
    if (!sequence.ok())
        return OutcomeWith<Boleto>(sequence);
    b.sequence = sequence.value;

    switch (bank.profile.collection) {
    case CollectionType::BancoDoBrasil:
        b.ourNumber = bank.agreement + b.sequence;
        b.ourNumberText = b.ourNumber;
        b.freeField = QStringLiteral("000000") + b.ourNumber + pad(bank.wallet, 2);
        break;
    case CollectionType::CaixaEconomica: {
        const QString code = pad(bank.beneficiaryCode, 6);
        const QString full = QStringLiteral("14") + b.sequence;
        b.ourNumber = b.sequence;
        b.ourNumberText = full + QLatin1Char('-') + QString::number(caixaModulo11(full));
        QString field = code + QString::number(caixaModulo11(code)) + full.mid(2, 3) + QLatin1Char('1') + full.mid(5, 3)
                      + QLatin1Char('4') + full.mid(8, 9);
        b.freeField = field + QString::number(caixaModulo11(field));
        break;
    }
    case CollectionType::Bancoob: {
        const QString digit = QString::number(sicoobDigit(pad(bank.agency, 4) + pad(bank.beneficiaryCode, 10) + b.sequence));
        b.ourNumber = b.sequence + digit;
        b.ourNumberText = b.sequence + QLatin1Char('-') + digit;
        b.freeField = bank.wallet + pad(bank.agency, 4) + pad(bank.modality, 2) + pad(bank.beneficiaryCode, 7) + b.ourNumber
                    + QStringLiteral("001");
        break;
    }
    }

    const QString head = pad(bank.profile.number, 3) + QLatin1Char('9');
    const QString tail = pad(factor, 4) + pad(b.cents, 10) + b.freeField;
    b.barCode = head + QString::number(barCodeDac(head + tail)) + tail;
    b.digitableLine = DigitableLine(b.barCode);
    return OutcomeWith<Boleto>(Outcome::Success(), b);
}

QString BoletoPdfName(const Boleto& boleto)
{
    QString name;
    const QString decomposed = boleto.title.payer.name.normalized(QString::NormalizationForm_D);
    for (QChar c : decomposed) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            name += c;
        else if (c.isSpace() && !name.endsWith(QLatin1Char(' ')))
            name += QLatin1Char(' ');
    }
    name = name.trimmed();
    const QString number = pad(boleto.sequence, 10);
    return name.isEmpty() ? number + QStringLiteral(".pdf") : number + QLatin1Char(' ') + name + QStringLiteral(".pdf");
}
