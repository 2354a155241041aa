/*
 * Puts together and checks the CF-e key: building refuses parts that do not fit, then pads them to
 * fixed widths and appends the check digit, while checking recomputes that digit through the same
 * function.
 */
#include "platform/devices/sat/CfeKey.h"

#include "platform/fiscal/AccessKey.h"

namespace {

// False for an empty text, so an empty serial is refused instead of being padded to nine zeros.
bool allDigits(const QString& s)
{
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return !s.isEmpty();
}

} // namespace

int CfeKeyCheckDigit(const QString& first43)
{
    // The same modulo 11 as every fiscal document key.
    return AccessKey::checkDigit(first43);
}

QString BuildCfeKey(const CfeKeyParts& p)
{
    if (p.stateCode < 11 || p.stateCode > 53 || !p.issued.isValid() || p.emitterCnpj.size() != 14 ||
        !allDigits(p.emitterCnpj) || p.serial.size() > 9 || !allDigits(p.serial) || p.number < 1 ||
        p.number > 999999 || p.randomCode < 0 || p.randomCode > 999999)
        return QString();
    // The widths 2 + 4 + 14 + 2 + 9 + 6 + 6 give the 43 digits; the model starts at offset 20,
    // where IsValidCfeKey looks for it.
    const QString first43 = QStringLiteral("%1%2%3%4")
                                .arg(p.stateCode, 2, 10, QLatin1Char('0'))
                                .arg(p.issued.toString(QStringLiteral("yyMM")), p.emitterCnpj, QStringLiteral("59")) +
                            p.serial.rightJustified(9, QLatin1Char('0')) +
                            QStringLiteral("%1%2").arg(p.number, 6, 10, QLatin1Char('0')).arg(p.randomCode, 6, 10, QLatin1Char('0'));
    return first43 + QString::number(CfeKeyCheckDigit(first43));
}

bool IsValidCfeKey(const QString& key)
{
    const QString digits = key.startsWith(QLatin1String("CFe")) ? key.mid(3) : key;
    if (digits.size() != 44 || !allDigits(digits) || digits.mid(20, 2) != QLatin1String("59"))
        return false;
    return CfeKeyCheckDigit(digits.left(43)) == digits.at(43).digitValue();
}
