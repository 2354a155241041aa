/*
 * Prints the searched receivables as a landscape text list with page and grand totals. A Listing
 * holds the column table and works out the print positions once; header, row and totals place
 * their text by those positions, which keeps them lined up. ReceivablesListing walks the dataset,
 * lets row() print a record and hand back its four amounts, adds these to both sets of sums and
 * starts a new page when one is full.
 */
#include "finance/forms/ReceivablesListing.h"

#include "core/helpers/TextLayout.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"

namespace {

// A column of the listing: its header, the field shown (empty for the computed
// amounts), its width and whether it is right-aligned.
struct Column {
    const char* title;
    const char* field;
    // Characters kept of a value; the printed column can be wider, see m_span.
    int width;
    bool right;
};

// The four amounts summed per page and for the whole listing.
enum Amount { Value, Interest, Discount, Last, AmountCount };

QString amountText(Money v, int width)
{
    return PadSpaceLeft(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v), width);
}

// A field missing from the dataset counts as zero, like a null one, so a search without it can
// still be listed.
Money moneyOf(const ClientDataSet& s, const char* name)
{
    const DataField* f = s.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asMoney() : Money();
}

QString textOf(const ClientDataSet& s, const char* name)
{
    const DataField* f = s.FindField(QString::fromLatin1(name));
    if (!f || f->isNull())
        return QString();
    if (f->type() == FieldType::Date || f->type() == FieldType::DateTime)
        return DisplayFormat::DateText(f->asDate());
    return f->asString().trimmed();
}

class Listing
{
public:
    // `paid` changes the heading of the last amount here and its source field in row(). The
    // columns with no field must stay four, side by side, in the order of Amount and just before
    // the final column, because row() and totals() find the amounts by position.
    explicit Listing(bool paid)
        : m_columns{{"Lancamento", "ACR_SYSDATE", 10, false},  {"Pedido", "ODS_ID", 7, true},
                    {"NF-E", "DVS_NUMBER", 8, true},           {"ECF", "POS_CCF", 10, false},
                    {"Razão Social", "PEO_NAME", 15, false},   {"Vencimento", "ACR_DATEVENCTO", 10, false},
                    {"Forma de Pagto", "PAY_DESCRIPTION", 13, false}, {"Dt. Pgto", "ACR_DATEPAYMENT", 10, false},
                    {"Titulo", "ACR_GROUPED", 8, true},        {"Parcela", "ACR_NUMBERPARC", 6, true},
                    {"Baixa", "ACR_DATEREDUCTION", 10, false}, {"Vlr Titulo", nullptr, 12, true},
                    {"Juro(s)", nullptr, 8, true},             {"Desconto", nullptr, 10, true},
                    {paid ? "Valor Baixado" : "Total", nullptr, 14, true}, {"Imp", "ACR_PRINTBILLET", 3, false}}
        , m_paid(paid)
    {
        int at = 0;
        for (const Column& c : m_columns) {
            // A header wider than its values widens the column; the values keep their width.
            const int span = qMax(c.width, int(QString::fromUtf8(c.title).size()));
            m_at.push_back(at);
            m_span.push_back(span);
            // The 1 leaves a blank between columns. "Forma de Pagto" has 14 characters against a
            // width of 13, so its column starts at 66, spans 14, and Dt. Pgto starts at 81.
            at += span + 1;
        }
        // Takes off the blank counted after the last column: 172 becomes 171.
        m_width = at - 1;
    }

    int width() const { return m_width; }

    void header(TextDocument& doc) const
    {
        doc.printRule(m_width);
        for (size_t i = 0; i < m_columns.size(); ++i)
            put(doc, i, QString::fromUtf8(m_columns[i].title), i + 1 == m_columns.size(), false);
        doc.printRule(m_width);
    }

