/*
 * Fills and checks one item line of an order, from the product typed or scanned to the posted row.
 * The ways of entering a product put its PRD_ID in the item and end in ProductEntered(), which
 * loads the fiscal and price data through loadItemProduct(). SaveItem() checks discount and stock,
 * loads the product again without repricing it, and then posts. The flag m_keepUnitPrice links
 * these steps: cleared, the next load sets the price; set, the price in the item stays. Posting
 * changes the item dataset only, and the database is written when the order is saved.
 */
#include "sales/OrderItemEntry.h"

#include "core/base/DayLog.h"
#include "core/lookups/BusinessLookups.h"
#include "core/helpers/Numbers.h"
#include "core/lookups/ReadShapes.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/devices/scale/ScaleLabel.h"
#include "sales/OrderMoney.h"
#include "sales/TDmOrderSale.h"

namespace {

// The product as the order's company sells it to the customer's state under the
// order's operation type: none when its fiscal figure has no rule for that.
QString detailSql()
{
    // Every join is an inner one, so a single missing link, such as no active rule for the pair of
    // states, gives no row at all. The EXISTS also demands that the operation type lists the
    // fiscal code of the rule. TPT_FIELDPRICE comes along to tell which price the type sells at.
    return QStringLiteral("SELECT FIRST 1 ") + ProductForSaleColumns(u"PRD") +
           QStringLiteral(", TPT.TPT_FIELDPRICE "
                          "FROM PRODUCT PRD "
                          "INNER JOIN PRODUCTGENERO PRG ON PRG.PRG_ID = PRD.PRG_ID "
                          "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID "
                          "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID AND IFG.COP_ID = :COP_ID "
                          "  AND IFG.IFG_UFHOME = :UF_HOME AND IFG.IFG_DESTINATION = :UF_DEST "
                          "  AND COALESCE(IFG.IFG_STATUS, 'A') = 'A' "
                          "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
                          "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = :TPT_ID "
                          "WHERE PRD.PRD_ID = :PRD_ID AND PRD.PRD_STATUS = 'A' "
                          "  AND EXISTS (SELECT 1 FROM ITEMTYPEOPERATION ITP WHERE ITP.TPT_ID = TPT.TPT_ID "
                          "  AND ITP.CFO_ID = CFO.CFO_ID)");
}

// The order of the columns matters: loadItemProduct() picks one by its position, 0 to 2. The
// newest dated price wins, and the higher id decides between prices of the same date.
const char* const kPriceSql =
    "SELECT FIRST 1 PRP_PRICECUST, PRP_CUSTMER, PRP_PRICEEND FROM PRICEPRODUCT "
    "WHERE PRD_ID = :PRD_ID AND PRP_STATUS = 'A' AND SYS_DATE IS NOT NULL ORDER BY SYS_DATE DESC, PRP_ID DESC";

// The largest item total a NUMERIC(10,2) column holds.
const Money kLargestTotal = Money::fromUnits(Q_INT64_C(999999999999));


} // namespace

// Works directly on the module's datasets, so the module must outlive this object.
OrderItemEntry::OrderItemEntry(TDmOrderSale& module) : m_dm(module) {}

// SaveItem() uses this text both to ask and to look up the answer, so the two must be the same
// string, trailing blank included.
QString OrderItemEntry::NegativeStockQuestion()
{
    return QStringLiteral("Estoque negativo deseja continuar ? ");
}

