/*
 * Carries a purchase-order file from its path to an unsaved order on the shared data module.
 * LoadOrderFile keeps the records in m_file; CheckProducts and BuildOrder then resolve them
 * through ProductOf, and ExistingProduct applies the same rule to one missing row: bar code first,
 * supplier reference second. Answers are cached in m_barcodes and m_references, "none" included,
 * so those three methods empty both caches before their first lookup, since products can be
 * registered in between. BuildOrder does not rely on the missing list: it resolves each product
 * again and drops the order if one is absent.
 */
#include "purchasing/OrderFileImport.h"

#include "core/base/DayLog.h"
#include "core/helpers/MoneyText.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "purchasing/ItemOrderBuyEntry.h"
#include "purchasing/OrderBuyEntry.h"
#include "purchasing/TDmOrderBuy.h"
#include "registrations/ProductReferences.h"
#include "registrations/ProductService.h"

namespace {

// Compared without regard to case, so "Sem Gtin" in a file also counts as no bar code.
const QString kNoBarcode = QStringLiteral("SEM GTIN");

// The most problems a refusal lists; the rest are counted.
constexpr int kProblemsShown = 15;

// Without a label the column shows its own name. Labels are read as UTF-8 because they carry
// accents ("Descrição"); the names are plain Latin-1.
FieldDef text(const char* name, int size, const char* label = nullptr)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = FieldType::String;
    d.size = size;
    d.displayLabel = label ? QString::fromUtf8(label) : d.name;
    return d;
}

FieldDef amount(const char* name, const char* label)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = FieldType::Money;
    d.displayLabel = QString::fromUtf8(label);
    d.displayFormat = QStringLiteral(",0.00");
    return d;
}

// Does not trim: a single blank would count as a real bar code, so callers pass text already
// trimmed.
bool realBarcode(const QString& ean)
{
    return !ean.isEmpty() && ean.compare(kNoBarcode, Qt::CaseInsensitive) != 0;
}

// The cast is made on a pointer so that an exception of another type gives null, and its what() is
// used, instead of a second exception being thrown from inside the handler.
QString failure(const std::exception& e)
{
    const TivraError* t = dynamic_cast<const TivraError*>(&e);
    return t ? t->message() : QString::fromUtf8(e.what());
}

} // namespace

// The leading :: is needed: inside the struct the plain name finds this member, which takes no
// argument, and hides the function above.
bool MissingProduct::realBarcode() const
{
    return ::realBarcode(ean);
}

// Both datasets are created with this object as parent, so they go with it and the destructor has
// nothing to delete.
OrderFileImport::OrderFileImport(TDmOrderBuy& module, QObject* parent) : QObject(parent), m_dm(module)
{
    cdsImportCsv = new ClientDataSet(this);
    cdsImportCsv->setObjectName(QStringLiteral("cdsImportCsv"));
    cdsItemOrderBuy = new ClientDataSet(this);
    cdsItemOrderBuy->setObjectName(QStringLiteral("cdsItemOrderBuy"));
}

OrderFileImport::~OrderFileImport() = default;

Outcome OrderFileImport::LoadOrderFile(const QString& path)
{
    // The previous file's state goes before the new one is read, so a refused load leaves the
    // records dataset closed and the missing list empty instead of showing rows that no longer
    // match m_file.
    cdsImportCsv->Close();
    m_missing.clear();
    fillMissing();
    m_file = ReadOrderFile(path);
    if (!m_file.error.isEmpty())
        return Outcome::Refusal(QString(), m_file.error);
    // One unreadable record refuses the whole file. With 18 problems the message lists the first
    // 15 and ends with "... e mais 3 registro(s) com problema."
    if (!m_file.problems.isEmpty()) {
        QStringList shown = m_file.problems.mid(0, kProblemsShown);
        if (m_file.problems.size() > kProblemsShown)
            shown << QStringLiteral("... e mais %1 registro(s) com problema.").arg(m_file.problems.size() - kProblemsShown);
        return Outcome::Refusal(QString(), QStringLiteral("O arquivo não foi importado: há registro(s) que não podem ser lidos.\n") +
                                               shown.join(QLatin1Char('\n')));
    }
    fillRecords();
    return {};
}

