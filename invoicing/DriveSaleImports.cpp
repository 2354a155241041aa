/*
 * Moves sales into an invoice in three calls: CheckSaleImport tests the header, LoadSaleOrderxEcf
 * runs the query for the kind and fills the picker, and ImportSales walks the marked rows. The
 * picker's rows carry what the last step needs, so a sale's header is not queried again, only its
 * items. Marks live in the rows while the totals are kept beside them, so both must change
 * together. For each sale the items go in first and the link row follows once they are all
 * accepted. Links in memory are consulted as well as saved ones, which keeps a sale from being
 * offered twice before the invoice is saved.
 */
#include "invoicing/DriveSaleImports.h"

#include "core/helpers/TextLayout.h"
#include "invoicing/DriveSaleHeader.h"
#include "invoicing/ItemDriveSaleEntry.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbError.h"
#include "sales/TDmOrderSale.h"

#include <QSet>

namespace {

// Two NOT EXISTS tests drop an order that has an active link or that a counter sale of the same
// company, not inactive, already carries. An order with a null ODS_STATUS does not pass the <> 'I'
// test, whereas a null TPT_STATUS counts as 'A'.
const char* const kOrdersSql =
    "SELECT ODS.ODS_ID, ODS.ODS_DATE, ODS.ODS_VALUETOTGERAL, ODS.PAY_ID, ODS.ODS_VALUEDISCOUNT, ODS.ODS_VALUETOTUNIT "
    "FROM ORDERSALE ODS INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND COALESCE(TPT.TPT_STATUS, 'A') = 'A' "
    "AND TPT.TPT_GERESTOCK = 'S' AND (TPT.TPT_GERFINAN = 'S' OR TPT.TPT_FINALITY = '2') "
    "WHERE ODS.ODS_STATUS <> 'I' AND ODS.PEO_ID = :PEO_ID AND TPT.TPT_TYPEOPERATION IN (4, 9, 10) "
    "AND NOT EXISTS (SELECT 1 FROM DRIVESALEXORDERXPOINT DOP WHERE DOP.ODS_ID = ODS.ODS_ID AND DOP.DOP_STATUS = 'A') "
    "AND NOT EXISTS (SELECT 1 FROM POINTSALE POS WHERE POS.ODS_ID = ODS.ODS_ID AND POS.COP_ID = ODS.COP_ID "
    "AND COALESCE(POS.POS_STATUS, 'A') <> 'I') "
    "ORDER BY ODS.ODS_DATE DESC, ODS.ODS_ID DESC";

// A cancelled sale has nothing left to invoice; a sale counts once however many
// payment rows of the invoice's payment it has.
const char* const kCounterSalesSql =
    "SELECT POS.POS_CCF, POS.SYS_DATE, SUM(IPS.IPS_VALUETOT) AS VALOR, POS.PST_ID, POS.POS_ID "
    "FROM ITEMPOINTSALE IPS INNER JOIN POINTSALE POS ON POS.POS_ID = IPS.POS_ID AND POS.PST_ID = IPS.PST_ID "
    "WHERE (IPS.IPS_CANCEL IS NULL OR IPS.IPS_CANCEL = 'N') AND POS.PEO_ID = :PEO_ID "
    "AND COALESCE(POS.POS_CANCEL, 'N') <> 'S' AND COALESCE(POS.POS_STATUS, 'A') <> 'I' "
    "AND EXISTS (SELECT 1 FROM POINTSALEXPAYMENT PSP WHERE PSP.POS_ID = POS.POS_ID AND PSP.PST_ID = POS.PST_ID "
    "AND PSP.PAY_ID = :PAY_ID) "
    "AND NOT EXISTS (SELECT 1 FROM DRIVESALEXORDERXPOINT DOP WHERE DOP.POS_ID = POS.POS_ID AND DOP.PST_ID = POS.PST_ID "
    "AND DOP.DOP_STATUS = 'A') "
    "GROUP BY POS.POS_CCF, POS.SYS_DATE, POS.PST_ID, POS.POS_ID ORDER BY POS.SYS_DATE DESC, POS.POS_ID DESC";

// COUNT without GROUP BY yields one row even when nothing matches, so the caller can read cell 0,0
// directly and compare it with zero.
const char* const kVerifyCfopSql =
    "SELECT COUNT(*) FROM ITEMTYPEOPERATION ITP INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = ITP.CFO_ID "
    "WHERE ITP.TPT_ID = :TPT_ID AND CFO.CFO_CODE IN ('5929', '6929')";

// ImportSales reads these columns by position: 0 product, 1 quantity, 2 unit value, 3 discount.
// Reordering them would put values in the wrong item fields without an error.
const char* const kOrderItemsSql =
    "SELECT IOS.PRD_ID, IOS.IOS_QUANTIDY, IOS.IOS_VALUEUNIT, IOS.IOS_VALUEDISCOUNT FROM ITEMORDERSALE IOS "
    "INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = IOS.ODS_ID "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID AND COALESCE(PRD.PRD_SERVICE, 'N') = 'N' "
    "WHERE IOS.ODS_ID = :ODS_ID ORDER BY IOS.IOS_ID";

// Same positions as the order query for columns 0 to 2, but with no discount column; the caller
// passes zero instead of reading column 3. Both keys are needed because a sale is identified by
// number and terminal together.
const char* const kSaleItemsSql =
    "SELECT IPS.PRD_ID, IPS.IPS_QUANTIDY, IPS.IPS_VALUEUNIT FROM ITEMPOINTSALE IPS "
    "INNER JOIN POINTSALE POS ON POS.POS_ID = IPS.POS_ID AND POS.PST_ID = IPS.PST_ID "
    "WHERE IPS.POS_ID = :POS_ID AND IPS.PST_ID = :PST_ID AND (IPS.IPS_CANCEL IS NULL OR IPS.IPS_CANCEL = 'N') "
    "ORDER BY IPS.IPS_ID";

// Shorthand for reading and writing fields of the dataset's current row by name. It holds a plain
// pointer and owns nothing, so the dataset must outlive it, and what it returns follows the
// cursor.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
    // A field of nothing but spaces counts as empty, just like a null.
    bool empty(const char* name) const { return (*this)(name)->isNull() || (*this)(name)->asString().trimmed().isEmpty(); }
};

