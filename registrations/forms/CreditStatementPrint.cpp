/*
 * Lays out a customer's credit statement as text, one line per dataset row, and ends it with the
 * totals. A single pass over the rows both prints them and adds up credits and debits, with the
 * row counter deciding where a page ends. The pass moves the dataset's cursor, so a bookmark taken
 * beforehand brings it back.
 */
#include "registrations/forms/CreditStatementPrint.h"

#include "core/helpers/TextLayout.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"

namespace {

constexpr int kWidth = 80;
constexpr int kRowsPerPage = 79;

// Padding on the left to 12 characters lines the values up on the right: printed at column 60, an
// amount fills columns 60 to 71.
QString amount(Money value)
{
    return PadSpaceLeft(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value), 12);
}

// The number is padded with zeros to three digits, so page 2 gives "Página 002".
QString pageLine(int page)
{
    return QStringLiteral("Página %1").arg(page, 3, 10, QLatin1Char('0'));
}

// The columns here must match those of the row lines in CreditStatementDocument(). The false
// argument keeps the line open for the next column; the last call leaves it out and ends the line.
void titles(TextDocument& doc)
{
    doc.printRule(kWidth);
    doc.printAt(0, QStringLiteral("Id"), false);
    doc.printAt(5, QStringLiteral("Data Movimento"), false);
    doc.printAt(20, QStringLiteral("Nro Cupom"), false);
    doc.printAt(30, QStringLiteral("Pedido"), false);
    doc.printAt(37, QStringLiteral("Forma de Pagto"), false);
    doc.printAt(52, QStringLiteral("Tipo"), false);
    doc.printAt(65, QStringLiteral("Valor"));
    doc.printRule(kWidth);
}

// A column the dataset lacks prints as empty text instead of stopping the document.
QString text(ClientDataSet& rows, const char* field)
{
    const DataField* f = rows.FindField(QString::fromUtf8(field));
    return f ? f->displayText() : QString();
}

} // namespace

TextDocument CreditStatementDocument(ClientDataSet& statement)
{
    TextDocument doc;
    doc.beginDoc(QStringLiteral("Extrato Cliente"));
    doc.setOrientation(TextDocument::Orientation::Landscape);
    doc.setFontSize(14);
    doc.printAt(0, QStringLiteral("Extrato Cliente"));
    doc.setFontSize(8);

    Money credit, debit;
    if (statement.Active()) {
        const ClientDataSet::Bookmark here = statement.GetBookmark();
        const DataField* value = statement.FieldByName(QStringLiteral("Valor"));
        int row = 0;
        for (statement.First(); !statement.Eof(); statement.Next(), ++row) {
            // Rows 0, 79 and 158 start a new block of titles. Row 79 first closes the page before
            // it with a rule and its number; row 0 has no page to close.
            if (row % kRowsPerPage == 0) {
                if (row > 0) {
                    doc.printRule(kWidth);
                    doc.printAt(0, pageLine(doc.pageNumber()));
                    doc.newPage();
                }
                titles(doc);
            }
            const Money v = value->isNull() ? Money() : value->asMoney();
            // Trimming lets the comparisons below match a value padded with spaces. Debits are
            // summed by absolute value, so a CREDITO of 100 with a DEBITO of 30 or of -30 leaves a
            // balance of 70. A row of any other type is printed but enters neither total.
            const QString type = text(statement, "Tipo").trimmed();
            doc.printAt(0, text(statement, "Id"), false);
            doc.printAt(5, text(statement, "Data Movimento"), false);
            doc.printAt(20, text(statement, "Nro Cupom"), false);
            doc.printAt(30, text(statement, "Pedido"), false);
            doc.printAt(37, text(statement, "Forma de Pagto").left(14), false);
            doc.printAt(52, type, false);
            doc.printAt(60, amount(v));
            if (type == QLatin1String("CREDITO"))
                credit += v;
            else if (type == QLatin1String("DEBITO"))
                debit += v.abs();
        }
        // With no rows the loop prints no titles, so they are printed here, above totals of zero.
        if (row == 0)
            titles(doc);
        if (statement.BookmarkValid(here))
            statement.GotoBookmark(here);
    } else {
        titles(doc);
    }
    doc.printRule(kWidth);
    doc.printAt(45, QStringLiteral("Total Crédito: ") + amount(credit));
    doc.printAt(45, QStringLiteral(" Total Débito: ") + amount(debit));
    doc.printAt(45, QStringLiteral("        Saldo: ") + amount(credit - debit));
    doc.printAt(0, QStringLiteral("Página %1").arg(doc.pageNumber()));
    doc.endDoc();
    return doc;
}
