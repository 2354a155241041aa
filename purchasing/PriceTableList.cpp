/*
 * Reads and edits the price table's dataset, where the tick lives in column X and the label count
 * in ETIQUETA of the row itself. The functions that build labels, price rows, scale products,
 * export rows and totals share walk, which moves the caller's cursor over all or only the ticked
 * rows and then returns it to the bookmarked row. Their visitors read whatever row is current, so
 * what comes out depends on the ticks and counts posted by then. Only StampProductChecked touches
 * the database.
 */
#include "purchasing/PriceTableList.h"

#include "core/base/DayLog.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/DisplayFormat.h"
#include "core/helpers/TextLayout.h"
#include "platform/db/DbConnection.h"

namespace {

// A column the list does not carry reads as empty text, the same as an empty value.
QString text(const ClientDataSet& list, const char* name)
{
    const DataField* f = list.FindField(QString::fromUtf8(name));
    return f ? f->asString() : QString();
}

// A missing column and a null both give zero, so callers cannot tell "no price" from a price of
// zero.
Money amount(const ClientDataSet& list, const char* name)
{
    const DataField* f = list.FindField(QString::fromUtf8(name));
    return f && !f->isNull() ? f->asMoney() : Money();
}

// Empty, non-numeric, zero and negative counts all mean one label: "3" gives 3, "abc" and "0" give
// 1. The upper limit of 9999 is not applied here but in ParseLabelCount.
int labelCount(const ClientDataSet& list)
{
    bool ok = false;
    const int n = text(list, "ETIQUETA").trimmed().toInt(&ok);
    return ok && n > 0 ? n : 1;
}

// Walks the rows (all, or the ticked ones) and puts the cursor back.
template <class Visit>
void walk(ClientDataSet& list, bool tickedOnly, Visit visit)
{
    if (!list.Active() || list.IsEmpty())
        return;
    // Taken before First moves the cursor. A visitor may edit and post its row but must not move
    // the cursor, because Next goes on from wherever it stands.
    const ClientDataSet::Bookmark at = list.GetBookmark();
    for (list.First(); !list.Eof(); list.Next())
        if (!tickedOnly || IsTicked(list))
            visit();
    if (at)
        list.GotoBookmark(at);
}

// Reads the current row, so it has to run inside walk or with the cursor already placed. Several
// texts are cut to a fixed length, and amounts become display text here.
ShelfLabel labelOf(const ClientDataSet& list, const QString& tradeName)
{
    ShelfLabel l;
    l.productId = list.FieldByName(QStringLiteral("PRD_ID"))->asInteger();
    l.description = text(list, "PRD_DESCRIPTION").left(50);
    l.reducedDescription = text(list, "PRD_DESCRIPRED");
    l.barcode = text(list, "PRD_BARCODE").left(15);
    l.price = DisplayFormat::FormatMoney(QStringLiteral(",0.00"), amount(list, "PRP_PRICESALE"));
    const Money promotion = amount(list, "PRD_PRPROMOTION");
    // Without a promotion above zero the text stays empty instead of reading "0,00".
    if (promotion > Money())
        l.promotionPrice = DisplayFormat::FormatMoney(QStringLiteral(",0.00"), promotion);
    if (const DataField* f = list.FindField(QStringLiteral("PRD_DTPROMOTION")); f && !f->isNull())
        l.promotionDate = f->asDate();
    l.tradeName = tradeName;
    l.fiscalCode = text(list, "PRD_CODFISCAL").left(12);
    l.copies = labelCount(list);
    l.unit = text(list, "PRD_EMBSALE").left(2);
    l.discountType = text(list, "TYPEDISCOUNT").trimmed().left(10);
    l.discount = DisplayFormat::FormatMoney(QStringLiteral(",0.00"), amount(list, "VALUEDISCOUNT"));
    l.stock = DisplayFormat::FormatMoney(QStringLiteral(",0.00"), amount(list, "ESTOQUE"));
    l.figure = text(list, "Figura Fiscal");
    return l;
}

} // namespace

bool IsTicked(const ClientDataSet& list)
{
    // The comparison is exact: a lower-case x or a blank beside the X does not count as ticked.
    return text(list, "X") == QLatin1String("X");
}

bool ToggleTick(ClientDataSet& list)
{
    if (!list.Active() || list.IsEmpty())
        return false;
    DataField* tick = list.FieldByName(QStringLiteral("X"));
    list.Edit();
    tick->setAsString(ToggleSelection(tick->asString()));
    const bool on = tick->asString() == QLatin1String("X");
    // Emptying the count means that a row ticked again later starts from one label.
    if (!on)
        list.FieldByName(QStringLiteral("ETIQUETA"))->setAsString(QString());
    list.Post();
    return on;
}

void TickAll(ClientDataSet& list, bool on)
{
    walk(list, false, [&] {
        if (on) {
            list.Edit();
            list.FieldByName(QStringLiteral("X"))->setAsString(QStringLiteral("X"));
            list.Post();
        } else {
            // ToggleTick also empties the label count of a row that loses its tick, which writing
            // the column directly would not do.
            ToggleTick(list);
        }
    });
}