// The columns are created in OrderFileField order, so the same index f serves the dataset column
// and the record's field. Widths come from the reader's table, which also cut the values, so a
// value fits its column.
void OrderFileImport::fillRecords()
{
    std::vector<FieldDef> defs;
    for (int f = 0; f < kOrderFileFields; ++f) {
        const auto field = OrderFileField(f);
        FieldDef d;
        d.name = OrderFileFieldName(field);
        d.type = FieldType::String;
        d.size = OrderFileFieldWidth(field);
        d.displayLabel = d.name;
        defs.push_back(d);
    }
    cdsImportCsv->CreateDataSet(defs);
    // The field pointers are fetched once, after CreateDataSet has made the columns, and reused
    // for every record.
    std::vector<DataField*> fields;
    for (int f = 0; f < kOrderFileFields; ++f)
        fields.push_back(cdsImportCsv->Fields(f));
    for (const OrderFileRecord& r : m_file.records) {
        cdsImportCsv->Append();
        for (int f = 0; f < kOrderFileFields; ++f)
            fields[size_t(f)]->setAsString(r.fields[size_t(f)].toString());
        cdsImportCsv->Post();
    }
    cdsImportCsv->First();
}

// Builds the columns even when m_missing is empty, so the dataset is open with no rows after a
// load or a check that found everything. Callers change m_missing first and call this afterwards;
// the dataset is only a copy of that list.
void OrderFileImport::fillMissing()
{
    cdsItemOrderBuy->Close();
    cdsItemOrderBuy->CreateDataSet({text("PRD_ID", 30, "Produto"), text("ODB_COD", 30, "Pedido"), text("ODB_EAN", 30, "EAN"),
                                    text("ODB_NCM", 20, "NCM"), text("ODB_DESCRIPTION", 50, "Descrição"),
                                    amount("ODB_QTDE", "Qtde"), amount("ODB_VLRUNIT", "Valor Venda"),
                                    amount("ODB_VLRBUY", "Valor Compra"), text("ODB_VLRTOT", 30, "Valor Total"),
                                    amount("ODB_VLRDESC", "Valor Desconto")});
    const auto f = [this](const char* n) { return cdsItemOrderBuy->FieldByName(QString::fromLatin1(n)); };
    for (const MissingProduct& m : m_missing) {
        cdsItemOrderBuy->Append();
        // PRD_ID holds the supplier's code as the file gives it, not a product key of the shop;
        // the row is listed because no such key was found.
        f("PRD_ID")->setAsString(m.code);
        f("ODB_COD")->setAsString(m.order);
        f("ODB_EAN")->setAsString(m.ean);
        f("ODB_NCM")->setAsString(m.ncm);
        f("ODB_DESCRIPTION")->setAsString(m.description);
        f("ODB_QTDE")->setAsMoney(m.quantity);
        f("ODB_VLRUNIT")->setAsMoney(m.saleValue);
        f("ODB_VLRBUY")->setAsMoney(m.purchaseValue);
        // The total goes in as text already formatted with two decimals, because this column is a
        // string, unlike the other amounts.
        f("ODB_VLRTOT")->setAsString(FormatNumber(m.totalValue, 2));
        f("ODB_VLRDESC")->setAsMoney(m.discountValue);
        cdsItemOrderBuy->Post();
    }
    cdsItemOrderBuy->First();
}

// Code that is not a whole number runs no query: it yields an empty result and so falls into the
// same refusal as an unknown key. The condition on TPT_TYPEOPERATION is what
// TypeOperationDescription leaves out, so a key can have a description there and still be refused
// here.
OutcomeWith<QString> OrderFileImport::TypeOperationEntered(const QString& code)
{
    bool ok = false;
    const int id = code.trimmed().toInt(&ok);
    const DbResult r = ok ? m_dm.Lookup(QStringLiteral("SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID "
                                                       "AND TPT_TYPEOPERATION = 3"),
                                        {{QStringLiteral("ID"), id}})
                          : DbResult();
    if (r.isEmpty())
        return {Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("Tipo de Operação Inválida!"))};
    return {Outcome(), r.value(0, 0).toString().trimmed()};
}

QString OrderFileImport::TypeOperationDescription(const QString& code)
{
    bool ok = false;
    const int id = code.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    const DbResult r = m_dm.Lookup(QStringLiteral("SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID"),
                                   {{QStringLiteral("ID"), id}});
    return r.isEmpty() ? QString() : r.value(0, 0).toString().trimmed();
}

// The reserved supplier key is turned away before the query, with the same refusal as a key that
// does not exist.
OutcomeWith<QString> OrderFileImport::SupplierEntered(const QString& code)
{
    bool ok = false;
    const int id = code.trimmed().toInt(&ok);
    const DbResult r = ok && id != TDmOrderBuy::kReservedSupplier
                           ? m_dm.Lookup(QStringLiteral("SELECT SUP_NAME FROM SUPPLIER WHERE SUP_ID = :ID"),
                                         {{QStringLiteral("ID"), id}})
                           : DbResult();
    if (r.isEmpty())
        return {Outcome::Refusal(QStringLiteral("SUP_ID"), QStringLiteral("Forncedor Inválida!"))};
    return {Outcome(), r.value(0, 0).toString().trimmed()};
}