    // Adds to `sums` rather than setting it, so the caller passes a fresh array for each record.
    void row(TextDocument& doc, const ClientDataSet& s, Money (&sums)[AmountCount]) const
    {
        // Vlr Titulo includes two extra fields: 100.00 with 2.00 in ACR_VALUEMULTA and 3.00 in
        // ACR_VALUEACRESCIMO prints 105.00.
        const Money amounts[AmountCount] = {
            moneyOf(s, "ACR_VALUE") + moneyOf(s, "ACR_VALUEMULTA") + moneyOf(s, "ACR_VALUEACRESCIMO"),
            moneyOf(s, "ACR_VALUEJURO"), moneyOf(s, "ACR_VALUEDISCOUNT"),
            m_paid ? moneyOf(s, "ACR_VALUEDOWNLOADED") : moneyOf(s, "TOTAL")};
        int amount = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const Column& c = m_columns[i];
            const QString text = c.field ? textOf(s, c.field) : DisplayFormat::FormatMoney(QStringLiteral(",0.00"), amounts[amount++]);
            put(doc, i, text, i + 1 == m_columns.size(), true);
        }
        for (int a = 0; a < AmountCount; ++a)
            sums[a] += amounts[a];
    }

    // "Total: " (or "Total Geral: ") ending at the first amount column, then the sums.
    void totals(TextDocument& doc, const QString& caption, const Money (&sums)[AmountCount]) const
    {
        // 16 columns less the final one and the four amounts give index 11, Vlr Titulo, which
        // starts at 120. "Total: " with its 7 characters then starts at 112 and leaves column 119
        // blank.
        const size_t first = m_columns.size() - 1 - AmountCount;
        doc.printAt(qMax(0, m_at[first] - 1 - int(caption.size())), caption, false);
        for (int a = 0; a < AmountCount; ++a)
            doc.printAt(m_at[first + size_t(a)], amountText(sums[a], m_span[first + size_t(a)]), a + 1 == AmountCount);
    }

private:
    void put(TextDocument& doc, size_t i, const QString& text, bool last, bool value) const
    {
        const Column& c = m_columns[i];
        // Values are cut at their own width, headings are not. Right-aligned text is padded to the
        // span, so an instalment number, cut at 6, still ends under the 7 characters of "Parcela".
        const QString cut = value ? text.left(c.width) : text;
        doc.printAt(m_at[i], c.right ? PadSpaceLeft(cut, m_span[i]) : cut, last);
    }

    std::vector<Column> m_columns;
    std::vector<int> m_at;
    std::vector<int> m_span;
    int m_width = 0;
    bool m_paid;
};

} // namespace

TextDocument ReceivablesListing(ClientDataSet& search, ReceivableStatus status)
{
    // Indexed by the enum value, so the order must follow ReceivableStatus.
    const char* const titles[] = {"Ctas à receber [ A Vencer ]", "Ctas à receber [ Vencido(s) ]", "Ctas à receber [ Pago(s) ]"};
    const QString title = QString::fromUtf8(titles[int(status)]);
    const Listing listing(status == ReceivableStatus::Paid);
    TextDocument doc;
    doc.beginDoc(title);
    doc.setOrientation(TextDocument::Orientation::Landscape);
    doc.setFontSize(14);
    doc.printAt(0, title);
    doc.setFontSize(8);
    listing.header(doc);
    Money page[AmountCount];
    Money all[AmountCount];
    // 0 stands for no position to go back to. A closed dataset still gives a document, with
    // headings and zero totals.
    const ClientDataSet::Bookmark here = search.Active() ? search.GetBookmark() : 0;
    int onPage = 0;
    if (search.Active()) {
        for (search.First(); !search.Eof(); search.Next()) {
            // Checked before the record is printed, so a list that exactly fills a page does not
            // open an empty one.
            if (onPage == kListingRowsPerPage) {
                listing.totals(doc, QStringLiteral("Total: "), page);
                doc.newPage();
                listing.header(doc);
                for (Money& m : page)
                    m = Money();
                onPage = 0;
            }
            Money rowSums[AmountCount];
            listing.row(doc, search, rowSums);
            for (int a = 0; a < AmountCount; ++a) {
                page[a] += rowSums[a];
                all[a] += rowSums[a];
            }
            ++onPage;
        }
        if (here && search.BookmarkValid(here))
            search.GotoBookmark(here);
    }
    doc.printRule(listing.width());
    // Closes the last page, whose sums no page break has printed.
    listing.totals(doc, QStringLiteral("Total: "), page);
    listing.totals(doc, QStringLiteral("Total Geral: "), all);
    doc.printAt(0, QStringLiteral("Pagina(%1)").arg(doc.pageNumber(), 3, 10, QLatin1Char('0')));
    doc.endDoc();
    return doc;
}