Outcome refused(const char* field, const QString& message)
{
    return Outcome::Refusal(QString::fromLatin1(field), message);
}

// The unmarked state is a single space, hence the trim before comparing.
bool marked(const ClientDataSet* picker)
{
    return picker->FieldByName(QStringLiteral("X"))->asString().trimmed() == QLatin1String("X");
}

// The links of the invoice already in memory: orders by key, counter sales by key and
// terminal.
bool alreadyLinked(TDmDriveSale& m, SaleImportKind kind, int code, int terminal)
{
    // The rows are read with ValueAt instead of moving the cursor, so the link the user stands on
    // stays current.
    ClientDataSet* links = m.cdsDrivexOrderxPoint;
    const Record l{links};
    for (int row = 0; row < links->VisibleRowCount(); ++row) {
        if (kind == SaleImportKind::Orders) {
            if (links->ValueAt(row, l("ODS_ID")->index()).toInt() == code)
                return true;
        } else if (links->ValueAt(row, l("POS_ID")->index()).toInt() == code &&
                   links->ValueAt(row, l("PST_ID")->index()).toInt() == terminal) {
            return true;
        }
    }
    return false;
}

// Gives a new link a negative temporary key, one below the lowest in use, so it cannot collide
// with another row in memory. With keys 15, -1 and -2 the result goes -1, -2, -3 and ends at -3;
// positive keys never lower it, and an empty list gives -1. A null key reads as 0 and also leaves
// -1.
int nextLinkPlaceholder(ClientDataSet* links)
{
    int next = -1;
    const int key = links->FieldByName(QStringLiteral("DOP_ID"))->index();
    for (int row = 0; row < links->VisibleRowCount(); ++row)
        next = qMin(next, links->ValueAt(row, key).toInt() - 1);
    return next;
}