// When several active products carry the bar code, the lowest PRD_ID is taken, so repeated runs
// agree.
int OrderFileImport::byBarcode(const QString& ean)
{
    const auto found = m_barcodes.constFind(ean);
    if (found != m_barcodes.constEnd())
        return *found;
    const DbResult r = m_dm.Lookup(QStringLiteral("SELECT FIRST 1 PRD_ID FROM PRODUCT WHERE PRD_STATUS = 'A' "
                                                  "AND PRD_BARCODE = :EAN ORDER BY PRD_ID"),
                                   {{QStringLiteral("EAN"), ean}});
    const int id = r.isEmpty() ? 0 : r.value(0, 0).toInt();
    // A 0 is remembered too, so a missing bar code repeated in the file costs one query. It also
    // means that a product registered later stays invisible until the cache is cleared.
    m_barcodes.insert(ean, id);
    return id;
}

// Both the product and its link to the supplier must be active. The column is trimmed and
// upper-cased in the statement, so the match depends on StoredReference giving the code in that
// same form.
int OrderFileImport::byReference(int supplierId, const QString& code)
{
    const QString reference = ProductReferences::StoredReference(code);
    if (reference.isEmpty())
        return 0;
    // The supplier is part of the key because two suppliers may use one code for different
    // products. The digits end at the first slash, so supplier 1 with "2/X" gives "1/2/X" and
    // cannot meet supplier 12 with "X", which gives "12/X".
    const QString key = QString::number(supplierId) + QLatin1Char('/') + reference;
    const auto found = m_references.constFind(key);
    if (found != m_references.constEnd())
        return *found;
    const DbResult r = m_dm.Lookup(QStringLiteral("SELECT FIRST 1 PRD.PRD_ID FROM PRODUCTXSUPPLIER PDS "
                                                  "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID "
                                                  "WHERE PRD.PRD_STATUS = 'A' AND PDS.PDS_STATUS = 'A' "
                                                  "AND PDS.SUP_ID = :SUPPLIER AND UPPER(TRIM(PDS.PDS_IDSUP)) = :REFERENCE "
                                                  "ORDER BY PRD.PRD_ID"),
                                   {{QStringLiteral("SUPPLIER"), supplierId}, {QStringLiteral("REFERENCE"), reference}});
    const int id = r.isEmpty() ? 0 : r.value(0, 0).toInt();
    m_references.insert(key, id);
    return id;
}

// With ByBarcode on, a real bar code that matches nothing answers 0 at once, even if the
// supplier's code would match. The reference is tried when the record has no real bar code, or
// when ByBarcode is off and the bar code found nothing. Lookups go through the caches as they
// stand; this method does not clear them.
int OrderFileImport::ProductOf(const OrderFileRecord& record, int supplierId)
{
    const QString ean = record.text(OrderFileField::Ean).trimmed().toString();
    const bool real = realBarcode(ean);
    const int found = real ? byBarcode(ean) : 0;
    if (found != 0 || (ByBarcode && real))
        return found;
    return byReference(supplierId, record.text(OrderFileField::Codigo).toString());
}

Outcome OrderFileImport::CheckProducts(int typeOperationId, int supplierId)
{
    // Leaves before anything is cleared, so a check asked too early keeps the list of the previous
    // one.
    if (typeOperationId <= 0 || supplierId <= 0 || m_file.records.empty())
        return Outcome::NothingToDo();
    m_barcodes.clear();
    m_references.clear();
    m_missing.clear();
    QHash<QString, bool> listed;
    for (const OrderFileRecord& r : m_file.records) {
        if (ProductOf(r, supplierId) != 0)
            continue;
        MissingProduct m;
        m.line = r.line;
        m.code = r.text(OrderFileField::Codigo).trimmed().toString();
        m.order = r.text(OrderFileField::Pedido).trimmed().toString();
        m.ean = r.text(OrderFileField::Ean).trimmed().toString();
        m.ncm = r.text(OrderFileField::Ncm).trimmed().toString();
        m.description = r.text(OrderFileField::Descricao).trimmed().toString();
        m.quantity = r.quantity;
        m.saleValue = r.saleValue;
        m.purchaseValue = r.purchaseValue;
        m.discountValue = r.discountValue;
        m.totalValue = r.totalValue;
        // A product the file names twice is registered once.
        const QString key = m.realBarcode() ? QStringLiteral("E:") + m.ean : QStringLiteral("C:") + m.code.toUpper();
        if (listed.contains(key))
            continue;
        listed.insert(key, true);
        m_missing.push_back(m);
    }
    fillMissing();
    return {};
}