// Brings the item in line with its product, reading the item's PRD_ID and the company, states and
// type of the order. Answers NothingToDo without a product, a refusal without an operation type,
// and Missing when no rule fits or an exception was caught. The callers turn these into their own
// messages.
Outcome OrderItemEntry::loadItemProduct()
{
    ClientDataSet* item = m_dm.cdsItemOrderSale;
    ClientDataSet* order = m_dm.cdsOrderSale;
    const auto i = [item](const char* n) { return item->FieldByName(QString::fromLatin1(n)); };
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    // Read outside the try so that the log line in the catch can name the product.
    const QString code = i("PRD_ID")->asString();
    try {
        if (i("PRD_ID")->isNull())
            return Outcome::NothingToDo();
        // The query needs the operation type both for the fiscal rule and for the choice of price.
        if (o("TPT_ID")->isNull())
            return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O Tipo da Operação deve ser informado!"));
        static const QString sql = detailSql();
        const DbResult r = m_dm.Query(sql, {{QStringLiteral("COP_ID"), o("COP_ID")->asInteger()},
                                       {QStringLiteral("UF_HOME"), FieldText(o("CITUF"))},
                                       {QStringLiteral("UF_DEST"), FieldText(o("UFPEOPLE"))},
                                       {QStringLiteral("TPT_ID"), o("TPT_ID")->asInteger()},
                                       {QStringLiteral("PRD_ID"), i("PRD_ID")->asInteger()}});
        if (r.isEmpty())
            return Outcome::Missing();
        // These copies are used again by SaveItem(): PRD_VALUEDISCOUNT is the largest discount
        // allowed, and PRD_CONTROLSTOCK decides whether the stock is checked.
        i("PRD_DESCRIPTION")->setValue(r.value(0, "PRD_DESCRIPTION"));
        i("IOS_EMBSALE")->setValue(r.value(0, "PRD_EMBSALE"));
        i("PRD_VALUEDISCOUNT")->setValue(r.value(0, "PRD_VALUEDISCOUNT"));
        i("PRD_CODFISCAL")->setValue(r.value(0, "PRD_CODFISCAL"));
        i("PRD_CONTROLSTOCK")->setValue(r.value(0, "PRD_CONTROLSTOCK"));
        // The item keeps the kind its discount was given in (an order discount's
        // spread gives its own); a new item, or one given another product, takes
        // the product's.
        m_productType = r.value(0, "PRD_TYPEDISCOUNT").toString().trimmed();
        // Kept as a pair with m_productType, so that discountPractised() can tell whether the
        // remembered kind belongs to the item's current product.
        m_productTypeOf = i("PRD_ID")->asInteger();
        const QVariant stored = i("PRD_ID")->oldValue();
        // An inserted row has no stored product to compare with and counts as another product. A
        // row stored with product 5 that still has 5 is the same one, even after its code was
        // typed again.
        const bool otherProduct = item->RecordUpdateStatus() == UpdateStatus::Inserted || !stored.isValid() ||
                                  stored.toInt() != i("PRD_ID")->asInteger();
        // With m_keepUnitPrice set, as on a save or a reload, a kind already in the item stays. A
        // null kind is filled in either way.
        if ((!m_keepUnitPrice && otherProduct) || i("IOS_TYPEDISCOUNT")->isNull())
            m_dm.SetItemDiscountType(r.value(0, "PRD_TYPEDISCOUNT"));
        // Zero is taken as not given, so the order's PEO_DISCOUNT steps in. The surcharge below
        // follows the same rule.
        if (FieldMoney(i("IOS_VALUEDISCOUNT")).isZero())
            i("IOS_VALUEDISCOUNT")->setAsMoney(FieldMoney(o("PEO_DISCOUNT")));
        if (FieldMoney(i("IOS_VALUEACRESCIMO")).isZero())
            i("IOS_VALUEACRESCIMO")->setAsMoney(FieldMoney(o("PEO_ACRESCIMO")));

        Money table;
        // 3 means the product's own PRD_PRICESALE, and 0 to 2 a column of kPriceSql: with 2 the
        // price is PRP_PRICEEND. A null reads as 0 and so gives PRP_PRICECUST.
        const int fieldPrice = r.value(0, "TPT_FIELDPRICE").toInt();
        if (fieldPrice == 3) {
            table = VariantMoney(r.value(0, "PRD_PRICESALE"));
        } else {
            const DbResult p = m_dm.Query(QString::fromLatin1(kPriceSql), {{QStringLiteral("PRD_ID"), i("PRD_ID")->asInteger()}});
            // The range check keeps the position within the three columns. Without a price row, or
            // with another number, the table price stays zero.
            if (!p.isEmpty() && fieldPrice >= 0 && fieldPrice <= 2)
                table = VariantMoney(p.value(0, fieldPrice));
        }
        i("PRD_PRICESALE")->setAsMoney(table);

        // Prices the item once per product entry. The flag is set at once, so later loads leave
        // alone a price the user may have changed since.
        if (!m_keepUnitPrice) {
            m_keepUnitPrice = true;
            const Money unit = m_dm.ItemBasePrice();
            Money base = (!unit.isZero() && unit == table) ? unit : table;
            // The last price this customer paid for the product replaces the table price, but only
            // when it is above zero; a zero would otherwise wipe out the table price.
            if (m_practiceLastPrice) {
                const Money last = LastPriceOrderSale(m_dm.Connection(), o("PEO_ID")->asInteger(), i("PRD_ID")->asInteger());
                if (last > Money())
                    base = last;
            }
            m_dm.SetItemPrice(base, false);
        }
        // Comes last, once discount, surcharge and price are all in the item.
        m_dm.StoreItemTotal();
        return Outcome::Success();
    } catch (const std::exception& e) {
        // A database error is logged with the product's code and answered like a product without a
        // fiscal rule, so the log is where the two can be told apart.
        WriteLog(QStringLiteral("Produto[") + code + QStringLiteral("]") + QString::fromUtf8(e.what()));
        return Outcome::Missing();
    }
}