// One item of a sale copied into the invoice; the refusal's text when it cannot be.
QString copyItem(ItemDriveSaleEntry& entry, TDmDriveSale& m, int product, Money quantity, Money unit, Money discount)
{
    ClientDataSet* items = m.cdsItemDriveSale;
    const Record i{items};
    // The row must exist and hold its product before the price and fiscal data are loaded, since
    // both calls work from the entry's current item.
    m.AppendItemRow();
    i("PRD_ID")->setAsInteger(product);
    entry.ReloadPrice();
    const Outcome loaded = entry.LoadItemFiscalData(1);
    if (!loaded.ok()) {
        // The row has not been posted yet, so cancelling discards it and the items already copied
        // stay as they are.
        items->Cancel();
        return loaded.refused() ? loaded.message : QStringLiteral("Produto não configurado para essa Figura Fiscal");
    }
    // The sale's own figures are written after the loads, so they replace anything those calls put
    // in these three columns.
    i("IDS_QUANTIDY")->setAsMoney(quantity);
    i("IDS_VALUEUNIT")->setAsMoney(unit);
    i("IDS_VALUEDISCOUNT")->setAsMoney(discount);
    const Outcome posted = entry.PostItem();
    if (!posted.ok()) {
        entry.Cancel();
        // Nobody can answer a question in the middle of an import, so a post that asks one counts
        // as refused, with the question as the reason.
        return posted.asks() ? posted.message : posted.text();
    }
    // An empty string is the success signal; the caller collects anything else as a refusal.
    return QString();
}

} // namespace

SalePicker::SalePicker(QObject* parent) : QObject(parent)
{
    cdsSaleOrderxEcf = new ClientDataSet(this);
    cdsSaleOrderxEcf->setObjectName(QStringLiteral("cdsSaleOrderxEcf"));
}

void SalePicker::DefineSaleOrderxEcfFields()
{
    ClientDataSet* rows = cdsSaleOrderxEcf;
    // Closing and creating the dataset anew drops the previous rows. The totals have to be zeroed
    // with it, because AppendSale only adds to them.
    rows->Close();
    const auto def = [](const char* name, FieldType type, int size = 0) {
        FieldDef d;
        d.name = QString::fromUtf8(name);
        d.type = type;
        d.size = size;
        return d;
    };
    rows->CreateDataSet({def("X", FieldType::String, 1), def("Codigo", FieldType::Integer),
                         def("Data Venda", FieldType::DateTime), def("Valor", FieldType::String, 14),
                         def("Terminal", FieldType::Integer), def("Pagamento", FieldType::Integer),
                         def("Desconto", FieldType::String, 14), def("VlrDscto", FieldType::Money),
                         def("VlrUnit", FieldType::Money), def("POS_ID", FieldType::Integer)});
    m_total = Money();
    m_marked = Money();
    m_markedCount = 0;
    emit totalsChanged();
}

// Needs DefineSaleOrderxEcfFields before the first row and Finish after the last: the total grows
// here silently, and Finish is what announces it.
void SalePicker::AppendSale(int code, const QVariant& date, Money value, const QVariant& terminal, const QVariant& payment,
                            Money discount, Money productsValue, const QVariant& saleId)
{
    ClientDataSet* rows = cdsSaleOrderxEcf;
    const Record r{rows};
    rows->Append();
    r("X")->setAsString(QStringLiteral(" "));
    r("Codigo")->setAsInteger(code);
    r("Data Venda")->setValue(date);
    // Valor is stored as plain text with two decimals, the form that Money::parse reads back when
    // a row is toggled or imported.
    r("Valor")->setAsString(value.toPlain(2));
    r("Terminal")->setValue(terminal);
    r("Pagamento")->setValue(payment);
    r("VlrDscto")->setAsMoney(discount);
    r("VlrUnit")->setAsMoney(productsValue);
    r("POS_ID")->setValue(saleId);
    rows->Post();
    m_total += value;
}

void SalePicker::Finish()
{
    cdsSaleOrderxEcf->First();
    emit totalsChanged();
}

