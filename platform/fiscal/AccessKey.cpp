/*
 * Builds, parses and checks the 44-digit access key of Brazilian electronic fiscal documents.
 * build() assembles a key from its parts and parse() takes one from text; both send the digits
 * through CheckParts before an AccessKey is made, and throw FiscalError when a check fails. The
 * reading methods cut their values from fixed positions of the stored digits and check nothing
 * again.
 */
#include "platform/fiscal/AccessKey.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/FiscalTable.h"

#include <QRandomGenerator>
#include <QSet>

namespace {

[[noreturn]] void Invalid(const QString& why)
{
    throw FiscalError(FiscalErrorKind::AccessKeyInvalid, QStringLiteral("Chave de acesso inválida: %1").arg(why));
}

// Accepts ASCII digits only, where QChar::isDigit would also take those of other scripts. An empty
// text is refused.
bool AllDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

bool KnownState(int cuf)
{
    // Filled from the authorities table on the first call and kept for later ones.
    static const QSet<int> states = [] {
        QSet<int> out;
        for (const auto& row : FiscalTable::get(QStringLiteral("authorities")).rows())
            out.insert(row.value(QStringLiteral("cuf")).toInt());
        return out;
    }();
    return states.contains(cuf);
}

// Electronic documents that share the key's form: NF-e, NFC-e, CT-e, CT-e OS,
// MDF-e and CF-e SAT.
bool KnownModel(int model)
{
    return model == 55 || model == 65 || model == 57 || model == 67 || model == 58 || model == 59;
}

// Needs all 44 digits, since it reads position 43. The first check that fails decides the message.
void CheckParts(const QString& digits)
{
    const int cuf = digits.left(2).toInt();
    if (!KnownState(cuf))
        Invalid(QStringLiteral("código da UF %1 não existe").arg(digits.left(2)));
    const int month = digits.mid(4, 2).toInt();
    if (month < 1 || month > 12)
        Invalid(QStringLiteral("mês %1 não existe").arg(digits.mid(4, 2)));
    if (!KnownModel(digits.mid(20, 2).toInt()))
        Invalid(QStringLiteral("modelo %1 não é de documento eletrônico").arg(digits.mid(20, 2)));
    const int expected = AccessKey::checkDigit(digits.left(43));
    if (digits[43].digitValue() != expected)
        Invalid(QStringLiteral("dígito verificador %1, o correto é %2").arg(digits[43]).arg(expected));
}

} // namespace

// Modulo 11 with weights 2 to 9 from the right, then again from 2. For a short input 123 the sum
// is 3*2 + 2*3 + 1*4 = 16, the rest 5 and the digit 11 - 5 = 6.
int AccessKey::checkDigit(const QString& first43)
{
    int sum = 0;
    int weight = 2;
    for (int i = first43.size() - 1; i >= 0; --i) {
        sum += first43[i].digitValue() * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    // A rest of 0 or 1 would give 11 or 10, which is no single digit, so both become 0.
    return rest < 2 ? 0 : 11 - rest;
}

QString AccessKey::randomCode(qint64 number)
{
    // The last eight digits of the number, zero padded: 123456789 gives 23456789. A draw equal to
    // them is thrown away, so the code never just repeats the number.
    const QString own = QStringLiteral("%1").arg(number % 100000000, 8, 10, QLatin1Char('0'));
    for (;;) {
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100000000), 8, 10, QLatin1Char('0'));
        if (code != own)
            return code;
    }
}

AccessKey AccessKey::build(const Parts& p)
{
    QString doc = p.issuerDocument;
    doc.remove(QLatin1Char('.')).remove(QLatin1Char('/')).remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    // An 11-digit CPF is padded to the 14 places of a CNPJ; issuerDocument() returns it with these
    // zeros.
    if (doc.size() == 11)
        doc = QStringLiteral("000") + doc;
    if (doc.size() != 14 || !AllDigits(doc))
        Invalid(QStringLiteral("documento do emitente %1").arg(p.issuerDocument));
    if (!p.issued.isValid())
        Invalid(QStringLiteral("data de emissão"));
    if (p.series < 0 || p.series > 999)
        Invalid(QStringLiteral("série %1").arg(p.series));
    if (p.number < 1 || p.number > 999999999)
        Invalid(QStringLiteral("número %1").arg(p.number));
    if (p.emissionType < 1 || p.emissionType > 9)
        Invalid(QStringLiteral("tipo de emissão %1").arg(p.emissionType));
    if (p.code.size() != 8 || !AllDigits(p.code))
        Invalid(QStringLiteral("código numérico %1").arg(p.code));
    // Zero padding puts the parts at the offsets the reading methods use: series 1 becomes 001,
    // number 42 becomes 000000042. The widths 2+2+2+14+2+3+9+1+8 make 43.
    const QString first43 = QStringLiteral("%1%2%3%4%5%6%7%8%9")
                                .arg(p.cUF, 2, 10, QLatin1Char('0'))
                                .arg(p.issued.year() % 100, 2, 10, QLatin1Char('0'))
                                .arg(p.issued.month(), 2, 10, QLatin1Char('0'))
                                .arg(doc)
                                .arg(p.model, 2, 10, QLatin1Char('0'))
                                .arg(p.series, 3, 10, QLatin1Char('0'))
                                .arg(p.number, 9, 10, QLatin1Char('0'))
                                .arg(p.emissionType)
                                .arg(p.code);
    const QString digits = first43 + QString::number(checkDigit(first43));
    CheckParts(digits);
    return AccessKey(digits);
}

AccessKey AccessKey::parse(const QString& text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char(' '));
    // The prefix must go before the length check: "NFe" and 44 digits are 47 characters. The
    // comparison is case-sensitive.
    for (const char* prefix : {"NFe", "CTe", "MDFe", "CFe"})
        if (digits.startsWith(QLatin1String(prefix)))
            digits = digits.mid(int(qstrlen(prefix)));
    if (digits.size() != 44 || !AllDigits(digits))
        Invalid(QStringLiteral("deve ter 44 dígitos"));
    CheckParts(digits);
    return AccessKey(digits);
}

bool AccessKey::isValid(const QString& text)
{
    // Relies on parse(), so both follow the same rules; an exception of another type still reaches
    // the caller.
    try {
        parse(text);
        return true;
    } catch (const FiscalError&) {
        return false;
    }
}

int AccessKey::cUF() const { return m_digits.left(2).toInt(); }
// The key stores two digits of the year: 24 reads as 2024.
int AccessKey::year() const { return 2000 + m_digits.mid(2, 2).toInt(); }
int AccessKey::month() const { return m_digits.mid(4, 2).toInt(); }
QString AccessKey::issuerDocument() const { return m_digits.mid(6, 14); }
int AccessKey::model() const { return m_digits.mid(20, 2).toInt(); }
int AccessKey::series() const { return m_digits.mid(22, 3).toInt(); }
qint64 AccessKey::number() const { return m_digits.mid(25, 9).toLongLong(); }
int AccessKey::emissionType() const { return m_digits.mid(34, 1).toInt(); }
QString AccessKey::code() const { return m_digits.mid(35, 8); }
int AccessKey::digit() const { return m_digits.mid(43, 1).toInt(); }
