// PreSaleCounter: keying an item (code, bar code, scale label, serial scale) and
// posting it.
#include "sales/presale/PreSaleCounter.h"

#include "core/base/DayLog.h"
#include "core/lookups/BusinessLookups.h"
#include "core/lookups/ReadShapes.h"
#include "core/lookups/ScannedProduct.h"
#include "core/sql/Sequences.h"
#include "platform/base/TivraError.h"
#include "platform/devices/scale/ScaleSetup.h"
#include "platform/devices/scale/ScaleWeighing.h"
#include "sales/StockGuard.h"
#include "sales/TDmOrderSale.h"

namespace {

// One statement finds the product and, for a product whose stock is controlled, its
// stock: a scan costs one round trip, whatever the code may stand for.
QString productSql(const char* key)
{
    // The condition in key is pasted into the statement as it stands, so it must be fixed text
    // with named parameters; what the clerk typed is bound by the caller. STOCK comes back null
    // for a product whose stock is not controlled, and 0 for a controlled one without active stock
    // rows.
    return QStringLiteral("SELECT PRD.PRD_ID, ") + ProductForSaleColumns(u"PRD") +
           QStringLiteral(", CASE WHEN PRD.PRD_CONTROLSTOCK = 'S' THEN (SELECT COALESCE(SUM(PRS.PRS_QTDE), 0) "
                          "FROM PRODUCTXSTOCK PRS WHERE PRS.PRD_ID = PRD.PRD_ID AND PRS.PRS_STATUS = 'A') END AS STOCK "
                          "FROM PRODUCT PRD WHERE PRD.PRD_STATUS = 'A' AND ") +
           QLatin1String(key);
}

const char* const kScaleSql =
    "SELECT FIRST 1 COP_ID, PST_MODELBALANCE, PST_BDRATBALANCE, PST_HANDSBALANCE, PST_PARITBALANCE, "
    "PST_STPBIBALANCE, PST_DATBTBALANCE, PST_PORTBALANCE FROM POSXSETTIGNS WHERE COP_ID = :COP_ID";

// Item keys drawn at a time: a pre-sale rarely holds more, so its scans draw none.
const int kItemKeyBlock = 30;

QString text(const DbResult& r, const char* column)
{
    return r.value(0, QString::fromLatin1(column)).toString().trimmed();
}

} // namespace

// Draws a block of item keys ahead of need. A failed draw is silent here, because nextItemKey()
// tries again when a key is really wanted and reports the failure then.
void PreSaleCounter::reserveItemKeys()
{
    if (m_nextItemKey > 0 && m_nextItemKey <= m_lastItemKey)
        return;
    bool ok = false;
    const int first = NextSequenceBlock(m_sale.Connection(), QStringLiteral("IOS_ID"), kItemKeyBlock, &ok);
    if (ok && first > 0) {
        // Both ends are inclusive: a block starting at 100 gives the keys 100 to 129.
        m_nextItemKey = first;
        m_lastItemKey = first + kItemKeyBlock - 1;
    }
}