void SalePicker::ToggleCurrent()
{
    ClientDataSet* rows = cdsSaleOrderxEcf;
    if (!rows->Active() || rows->IsEmpty())
        return;
    const Record r{rows};
    // The next mark decides whether the value is added or subtracted. With rows of 10.00 and 25.50
    // both marked the total is 35.50 and the count 2; toggling the first leaves 25.50 and 1.
    const QString next = ToggleSelection(r("X")->asString());
    const Money value = *Money::parse(r("Valor")->asString());
    rows->Edit();
    r("X")->setAsString(next);
    rows->Post();
    if (next == QLatin1String("X")) {
        m_marked += value;
        ++m_markedCount;
    } else {
        m_marked -= value;
        --m_markedCount;
    }
    emit totalsChanged();
}

bool SalePicker::MarkAll(bool on)
{
    ClientDataSet* rows = cdsSaleOrderxEcf;
    if (!rows->Active() || rows->IsEmpty())
        return false;
    const Record r{rows};
    // The loop moves the cursor through the whole list, so the current row is remembered first and
    // restored at the end if its bookmark is still valid.
    const ClientDataSet::Bookmark here = rows->GetBookmark();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        rows->Edit();
        r("X")->setAsString(on ? QStringLiteral("X") : QStringLiteral(" "));
        rows->Post();
    }
    if (here != 0 && rows->BookmarkValid(here))
        rows->GotoBookmark(here);
    // No summing is needed: m_total already holds the value of every row appended since the list
    // was last defined.
    m_marked = on ? m_total : Money();
    m_markedCount = on ? rows->RecordCount() : 0;
    emit totalsChanged();
    return true;
}

bool SalePicker::Locate(const QString& code)
{
    const QString typed = code.trimmed();
    ClientDataSet* rows = cdsSaleOrderxEcf;
    if (typed.isEmpty() || !rows->Active())
        return false;
    const int column = rows->FieldByName(QStringLiteral("Codigo"))->index();
    for (int row = 0; row < rows->VisibleRowCount(); ++row) {
        // A prefix match on the number's text, in list order: typing 12 against 7, 312 and 1205
        // stops at 1205.
        if (rows->ValueAt(row, column).toString().startsWith(typed)) {
            // Rows are counted from 0 here but record numbers start at 1.
            rows->SetRecNo(row + 1);
            return true;
        }
    }
    return false;
}

Outcome SalePicker::Accept() const
{
    if (m_markedCount <= 0)
        return Outcome::Refusal(QString(), QStringLiteral("Não há registro(s) marcado!"));
    return Outcome::Success();
}

QString SaleImportReport::text() const
{
    return QStringLiteral("Venda(s) não importada(s):\n") + refused.join(QLatin1Char('\n'));
}

Outcome CheckSaleImport(TDmDriveSale& m, SaleImportKind kind)
{
    const Record f{m.cdsDriveSale};
    if (f.empty("PEO_ID") || f.empty("PEO_NAME"))
        return refused("PEO_ID", QStringLiteral("O Cliente deve ser preenchido!"));
    if (f.empty("PAY_ID"))
        return refused("PAY_ID", QStringLiteral("A Forma de Pagamento deve ser preenchido!"));
    // Both flags must be exactly N; any other value refuses the operation.
    if (FieldText(f("TPT_GERFINAN")) != QLatin1String("N") || FieldText(f("TPT_GERESTOCK")) != QLatin1String("N"))
        return refused("TPT_ID", kind == SaleImportKind::Orders
                                     ? QStringLiteral("Para Importar Pedido a Operação não deve Gerar Financeiro e Estoque")
                                     : QStringLiteral("Para Importar Venda \"ECF\" a Operação não deve Gerar Financeiro e "
                                                      "Estoque"));
    // The kind is tested first, so orders never run the query. A DbError raised by it is not
    // caught here and reaches the caller.
    if (kind == SaleImportKind::CounterSales &&
        m.Lookups()
                .query(QString::fromLatin1(kVerifyCfopSql), {{QStringLiteral("TPT_ID"), f("TPT_ID")->asInteger()}})
                .value(0, 0)
                .toInt() == 0)
        return refused("TPT_ID", QStringLiteral(" Tipo de operação não permitido, para importar venda ECF deve se\n usar "
                                                "um tipo de operação configurado com os CFOP's [ 5929 ou 6929 ]"));
    return Outcome::Success();
}

