/*
 * Composes the text of the counter receipt, the term sale slip and a few item messages, as strings
 * and lists of lines that the caller joins and prints. The functions keep no state, so the order
 * of the blocks is the caller's choice. Small private helpers cut, pad and align the columns, and
 * most money lines are built to end at the same right edge, column 61. A change to one column
 * width therefore has to be balanced by another on the same line.
 */
#include "pos/SaleReceipt.h"

#include "pos/PosRoutines.h"

#include "core/helpers/StateRegistration.h"
#include "core/helpers/TextLayout.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"

namespace {

constexpr int kHeaderWidth = 45;
constexpr int kRuleWidth = 61;
// Label and amount together fill the rule's width: 43 + 18 = 61. Changing one of the three alone
// moves the amounts away from the right edge.
constexpr int kLabelWidth = 43;
constexpr int kAmountWidth = 18;

// Cut or padded with blanks to `width`.
QString fit(const QString& text, int width)
{
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString right(const QString& text, int width)
{
    return PadSpaceLeft(text, width);
}

// Right-aligned in `width` columns, never cut: a product code or a price that needs
// more columns takes them rather than losing its first digits.
QString atLeast(const QString& text, int width)
{
    return text.rightJustified(width, QLatin1Char(' '));
}

QString amount(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

QString rule()
{
    return QString(kRuleWidth, QLatin1Char('-'));
}

QString labelled(const QString& label, Money value)
{
    return fit(label, kLabelWidth) + right(amount(value), kAmountWidth);
}

} // namespace

QString MaskedDocument(const QString& digits)
{
    // Only the length picks the mask: 14 characters take the CNPJ mask, any other length the CPF
    // one. The text must therefore be bare digits, as punctuation would change the count.
    const QString doc = digits.trimmed();
    return FormatMaskText(QString::fromLatin1(doc.size() == 14 ? MaskCnpj : MaskCpf), doc);
}

QString ReceiptBuyerDocument(const QString& buyerDocument, const QString& customerDocument)
{
    // A document given for this sale wins over the customer's record, whatever its length.
    if (!buyerDocument.trimmed().isEmpty())
        return MaskedDocument(buyerDocument);
    // The customer's record counts only when it holds a 14-character CNPJ. An 11-digit CPF there
    // is passed over and the receipt shows the final consumer text.
    if (customerDocument.trimmed().size() == 14)
        return MaskedDocument(customerDocument);
    return kFinalConsumerDocument;
}

QStringList ReceiptHeaderLines(const ReceiptShop& shop, const QString& dateHour, const QString& ccf, const QString& coo,
                               const QString& buyerName, const QString& buyerDocument)
{
    // The shop's default is the reverse of MaskedDocument's: only 11 characters take the CPF mask,
    // anything else is treated as a CNPJ.
    const QString document = shop.document.trimmed();
    // The inner cuts keep one long part from pushing out the next, and fit then holds the line to
    // 45 columns. A street of 35 characters and its comma leave 8 columns for the number. The line
    // with date, CCF and COO is not fitted: a 19-character date with two six-digit numbers makes
    // 19 + 8 + 5 + 6 + 12 + 5 + 6 = 61.
    return {
        fit(shop.name, kHeaderWidth),
        fit(shop.address.left(35) + QStringLiteral(", ") + shop.number.left(10), kHeaderWidth),
        fit(shop.neighbour.left(15) + QStringLiteral(" - ") + (shop.city + QLatin1Char(' ') + shop.state).left(30),
            kHeaderWidth),
        fit(QStringLiteral("CNPJ: ") + FormatMaskText(QString::fromLatin1(document.size() == 11 ? MaskCpf : MaskCnpj), document),
            kHeaderWidth),
        fit(QStringLiteral("IE: ") + FormatStateRegistration(shop.stateRegistration, shop.state), kHeaderWidth),
        rule(),
        dateHour + QString(8, QLatin1Char(' ')) + QStringLiteral(" CCF:") + ccf + QString(12, QLatin1Char(' ')) +
            QStringLiteral(" COO:") + coo,
        fit(QStringLiteral("CNPJ/CPF  : ") + buyerDocument, kHeaderWidth),
        fit(QStringLiteral("Consumidor: ") + buyerName, kHeaderWidth),
        rule(),
    };
}

QString ReceiptItemLine(const ReceiptItem& item)
{
    // The columns add up to 14 + 7 + 3 + 3 + 7 + 12 plus five blanks, 51 in all, when the unit
    // price needs no more than 7 characters.
    const QString detail = fit(item.description, 14) + QLatin1Char(' ') +
                           right(DisplayFormat::FormatMoney(QStringLiteral("0.00"), item.quantity), 7) +
                           QLatin1Char(' ') + fit(item.unit, 3) + QLatin1Char(' ') + right(item.rate.left(3), 3) +
                           QLatin1Char(' ') + atLeast(amount(item.unitPrice), 7) + QLatin1Char(' ') +
                           right(amount(item.total), 12);
    // The widths given to arg are minimums: item 7 of product 42 starts with "007 0042 ", while
    // product 12345 takes five columns and moves the rest by one. With the usual widths the prefix
    // is 9 columns, and 9 + 52 = 61.
    return QStringLiteral("%1").arg(item.number, 3, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(item.productId, 4, 10, QLatin1Char('0')) + QLatin1Char(' ') + fit(detail, 52);
}

QStringList ReceiptSummaryLines(Money total, Money discount)
{
    // 51 blanks and 10 dashes end at column 61, right above the last digit of the total.
    QStringList lines{QString(51, QLatin1Char(' ')) + QStringLiteral("----------"),
                      labelled(QStringLiteral("   Total R$ "), total)};
    // The total is printed as received and the discount is not subtracted here, so the caller
    // decides which of the two totals it passes.
    if (discount > Money())
        lines << labelled(QStringLiteral("Desconto R$ "), discount);
    lines << QString();
    return lines;
}

QString ReceiptPaymentLine(const QString& description, const QString& instalments, Money value)
{
    const QString count = instalments.trimmed();
    // An empty count or "0" leaves the column blank, while "3" prints as "3x". The blank is still
    // padded to 12, so 31 + 12 + 18 = 61 holds either way.
    const QString parcels = count.isEmpty() || count == QLatin1String("0") ? QString() : count + QLatin1Char('x');
    return fit(description, 31) + fit(parcels, 12) + right(amount(value), kAmountWidth);
}

QStringList CompletedSaleLines(Money paid, Money change, const QString& footer)
{
    QStringList lines{QString(51, QLatin1Char(' ')) + QStringLiteral("----------"),
                      labelled(QStringLiteral("   Soma  R$ "), paid)};
    // Zero change prints neither the dashes nor the Troco line.
    if (change > Money())
        lines << QString(51, QLatin1Char(' ')) + QStringLiteral("---------")
              << labelled(QStringLiteral("   Troco R$ "), change);
    // Tests for null, not for empty: a null footer adds no line, while an empty one that is not
    // null adds an empty line.
    if (!footer.isNull())
        lines << footer;
    lines << QStringLiteral(" ") << QStringLiteral(" ");
    return lines;
}

QStringList TermSaleSlipLines(const QString& ccf, const QString& coo, const QString& customer, Money total, int terminal)
{
    // AlignReceiptText hands back its result through reference parameters. The wrapper returns the
    // text and drops the count, so the lines can be written inside the list below.
    const auto aligned = [](const QString& text) {
        QString line;
        int count = 0;
        AlignReceiptText(QStringLiteral("L"), 40, text, line, count);
        return line;
    };
    const QString blank = QString(26, QLatin1Char(' ')) + QLatin1Char(' ');
    return {
        aligned(QString(34, QLatin1Char(' ')) + QStringLiteral(" CCF:") + ccf + QString(12, QLatin1Char(' ')) +
                QStringLiteral(" COO:") + coo),
        blank,
        aligned(QString(26, QLatin1Char(' ')) + QStringLiteral("Cliente: ") + customer),
        blank,
        QString(19, QLatin1Char(' ')) + QStringLiteral("Total: ") + amount(total),
        blank,
        QString(5, QLatin1Char(' ')) + QString(35, QLatin1Char('_')),
        QString(5, QLatin1Char(' ')) + QStringLiteral("       Assinatura do Sacado"),
        QStringLiteral("Terminal  : ") + QStringLiteral("%1").arg(terminal, 2, 10, QLatin1Char('0')),
    };
}

QString TicketMemoMarkup(const QStringList& lines)
{
    QStringList marked;
    for (int i = 0; i < lines.size(); ++i)
        marked << (i < 5 ? QStringLiteral("<n>") + lines[i] + QStringLiteral("</n>")
                         : QStringLiteral("<c><n>") + lines[i] + QStringLiteral("</c></n>"));
    return marked.join(QLatin1Char('\n'));
}

QString CancelledItemDescription(int itemNumber)
{
    // Two digits at least: item 3 gives "Item (03) Canc." and item 123 keeps its three.
    return QStringLiteral("Item (%1) Canc.").arg(itemNumber, 2, 10, QLatin1Char('0'));
}

namespace {
QString ncmText(int itemNumber, int productId, const QString& description, const QString& end)
{
    // The description is appended after both arg calls, so a "%1" inside a product's name stays
    // plain text. The bracket opened after Produto is closed by the caller's end text, which must
    // therefore begin with it.
    return QStringLiteral("Item[ %1 ] -  Produto[ %2 - ").arg(itemNumber, 3, 10, QLatin1Char('0')).arg(productId) +
           description + end;
}
} // namespace

QString ItemWithoutNcmText(int itemNumber, int productId, const QString& description)
{
    return ncmText(itemNumber, productId, description, QStringLiteral(" ] sem NCM cadastrado ! "));
}

QString ItemWithInvalidNcmText(int itemNumber, int productId, const QString& description)
{
    return ncmText(itemNumber, productId, description, QStringLiteral(" ] com NCM Inválido ! "));
}