int OrderFileImport::ExistingProduct(const MissingProduct& row, int supplierId)
{
    // The check that listed this row cached a 0 for it. Without clearing, a product registered
    // since then would still be reported as missing.
    m_barcodes.clear();
    m_references.clear();
    const int found = row.realBarcode() ? byBarcode(row.ean) : 0;
    if (found != 0 || (ByBarcode && row.realBarcode()))
        return found;
    return byReference(supplierId, row.code);
}

Outcome OrderFileImport::FillNewProduct(ProductService& products, const MissingProduct& row, int supplierId,
                                        const QString& supplierName)
{
    // Tested before the first SetValue, so a refused row leaves the product being inserted
    // untouched. The first two digits are needed further down for the group.
    const QString ncm = row.ncm.trimmed();
    if (ncm.size() < 2 || !ncm.at(0).isDigit() || !ncm.at(1).isDigit())
        return Outcome::Refusal(QStringLiteral("PRD_NCM"),
                                QStringLiteral("O NCM [%1] do produto %2 (linha %3) é inválido: o produto não foi cadastrado.")
                                    .arg(ncm, row.code)
                                    .arg(row.line));
    const QString barcode = row.realBarcode() ? row.ean : QString();
    // Upper-cased before being cut, because upper-casing can lengthen a text ("ß" becomes "SS")
    // and the limits of 50 and 20 must hold for the final one.
    const QString description = row.description.toUpper();
    products.SetValue(QStringLiteral("PRD_BARCODE"), barcode);
    products.SetValue(QStringLiteral("PRD_NCM"), ncm);
    products.SetValue(QStringLiteral("PRD_DESCRIPTION"), description.left(50));
    products.SetValue(QStringLiteral("PRD_DESCRIPRED"), description.left(20));
    // An NCM of "84713012" gives group 84, and "01012100" gives group 1, since the leading zero is
    // lost in the number.
    products.SetValue(QStringLiteral("PRG_ID"), ncm.left(2).toInt());
    const QString figure = products.Parameter(QStringLiteral("FIGUREFISCAL")).trimmed();
    // An empty or "0" parameter leaves the fiscal figure null instead of pointing at a key 0.
    products.SetValue(QStringLiteral("FGA_ID"), figure.isEmpty() || figure == QLatin1String("0") ? QVariant() : QVariant(figure.toInt()));
    products.SetValue(QStringLiteral("PRD_EMBBUY"), QStringLiteral("UND"));
    products.SetValue(QStringLiteral("PRD_EMBSALE"), QStringLiteral("UND"));
    products.SetValue(QStringLiteral("PRD_ORIGEM"), QStringLiteral("NC"));
    products.SetValue(QStringLiteral("PRD_PRICESALE"), QVariant::fromValue(row.saleValue));
    if (row.code.isEmpty())
        return {};
    // The supplier's code goes with the product, so that the next check finds it
    // by its reference too.
    ProductReferences& refs = products.references();
    ClientDataSet* rows = refs.rows();
    const QString reference = ProductReferences::StoredReference(row.code);
    // A row with the same supplier, code and bar code is accepted as it is, so filling the same
    // product again does not add the reference twice. The same code with another bar code does get
    // a row of its own.
    for (int r = 0; r < rows->VisibleRowCount(); ++r) {
        const auto at = [rows, r](const char* n) { return rows->ValueAt(r, rows->FieldByName(QString::fromLatin1(n))->index()); };
        if (at("SUP_ID").toInt() == supplierId && at("PDS_IDSUP").toString().trimmed().toUpper() == reference &&
            at("PDS_BARCODE").toString().trimmed() == barcode)
            return {};
    }
    // StartReference must come before the fields are set, and PostReference or CancelReference
    // must close the row. On a refusal the half-filled row is cancelled, while the product values
    // set above remain for the caller.
    refs.StartReference();
    rows->FieldByName(QStringLiteral("SUP_ID"))->setAsInteger(supplierId);
    rows->FieldByName(QStringLiteral("SUP_NAME"))->setAsString(supplierName);
    rows->FieldByName(QStringLiteral("PDS_IDSUP"))->setAsString(row.code);
    rows->FieldByName(QStringLiteral("PDS_STATUS"))->setAsString(QStringLiteral("A"));
    rows->FieldByName(QStringLiteral("PDS_BARCODE"))->setAsString(barcode);
    const Outcome posted = refs.PostReference();
    if (!posted.ok())
        refs.CancelReference();
    return posted;
}