Outcome LoadSaleOrderxEcf(TDmDriveSale& m, SaleImportKind kind, SalePicker& picker)
{
    const Record f{m.cdsDriveSale};
    DbResult r;
    try {
        if (kind == SaleImportKind::Orders)
            r = m.Lookups().query(QString::fromLatin1(kOrdersSql), {{QStringLiteral("PEO_ID"), f("PEO_ID")->asInteger()}});
        else
            r = m.Lookups().query(QString::fromLatin1(kCounterSalesSql),
                                  {{QStringLiteral("PEO_ID"), f("PEO_ID")->asInteger()},
                                   {QStringLiteral("PAY_ID"), f("PAY_ID")->asInteger()}});
    } catch (const DbError& e) {
        return Outcome::Failure(kind == SaleImportKind::Orders ? QStringLiteral("Erro ao carregar Pedido(s)")
                                                               : QStringLiteral("Erro ao carregar venda(s) ECF"),
                                e.message());
    }
    // The list is cleared only once the query has succeeded, so after a failure the picker still
    // shows what it had.
    picker.DefineSaleOrderxEcfFields();
    for (int row = 0; row < r.rowCount(); ++row) {
        if (kind == SaleImportKind::Orders) {
            const int order = r.value(row, "ODS_ID").toInt();
            // The query sees saved links only; this test also leaves out sales linked in the
            // current, unsaved edit. Orders have no terminal, so 0 is passed and ignored.
            if (alreadyLinked(m, kind, order, 0))
                continue;
            picker.AppendSale(order, QVariant(r.value(row, "ODS_DATE").toDate().startOfDay()),
                              VariantMoney(r.value(row, "ODS_VALUETOTGERAL")), QVariant(), r.value(row, "PAY_ID"),
                              VariantMoney(r.value(row, "ODS_VALUEDISCOUNT")), VariantMoney(r.value(row, "ODS_VALUETOTUNIT")),
                              QVariant());
        } else {
            const int sale = r.value(row, "POS_ID").toInt();
            const int terminal = r.value(row, "PST_ID").toInt();
            if (alreadyLinked(m, kind, sale, terminal))
                continue;
            // For a counter sale Codigo shows the coupon number, POS_CCF, while the real key
            // travels in POS_ID and Terminal. Pagamento is the invoice's own payment, which the
            // query has already filtered by.
            picker.AppendSale(r.value(row, "POS_CCF").toInt(), QVariant(r.value(row, "SYS_DATE").toDate().startOfDay()),
                              VariantMoney(r.value(row, "VALOR")), terminal, f("PAY_ID")->value(), Money(), Money(), sale);
        }
    }
    picker.Finish();
    return Outcome::Success();
}

