/*
 * Turns stock movements into signed rows of a caller's dataset and reads balances back with SQL.
 * AppendItemCredits walks a document's items and hands each stock-controlled one to
 * AppendStockRow, which derives both the sign and the 'C' or 'D' code from one StockDirection so
 * that the two agree. ClearStockRows and VoidStockRows take such rows back, by deletion or by
 * status. The row functions change only the dataset, while the balance functions ask the database
 * directly and so do not count rows still waiting for the document's apply.
 */
#include "purchasing/StockLedger.h"

#include "core/lookups/BusinessLookups.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "purchasing/TDmDriveBuy.h"

namespace {

DataField* field(ClientDataSet& rows, const char* name)
{
    return rows.FieldByName(QString::fromLatin1(name));
}

// Product lists are asked in slices, each product a bound value of its own.
constexpr int kProductsPerQuestion = 200;

} // namespace

// The magnitude is taken before the sign is chosen: -3 as a credit gives 3, and both 3 and -3 as a
// debit give -3.
Money SignedStockQuantity(Money quantity, StockDirection direction)
{
    const Money moved = quantity.abs();
    return direction == StockDirection::Credit ? moved : -moved;
}

QString StockDirectionCode(StockDirection direction)
{
    return direction == StockDirection::Credit ? QStringLiteral("C") : QStringLiteral("D");
}

void AppendStockRow(ClientDataSet& rows, const StockMove& move)
{
    rows.Append();
    field(rows, "PRS_ID")->setAsInteger(move.key);
    field(rows, "PRD_ID")->setAsInteger(move.productId);
    field(rows, "PRS_QTDE")->setAsMoney(SignedStockQuantity(move.quantity, move.direction));
    field(rows, "PRS_STATUS")->setAsString(QStringLiteral("A"));
    field(rows, "PRS_DC")->setAsString(StockDirectionCode(move.direction));
    field(rows, "SYS_DATE")->setAsDate(move.date);
    field(rows, "COP_ID")->setValue(move.companyId);
    // Needs both a column name and a valid id; with either one lacking the document column is not
    // touched.
    if (!move.documentColumn.isEmpty() && move.documentId.isValid())
        rows.FieldByName(move.documentColumn)->setValue(move.documentId);
    // FindField instead of FieldByName, so a dataset whose query lacks PRS_TYPEADJUST is accepted
    // too.
    if (DataField* kind = rows.FindField(QStringLiteral("PRS_TYPEADJUST")))
        kind->setValue(move.adjustKind);
    rows.Post();
}

void AppendItemCredits(ClientDataSet& rows, ClientDataSet& items, const char* quantityField, const StockMove& document,
                       int& nextKey)
{
    // The fields are looked up once and then follow the cursor, which this loop leaves at the end
    // of the items.
    DataField* controlled = field(items, "PRD_CONTROLSTOCK");
    DataField* product = field(items, "PRD_ID");
    DataField* quantity = field(items, quantityField);
    for (items.First(); !items.Eof(); items.Next()) {
        // Trimmed so that a blank-padded flag still matches. A skipped item uses no key: with
        // nextKey 50 and flags S, N, S the rows get 50 and 51, and nextKey ends at 52.
        if (controlled->asString().trimmed() != QLatin1String("S"))
            continue;
        // The copy carries date, company and document; whatever key, product, quantity and
        // direction the caller left in `document` is overwritten.
        StockMove move = document;
        move.key = nextKey++;
        move.productId = product->asInteger();
        move.quantity = AmountOf(quantity->value());
        move.direction = StockDirection::Credit;
        AppendStockRow(rows, move);
    }
}

int StockControlledItems(const ClientDataSet& items)
{
    const int flag = items.FieldByName(QStringLiteral("PRD_CONTROLSTOCK"))->index();
    int n = 0;
    // Reads by row index, so the cursor of the items stays where the caller has it.
    for (int row = 0; row < items.VisibleRowCount(); ++row)
        n += items.ValueAt(row, flag).toString().trimmed() == QLatin1String("S") ? 1 : 0;
    return n;
}

void ClearStockRows(ClientDataSet& rows)
{
    // Deletes from the front until nothing is left; stepping with Next after a Delete could pass
    // over the row that moved up.
    while (!rows.IsEmpty()) {
        rows.First();
        rows.Delete();
    }
}

