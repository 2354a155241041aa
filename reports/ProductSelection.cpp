/*
 * Supplies the statement, criteria and column hints of a product search, and keeps the user's
 * marks on the rows it returns. The SELECT puts a blank X column first, and the mark functions
 * find that column through kMarkColumn and change it in the dataset. ToggleMark and MarkAll write
 * through Edit and Post, so both need an active dataset that has rows. MarkAll takes its result
 * from CountMarks, which reads the rows by index and leaves the cursor alone.
 */
#include "reports/ProductSelection.h"

#include "core/helpers/TextLayout.h"
#include "platform/dataset/ClientDataSet.h"

const SearchKindDef& ProductSelectionKind()
{
    static const SearchKindDef kind = [] {
        SearchKindDef d;
        d.id = 8;
        d.name = QStringLiteral("skProduct");
        // X is a single space, which CountMarks trims away, so a fresh result has no marks. The
        // stock sum falls back to 0 when a controlled product has no active stock rows, since SUM
        // over no rows is null.
        d.select = QStringLiteral(
            "SELECT CAST(' ' AS CHAR(1)) AS X, PRD.PRD_ID AS \"Codigo\", PRD.PRD_DESCRIPTION AS \"Produto\", "
            "PRD.PRD_CODFISCAL AS \"Codigo Fiscal\", PRD.PRD_NCM AS \"NCM\", PRD.PRD_BARCODE AS \"EAN\", "
            "PRD.PRD_PRICESALE AS \"Pço de Venda\", "
            "CASE WHEN PRD.PRD_CONTROLSTOCK = 'S' THEN COALESCE((SELECT SUM(CAST(PRS.PRS_QTDE AS NUMERIC(18, 4))) "
            "FROM PRODUCTXSTOCK PRS WHERE PRS.PRD_ID = PRD.PRD_ID AND PRS.PRS_STATUS = 'A'), 0) ELSE 0 END AS \"Estoque\", "
            "PRD.PRD_EMBSALE AS \"Embalagem\", "
            "TRIM(CASE WHEN PRD.PRD_TYPEDISCOUNT = 'P' THEN 'Porcentagem' ELSE 'Valor' END) AS \"Tipo de Desc\", "
            "COALESCE(PRD.PRD_VALUEDISCOUNT, 0) AS \"Vlr Max. Desc\" FROM PRODUCT PRD");
        d.always = {QStringLiteral("PRD.PRD_STATUS = 'A'"), QStringLiteral("PRD.PRD_ID IS NOT NULL")};
        d.criteria = {{QStringLiteral("Descrição"), SearchMatch::TrimmedContains, QStringLiteral("PRD.PRD_DESCRIPTION"), {}},
                      {QStringLiteral("Codigo"), SearchMatch::EqualsNumber, QStringLiteral("PRD.PRD_ID"), {}},
                      {QStringLiteral("EAN"), SearchMatch::EqualsText, QStringLiteral("PRD.PRD_BARCODE"), {}},
                      {QStringLiteral("Codigo Fiscal"), SearchMatch::EqualsText, QStringLiteral("PRD.PRD_CODFISCAL"), {}}};
        // "Codigo", "Produto", the fiscal code as it comes, "NCM", "EAN", the price, the stock.
        d.widths = {45, 150, 0, 90, 90, 70, 70};
        // These names repeat the SELECT's aliases, so an alias and its entry here must change
        // together.
        d.amountColumns = {QStringLiteral("Pço de Venda"), QStringLiteral("Estoque"), QStringLiteral("Vlr Max. Desc")};
        return d;
    }();
    return kind;
}

void ToggleMark(ClientDataSet& rows)
{
    if (!rows.Active() || rows.IsEmpty())
        return;
    DataField* mark = rows.FieldByName(kMarkColumn);
    rows.Edit();
    mark->setValue(ToggleSelection(mark->asString()));
    rows.Post();
}

int MarkAll(ClientDataSet& rows, bool on)
{
    if (!rows.Active() || rows.IsEmpty())
        return 0;
    // The loop below leaves the cursor past the last row, so the user's place is saved first.
    const ClientDataSet::Bookmark current = rows.GetBookmark();
    DataField* mark = rows.FieldByName(kMarkColumn);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        rows.Edit();
        // kMarkColumn serves twice: its text "X" is both the column's name and the mark written
        // into it.
        mark->setValue(on ? kMarkColumn : QString());
        rows.Post();
    }
    if (rows.BookmarkValid(current))
        rows.GotoBookmark(current);
    return CountMarks(rows);
}

int CountMarks(const ClientDataSet& rows)
{
    if (!rows.Active())
        return 0;
    const DataField* mark = rows.FindField(kMarkColumn);
    if (!mark)
        return 0;
    int marked = 0;
    // Goes by row index because the dataset is const here and its cursor must not move.
    for (int r = 0; r < rows.VisibleRowCount(); ++r)
        if (!rows.ValueRefAt(r, mark->index()).toString().trimmed().isEmpty())
            ++marked;
    return marked;
}