Outcome OrderFileImport::BuildOrder(OrderBuyEntry& entry, int current, int typeOperationId, int supplierId,
                                    const std::function<void(int)>& progress)
{
    if (m_file.records.empty())
        return Outcome::NothingToDo();
    // An index outside the list is brought to its nearest end: with 5 records, 9 reads the last
    // and -1 the first. The empty check above is required, as clamp needs its upper bound not to
    // fall below 0.
    const OrderFileRecord& header = m_file.records[size_t(std::clamp(current, 0, RecordCount() - 1))];
    ClientDataSet* order = m_dm.cdsOrderBuy;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    m_barcodes.clear();
    m_references.clear();
    try {
        Outcome r = entry.NewOrder();
        if (!r.ok()) {
            m_dm.Discard();
            return r;
        }
        // The file allows 20 characters for the order number, but the order receives at most 15.
        o("ODB_NUMBER")->setAsString(header.text(OrderFileField::Pedido).trimmed().left(15).toString());
        o("TPT_ID")->setAsInteger(typeOperationId);
        r = entry.ReferenceEntered(OrderReference::TypeOperation);
        // The supplier is entered only once the operation type was accepted; a refusal of either
        // reaches the one Discard below, so no half-made order stays in the module.
        if (r.ok()) {
            o("SUP_ID")->setAsInteger(supplierId);
            r = entry.ReferenceEntered(OrderReference::Supplier);
        }
        if (!r.ok()) {
            m_dm.Discard();
            return r;
        }
        ClientDataSet* items = m_dm.cdsItemOrderBuy;
        ClientDataSet* prices = m_dm.cdsPriceProduct;
        const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
        ItemOrderBuyEntry item(m_dm);
        // Read once, so the items carry one date even if midnight passes during the import.
        const QDate today = m_dm.ServerDate();
        int done = 0;
        for (const OrderFileRecord& rec : m_file.records) {
            const int product = ProductOf(rec, supplierId);
            // One unresolved product abandons the order with the items already added, so a partial
            // order is not handed back.
            if (product == 0) {
                m_dm.Discard();
                return Outcome::Refusal(QString(), QStringLiteral("Linha %1: o produto [ %2 ] não está cadastrado; o pedido não foi gerado.")
                                                       .arg(rec.line)
                                                       .arg(rec.text(OrderFileField::Ean).trimmed().toString()));
            }
            items->Append();
            // A placeholder key shared by the new rows; the real keys are drawn when the order is
            // saved.
            i("IOB_ID")->setAsInteger(TDmOrderBuy::kNewKey);
            i("PRD_ID")->setAsInteger(product);
            prices->Append();
            prices->FieldByName(QStringLiteral("PRP_ID"))->setAsInteger(TDmOrderBuy::kNewKey);
            prices->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
            // Runs after PRD_ID is set and both rows are open. The file's bar code and amounts are
            // written after it so that they prevail over anything it loads.
            item.LoadProduct();
            i("PRD_BARCODE")->setAsString(rec.text(OrderFileField::Ean).trimmed().toString());
            i("IOB_QUANTIDY")->setAsMoney(rec.quantity);
            i("IOB_VALUEUNIT")->setAsMoney(rec.unitValue());
            i("IOB_VALUEDISCOUNT")->setAsMoney(Money());
            // Provisional: the total is replaced by VALUETOTITEM below, once the price row has
            // been worked on.
            i("IOB_VALUETOT")->setAsMoney(rec.quantity.mul(rec.unitValue(), Rounding::HalfEven));
            i("IOB_VALUEOTHERDESP")->setAsMoney(Money());
            i("SYS_DATE")->setAsDate(today);
            // A price that fails is only logged and does not stop the import; the item is still
            // posted.
            if (!m_dm.FillPriceRow(TDmOrderBuy::kNewKey, true))
                WriteLog(QStringLiteral("Erro ao gerar Preço de Venda, Preço não calculado!"));
            i("IOB_VALUETOT")->setAsMoney(i("VALUETOTITEM")->asMoney());
            items->Post();
            if (progress)
                progress(++done);
        }
        items->First();
        o("ODB_VALUEDISCOUNT")->setAsMoney(entry.SumItemDiscounts());
        return {};
    } catch (const std::exception& e) {
        // Reached from any dataset or statement error above, so the order is dropped here as it is
        // on the refusals, and the caller gets a Failure instead of an exception.
        m_dm.Discard();
        return Outcome::Failure(QStringLiteral("Erro ao importar o pedido: o pedido não foi gerado."), failure(e));
    }
}
