/*
 * Turns the rows of a search into printed lines, driven by the kind's print layout. Column titles
 * are first resolved to field positions; one pass over the visible rows then prints the cells,
 * breaks the pages and feeds the sums, and a closing block prints the totals the layout asks for.
 * The running state is local to one call, and the document is begun and ended here on both ways
 * out.
 */
#include "core/searchforms/SearchTextList.h"

#include "core/helpers/TextLayout.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/textprint/TextDocument.h"

#include <QStringList>

namespace {

const QString kAmount = QStringLiteral(",0.00");
const QString kDecimal = QStringLiteral("0.00");

// Pads to at least three digits: 7 gives "007", while 1234 stays "1234".
QString pageText(int page)
{
    return QString::asprintf("%3.3d", page);
}

// Numbers are padded on the left so that they line up at their right edge. An invalid value in a
// text column prints as empty text, and a cut of 0 leaves the text at its own length.
QString cell(const SearchPrintColumn& c, const QVariant& v, FieldType type)
{
    switch (c.format) {
    case SearchPrintColumn::Amount:
        return PadSpaceLeft(DisplayFormat::FormatValue(kAmount, v), c.width);
    case SearchPrintColumn::Decimal:
        return PadSpaceLeft(DisplayFormat::FormatValue(kDecimal, v), c.width);
    case SearchPrintColumn::Text:
        break;
    }
    const QString text = v.isValid() ? FieldValue::ToText(v, type) : QString();
    return c.cut > 0 ? PadText(text, c.cut, QLatin1Char(' '), u"R") : text;
}

// Sums of one printed column: money stays exact, other numbers add as they come.
struct Sum {
    Money money;
    double number = 0;
    bool isMoney = true;
    void add(const QVariant& v)
    {
        if (!v.isValid())
            return;
        // One value that is not Money turns the result into a double until clear(): Money 10.50
        // followed by a plain 2.0 gives 12.5 as a double. Invalid values leave the sum and its
        // kind alone.
        if (v.metaType() == QMetaType::fromType<Money>()) {
            money += v.value<Money>();
        } else {
            isMoney = false;
            number += v.toDouble();
        }
    }
    QVariant value() const { return isMoney ? QVariant::fromValue(money) : QVariant(number + money.toDouble()); }
    // Resets isMoney too, so the next page starts exact again.
    void clear() { *this = Sum(); }
};

} // namespace

void PrintSearchList(const SearchKindDef& kind, ClientDataSet& rows, TextDocument& doc)
{
    const SearchPrintLayout& l = kind.layout;
    doc.beginDoc(l.title);
    // beginDoc has already run, so this way out has to end the document as well.
    if (!l.valid() || !rows.Active()) {
        doc.endDoc();
        return;
    }
    doc.setOrientation(l.landscape ? TextDocument::Orientation::Landscape : TextDocument::Orientation::Portrait);
    doc.setFontSize(14);
    doc.printAt(0, l.title);
    doc.setFontSize(8);

    // Looked up once, in the order of the layout's columns. A title the rows lack gives -1, and
    // its cells are then formatted from an invalid value.
    QList<int> fields;
    for (const SearchPrintColumn& c : l.columns)
        fields << rows.FieldNames().indexOf(c.title);
    const int totalField = rows.FieldNames().indexOf(QStringLiteral("Valor Total"));
    const int stockField = rows.FieldNames().indexOf(QStringLiteral("Estoque"));

    auto header = [&] {
        for (int i = 0; i < l.columns.size(); ++i)
            doc.printAt(l.columns[i].column, l.columns[i].title, i == l.columns.size() - 1);
        doc.printRule(l.ruleWidth);
    };
    auto amount = [&l](const Sum& s) { return PadSpaceLeft(DisplayFormat::FormatValue(kAmount, s.value()), l.amountWidth); };

    Sum pageSum, grandSum, stockSum;
    int counter = 0;
    const int count = rows.VisibleRowCount();
    for (int r = 0; r < count; ++r) {
        // The header counts as one, so a page holds pageLength - 1 rows: with pageLength 4 the
        // counter is 1, 2 and 3 for three rows and 4 before the fourth, which opens a new page.
        // Testing before a row means a list that just fills its page leaves no empty one behind.
        if (counter == 0 || counter == l.pageLength) {
            if (counter == l.pageLength) {
                if (l.totals == SearchPrintLayout::PageAndGrand) {
                    // The total and the page number belong to the page being left, so both are
                    // printed before newPage.
                    doc.printAt(l.totalColumn, QStringLiteral("Total: ") + amount(pageSum));
                    pageSum.clear();
                }
                doc.printAt(0, QStringLiteral("Página ") + pageText(doc.pageNumber()));
                doc.newPage();
            }
            doc.printRule(l.ruleWidth);
            counter = 1;
            header();
        }
        for (int i = 0; i < l.columns.size(); ++i) {
            const int f = fields[i];
            const QVariant v = f >= 0 ? rows.ValueAt(r, f) : QVariant();
            const FieldType type = f >= 0 ? rows.Fields(f)->type() : FieldType::String;
            doc.printAt(l.columns[i].column, cell(l.columns[i], v, type), i == l.columns.size() - 1);
        }
        // Without the column to add up, the sums stay at their start value and are still printed.
        if (l.totals == SearchPrintLayout::PageAndGrand && totalField >= 0) {
            pageSum.add(rows.ValueAt(r, totalField));
            grandSum.add(rows.ValueAt(r, totalField));
        } else if (l.totals == SearchPrintLayout::Stock && stockField >= 0) {
            stockSum.add(rows.ValueAt(r, stockField));
        }
        ++counter;
    }
    // Reached with no rows too; the list then has its title, this rule and the closing lines, but
    // no column header.
    doc.printRule(l.closingRuleWidth);
    const QString page = pageText(doc.pageNumber());
    switch (l.totals) {
    case SearchPrintLayout::PageAndGrand:
        // pageSum holds just the rows since the last break, while grandSum was never cleared.
        doc.printAt(l.totalColumn, QStringLiteral("Total: ") + amount(pageSum));
        doc.printAt(0, QStringLiteral("Pagina(") + page + QLatin1Char(')'), false);
        doc.printAt(l.grandColumn, QStringLiteral("Total Geral: ") + amount(grandSum));
        break;
    case SearchPrintLayout::Stock:
        // Padded to a fixed 12 here, not to the layout's amountWidth.
        doc.printAt(l.stockColumn, QStringLiteral("Total: ") + PadSpaceLeft(DisplayFormat::FormatValue(kAmount, stockSum.value()), 12));
        doc.printAt(0, QStringLiteral("Página ") + page);
        break;
    case SearchPrintLayout::None:
        doc.printAt(0, QStringLiteral("Página ") + page);
        break;
    }
    doc.endDoc();
}