OutcomeWith<SaleImportReport> ImportSales(TDmDriveSale& m, SaleImportKind kind, SalePicker& picker,
                                          const std::function<void(int position)>& progress)
{
    SaleImportReport report;
    const Record f{m.cdsDriveSale};
    ClientDataSet* rows = picker.cdsSaleOrderxEcf;
    const Record p{rows};
    ClientDataSet* links = m.cdsDrivexOrderxPoint;
    const Record l{links};
    ClientDataSet* items = m.cdsItemDriveSale;
    const bool orders = kind == SaleImportKind::Orders;
    // This has to come before the loop, which moves the picker's cursor away from the row the user
    // chose.
    if (orders && !rows->IsEmpty()) {
        // The invoice takes the payment of the order the picker stands on.
        f("PAY_ID")->setValue(p("Pagamento")->value());
        if (!f.empty("PAY_ID"))
            LoadDriveSaleHeader(m, DriveSaleKey::Payment);
    }
    ItemDriveSaleEntry entry(m);
    entry.SetImportMode(orders);
    // Read once, so every link of one import carries the same date.
    const QDate today = m.ServerDate();
    int position = 0;
    for (rows->First(); !rows->Eof(); rows->Next(), ++position) {
        // Called for unmarked rows too, before they are skipped: with three rows and only the last
        // marked, it receives 0, 1 and 2.
        if (progress)
            progress(position);
        if (!marked(rows))
            continue;
        const int code = p("Codigo")->asInteger();
        const QString sale = orders ? QStringLiteral("Pedido ") + QString::number(code)
                                    : QStringLiteral("Cupom ") + QString::number(code) + QStringLiteral(" (terminal ") +
                                          p("Terminal")->asString() + QLatin1Char(')');
        // The items first: a sale whose items cannot all be copied is left out whole.
        const DbResult saleItems =
            orders ? m.Lookups().query(QString::fromLatin1(kOrderItemsSql), {{QStringLiteral("ODS_ID"), code}})
                   : m.Lookups().query(QString::fromLatin1(kSaleItemsSql),
                                       {{QStringLiteral("POS_ID"), p("POS_ID")->asInteger()},
                                        {QStringLiteral("PST_ID"), p("Terminal")->asInteger()}});
        // The rows the invoice holds before the sale's, to undo the sale's alone.
        QSet<ClientDataSet::Bookmark> before;
        for (items->First(); !items->Eof(); items->Next())
            before.insert(items->GetBookmark());
        QStringList refusals;
        for (int i = 0; i < saleItems.rowCount(); ++i) {
            const int product = saleItems.value(i, 0).toInt();
            const QString why = copyItem(entry, m, product, VariantMoney(saleItems.value(i, 1)),
                                         VariantMoney(saleItems.value(i, 2)),
                                         orders ? VariantMoney(saleItems.value(i, 3)) : Money());
            // The loop goes on after a refusal so that the report names every item of the sale
            // that fails, not just the first.
            if (!why.isEmpty())
                refusals << sale + QStringLiteral(" - Produto ") + QString::number(product) + QStringLiteral(": ") + why;
        }
        if (!refusals.isEmpty()) {
            // Next is called only for rows that are kept: Delete already leaves the cursor on the
            // following row, and advancing again would skip one.
            for (items->First(); !items->Eof();) {
                if (before.contains(items->GetBookmark()))
                    items->Next();
                else
                    items->Delete();
            }
            report.refused << refusals;
            continue;
        }
        // Reached only when no item was refused. A sale whose query returned no items, such as an
        // order of services alone, is still linked and adds 0 to the item count.
        links->Append();
        l("DOP_ID")->setAsInteger(nextLinkPlaceholder(links));
        l("SYS_DATE")->setAsDate(today);
        l("DOP_STATUS")->setAsString(QStringLiteral("A"));
        l("STATUS")->setAsString(QStringLiteral("ATIVO"));
        const Money value = *Money::parse(p("Valor")->asString());
        if (orders) {
            l("ODS_ID")->setAsInteger(code);
            l("ODS_DATE")->setAsDate(p("Data Venda")->asDate());
            l("ODS_VALUETOTGERAL")->setAsMoney(value);
            l("PGTO_ODS")->setValue(p("Pagamento")->value());
            const Money discount = FieldMoney(p("VlrDscto"));
            // Discounts accumulate over the orders: an invoice at 5.00 that takes orders with 3.00
            // and 2.00 ends at 10.00. A zero discount leaves the field untouched.
            if (discount > Money())
                f("DVS_VALUEDISCOUNT")->setAsMoney(FieldMoney(f("DVS_VALUEDISCOUNT")) + discount);
        } else {
            l("POS_CCF")->setAsInteger(code);
            l("POS_ID")->setValue(p("POS_ID")->value());
            l("PST_ID")->setValue(p("Terminal")->value());
            l("DATAECF")->setAsDate(p("Data Venda")->asDate());
            l("POS_VALUETOTGERAL")->setAsMoney(value);
            l("PGTO_POS")->setValue(p("Pagamento")->value());
        }
        links->Post();
        ++report.sales;
        // The row count equals the items copied, because a sale with any refusal has already left
        // through the continue above.
        report.items += saleItems.rowCount();
    }
    items->First();
    if (!report.refused.isEmpty())
        return {Outcome::Notice(report.text()), report};
    return {Outcome::Success(), report};
}
