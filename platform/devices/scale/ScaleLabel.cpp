/*
 * Reads a scale label's bar code by a layout that says what each position holds. DecodeScaleLabel
 * first checks the layout, the code and its check digit, then collects the marked digits and
 * converts them. A failed check leaves through refuse(), which fills the caller's text if there is
 * one and yields nullopt; on success that text is left as it was.
 */
#include "platform/devices/scale/ScaleLabel.h"

namespace {

constexpr int kMinLength = 13;

std::optional<ScaleLabel> refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

bool allDigits(const QString& text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The EAN rule over the whole code (EAN-13 for thirteen digits): from the digit
// before the check digit leftwards, weights 3, 1, 3, ...
bool checkDigitIsRight(const QString& code)
{
    int sum = 0;
    const qsizetype last = code.size() - 1;
    // The weight flips between 3 and 1 through 4 - w. For "2012300015002" the sum is 28, and 10 -
    // 8 = 2 is the last digit.
    for (qsizetype i = last - 1, w = 3; i >= 0; --i, w = 4 - w)
        sum += code.at(i).digitValue() * int(w);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return (10 - sum % 10) % 10 == code.at(last).digitValue();
}

} // namespace

std::optional<ScaleLabel> DecodeScaleLabel(const QString& layoutText, const QString& codeText, QString* error)
{
    const QString layout = layoutText.trimmed().toUpper();
    const QString code = codeText.trimmed();
    if (layout.size() < kMinLength)
        return refuse(error, QStringLiteral("Codificação da etiqueta de balança inválida: \"%1\" (são necessárias ao menos 13 posições)").arg(layout));
    if (!layout.contains(QLatin1Char('C')))
        return refuse(error, QStringLiteral("Codificação da etiqueta de balança sem as posições do código do produto (C): \"%1\"").arg(layout));
    if (code.size() < kMinLength)
        return refuse(error, QStringLiteral("Código de barras com menos de 13 dígitos: \"%1\"").arg(code));
    if (!allDigits(code))
        return refuse(error, QStringLiteral("Código de barras inválido: \"%1\"").arg(code));
    if (code.size() < layout.size())
        return refuse(error, QStringLiteral("Código de barras menor que a codificação da etiqueta: \"%1\"").arg(code));
    if (!checkDigitIsRight(code))
        return refuse(error, QStringLiteral("Dígito verificador do código de barras inválido: \"%1\"").arg(code));

    QString product, weight, total;
    // Indexing the code by the layout's positions stays in range because a shorter code was
    // refused above. Digits past the layout are not read, though they did count in the check
    // digit.
    for (qsizetype i = 0; i < layout.size(); ++i) {
        switch (layout.at(i).toLatin1()) {
        case 'C': product += code.at(i); break;
        case 'P': weight += code.at(i); break;
        case 'T': total += code.at(i); break;
        default: break;
        }
    }
    // Amounts beyond this many digits would not fit the money type.
    constexpr qsizetype kMaxAmountDigits = 15;
    if (weight.size() > kMaxAmountDigits || total.size() > kMaxAmountDigits)
        return refuse(error, QStringLiteral("Codificação da etiqueta de balança inválida: \"%1\" (peso ou total com mais de 15 posições)").arg(layout));
    ScaleLabel label;
    qsizetype zeros = 0;
    // There is at least one product digit, as the layout has a C; the last one is kept even when
    // it is 0.
    while (zeros < product.size() - 1 && product.at(zeros) == QLatin1Char('0'))
        ++zeros;
    label.productCode = product.mid(zeros);
    if (!weight.isEmpty())
        label.weight = Money::fromScaled(weight.toLongLong(), 3);
    if (!total.isEmpty())
        label.total = Money::fromScaled(total.toLongLong(), 2);
    return label;
}
