/*
 * Turns the payables search into a printed list in two steps: PayableListRows copies the dataset
 * into plain rows, and PayableListDocument lays those rows out at fixed character columns. Both
 * calls need the same mode, as it picks the last amount in the first and that amount's heading in
 * the second. Sums are kept while the rows are printed, one pair for the page and one for the
 * whole list.
 */
#include "finance/forms/PayableList.h"

#include "core/helpers/TextLayout.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/DisplayFormat.h"

namespace finance {

namespace {

// Each value column ends where its heading ends: "Vlr Titulo" at 153, the last
// heading at 167.
constexpr int kValueColumn = 140;
// Follows the value directly: 14 characters from 140 fill 140 to 153, and 14 from here fill 154 to
// 167.
constexpr int kLastColumn = 154;
constexpr int kRule = 170;

QString amount(Money m)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), m);
}

// An invalid date prints as blank, so an unpaid payable leaves its Dt. Pgto column empty.
QString day(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

void headings(TextDocument& doc, PayableMode mode)
{
    doc.printRule(kRule);
    const struct {
        int column;
        const char* text;
    } titles[] = {{0, "Lancamento"}, {12, "Pedido"},    {20, "NF-E"},       {30, "Titulo"},
                  {40, "Parcela"},   {50, "Fornecedor"}, {82, "Vencimento"}, {95, "Forma de Pagto"},
                  {110, "Dt. Pgto"}, {125, "Baixa"},     {144, "Vlr Titulo"}};
    for (const auto& t : titles)
        doc.printAt(t.column, QString::fromUtf8(t.text), false);
    if (mode == PayableMode::Paid)
        doc.printAt(155, QStringLiteral("Valor Baixado"));
    else
        doc.printAt(163, QStringLiteral("Total"));
    doc.printRule(kRule);
}

// `column` must make the label end at 131, so that the sums fall under the row amounts. "Total: "
// has 7 characters and starts at 125, "Total Geral: " has 13 and starts at 119; the 22 that follow
// then fill 132 to 153 and the last 14 fill 154 to 167.
void totals(TextDocument& doc, int column, const char* label, Money value, Money last)
{
    doc.printAt(column, QString::fromUtf8(label) + AlignPrintText(AlignRight, 22, amount(value))
                            + AlignPrintText(AlignRight, 14, amount(last)));
}

} // namespace

QList<PayableListRow> PayableListRows(const ClientDataSet& search, PayableMode mode)
{
    QList<PayableListRow> rows;
    // Walking the rows moves the cursor of the caller's dataset, which is why const is cast away;
    // the record number is put back at the end.
    auto& s = const_cast<ClientDataSet&>(search);
    if (!s.Active())
        return rows;
    const int at = s.RecNo();
    const auto m = [&s](const char* f) {
        const DataField* d = s.FieldByName(QString::fromLatin1(f));
        return d->isNull() ? Money() : d->asMoney();
    };
    const auto t = [&s](const char* f) { return s.FieldByName(QString::fromLatin1(f))->asString().trimmed(); };
    const auto d = [&s](const char* f) { return s.FieldByName(QString::fromLatin1(f))->asDate(); };
    for (s.First(); !s.Eof(); s.Next()) {
        PayableListRow r;
        r.emission = d("ACP_DATEEMITION");
        r.order = t("ODB_ID");
        r.invoice = t("DVB_NUMBER");
        r.title = t("ACP_NUMBERTIT");
        r.instalment = s.FieldByName(QStringLiteral("ACP_NUMBERPARC"))->asInteger();
        r.supplier = t("SUP_NAME");
        r.due = d("ACP_DATEVENCTO");
        r.payment = t("PAY_DESCRIPTION");
        r.paid = d("ACP_DATEPAYMENT");
        r.reduction = d("ACP_DATEREDUCTION");
        r.value = m("ACP_VALUE");
        r.last = m(mode == PayableMode::Paid ? "ACP_VALUEDOWNLOADED" : "TOTAL");
        rows << r;
    }
    if (at > 0)
        s.SetRecNo(at);
    return rows;
}

TextDocument PayableListDocument(const QList<PayableListRow>& rows, PayableMode mode)
{
    TextDocument doc;
    doc.beginDoc(QStringLiteral("Visualização"));
    doc.setOrientation(TextDocument::Orientation::Landscape);
    doc.setFontSize(14);
    // Indexed by the enum value, so the order must follow PayableMode.
    const char* const titles[] = {"Ctas à Pagar [ A Vencer ]", "Ctas à Pagar [ Vencido(s) ]", "Ctas à Pagar [ Pago(s) ]"};
    doc.printAt(0, QString::fromUtf8(titles[int(mode)]));
    doc.setFontSize(8);
    headings(doc, mode);
    Money pageValue, pageLast, allValue, allLast;
    int onPage = 0;
    for (const PayableListRow& r : rows) {
        // Tested before a row is printed, so 46 rows fill one page without an empty second one;
        // the 47th first closes the page with its subtotal.
        if (onPage == kPayableListRowsPerPage) {
            totals(doc, 125, "Total: ", pageValue, pageLast);
            doc.newPage();
            headings(doc, mode);
            pageValue = pageLast = Money();
            onPage = 0;
        }
        doc.printAt(0, day(r.emission), false);
        doc.printAt(12, r.order, false);
        doc.printAt(20, r.invoice, false);
        doc.printAt(30, r.title, false);
        doc.printAt(40, AlignPrintText(AlignRight, 6, QString::number(r.instalment)), false);
        doc.printAt(50, AlignPrintText(AlignLeft, 30, r.supplier), false);
        doc.printAt(82, day(r.due), false);
        doc.printAt(95, AlignPrintText(AlignLeft, 13, r.payment), false);
        doc.printAt(110, day(r.paid), false);
        doc.printAt(125, day(r.reduction), false);
        doc.printAt(kValueColumn, AlignPrintText(AlignRight, 14, amount(r.value)), false);
        doc.printAt(kLastColumn, AlignPrintText(AlignRight, 14, amount(r.last)));
        pageValue += r.value;
        pageLast += r.last;
        allValue += r.value;
        allLast += r.last;
        ++onPage;
    }
    doc.printRule(kRule);
    // The loop prints a subtotal only at a page break, so the last page gets its own here. With no
    // rows both lines show zero.
    totals(doc, 125, "Total: ", pageValue, pageLast);
    totals(doc, 119, "Total Geral: ", allValue, allLast);
    // Padded to three digits, page 2 reading Pagina(002), and printed once, after the totals of
    // the last page.
    doc.printAt(0, QStringLiteral("Pagina(%1)").arg(doc.pageNumber(), 3, 10, QLatin1Char('0')));
    doc.endDoc();
    return doc;
}

} // namespace finance