int VoidStockRows(ClientDataSet& rows)
{
    int active = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // Rows already void are neither edited nor counted: A, I, A answers 2, and a second call
        // answers 0.
        if (field(rows, "PRS_STATUS")->asString().trimmed() == QLatin1String("I"))
            continue;
        ++active;
        rows.Edit();
        field(rows, "PRS_STATUS")->setAsString(QStringLiteral("I"));
        rows.Post();
    }
    return active;
}

const QStringList& StockAdjustKindNames()
{
    // The position is the stored PRS_TYPEADJUST value, so reordering the names would relabel
    // existing rows.
    static const QStringList names{QStringLiteral("ACERTO"),          QStringLiteral("QUEBRA"),
                                   QStringLiteral("CONSUMO INTERNO"), QStringLiteral("VALIDADE"),
                                   QStringLiteral("TRANSF. INDUSTRIALIZACAO"), QStringLiteral("PRODUCAO"),
                                   QStringLiteral("OUTROS")};
    return names;
}

QString StockAdjustKindName(const QVariant& kind)
{
    bool ok = false;
    // `ok` stays false for a null kind and for text that is no number. 3 gives "VALIDADE"; 7 is
    // past the end and gives " - ".
    const int k = kind.isValid() && !kind.isNull() ? kind.toInt(&ok) : -1;
    if (!ok || k < 0 || k >= StockAdjustKindNames().size())
        return QStringLiteral(" - ");
    return StockAdjustKindNames().at(k);
}

Money StockBalance(DbConnection& connection, int productId)
{
    return GetProductStock(connection, productId);
}

Money StockBalance(DbConnection& connection, int productId, int companyId)
{
    // SUM over no rows is NULL, which AmountOf turns into 0.
    return AmountOf(connection.queryValue(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK "
                                                        "WHERE PRD_ID = :PRD_ID AND PRS_STATUS = 'A' AND COP_ID = :COP_ID"),
                                         {{QStringLiteral("PRD_ID"), productId}, {QStringLiteral("COP_ID"), companyId}}));
}

QHash<int, Money> StockBalances(DbConnection& connection, const QList<int>& productIds)
{
    QHash<int, Money> out;
    // Zeros go in first because GROUP BY returns no row for a product without movements.
    for (int id : productIds)
        out.insert(id, Money());
    // 450 products take three statements, of 200, 200 and 50. A product listed twice is still
    // right, since insert replaces its sum instead of adding to it.
    for (qsizetype from = 0; from < productIds.size(); from += kProductsPerQuestion) {
        QStringList marks;
        QVariantMap params;
        for (qsizetype i = from; i < productIds.size() && i < from + kProductsPerQuestion; ++i) {
            const QString name = QStringLiteral("P%1").arg(i - from);
            marks << QLatin1Char(':') + name;
            params.insert(name, productIds.at(i));
        }
        const DbResult r = connection.query(QStringLiteral("SELECT PRD_ID, SUM(STOK_ACCT) FROM PRODUCTXSTOCKACCOUNT "
                                                           "WHERE PRD_ID IN (%1) GROUP BY PRD_ID")
                                                .arg(marks.join(QStringLiteral(", "))),
                                            params);
        for (int row = 0; row < r.rowCount(); ++row)
            out.insert(r.value(row, 0).toInt(), AmountOf(r.value(row, 1)));
    }
    return out;
}

// Debit rows are stored negative, so credits of 10 and debits of -4 total 6 by plain addition.
// ELSE 0 keeps a company with credits only at a debit of 0.
QList<CompanyStock> StockByCompany(DbConnection& connection, int productId)
{
    // Asked product after product by the movement browser: kept prepared.
    const DbResult r = connection
                           .prepareOnce(QStringLiteral(
                               "SELECT COP_ID, SUM(CASE WHEN PRS_DC = 'C' THEN PRS_QTDE ELSE 0 END), "
                               "SUM(CASE WHEN PRS_DC = 'D' THEN PRS_QTDE ELSE 0 END) FROM PRODUCTXSTOCK "
                               "WHERE PRD_ID = :PRD_ID AND PRS_STATUS <> 'I' AND COP_ID IS NOT NULL GROUP BY COP_ID ORDER BY COP_ID"))
                           .query({{QStringLiteral("PRD_ID"), productId}});
    QList<CompanyStock> out;
    for (int row = 0; row < r.rowCount(); ++row)
        out.append({r.value(row, 0).toInt(), AmountOf(r.value(row, 1)), AmountOf(r.value(row, 2))});
    return out;
}
