/*
 * Prints a product's stock movements as a landscape text listing with page totals and, at the end,
 * grand totals. The main loop writes one line per movement and adds its quantity to a page sum and
 * a running sum. When a page is full, it prints the page totals, starts a new page, repeats the
 * heading and clears only the page sums.
 */
#include "stock/StockMovementListing.h"

#include "platform/textprint/TextDocument.h"

#include <QLocale>

namespace {

// Pads to five digits, so 42 prints as 00042, while longer keys keep all their digits. A null or
// invalid value prints as blank rather than 00000.
QString key(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? QString() : QStringLiteral("%1").arg(v.toInt(), 5, 10, QLatin1Char('0'));
}

// Brazilian format with two decimals: 1234.5 prints as 1.234,50. The conversion to double serves
// the display only; sums stay in Money.
QString amount(Money m)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(m.toDouble(), 'f', 2);
}

// Pass both grand pointers or neither. With null pointers each line ends after the page amount;
// otherwise the grand amount follows on the same line at 40.
void totals(TextDocument& doc, Money credit, Money debit, const Money* grandCredit, const Money* grandDebit)
{
    const auto line = [&](const char* caption, Money page, const char* grandCaption, const Money* grand) {
        doc.printAt(0, QString::fromUtf8(caption) + amount(page).rightJustified(14), grand == nullptr);
        if (grand)
            doc.printAt(40, QString::fromUtf8(grandCaption) + amount(*grand).rightJustified(14));
    };
    line("  Crédito:", credit, "  Total Crédito:", grandCredit);
    line("(-)Débito:", debit, "(-)Total Débito:", grandDebit);
    const Money grandTotal = grandCredit && grandDebit ? *grandCredit - *grandDebit : Money();
    line("    Total:", credit - debit, "    Total Geral:", grandCredit ? &grandTotal : nullptr);
}

void heading(TextDocument& doc, const QString& code, const QString& description)
{
    doc.setFontSize(14);
    doc.printAt(0, QStringLiteral("Movimentação de Estoque"));
    // Size 8 stays in force for the movement lines that follow.
    doc.setFontSize(8);
    doc.printAt(0, QStringLiteral("Produto: ") + code + QStringLiteral(" - ") + description);
    doc.printRule(170);
    const int columns[] = {0, 25, 35, 50, 70, 90, 110, 130, 140, 160};
    const char* captions[] = {"Movimentação", "Qtde", "Tipo", "Entrada / NF-e", "Ped. Compra",
                              "Saída / NF-e", "Ped. Venda", "Ecf", "Ajuste", "Empresa"};
    // Only the last caption ends the line; the others pass false to stay on it.
    for (int i = 0; i < 10; ++i)
        doc.printAt(columns[i], QString::fromUtf8(captions[i]), i == 9);
    doc.printRule(170);
}

} // namespace

void PrintStockMovements(TextDocument& doc, const QString& productCode, const QString& description,
                         const QList<StockMovementRow>& rows)
{
    doc.beginDoc(QStringLiteral("Movimentação de Estoque"));
    doc.setOrientation(TextDocument::Orientation::Landscape);
    heading(doc, productCode, description);
    Money pageCredit, pageDebit, credit, debit;
    int lines = 0;
    for (const StockMovementRow& m : rows) {
        // Tested before a row is printed, so a break needs a further row: a list that exactly
        // fills one page gets no empty second page.
        if (lines == kMovementLinesPerPage) {
            totals(doc, pageCredit, pageDebit, nullptr, nullptr);
            doc.newPage();
            heading(doc, productCode, description);
            pageCredit = pageDebit = Money();
            lines = 0;
        }
        // The text " - " marks a movement that is no adjustment. Real adjustments show a dash
        // instead of their invoice keys, but order keys are still printed.
        const bool adjustment = m.adjust != QLatin1String(" - ");
        doc.printAt(0, m.date.toString(QStringLiteral("dd/MM/yyyy")), false);
        doc.printAt(15, amount(m.quantity).rightJustified(14), false);
        doc.printAt(35, m.direction == QLatin1String("C") ? QStringLiteral("Entrada") : QStringLiteral("Saída"), false);
        doc.printAt(50, adjustment ? QStringLiteral("  -  ") : key(m.purchaseInvoice), false);
        doc.printAt(70, key(m.purchaseOrder), false);
        doc.printAt(90, adjustment ? QStringLiteral("  -  ") : key(m.salesInvoice), false);
        doc.printAt(110, key(m.salesOrder), false);
        doc.printAt(130, m.coupon.isNull() ? QString() : m.coupon.toString(), false);
        doc.printAt(140, m.adjust, false);
        doc.printAt(150, key(m.company).rightJustified(15));
        if (m.direction == QLatin1String("C")) {
            pageCredit = pageCredit + m.quantity;
            credit = credit + m.quantity;
        } else {
            // The absolute value lets a debit stored as a negative count as positive: a credit of
            // 10 and a debit of -4 total 10 - 4 = 6. Any direction other than C lands here,
            // matching the "Saída" printed above.
            pageDebit = pageDebit + m.quantity.abs();
            debit = debit + m.quantity.abs();
        }
        ++lines;
    }
    // Runs for an empty list too, which then gives a heading and zero totals.
    totals(doc, pageCredit, pageDebit, &credit, &debit);
    doc.printAt(160, QStringLiteral("Página %1").arg(doc.pageNumber(), 3, 10, QLatin1Char('0')));
    doc.endDoc();
}
