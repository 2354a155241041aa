/*
 * Turns the shop's own texts and registers into codes and amounts of the NF-e layout, mostly
 * falling back to a fixed value where nothing matches instead of failing. The two CST functions
 * share one list and speak to each other in its positions. The tax field helpers ask NfeTaxLayout
 * what a group may hold, so a caller can offer the same amounts to groups of different shape and
 * only the fitting ones are stored. Nothing here keeps state.
 */
#include "platform/fiscal/NfeCodes.h"

#include "platform/fiscal/NfeTaxGroup.h"
#include "platform/fiscal/NfeTaxLayout.h"

#include <QTimeZone>

#include <array>

namespace {

struct PaymentRule {
    const char16_t* text;
    const char* kind;
};

// First rule whose text the description contains wins; the order is the shop's.
constexpr PaymentRule kPaymentRules[] = {
    {u"DINHEIRO", "01"},
    {u"CARTAO CREDITO", "03"}, {u"CARTÃO CREDITO", "03"}, {u"CARTAO CRÉDITO", "03"}, {u"CARTÃO CRÉDITO", "03"},
    {u"CARTAO DE CREDITO", "03"}, {u"CARTÃO DE CREDITO", "03"}, {u"CARTAO DE CRÉDITO", "03"},
    {u"CARTÃO DE CRÉDITO", "03"},
    {u"CARTAO DEBITO", "04"}, {u"CARTÃO DEBITO", "04"}, {u"CARTAO DÉBITO", "04"}, {u"CARTÃO DÉBITO", "04"},
    {u"CARTAO DE DEBITO", "04"}, {u"CARTÃO DE DEBITO", "04"}, {u"CARTAO DE DÉBITO", "04"},
    {u"CARTÃO DE DÉBITO", "04"},
    {u"PRAZO", "05"},
    {u"BOLETO", "15"}, {u"BOLETA", "15"},
    {u"DUPLICATA", "14"},
    {u"DEPOSITO", "16"},
    {u"PIX", "17"}, {u"TRANSFERENCIA", "17"}, {u"TRANSFERÊNCIA", "17"},
};

// IcmsCstIndex gives out positions in this list and IcmsCstAt reads them back, so inserting or
// reordering entries changes what an index kept by a caller means.
constexpr std::array<const char*, 14> kCsts = {"00", "10", "20", "30", "40", "41", "45",
                                               "50", "51", "60", "70", "80", "81", "90"};

} // namespace

QString PaymentKind(const QString& description)
{
    // A description that fits several rules takes the earliest one: "BOLETO A PRAZO" gives "05" by
    // PRAZO, not "15".
    for (const PaymentRule& rule : kPaymentRules)
        if (description.contains(QString::fromUtf16(rule.text), Qt::CaseSensitive))
            return QString::fromLatin1(rule.kind);
    return QStringLiteral("99");
}

QString CrtOfRegime(const QString& regime)
{
    if (regime == QLatin1String("SI"))
        return QStringLiteral("1");
    if (regime == QLatin1String("LR"))
        return QStringLiteral("2");
    return QStringLiteral("3");
}

bool IsReturnFinality(int finality)
{
    return finality == 3 || finality == 18;
}

int IcmsCstIndex(const QString& storedCst)
{
    const QString s = storedCst.trimmed();
    if (s.size() < 2)
        return 0;
    // Only the last two characters count, which drops the origin digit: "110" becomes "10",
    // position 1.
    const QString last = s.right(2);
    for (int i = 0; i < int(kCsts.size()); ++i)
        if (last == QLatin1String(kCsts[size_t(i)]))
            return i;
    return 0;
}

QString IcmsCstAt(int index)
{
    if (index < 0 || index >= int(kCsts.size()))
        return QStringLiteral("00");
    return QString::fromLatin1(kCsts[size_t(index)]);
}

Money ItemShare(Money whole, int items)
{
    if (items <= 0)
        return Money();
    const Money exact = whole.div(items, Rounding::HalfEven);
    const Money rounded = exact.rounded(2, Rounding::HalfEven);
    // The last item takes what the others leave, so the others must not pass the whole: 0.05 over
    // seven rounds to 0.01, six of those make 0.06, and the share is cut to 0.00, leaving 0.05 for
    // the last.
    if (rounded * (items - 1) > whole)
        return exact.rounded(2, Rounding::Truncate);
    return rounded;
}

bool TaxLayoutHas(const NfeTaxGroup& group, const char* field)
{
    const NfeTaxGroupLayout* layout = NfeTaxLayout::find(group.name());
    if (!layout)
        return false;
    for (const NfeTaxField& f : layout->fields)
        if (qstrcmp(f.name, field) == 0)
            return true;
    return false;
}

// A field the layout lacks is dropped without notice: "qBCProd" offered to PISAliq is not stored.
void PutTaxField(NfeTaxGroup& group, const char* field, Money value)
{
    if (TaxLayoutHas(group, field))
        group.set(QString::fromLatin1(field), value);
}

void PutTaxField(NfeTaxGroup& group, const char* field, const QString& text)
{
    if (TaxLayoutHas(group, field))
        group.set(QString::fromLatin1(field), text);
}

Money TaxFieldSum(const NfeTaxGroup& group, const char* field)
{
    return group.value(QString::fromLatin1(field)).value_or(Money());
}

QString NfeDigits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

QString NfeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // A blank, not nothing, replaces the character so that words parted only by a line break do
    // not run together.
    for (QChar c : text)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u' ') : c;
    return out.simplified();
}

QString NfeNumericOrZero(const QString& text)
{
    bool ok = false;
    // A number beyond 64 bits fails to parse like any other text and gives "0".
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QString::number(v) : QStringLiteral("0");
}

QDateTime NfeLocalTime(const QDateTime& local, int offsetSeconds)
{
    if (!local.isValid())
        return local;
    // The clock reading stays and only the offset is attached: 10:00 with -10800 is 10:00-03:00,
    // not a converted hour.
    return QDateTime(local.date(), local.time(), QTimeZone(offsetSeconds));
}

bool IsLayoutCsosn(int c)
{
    switch (c) {
    case 101: case 102: case 103: case 201: case 202: case 203: case 300: case 400: case 500: case 900:
        return true;
    default:
        return false;
    }
}