// Hands out the next key of the block and draws a new block once the last was used: after 129 the
// counter stands at 130, beyond m_lastItemKey. A key handed out is not taken back, so an item that
// fails to post leaves a gap. Throws when no key can be drawn; PostItem() turns that into a
// failure.
int PreSaleCounter::nextItemKey()
{
    if (m_nextItemKey <= 0 || m_nextItemKey > m_lastItemKey) {
        bool ok = false;
        const int first = NextSequenceBlock(m_sale.Connection(), QStringLiteral("IOS_ID"), kItemKeyBlock, &ok);
        if (!ok || first <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave IOS_ID do item"));
        m_nextItemKey = first;
        m_lastItemKey = first + kItemKeyBlock - 1;
    }
    return m_nextItemKey++;
}

DataField* PreSaleCounter::itemField(const char* literal)
{
    // The reference points into the cache itself, so assigning to it stores the field for the next
    // call. The kept pointers are good only as long as the item dataset keeps the same field
    // objects.
    DataField*& field = m_itemFields[literal];
    if (!field)
        field = m_sale.cdsItemOrderSale->FieldByName(QString::fromLatin1(literal));
    return field;
}

// Looks the typed code up and fills the current item from the product. The weight, the weighed
// flag and the label total are reset first, so a failed lookup leaves none from the previous item.
// False means no product was picked, and the item's product fields were not written.
bool PreSaleCounter::findProduct(const QString& typed, std::optional<Money>& labelTotal)
{
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    const auto i = [this](const char* n) { return itemField(n); };
    m_scaleWeight = Money();
    m_screen.weighedItem = false;
    labelTotal.reset();
    if (m_itemEntryEnabled && items->State() == DataSetState::Browse)
        items->Edit();
    const QString code = typed.trimmed();
    DbResult r;
    int row = 0;
    if (m_screen.codeByEan) {
        // The code, its EAN-13 form and the product a scale label names, in one lookup.
        static const QString sql = productSql("PRD.PRD_BARCODE IN (:C0, :C1, :C2)");
        const ScannedCode scan = ReadScannedCode(code, LabelLayout());
        const QStringList codes = ScannedLookupCodes(scan);
        // QStringList::value() gives a null string for a position that does not exist, so the
        // three parameters are bound even when the scan yields fewer codes.
        r = m_sale.Lookup(sql, {{QStringLiteral("C0"), codes.value(0)},
                                {QStringLiteral("C1"), codes.value(1)},
                                {QStringLiteral("C2"), codes.value(2)}});
        // Built in the order of the result rows, so that the picked row number can be used
        // directly as an index into r.
        QList<ScannedMatch> matches;
        for (int n = 0; n < r.rowCount(); ++n)
            matches.append({r.value(n, "PRD_BARCODE").toString(),
                            r.value(n, "PRD_PESADO").toString().trimmed() == QLatin1String("S")});
        const ScannedPick pick = PickScannedProduct(scan, matches);
        if (pick.row < 0)
            return false;
        row = pick.row;
        if (pick.byLabel && scan.label->hasTotal())
            labelTotal = scan.label->total;
    } else {
        // toInt() also fails for a number beyond the int range, so such a code ends as not found
        // without a query.
        bool number = false;
        const int id = code.toInt(&number);
        if (!number || id <= 0)
            return false;
        static const QString byId = productSql("PRD.PRD_ID = :ID");
        r = m_sale.Lookup(byId, {{QStringLiteral("ID"), id}});
    }
    if (r.isEmpty())
        return false;
    i("PRD_ID")->setValue(r.value(row, "PRD_ID"));
    i("PRD_BARCODE")->setValue(r.value(row, "PRD_BARCODE"));
    for (const char* n : {"PRD_DESCRIPTION", "PRD_DESCRIPRED", "PRD_TYPEDISCOUNT", "PRD_CONTROLSTOCK",
                          "PRD_VALUEDISCOUNT", "PRD_NCM", "PRD_PRPROMOTION", "PRD_PRICESALE"})
        i(n)->setValue(r.value(row, QString::fromLatin1(n)));
    // From here the product's values are copied under the item's own column names; the unit price
    // starts as the product's sale price.
    i("IOS_TYPEDISCOUNT")->setValue(r.value(row, "PRD_TYPEDISCOUNT"));
    i("IOS_VALUEUNIT")->setValue(r.value(row, "PRD_PRICESALE"));
    i("IOS_EMBSALE")->setValue(r.value(row, "PRD_EMBSALE"));
    // Kept for the stock check in PostItem(), which reads the stock again only if the item is of
    // another product.
    m_stockProduct = r.value(row, "PRD_ID").toInt();
    m_stock = VariantMoney(r.value(row, "STOCK"));
    // Both conditions count: a product marked 'S' but sold in a unit other than KLG is not sent to
    // the scale, and EnterCode() gives it the quantity 1 unless a label total decides.
    m_screen.weighedItem = r.value(row, "PRD_PESADO").toString().trimmed() == QLatin1String("S") &&
                           r.value(row, "PRD_EMBSALE").toString().trimmed() == QLatin1String("KLG");
    return true;
}

// Takes a code from the seller check through the lookup to a quantity, then lets continueEntry()
// post the item or wait for the clerk. The inner try reports errors of the entry itself to the
// caller; an exception from the checks before it is only logged and ends as nothing to do.
OutcomeWith<PreSaleEntry> PreSaleCounter::EnterCode(const QString& typed)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    const auto i = [this](const char* n) { return itemField(n); };
    const auto onCode = [](const QString& message) { return Outcome::Refusal(kPreSaleCodeField, message); };
    try {
        // An empty code is no error: it blanks the item being keyed, if there is one, and succeeds
        // with the code field named in the result.
        if (typed.trimmed().isEmpty()) {
            if (items->State() == DataSetState::Insert || items->State() == DataSetState::Edit)
                for (const char* n : {"PRD_DESCRIPTION", "IOS_QUANTIDY", "IOS_VALUEUNIT", "IOS_VALUEDISCOUNT"})
                    i(n)->clear();
            Outcome r = Outcome::Success();
            r.field = kPreSaleCodeField;
            return r;
        }
        if (order->FieldByName(QStringLiteral("SLM_NAME"))->asString().isEmpty())
            return Outcome::Refusal(QStringLiteral("SLM_ID"), QStringLiteral("Informe o Vendedor antes de Iniciar a Venda!"));
        if (!m_itemEntryEnabled)
            return Outcome::NothingToDo();
        try {
            // A product number must fit an int, which has at most ten digits, so anything longer
            // is refused before the lookup.
            if (!m_screen.codeByEan && typed.trimmed().size() > 10)
                return onCode(QStringLiteral("Produto Invalido!"));
            if (items->State() == DataSetState::Browse)
                InsertItem();
            // The placeholder marks an item not yet posted. PostItem() replaces it with a real
            // key, PriceLeft() posts only items that carry it, and keyedQuantity() leaves them
            // out.
            if (i("IOS_ID")->isNull())
                i("IOS_ID")->setAsInteger(kPreSalePlaceholder);
            std::optional<Money> labelTotal;
            if (!findProduct(typed, labelTotal))
                return onCode(QStringLiteral("Produto não encontrado !"));
            m_screen.priceEditable = Parameter(QStringLiteral("UPDATEPRICE")) == QLatin1String("1") || m_screen.quantityEnabled;
            const Money unit = FieldMoney(i("IOS_VALUEUNIT"));
            // The quantity has one of three sources, tried in this order: the label's total, the
            // scale, or one unit. A label total of 12.50 at a unit price of 5.00 gives 2.5.
            if (labelTotal) {
                // The label's price decides the quantity, whatever weight it carries.
                i("IOS_QUANTIDY")->setAsMoney(labelTotal->div(unit, Rounding::HalfEven));
            } else if (m_screen.weighedItem) {
                // When the scale cannot be activated the quantity is left as it is and the entry
                // goes on. If it is still empty, PostItem() refuses the item and opens the
                // quantity for typing.
                if (ActivateScale(order->FieldByName(QStringLiteral("COP_ID"))->asInteger())) {
                    // The item waits for its weight with the total it has so far.
                    m_sale.StoreItemTotal();
                    // The entry pauses here; WeighingDone() takes it up again with the reading.
                    return {Outcome::Success(), PreSaleEntry{true, true, false}};
                }
            } else {
                i("IOS_QUANTIDY")->setAsMoney(Money::fromInt(1));
            }
            return continueEntry();
        } catch (const TivraError& e) {
            return {Outcome::Failure(e.message()), PreSaleEntry{true, false, false}};
        } catch (const std::exception& e) {
            return {Outcome::Failure(QString::fromUtf8(e.what())), PreSaleEntry{true, false, false}};
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro barcode KeyExit[") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    return Outcome::NothingToDo();
}

// The common end of EnterCode() and WeighingDone(), run when the quantity step is over. An item
// without a price above zero goes no further; otherwise it is posted at once, or left open when
// the quantity is to be typed.
OutcomeWith<PreSaleEntry> PreSaleCounter::continueEntry()
{
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    if (FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUEUNIT"))) <= Money())
        return {Outcome::Refusal(kPreSaleCodeField, QStringLiteral("Produto sem preço de venda!")), PreSaleEntry{true}};
    OutcomeWith<PreSaleEntry> entry{Outcome::Success(), PreSaleEntry{true}};
    if (m_screen.quantityEnabled) {
        // The clerk types the quantity: the item shows its total meanwhile (a post
        // stores it again).
        m_sale.StoreItemTotal();
        entry.field = QStringLiteral("IOS_QUANTIDY");
    } else {
        const Outcome posted = PostItem();
        // Copies only the Outcome part of the entry, its status, message and field, and leaves the
        // PreSaleEntry value in place, so that posted can be set next.
        static_cast<Outcome&>(entry) = posted;
        entry.value.posted = posted.ok();
    }
    // Written after PostItem(), also when that refused the item.
    m_screen.status[0] = QStringLiteral("Item Habilitado");
    return entry;
}

// Takes the result of a weighing that EnterCode() or a new reading started. A weight above zero
// becomes the item's quantity; with goOn the entry continues to the posting, without it the item
// stays open with the quantity field named. A weight of zero counts as no weight.
OutcomeWith<PreSaleEntry> PreSaleCounter::WeighingDone(const ScaleWeighResult& result, bool goOn)
{
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    const QString quantity = QStringLiteral("IOS_QUANTIDY");
    if (result.weight && *result.weight > Money()) {
        m_scaleWeight = *result.weight;
        // A value can be set only while the dataset is in an editing state, and the item may have
        // been left in Browse by then.
        if (items->State() == DataSetState::Browse)
            items->Edit();
        items->FieldByName(quantity)->setAsMoney(m_scaleWeight);
        if (goOn)
            return continueEntry();
        OutcomeWith<PreSaleEntry> entry{Outcome::Success(), PreSaleEntry{true}};
        entry.field = quantity;
        return entry;
    }
    // No weight: the clerk is told why and types the quantity or reads again (F9).
    m_screen.quantityEnabled = true;
    m_screen.priceEditable = true;
    // A cancelled weighing returns success without a message, though the quantity and price were
    // opened for typing just above.
    if (result.cancelled) {
        OutcomeWith<PreSaleEntry> entry{Outcome::Success(), PreSaleEntry{true}};
        entry.field = quantity;
        return entry;
    }
    // The reported error comes first; the text of the last reading is used only when there is
    // none.
    const QString why = !result.error.isEmpty() ? result.error : ScaleReadingText(result.last);
    return {Outcome::Refusal(quantity, QStringLiteral("Peso não lido: ") + why +
                                           QStringLiteral(". Informe a quantidade ou tecle F9 para ler a balança novamente.")),
            PreSaleEntry{true}};
}

// True only when the company has a settings row and the scale accepts it. A missing row and an
// exception both give false, so EnterCode() carries on without a scale instead of stopping the
// sale.
bool PreSaleCounter::ActivateScale(int companyId)
{
    try {
        const DbResult r = m_sale.Query(QString::fromLatin1(kScaleSql), {{QStringLiteral("COP_ID"), companyId}});
        if (r.isEmpty())
            return false;
        StoredScaleSettings stored;
        stored.model = r.value(0, "PST_MODELBALANCE").toInt();
        stored.baud = text(r, "PST_BDRATBALANCE");
        stored.dataBits = text(r, "PST_DATBTBALANCE");
        stored.parity = text(r, "PST_PARITBALANCE");
        stored.stopBits = text(r, "PST_STPBIBALANCE");
        stored.handshake = text(r, "PST_HANDSBALANCE");
        stored.port = text(r, "PST_PORTBALANCE");
        return ActivateScaleFromStored(m_scale, stored);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao ativar Balança ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Posts the keyed item when the price is left, provided it has a product, a quantity and a price
// above zero. An item that already has its real key is not posted from here.
Outcome PreSaleCounter::PriceLeft()
{
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    const auto i = [this](const char* n) { return itemField(n); };
    try {
        if (items->State() == DataSetState::Browse || i("PRD_DESCRIPTION")->asString().isEmpty())
            return Outcome::NothingToDo();
        if (FieldMoney(i("IOS_QUANTIDY")) > Money() && FieldMoney(i("IOS_VALUEUNIT")) > Money() &&
            i("IOS_ID")->asInteger() == kPreSalePlaceholder)
            return PostItem();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao carregar dados [") + QString::fromUtf8(e.what()) +
                                QStringLiteral(" ] Entre em contato com o suporte !"));
    }
    return Outcome::NothingToDo();
}

// Adds up what the other rows of this pre-sale hold of the product. The current row is skipped
// because PostItem() adds its quantity itself, and rows without a real key are not yet part of the
// sale. Rows are read by index, so the cursor and the item being edited stay as they are.
Money PreSaleCounter::keyedQuantity(int productId)
{
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    const int key = itemField("IOS_ID")->index();
    const int product = itemField("PRD_ID")->index();
    const int quantity = itemField("IOS_QUANTIDY")->index();
    const int current = items->ActiveRow();
    Money keyed;
    for (int row = 0; row < items->VisibleRowCount(); ++row) {
        const QVariant& id = items->ValueRefAt(row, key);
        if (row == current || id.isNull() || id.toInt() == kPreSalePlaceholder ||
            items->ValueRefAt(row, product).toInt() != productId)
            continue;
        keyed += VariantMoney(items->ValueRefAt(row, quantity));
    }
    return keyed;
}

// Checks the current item, gives it a key if it has none, and posts it. The checks for product,
// quantity, price and stock come first, so a refused item uses up no key and remains open for
// correction. With repost the stock check is skipped and no new item is opened afterwards.
Outcome PreSaleCounter::PostItem(bool repost)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    const auto i = [this](const char* n) { return itemField(n); };
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    // Returned when an exception other than TivraError is caught: the caller gets nothing to do
    // with the code field named, and the message goes to the log alone.
    Outcome failed = Outcome::NothingToDo();
    failed.field = kPreSaleCodeField;
    try {
        if (i("PRD_ID")->isNull())
            return Outcome::Refusal(kPreSaleCodeField, QStringLiteral("Produto não adicionado !"));
        if (FieldMoney(i("IOS_QUANTIDY")) <= Money()) {
            // A weighed item arrives here without a quantity when the scale gave none, so the
            // fields are opened and the clerk can type it.
            if (m_screen.weighedItem) {
                m_screen.quantityEnabled = true;
                m_screen.priceEditable = true;
            }
            return Outcome::Refusal(QStringLiteral("IOS_QUANTIDY"), QStringLiteral("A quantidade do produto deve ser informado!"));
        }
        if (FieldMoney(i("IOS_VALUEUNIT")).isZero())
            return Outcome::Refusal(QStringLiteral("IOS_VALUEUNIT"),
                                    QStringLiteral("O Valor Unitário do produto deve ser informado!"));
        // A re-post (the command closing) is of an item whose stock is already debited.
        if (!repost && FieldText(o("TPT_GERESTOCK")) == QLatin1String("S") &&
            FieldText(i("PRD_CONTROLSTOCK")) == QLatin1String("S")) {
            const int product = i("PRD_ID")->asInteger();
            // The stock read with the scan is reused for the same product; for another one, such
            // as an older item opened again, it is read from the database.
            const Money stock = product == m_stockProduct ? m_stock : GetProductStock(m_sale.Connection(), product);
            // With a stock of 10 and 7 already on other rows, a quantity of 4 makes 11 and is
            // refused, while 3 makes exactly 10 and passes. The parameter NOTCHECKSTOCK set to 1
            // lets the shortage through.
            if (FieldMoney(i("IOS_QUANTIDY")) + keyedQuantity(product) > stock &&
                Parameter(QStringLiteral("NOTCHECKSTOCK")) != QLatin1String("1"))
                return Outcome::Refusal(kPreSaleCodeField, StockShortageText(i("PRD_DESCRIPTION")->asString()));
        }
        // Remembered before the key is replaced, because the choice after the post depends on
        // whether the item was new.
        const bool placeholder = i("IOS_ID")->isNull() || i("IOS_ID")->asInteger() == kPreSalePlaceholder;
        if (placeholder) {
            if (items->State() == DataSetState::Browse)
                items->Edit();
            i("IOS_ID")->setAsInteger(nextItemKey());
            if (Parameter(QStringLiteral("UPDATEPRICE")) == QLatin1String("1")) {
                m_screen.quantityEnabled = true;
                m_screen.priceEditable = true;
            }
        } else if (items->State() == DataSetState::Browse) {
            items->Edit();
        }
        // The quantity stays as keyed or weighed: it is never worked back from a total.
        m_sale.StoreItemTotal();
        items->Post();
        // Must be read before InsertItem() below, which starts another item and so changes the
        // active row.
        m_postedRow = items->ActiveRow();
        m_screen.weighedItem = false;
        setLoadedStatus();
        // A new item is followed at once by an empty one for the next scan; after a change to an
        // existing item, or a re-post, the item panel is closed instead.
        if (placeholder && !repost)
            InsertItem();
        else
            m_screen.itemPanelEnabled = false;
        // Entry by product number lasts for one posted item; the next code is read as a bar code
        // again.
        m_screen.codeByEan = true;
        Totalize();
        Outcome r = Outcome::Success();
        r.field = kPreSaleCodeField;
        return r;
    } catch (const TivraError& e) {
        // The message of a TivraError reaches the caller as well as the log, for example when no
        // item key could be drawn.
        WriteLog(QStringLiteral("Erro ao validar PostItem[") + e.message() + QStringLiteral("]"));
        return Outcome::Failure(e.message(), QString(), kPreSaleCodeField);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao validar PostItem[") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    return failed;
}
