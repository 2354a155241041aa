/*
 * Prints a list of issued or received documents as landscape text pages, with totals per page and
 * for the whole list. The caller picks the title and the column names, and PrintDocumentList walks
 * the dataset once, adding each row to both totals as it prints. A page is closed only when a
 * further row needs room, so the last page is always closed after the walk.
 */
#include "invoicing/forms/IssuedDocumentList.h"

#include "core/helpers/MoneyText.h"
#include "core/helpers/TextLayout.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/textprint/TextDocument.h"

#include <QDate>

namespace {

// The five amounts keep the order of amountFields in PrintDocumentList; rows, page totals and
// grand totals are matched by index alone.
struct ListTotals {
    Money amounts[5];
    void add(const Money (&row)[5])
    {
        for (int i = 0; i < 5; ++i)
            amounts[i] = amounts[i] + row[i];
    }
};

QString right(const QString& text, int width)
{
    return AlignPrintText(AlignRight, width, text);
}

// Padding alone would let a long text run on, so it is also cut: a customer printed at column 33
// with width 35 ends before the document number at 70.
QString left(const QString& text, int width)
{
    return AlignPrintText(AlignLeft, width, text).left(width);
}

QString amount(Money value, int width)
{
    return right(FormatNumber(value, 2), width);
}

// Pads to at least three digits: 7 gives "007", while 1234 stays as it is.
QString pageNo(int page)
{
    return QString::number(page).rightJustified(3, QLatin1Char('0'));
}

QString dateText(const DataField* field)
{
    const QDate d = field->value().toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

} // namespace

QString IssuedListTitle(IssuedNfeStatus status)
{
    switch (status) {
    case IssuedNfeStatus::Pending:
        return QStringLiteral("Notas Saída Emitidas [ A Processar ]");
    case IssuedNfeStatus::Cancelled:
        return QStringLiteral("Notas Saída Emitidas [ Cancelado ]");
    case IssuedNfeStatus::Processed:
    case IssuedNfeStatus::None:
        break;
    }
    return QStringLiteral("Notas Saída Emitidas [ Processado ]");
}

// These texts serve both as the dataset's field names and as the printed headings, so they must
// match the list's columns exactly.
DocumentListColumns ReceivedListColumns()
{
    return {"Compra", "Entrega", "Fornecedor"};
}

bool PrintDocumentList(TextDocument& doc, ClientDataSet& list, const QString& title, const DocumentListColumns& columns)
{
    // Checked before beginDoc, so a closed or empty list leaves the document untouched.
    if (!list.Active() || list.IsEmpty())
        return false;
    constexpr int kRule = 170;
    constexpr int kRowsPerPage = 47;
    const char* const amountFields[5] = {"Valor Total", "Valor Produto", "Valor ICMS", "Valor ICMS ST", "Valor IPI"};
    DataField* amounts[5];
    for (int i = 0; i < 5; ++i)
        amounts[i] = list.FieldByName(QString::fromLatin1(amountFields[i]));
    DataField* id = list.FieldByName(QStringLiteral("Codigo"));
    DataField* issued = list.FieldByName(QString::fromUtf8(columns.issued));
    DataField* left_ = list.FieldByName(QString::fromUtf8(columns.moved));
    DataField* customer = list.FieldByName(QString::fromUtf8(columns.party));
    DataField* document = list.FieldByName(QStringLiteral("CNPJ/CPF"));
    DataField* number = list.FieldByName(QStringLiteral("NF-E"));
    DataField* payment = list.FieldByName(QStringLiteral("Forma Pgto"));
    DataField* company = list.FieldByName(QStringLiteral("Empresa"));

    doc.beginDoc(QStringLiteral("Visualização"));
    doc.setOrientation(TextDocument::Orientation::Landscape);
    doc.setFontSize(14);
    doc.printAt(0, title);
    doc.setFontSize(8);

    const struct {
        int column;
        const char* text;
    } header[] = {{0, "Codigo"},      {8, columns.issued}, {20, columns.moved}, {33, columns.party},
                  {70, "CNPJ/CPF"},   {85, "NF-E"},        {95, "Forma Pgto"}, {108, "Vlr Total"},
                  {118, "Vlr Produto"}, {133, "Vlr ICMS"}, {142, "Vlr ICMS ST"}, {158, "Vlr IPI"},
                  {167, "Emp"}};
    // Only the first two amounts take the wider width; the other three stay at 12.
    const auto totalsText = [](const ListTotals& t, int wide) {
        QString out;
        for (int i = 0; i < 5; ++i)
            out += amount(t.amounts[i], i < 2 ? wide : 12);
        return out;
    };

    ListTotals page, grand;
    int counter = 0;
    ForEachListRow(list, [&] {
        // The counter is set to 1 with the headings and then grows by one per row, so a page holds
        // 46 rows: after the 46th it is 47, and a 47th row, if there is one, starts the next page.
        if (counter == 0 || counter == kRowsPerPage) {
            doc.printRule(kRule);
            if (counter == kRowsPerPage) {
                // "Total: " takes seven characters, so from column 98 the amounts begin at 105,
                // right under the row amounts. They must be printed before the page totals are
                // reset below; the grand totals run on.
                doc.printAt(98, QStringLiteral("Total: ") + totalsText(page, 12));
                doc.printAt(0, QStringLiteral("Página ") + pageNo(doc.pageNumber()));
                doc.newPage();
                page = ListTotals();
                doc.printRule(kRule);
            }
            for (const auto& h : header)
                doc.printAt(h.column, QString::fromUtf8(h.text), h.column == 167);
            doc.printRule(kRule);
            counter = 1;
        }
        Money row[5];
        for (int i = 0; i < 5; ++i)
            row[i] = amounts[i]->asMoney();
        doc.printAt(0, id->asString(), false);
        doc.printAt(8, dateText(issued), false);
        doc.printAt(20, dateText(left_), false);
        doc.printAt(33, left(customer->asString().trimmed(), 35), false);
        doc.printAt(70, document->asString().trimmed(), false);
        doc.printAt(85, number->asString(), false);
        doc.printAt(95, left(payment->asString().trimmed(), 10), false);
        // Five fields of 12 from column 105 start at 105, 117, 129, 141 and 153, so the last ends
        // before the company at 168.
        for (int i = 0; i < 5; ++i)
            doc.printAt(105 + 12 * i, amount(row[i], 12), false);
        doc.printAt(168, company->asString());
        page.add(row);
        grand.add(row);
        ++counter;
    });
    doc.printRule(kRule);
    // The two labels differ in length, so their starts differ too: 93 plus 7 characters and 87
    // plus 13 both put the first amount at column 100, one total under the other.
    doc.printAt(93, QStringLiteral("Total: ") + totalsText(page, 15));
    doc.printAt(87, QStringLiteral("Total Geral: ") + totalsText(grand, 15));
    doc.printAt(0, QStringLiteral("Pagina(") + pageNo(doc.pageNumber()) + QLatin1Char(')'));
    doc.endDoc();
    return true;
}