void SetLabelCount(ClientDataSet& list, int count)
{
    // Unlike ToggleTick this does not test for an open, filled list, so the caller must stand on a
    // row.
    list.Edit();
    list.FieldByName(QStringLiteral("ETIQUETA"))->setAsString(count > 0 ? QString::number(count) : QString());
    list.Post();
}

QString PriceTableTotals(ClientDataSet& list)
{
    Money stock;
    int rows = 0;
    walk(list, false, [&] {
        ++rows;
        stock += amount(list, "ESTOQUE");
    });
    // The sum is cut to a whole number once, at the end: stocks of 1.5 and 1.5 show 3, whereas
    // cutting each row first would show 2.
    return QStringLiteral("Total de produto(s): ") + QString::number(stock.units() / Money::UnitsPerOne)
           + QStringLiteral(" /  Total de Registro(s): ") + QString::number(rows);
}

std::vector<ShelfLabel> BuildPrintTicket(ClientDataSet& list, const QString& tradeName, int* products, int* labels)
{
    std::vector<ShelfLabel> out;
    int ticked = 0;
    walk(list, true, [&] {
        ++ticked;
        ShelfLabel l = labelOf(list, tradeName);
        // The count is taken before copies is set to 1, because each printed label becomes its own
        // entry. Two ticked rows with counts 3 and empty give four entries, so products is 2 and
        // labels is 4.
        const int count = l.copies;
        l.copies = 1;
        out.insert(out.end(), size_t(count), l);
    });
    if (products)
        *products = ticked;
    if (labels)
        *labels = int(out.size());
    return out;
}

std::vector<ShelfLabel> GondolaLabels(ClientDataSet& list, const QString& tradeName)
{
    std::vector<ShelfLabel> out;
    // Here copies keeps the row's count, so a row with count 3 is one entry and not three.
    walk(list, true, [&] { out.push_back(labelOf(list, tradeName)); });
    return out;
}

OutcomeWith<int> ParseLabelCount(const QString& input)
{
    bool ok = false;
    const int n = input.trimmed().toInt(&ok);
    // Blank text, "2,5" and numbers too large for an int fail the conversion; 0 and 10000 fail the
    // range.
    if (!ok || n < 1 || n > 9999)
        return Outcome::Refusal(QStringLiteral("QTDETQ"), QStringLiteral("A quantidade de etiquetas deve ser de 1 a 9999"));
    return {Outcome::Success(), n};
}

Outcome StampProductChecked(DbConnection& db, int productId)
{
    try {
        db.execute(QStringLiteral("UPDATE PRODUCT SET PRD_CHECKLIST = 'S' WHERE PRD_ID = :ID"), {{QStringLiteral("ID"), productId}});
    } catch (const DbError& e) {
        // The database's words go to the day log as well as into the outcome, so the caller gets a
        // result instead of a DbError.
        WriteLog(QStringLiteral("Erro ao Gerar Etiqueta(s) [") + e.message() + QStringLiteral("]"));
        return Outcome::Failure(QStringLiteral("Erro ao Gerar Etiqueta(s)"), e.message());
    }
    return Outcome::Success();
}

std::vector<TickedProduct> TickedPriceRows(ClientDataSet& list)
{
    std::vector<TickedProduct> out;
    walk(list, true, [&] { out.push_back({list.FieldByName(QStringLiteral("PRD_ID"))->asInteger(), amount(list, "PRP_PRICESALE")}); });
    return out;
}

std::vector<ScaleProduct> TickedScaleRows(ClientDataSet& list)
{
    std::vector<ScaleProduct> out;
    walk(list, true, [&] {
        ScaleProduct p;
        p.id = list.FieldByName(QStringLiteral("PRD_ID"))->asInteger();
        // These texts are passed on at full length, unlike the ones labelOf cuts.
        p.barcode = text(list, "PRD_BARCODE");
        p.fiscalCode = text(list, "PRD_CODFISCAL");
        p.description = text(list, "PRD_DESCRIPTION");
        p.unit = text(list, "PRD_EMBSALE");
        p.salePrice = amount(list, "PRP_PRICESALE");
        p.promotionPrice = amount(list, "PRD_PRPROMOTION");
        if (const DataField* f = list.FindField(QStringLiteral("PRD_DTPROMOTION")); f && !f->isNull())
            p.promotionDate = f->asDate();
        p.validityDays = text(list, "Dias Validade").trimmed();
        out.push_back(p);
    });
    return out;
}

std::vector<ExportProduct> ExportRows(ClientDataSet& list)
{
    std::vector<ExportProduct> out;
    walk(list, false, [&] {
        // The values follow the member order of ExportProduct. Barcode, NCM and unit are all
        // strings, so swapping two of them would still compile.
        out.push_back({list.FieldByName(QStringLiteral("PRD_ID"))->asInteger(), text(list, "PRD_DESCRIPTION"), text(list, "PRD_BARCODE"),
                       text(list, "PRD_NCM"), text(list, "PRD_EMBSALE"), amount(list, "ESTOQUE"), amount(list, "PRP_PRICESALE")});
    });
    return out;
}
