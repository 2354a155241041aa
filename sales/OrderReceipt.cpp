/*
 * Builds a sales order's receipt as plain text lines, appended to a list the caller owns; nothing
 * here prints or reads data. PrintReceiptItems makes the whole receipt in one call: it runs
 * PrintReceiptHeader first, adds the body and ends with PrintReceiptFooter, so a caller that uses
 * it must not add those two again. The helpers above them fix the column widths, and the line
 * builders share them so that amounts, quantities and labels keep one format. No state is kept
 * between calls; what varies comes from the order, the settings and the cancel mark.
 */
#include "sales/OrderReceipt.h"

#include "core/helpers/TextLayout.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"

namespace {

QString dashes(int n = kReceiptColumns)
{
    return QString(n, QLatin1Char('-'));
}

QString centred(const QString& text)
{
    return AlignPrintText(AlignCentre, kReceiptColumns, text);
}

// "%-*.*s": left-justified and cut to the width.
QString padded(const QString& text, int width)
{
    // Both steps are needed: left() cuts what is too long, since leftJustified() alone fills short
    // text but leaves long text whole.
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString leftIn(const QString& text, int width)
{
    return AlignPrintText(AlignLeft, width, text);
}

QString amount(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

QString quantityText(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral("000"), value);
}

QString companyLine(const char* label, const QString& text)
{
    // The label is brought to 10 characters first so that the company texts line up under each
    // other; the joined line is then filled or cut to the receipt's width.
    return padded(PadSpaceLeft(QString::fromUtf8(label), 10) + text, kReceiptColumns);
}

QString totalLine(const char* label, Money value)
{
    return PadSpaceLeft(QString::fromUtf8(label), 30) + PadSpaceLeft(amount(value), 12);
}

QString barcodeLayoutLine(const ReceiptItem& item, const QString& description)
{
    // A barcode that is empty or only blanks gives way to the product id, so the first column
    // always identifies the item.
    const QString code = item.barcode.trimmed().isEmpty() ? QString::number(item.productId) : item.barcode;
    // The description is cut to 8 characters but fills 10, which keeps it apart from the quantity.
    // The total comes last and is trimmed, as no column after it needs the alignment.
    return padded(code, 13) + QLatin1Char(' ') + description.left(8).leftJustified(10, QLatin1Char(' ')) +
           QLatin1Char(' ') + leftIn(quantityText(item.quantity), 5) + QLatin1Char(' ') +
           leftIn(amount(item.unitPrice), 8) + QLatin1Char(' ') + leftIn(amount(item.total), 12).trimmed();
}

QString codeLayoutLine(const ReceiptItem& item)
{
    return padded(QString::number(item.productId), 5) + QLatin1Char(' ') +
           item.description.left(20).leftJustified(20, QLatin1Char(' ')) + QLatin1Char(' ') +
           leftIn(quantityText(item.quantity), 5) + QLatin1Char(' ') + leftIn(amount(item.unitPrice), 8) +
           QLatin1Char(' ') + leftIn(amount(item.total), 12).trimmed();
}

// "    Forma Pagto: 01 - DINHEIRO" and the amount received in it at the right
// margin; the description gives way to the amount.
QString paymentLine(int number, const ReceiptPayment& payment)
{
    const QString value = amount(payment.value);
    const QString head = QStringLiteral("    Forma Pagto: ") + QString::number(number).rightJustified(2, QLatin1Char('0')) +
                         QStringLiteral(" - ") + payment.description.left(40);
    // The amount is measured first and the head gets the rest, less one blank: an amount of 8
    // characters leaves kReceiptColumns - 9 for number and description.
    const int room = kReceiptColumns - int(value.size()) - 1;
    return padded(head, room) + QLatin1Char(' ') + value;
}

} // namespace

QStringList& PrintReceiptHeader(QStringList& lines, const ReceiptHeader& header)
{
    // The hour is left out, label included, when the time is blank; date and number are on the
    // line either way.
    lines << dashes() << centred(QStringLiteral("** NAO TEM VALOR FISCAL **")) << centred(header.title)
          << centred(QStringLiteral("Data:") + DisplayFormat::DateText(header.date) +
                     (header.time.trimmed().isEmpty() ? QString() : QStringLiteral(" Hora:") + header.time) +
                     QStringLiteral(" - Nro: ") + QString::number(header.number))
          << dashes();
    const ReceiptCompany& c = header.company;
    lines << companyLine("Empresa: ", c.fantasy.left(60))
          << companyLine("End: ", (c.address + QStringLiteral(" Nro: ") + c.number).left(60))
          << companyLine("Bairro: ", (c.neighbour.left(55) + QStringLiteral(" Cep: ") + c.cep))
          << companyLine("Telefone: ", FormatMaskText(QStringLiteral("(99)9999-9999;0; "), c.telephone).left(60))
          << companyLine("Cidade: ", (c.city + QStringLiteral(" - ") + c.state).left(60)) << dashes();
    return lines;
}

QStringList& PrintReceiptItems(QStringList& lines, const ReceiptOrder& order, const ReceiptSettings& settings,
                               const QString& cancelMark)
{
    PrintReceiptHeader(lines, order.header);
    // Only whether the mark is empty counts; its text is not printed. A cancelled sale gets the
    // notice in place of items, payments and totals, yet still its header, observation and footer.
    if (!cancelMark.isEmpty()) {
        lines << centred(QStringLiteral("** VENDA CANCELADA **"));
    } else {
        // An empty setting and "0" both choose the barcode layout; any other value chooses the
        // product id layout.
        const bool codeLayout = !settings.printEan.isEmpty() && settings.printEan != QLatin1String("0");
        // Anything but "0", an empty setting included, prints the full description. This matters
        // only to the barcode layout, as codeLayoutLine always takes the full one.
        const bool fullDescription = settings.productEcf != QLatin1String("0");
        lines << leftIn(QStringLiteral("Cod/EAN"), 13) + QLatin1Char(' ') + leftIn(QStringLiteral("Produto"), 10) +
                     QLatin1Char(' ') + leftIn(QStringLiteral("Qtde"), 5) + QLatin1Char(' ') +
                     leftIn(QStringLiteral("Unit"), 8) + QLatin1Char(' ') + QStringLiteral("Total")
              << dashes();
        for (const ReceiptItem& item : order.items)
            lines << (codeLayout ? codeLayoutLine(item)
                                 : barcodeLayoutLine(item, fullDescription ? item.description : item.reducedDescription));
        // Returned goods use the barcode layout whatever the setting says. Their heading is 21
        // dashes plus "TROCA" filled with dashes to 27, 48 characters in all.
        if (!order.returnedGoods.isEmpty()) {
            lines << padded(dashes(21), 21) + QStringLiteral("TROCA").leftJustified(27, QLatin1Char('-'));
            for (const ReceiptItem& item : order.returnedGoods)
                lines << barcodeLayoutLine(item, fullDescription ? item.description : item.reducedDescription);
            if (order.observation)
                lines << QStringLiteral("Obs: ") + *order.observation;
        }
        lines << dashes() << QStringLiteral("Qtde Produto(s): ") + quantityText(order.quantity)
              << padded(QStringLiteral("    Vendedor(a): ") + QString::number(order.salesmanId) + QStringLiteral(" - ") +
                            order.salesmanName,
                        kReceiptColumns);
        // Without payment records the order's own payment text is printed, with no amount;
        // otherwise the payments are numbered from 1 in list order.
        if (order.payments.isEmpty()) {
            lines << QStringLiteral("    Forma Pagto: ") + order.orderPayment.left(45);
        } else {
            lines << dashes();
            for (int i = 0; i < order.payments.size(); ++i)
                lines << paymentLine(i + 1, order.payments[i]);
        }
        lines << dashes() << totalLine("Total Produto(s):", order.productsTotal);
        // The order's discount includes the exchange value, so that part is taken out here and
        // shown on its own line: a discount of 30.00 with an exchange of 20.00 prints 10.00 and
        // then 20.00.
        if (order.discount > Money())
            lines << totalLine("    Total Descto:", order.discount - order.exchangeValue);
        if (order.exchangeValue > Money())
            lines << totalLine("     Total Troca:", order.exchangeValue);
        lines << totalLine("     Valor Total:", order.total);
        // The amount received is derived from the change: a total of 87.50 with 12.50 change
        // prints 100.00 received. Without change neither line appears.
        if (order.change > Money())
            lines << totalLine("  Valor Recebido:", order.total + order.change)
                  << totalLine("           Troco:", order.change);
    }
    if (order.observation)
        lines << dashes() << QStringLiteral("Obs:") << *order.observation;
    return PrintReceiptFooter(lines, order, settings);
}

QStringList& PrintReceiptFooter(QStringList& lines, const ReceiptOrder& order, const ReceiptSettings& settings)
{
    lines << dashes() << centred(QStringLiteral("Obrigado e Volte Sempre!"))
          << centred(QStringLiteral("** EXIJA CUPOM FISCAL **"));
    // The id is compared as text because the setting is a string. Either match, the pre-sale
    // customer's id or the exact name, drops the signature block.
    const bool signs = QString::number(order.customerId) != settings.preSaleCustomer &&
                       order.customerName != QLatin1String("CONSUMIDOR FINAL");
    if (signs) {
        // Six blank lines and the three signature lines make nine, the same as the blank lines of
        // the other branch, so the footer has one length in both cases.
        for (int i = 0; i < 6; ++i)
            lines << QStringLiteral(" ");
        lines << centred(dashes(40)) << QStringLiteral("    Cliente: ") + order.customerName.left(30)
              << QStringLiteral("   CPF/CNPJ: ") + order.customerDocument.left(30);
    } else {
        for (int i = 0; i < 9; ++i)
            lines << QStringLiteral(" ");
    }
    return lines;
}