// The end of every way of entering a product. Clearing the flag first is what lets the load put in
// a new price; without that the former product's price would stay.
Outcome OrderItemEntry::ProductEntered()
{
    m_keepUnitPrice = false;
    const Outcome loaded = loadItemProduct();
    // The refusal was raised for TPT_ID, a field of the order. Here it is given again for PRD_ID,
    // the item field being filled in.
    if (loaded.refused())
        return Outcome::Refusal(QStringLiteral("PRD_ID"), loaded.message);
    // Also catches the empty product, for which the load answers NothingToDo.
    if (!loaded.ok())
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Produto não configurado para essa Figura Fiscal"));
    // A product entered without a quantity starts at 1, while a quantity already typed stays.
    DataField* qty = m_dm.cdsItemOrderSale->FieldByName(QStringLiteral("IOS_QUANTIDY"));
    if (FieldMoney(qty).isZero())
        qty->setAsMoney(Money::fromInt(1));
    return Outcome::Success();
}

// Refreshes description, limits and table price but leaves the unit price and a discount kind
// already given as they are.
Outcome OrderItemEntry::ReloadProduct()
{
    m_keepUnitPrice = true;
    return loadItemProduct();
}

Outcome OrderItemEntry::BarcodeEntered()
{
    ClientDataSet* item = m_dm.cdsItemOrderSale;
    try {
        const QString barcode = FieldText(item->FieldByName(QStringLiteral("PRD_BARCODE")));
        if (barcode.isEmpty())
            return Outcome::NothingToDo();
        // Looks the code up as it stands, without trying it as a scale label; that is left to
        // BarcodeLeft(). An unknown code changes nothing and answers NothingToDo.
        const int product = GetProductByBarcode(m_dm.Connection(), barcode);
        if (product > 0) {
            item->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(product);
            return ProductEntered();
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro barcode KeyPress[") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    return Outcome::NothingToDo();
}

// Tries the text as a plain barcode and, when a label layout is given, as a scale label. An
// exception is logged, and the answer reached so far is returned.
Outcome OrderItemEntry::BarcodeLeft(const QString& text, const QString& layout)
{
    ClientDataSet* item = m_dm.cdsItemOrderSale;
    DataField* barcodeField = item->FieldByName(QStringLiteral("PRD_BARCODE"));
    Outcome answer = Outcome::NothingToDo();
    try {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return answer;
        DbConnection& db = m_dm.Connection();
        // Gives back the barcode itself when a product has it and its PRD_PESADO matches, and an
        // empty string otherwise. It thus serves as a test and as the value to store.
        const auto barcodeOf = [&db](const QString& code, const char* weighed) {
            return Description(db, QStringLiteral("PRODUCT"), QStringLiteral("PRD_BARCODE"), QStringLiteral("PRD_BARCODE"),
                               QVariant(code), QStringLiteral(" AND PRD_PESADO = :PESADO"),
                               {{QStringLiteral("PESADO"), QString::fromLatin1(weighed)}});
        };
        // Stored before the lookups so that the field holds the typed code when none of them finds
        // a product.
        barcodeField->setAsString(trimmed);
        if (!layout.trimmed().isEmpty()) {
            // The order settles clashes: a product not sold by weight that has exactly this
            // barcode wins over reading the text as a label. Only then is the label decoded and
            // its product code sought among the weighed products. Text that is no label is tried
            // whole among those.
            QString found = barcodeOf(trimmed, "N");
            if (found.isEmpty()) {
                if (const auto label = DecodeScaleLabel(layout, trimmed)) {
                    found = barcodeOf(label->productCode, "S");
                } else {
                    found = barcodeOf(trimmed, "S");
                }
            }
            if (!found.isEmpty())
                barcodeField->setAsString(found);
        }
        // Searches by the field and not by the typed text, as the field may now hold the product
        // code taken from the label.
        const int product = GetProductByBarcode(db, barcodeField->asString());
        if (product > 0) {
            item->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(product);
            answer = ProductEntered();
        }
        // Done even when no product was found, so the line does not stay at zero quantity.
        DataField* qty = item->FieldByName(QStringLiteral("IOS_QUANTIDY"));
        if (FieldMoney(qty).isZero())
            qty->setAsMoney(Money::fromInt(1));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro barcode KeyExit[") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    return answer;
}

namespace {

// Column 0 is the product and column 1 the supplier's reference; the two methods below read them
// by position. With several active suppliers the lowest PDS_ID wins.
const char* const kReferenceSql =
    "SELECT FIRST 1 PRD.PRD_ID, PDS.PDS_IDSUP FROM PRODUCTXSUPPLIER PDS "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID AND PRD.PRD_STATUS = 'A' "
    "WHERE PDS.PDS_STATUS = 'A' AND PRD.PRD_BARCODE = :CODE ORDER BY PDS.PDS_ID";

} // namespace

// An empty string means that no active supplier row exists for an active product with this
// barcode.
QString OrderItemEntry::SupplierReferenceOf(const QString& barcode)
{
    const DbResult r = m_dm.Query(QString::fromLatin1(kReferenceSql), {{QStringLiteral("CODE"), barcode.trimmed()}});
    return r.isEmpty() ? QString() : r.value(0, 1).toString();
}

// Uses the same query for its product, so a product without a supplier row is not found here.
// Exceptions go up to the caller, unlike in the two barcode methods.
Outcome OrderItemEntry::ReferenceEntered(const QString& barcode)
{
    if (barcode.trimmed().isEmpty())
        return Outcome::NothingToDo();
    const DbResult r = m_dm.Query(QString::fromLatin1(kReferenceSql), {{QStringLiteral("CODE"), barcode.trimmed()}});
    if (r.isEmpty() || r.value(0, 0).toInt() <= 0)
        return Outcome::NothingToDo();
    m_dm.cdsItemOrderSale->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(r.value(0, 0).toInt());
    return ProductEntered();
}

// Sums the order's other lines of the same product twice: as they stand in the form, and as they
// were last saved. SaveItem() needs both to compare the whole order with the stock.
OrderItemEntry::OtherLines OrderItemEntry::otherLines()
{
    OtherLines lines;
    ClientDataSet* items = m_dm.cdsItemOrderSale;
    const int productId = items->FieldByName(QStringLiteral("PRD_ID"))->asInteger();
    const int key = items->FieldByName(QStringLiteral("IOS_ID"))->index();
    const int product = items->FieldByName(QStringLiteral("PRD_ID"))->index();
    const int quantity = items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->index();
    QList<int> keys;
    for (int row = 0; row < items->VisibleRowCount(); ++row) {
        // The active row is left out, since SaveItem() adds its quantity itself.
        if (row == items->ActiveRow() || items->ValueAt(row, product).toInt() != productId)
            continue;
        lines.keyed += VariantMoney(items->ValueAt(row, quantity));
        keys << items->ValueAt(row, key).toInt();
    }
    // Their debits as stored are in the stock and are written again with the order.
    const int orderId = m_dm.cdsOrderSale->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
    // An order without a key has no saved lines, and without other lines there is nothing to
    // match, so stored stays zero and the query is spared.
    if (!keys.isEmpty() && orderId > 0) {
        const DbResult r = m_dm.Query(QStringLiteral("SELECT IOS_ID, IOS_QUANTIDY FROM ITEMORDERSALE "
                                                     "WHERE ODS_ID = :ODS_ID AND PRD_ID = :PRD_ID"),
                                      {{QStringLiteral("ODS_ID"), orderId}, {QStringLiteral("PRD_ID"), productId}});
        // Only lines still in the item list are counted; a saved line that is no longer there adds
        // nothing.
        for (int row = 0; row < r.rowCount(); ++row)
            if (keys.contains(r.value(row, 0).toInt()))
                lines.stored += VariantMoney(r.value(row, 1));
    }
    return lines;
}

// Gives the item's discount in the unit of the product's limit, so that SaveItem() can compare the
// two. Only a discount of kind "F", an amount, may need converting.
Money OrderItemEntry::discountPractised()
{
    const ClientDataSet* item = m_dm.cdsItemOrderSale;
    const Money discount = FieldMoney(item->FieldByName(QStringLiteral("IOS_VALUEDISCOUNT")));
    if (FieldText(item->FieldByName(QStringLiteral("PRD_TYPEDISCOUNT"))) != QLatin1String("F"))
        return discount;
    const int product = item->FieldByName(QStringLiteral("PRD_ID"))->asInteger();
    // Asks the database only when the remembered kind belongs to another product than the item's.
    if (product != m_productTypeOf) {
        const DbResult r = m_dm.Query(QStringLiteral("SELECT PRD_TYPEDISCOUNT FROM PRODUCT WHERE PRD_ID = :ID"),
                                      {{QStringLiteral("ID"), product}});
        m_productType = r.isEmpty() ? QString() : r.value(0, 0).toString().trimmed();
        m_productTypeOf = product;
    }
    // An amount an order discount's spread left on an item whose product allows a
    // percentage is held against that percentage.
    if (m_productType.isEmpty() || m_productType == QLatin1String("F"))
        return discount;
    // An amount of 15 on a gross of 200 is 15 * 100 / 200 = 7.50 percent. Without a gross above
    // zero the amount is returned unchanged, which also avoids a division by zero.
    const Money gross = FieldMoney(item->FieldByName(QStringLiteral("VALUETOTSDSCTO")));
    return gross > Money() ? RoundDecimals(discount.mul(Money::fromInt(100)).div(gross), 2) : discount;
}

// Runs the checks in order and stops at the first that fails; the row is posted only when all have
// passed. A question about negative stock is answered by calling again, which starts over from the
// discount.
Outcome OrderItemEntry::SaveItem(bool checkStock, const Confirmations& answers)
{
    ClientDataSet* item = m_dm.cdsItemOrderSale;
    ClientDataSet* order = m_dm.cdsOrderSale;
    const auto i = [item](const char* n) { return item->FieldByName(QString::fromLatin1(n)); };
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const QString product = QStringLiteral("PRD_ID");
    const QString quantityField = QStringLiteral("IOS_QUANTIDY");

    if (discountPractised() > FieldMoney(i("PRD_VALUEDISCOUNT")))
        return Outcome::Refusal(QStringLiteral("IOS_VALUEDISCOUNT"), QStringLiteral("Desconto maior que o desconto permitido!"));
    const Money quantity = FieldMoney(i("IOS_QUANTIDY"));
    if (checkStock && FieldText(i("PRD_CONTROLSTOCK")) == QLatin1String("S") && !i("PRD_ID")->isNull()) {
        const Money stock = GetProductStock(m_dm.Connection(), i("PRD_ID")->asInteger());
        const OtherLines others = otherLines();
        // The stock already has the saved debits taken off, so m_shownQuantity and the other
        // lines' saved quantities are added back before comparing. With a stock of 3, a shown
        // quantity of 2 and another line saved as 4 and now 5, a quantity of 4 passes, as 4 + 5 =
        // 3 + 2 + 4, and 5 does not.
        if (quantity + others.keyed > stock + m_shownQuantity + others.stored) {
            const int company = o("COP_ID")->asInteger();
            // With the parameter at "1" the user may confirm the shortage. With any other value
            // the item is refused if the operation type manages stock, and goes through without a
            // question if it does not.
            if (m_dm.Parameter(QStringLiteral("NOTCHECKSTOCK"), company) != QLatin1String("1")) {
                if (FieldText(o("TPT_GERESTOCK")) == QLatin1String("S"))
                    return Outcome::Refusal(quantityField,
                                            QStringLiteral("Quantidade do Produto maior que o existente no Estoque !"));
            } else if (!answers.yes(NegativeStockQuestion())) {
                return Outcome::Question(NegativeStockQuestion(), quantityField);
            }
        }
    }
    if (i("PRD_ID")->isNull() || i("PRD_ID")->asInteger() == 0)
        return Outcome::Refusal(product, QStringLiteral("O campo produto deve ser preenchido!"));
    // Loads the product again in case the order's type, company or states changed since it was
    // entered, and keeps the price the user sees.
    m_keepUnitPrice = true;
    const Outcome loaded = loadItemProduct();
    if (loaded.refused())
        return Outcome::Refusal(product, loaded.message);
    if (!loaded.ok())
        return Outcome::Refusal(product, QStringLiteral("O campo produto é inválido"));
    if (quantity <= Money())
        return Outcome::Refusal(quantityField, QStringLiteral("O campo quantidade deve ser preenchido!"));
    // A price whose total the item's NUMERIC(10,2) cannot hold would be refused by
    // the database at the order's save, after every other check had passed.
    const Money base = m_dm.ItemBasePrice();
    const Money pct = FieldMoney(i("IOS_VALUEACRESCIMO"));
    // The limit is tested on the price with the surcharge included, while the price handed to
    // SetItemPrice() below is the one without it.
    const Money unit = SurchargedUnitPrice(base, pct);
    // A zero price is accepted; a null, a negative one or a total too large for the column is not.
    if (i("IOS_VALUEUNIT")->isNull() || base < Money() || quantity.mul(unit).abs() > kLargestTotal)
        return Outcome::Refusal(QStringLiteral("IOS_VALUEUNIT"), QStringLiteral("O campo valor unitário deve ser preenchido!"));
    // Only a new row takes a key, and only after the checks, so a refused item uses up no number.
    // An edited row keeps its own.
    if (item->State() == DataSetState::Insert) {
        bool ok = false;
        const int key = NextSequence(m_dm.Connection(), QStringLiteral("IOS_ID"), &ok);
        if (!ok || key <= 0)
            return Outcome::Failure(QStringLiteral("Erro ao gerar a chave IOS_ID do item"));
        i("IOS_ID")->setAsInteger(key);
    }
    // Records on the item whether the last-price practice was on when it was saved.
    i("IOS_LASTPRICE")->setAsString(m_practiceLastPrice ? QStringLiteral("S") : QStringLiteral("N"));
    if (i("IOS_VALUEDISCOUNT")->isNull())
        i("IOS_VALUEDISCOUNT")->setAsMoney(Money());
    // Price and total are written once more before the Post, because the reload above may have
    // filled in a discount or surcharge.
    m_dm.SetItemPrice(base, true);
    m_dm.StoreItemTotal();
    item->Post();
    return Outcome::Success();
}
