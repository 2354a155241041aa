/*
 * Carries a purchase order through its editing on the datasets of TDmOrderBuy: it is opened or
 * started, its codes are looked up, and its items are kept in step with their price rows. Load
 * followed by StartEdit, or NewOrder alone, puts the order in edit, and the item methods that add,
 * change or delete rows do nothing before that. LoadReference is the shared lookup: NewOrder and
 * ReferenceEntered call it here, and the save's checks call it again. What is changed stays in the
 * datasets until the order is posted, except the sale price, which ChangeSalePrice writes to the
 * database at once.
 */
#include "purchasing/OrderBuyEntry.h"

#include "core/base/DayLog.h"
#include "core/helpers/MoneyText.h"
#include "core/lookups/ReadShapes.h"
#include "core/session/Session.h"
#include "purchasing/PurchaseKeys.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/TDmOrderBuy.h"

namespace {

// Short access to a dataset's fields by name, so that f("COP_ID") reads like a variable. It only
// points at the dataset and does not own it.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
    DataField* operator()(const QString& name) const { return cds->FieldByName(name); }
    // Copies row 0 under the same names, so each name must exist both in the query and in the
    // dataset. An empty result writes nulls, which is how an unknown code wipes the data of the
    // code before it.
    void copy(const DbResult& r, std::initializer_list<const char*> names) const
    {
        for (const char* n : names)
            (*this)(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, n));
    }
};

bool blank(const DataField* f)
{
    return f->isNull() || f->asString().trimmed().isEmpty();
}

// Asks about one dataset's own pending row, the item's or the price's, while m_dm.Editing() is
// asked before the order itself is changed.
bool editing(const ClientDataSet* rows)
{
    return rows->State() == DataSetState::Edit || rows->State() == DataSetState::Insert;
}

// Kept as UTF-8 because of its accents, so it has to be decoded with fromUtf8; fromLatin1 would
// garble them.
const char* const kSettled = "Pedido já baixado no Financeiro!";

// The aliases COP and CIT handed to the column list must be the ones the FROM clause declares.
// Both joins are inner, so a company without its city or its TEMPLATENF row counts as not found.
QString companySql()
{
    return QStringLiteral("SELECT ") + CompanyForDocumentColumns(u"COP", u"CIT") +
           QStringLiteral(", COP.COP_REGFED FROM COMPANY COP INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
                          "INNER JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID WHERE COP.COP_ID = :ID");
}

// The kind is part of the condition, so an existing operation type of another kind is answered as
// not found.
const char* const kTypeOperationSql =
    "SELECT TPT_DESCRIPTION, TPT_OBS, TPT_GERSINTEG, TPT_GERBOOKFISC, TPT_GERCONT, TPT_GERFINAN, TPT_GERESTOCK, "
    "TPT_FIELDPRICE, TPT_TYPEOPERATION, OCC_ID FROM TYPEOPERATION WHERE TPT_TYPEOPERATION = 3 AND TPT_ID = :ID";
// loadPayment reads these columns by position (0 description, 1 number of instalments, 2
// interval), so their order must not change.
const char* const kPaymentSql = "SELECT PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET FROM PAYMENT WHERE PAY_ID = :ID";
// The inner join makes a supplier without a city count as not found, and the last condition does
// the same for id 999999.
const char* const kSupplierSql =
    "SELECT SUP.SUP_NAME, SUP.SUP_ADDRESS, SUP.SUP_NUMBER, SUP.SUP_CEP, SUP.SUP_TYPE, SUP.SUP_NEIGHBOR, SUP.SUP_DOC, "
    "SUP.SUP_INSESTADUAL, SUP.SUP_TELEPHONE1, SUP.SUP_EMAIL, SUP.SUP_DATENASC, CIT.CIT_NAME AS CITSUPPLIER, "
    "CIT.CIT_UF AS UFSUPPLIER FROM SUPPLIER SUP INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
    "WHERE SUP.SUP_ID = :ID AND SUP.SUP_ID <> 999999";
// Only a cost centre with status 'A' is found. Callers take the description as column 0.
const char* const kCostCenterSql =
    "SELECT OCC_DESCRIPTION FROM OPERATIONCOSTCENTER WHERE OCC_STATUS = 'A' AND OCC_ID = :ID";

// Runs a lookup by the numeric code held in a field. A blank code or one that is no integer gives
// an empty result without a query: " 12 " looks up 12, "12a" looks up nothing. Callers therefore
// treat blank, malformed and unknown codes alike.
DbResult lookup(TDmOrderBuy& m, const QString& sql, const DataField* code)
{
    if (blank(code))
        return DbResult();
    bool ok = false;
    const int id = code->asString().trimmed().toInt(&ok);
    if (!ok)
        return DbResult();
    return m.Lookup(sql, {{QStringLiteral("ID"), id}});
}

const char* const kSupplierColumns[] = {"SUP_NAME", "SUP_ADDRESS", "SUP_NUMBER", "SUP_CEP", "SUP_TYPE", "SUP_NEIGHBOR",
                                        "SUP_DOC", "SUP_INSESTADUAL", "SUP_TELEPHONE1", "SUP_EMAIL", "SUP_DATENASC",
                                        "CITSUPPLIER", "UFSUPPLIER"};
// Flags that have the same name in the query and in the order, kept in one list so that the found
// and the not found branch of LoadReference handle the same columns.
const char* const kTypeFlags[] = {"TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN", "TPT_GERESTOCK",
                                  "TPT_FIELDPRICE"};

// Copies the payment method into the order and proposes the first due date. The copy comes before
// the test, so an unknown code also clears the old description; a method whose description is
// blank counts as not found.
bool loadPayment(TDmOrderBuy& m, const Record& f)
{
    const DbResult r = lookup(m, QString::fromLatin1(kPaymentSql), f("PAY_ID"));
    f.copy(r, {"PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET"});
    if (r.isEmpty() || r.value(0, 0).toString().trimmed().isEmpty())
        return false;
    // Only an empty date is proposed, so a date already entered survives every later lookup,
    // including the one made while saving.
    if (f("ODB_ONEVENCTO")->isNull()) {
        // One instalment falls due after the method's own interval, several start after the
        // FIRSTPAY parameter, and a count of 0 leaves today. With interval 30 and FIRSTPAY 10, a
        // count of 1 gives today + 30 days and a count of 3 gives today + 10. A FIRSTPAY that is
        // no number reads as 0, again today.
        const int count = r.value(0, 1).toInt();
        const QDate today = m.ServerDate();
        QDate due = today;
        if (count == 1)
            due = today.addDays(r.value(0, 2).toInt());
        else if (count > 1)
            due = today.addDays(m.Parameter(QStringLiteral("FIRSTPAY")).trimmed().toInt());
        f("ODB_ONEVENCTO")->setAsDate(due);
    }
    return true;
}

// The operation type's note goes in front of the notes once; what the clerk wrote
// stays.
void prependNote(const Record& f, const QString& note)
{
    DataField* notes = f("ODB_OBS");
    // The test for "once" is a plain substring search, so repeated lookups of the same type add
    // nothing. Note "Uso interno" before "Entregar cedo" gives "Uso interno Entregar cedo", and
    // the next call finds the note there and returns.
    const QString current = notes->asString();
    if (note.isEmpty() || current.contains(note))
        return;
    notes->setAsString(current.trimmed().isEmpty() ? note : note + QLatin1Char(' ') + current);
}

} // namespace

OrderBuyEntry::OrderBuyEntry(TDmOrderBuy& module) : m_dm(module) {}

// The company that goes with an order code in Load. A COMPANY parameter that is empty or no number
// gives 0.
int OrderBuyEntry::Company()
{
    if (SearchCompanyId > 0)
        return SearchCompanyId;
    return m_dm.Parameter(QStringLiteral("COMPANY")).trimmed().toInt();
}

// Writes straight into the order's fields and does not check for edit mode itself, so the caller
// must have the order in edit or insert.
bool OrderBuyEntry::LoadReference(OrderReference kind, bool keepPayment)
{
    const Record f{m_dm.cdsOrderBuy};
    switch (kind) {
    case OrderReference::Company: {
        const DbResult r = lookup(m_dm, companySql(), f("COP_ID"));
        for (const QString& name : CompanyForDocumentFields())
            f(name)->setValue(r.isEmpty() ? QVariant() : r.value(0, name));
        f.copy(r, {"COP_REGFED"});
        return !r.isEmpty();
    }
    case OrderReference::TypeOperation: {
        const DbResult r = lookup(m_dm, QString::fromLatin1(kTypeOperationSql), f("TPT_ID"));
        if (r.isEmpty()) {
            for (const char* n : {"TPT_DESCNF", "TPT_OBS", "TPT_TYPEOPERATION"})
                f(n)->clear();
            for (const char* n : kTypeFlags)
                f(n)->clear();
            return false;
        }
        // Set apart from the copy because the order keeps the description under another name,
        // TPT_DESCNF.
        f("TPT_DESCNF")->setValue(r.value(0, "TPT_DESCRIPTION"));
        f.copy(r, {"TPT_OBS", "TPT_TYPEOPERATION"});
        for (const char* n : kTypeFlags)
            f(n)->setValue(r.value(0, n));
        prependNote(f, r.value(0, "TPT_OBS").toString().trimmed());
        // The type's cost centre is only a proposal: it fills an empty OCC_ID and never replaces
        // one already chosen. It is looked up first, so an inactive centre is not proposed.
        if (f("OCC_ID")->isNull() && !r.value(0, "OCC_ID").isNull()) {
            const DbResult occ =
                m_dm.Lookup(QString::fromLatin1(kCostCenterSql), {{QStringLiteral("ID"), r.value(0, "OCC_ID")}});
            if (!occ.isEmpty()) {
                f("OCC_ID")->setValue(r.value(0, "OCC_ID"));
                f("OCC_DESCRIPTION")->setValue(occ.value(0, 0));
            }
        }
        // With 'N' the shop's method replaces whatever payment the order held, even when
        // keepPayment is true. loadPayment then fills its columns and, if the date is empty, the
        // first due date.
        if (f("TPT_GERFINAN")->asString().trimmed() == QLatin1String("N")) {
            f("PAY_ID")->setValue(m_dm.Parameter(QStringLiteral("PAYMENT")).trimmed().toInt());
            loadPayment(m_dm, f);
        } else if (!keepPayment) {
            // The payment is emptied so that one has to be chosen for the new type. The save
            // passes keepPayment, since it would otherwise wipe the payment it is about to check.
            for (const char* n : {"PAY_ID", "PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET"})
                f(n)->clear();
        }
        return true;
    }
    case OrderReference::Payment:
        return loadPayment(m_dm, f);
    case OrderReference::Supplier: {
        const DbResult r = lookup(m_dm, QString::fromLatin1(kSupplierSql), f("SUP_ID"));
        for (const char* n : kSupplierColumns)
            f(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, n));
        return !r.isEmpty();
    }
    case OrderReference::CostCenter: {
        const DbResult r = lookup(m_dm, QString::fromLatin1(kCostCenterSql), f("OCC_ID"));
        if (!r.isEmpty())
            f("OCC_DESCRIPTION")->setValue(r.value(0, 0));
        return !r.isEmpty();
    }
    }
    return false;
}

// Pairs each code with the column to focus and the warning to show, then lets LoadReference do the
// work. The edit check stands here because LoadReference writes into the order.
Outcome OrderBuyEntry::ReferenceEntered(OrderReference kind)
{
    struct Rule {
        OrderReference kind;
        const char* field;
        const char* refusal;
    };
    static const Rule rules[] = {
        {OrderReference::Company, "COP_ID", "O campo Empresa é inválido"},
        {OrderReference::TypeOperation, "TPT_ID", "O campo Tipo de Operação é inválido"},
        {OrderReference::Payment, "PAY_ID", "O campo forma de pagamento é inválido"},
        {OrderReference::Supplier, "SUP_ID", "O campo Fornecedor é inválido"},
        {OrderReference::CostCenter, "OCC_ID", "O campo Centro de Custo é inválido"},
    };
    if (!m_dm.Editing())
        return Outcome::NothingToDo();
    for (const Rule& r : rules)
        if (r.kind == kind)
            return LoadReference(kind) ? Outcome()
                                       : Outcome::Refusal(QString::fromLatin1(r.field), QString::fromUtf8(r.refusal));
    return Outcome::NothingToDo();
}

Outcome OrderBuyEntry::Load(const QString& code)
{
    const QString typed = code.trimmed();
    if (typed.isEmpty() || m_dm.Editing())
        return Outcome::NothingToDo();
    // An empty code is no request at all, but text that is no integer is answered like an order
    // that does not exist.
    bool ok = false;
    const int id = typed.toInt(&ok);
    if (!ok)
        return Outcome::Missing();
    try {
        ClientDataSet* items = m_dm.cdsItemOrderBuy;
        // Sorting left on the items by the order shown before is taken off before the next one is
        // opened; a closed dataset has none to reset.
        if (items->Active()) {
            items->SetIndexName(QString());
            items->SetIndexFieldNames(QString());
        }
        m_dm.OpenOrder(id, Company());
    } catch (const std::exception& e) {
        // A failed opening is logged and the order closed, so no half-loaded order stays on
        // screen; the caller only sees Missing.
        WriteLog(QStringLiteral("Erro ao carregar Pedido de Compra( ") + QString::fromUtf8(e.what()) + QStringLiteral(" )"));
        m_dm.cdsOrderBuy->Close();
        return Outcome::Missing();
    }
    // The vouchers of the exchange and the stock counts are kept by their own screens.
    if (m_dm.HasOrder() &&
        m_dm.cdsOrderBuy->FieldByName(QStringLiteral("SUP_ID"))->asInteger() == TDmOrderBuy::kReservedSupplier)
        m_dm.cdsOrderBuy->Close();
    // Asked again after the possible Close above, so an order of the reserved supplier gives the
    // same answer as an unknown code.
    return m_dm.HasOrder() ? Outcome() : Outcome::Missing();
}

// Opens the datasets first, since Append needs them open, and then fills in the defaults. On a
// refused company the new order stays in insert, so the user can correct COP_ID and go on.
Outcome OrderBuyEntry::NewOrder()
{
    m_dm.OpenOrder(0, 0);
    ClientDataSet* order = m_dm.cdsOrderBuy;
    const Record f{order};
    order->Append();
    const QDate today = m_dm.ServerDate();
    f("ODB_DATE")->setAsDate(today);
    f("ODB_DATEDELIVERY")->setAsDate(today);
    f("SYS_DATE")->setAsDate(today);
    // A placeholder; the real key is drawn when the order is posted, so an abandoned order uses
    // none up.
    f("ODB_ID")->setAsInteger(TDmOrderBuy::kNewKey);
    // StartEdit and the cancelling of an order accept this status only.
    f("ODB_STATUS")->setAsString(QStringLiteral("O"));
    const SessionUser& user = CurrentSession().user();
    f("USU_ID")->setAsInteger(user.id);
    f("USU_LOGIN")->setAsString(user.login);
    const int company = m_dm.Parameter(QStringLiteral("COMPANY")).trimmed().toInt();
    if (company > 0)
        f("COP_ID")->setAsInteger(company);
    f("ODB_PREPAID")->setAsString(QStringLiteral("N"));
    f("ODB_VALUEDESP")->setAsMoney(Money());
    // Without a COMPANY parameter COP_ID stays empty and nothing is looked up; the save refuses
    // the order until it is filled.
    if (company > 0 && !LoadReference(OrderReference::Company))
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa é inválido"));
    return {};
}

Outcome OrderBuyEntry::StartEdit()
{
    if (m_dm.Editing())
        return Outcome::NothingToDo();
    // A missing order and one with any status other than 'O' get the same refusal.
    if (!m_dm.HasOrder() || m_dm.cdsOrderBuy->FieldByName(QStringLiteral("ODB_STATUS"))->asString().trimmed() != QLatin1String("O"))
        return Outcome::Refusal(QString(), QString::fromUtf8(kSettled));
    m_dm.cdsOrderBuy->Edit();
    return {};
}

void OrderBuyEntry::CancelEdit()
{
    // The order may be out of edit and still hold posted rows that were not applied, so the change
    // count is asked as well as the state.
    if (m_dm.Editing() || (m_dm.cdsOrderBuy->Active() && m_dm.cdsOrderBuy->ChangeCount() > 0))
        m_dm.Discard();
}

// Passes while either date is empty. The same day is allowed: for an order of the 10th, the 10th
// passes and the 9th is refused.
Outcome OrderBuyEntry::DueDateLeft()
{
    const Record f{m_dm.cdsOrderBuy};
    if (!m_dm.Editing() || f("ODB_ONEVENCTO")->isNull() || f("ODB_DATE")->isNull())
        return {};
    if (f("ODB_DATE")->asDate() > f("ODB_ONEVENCTO")->asDate())
        return Outcome::Refusal(QStringLiteral("ODB_ONEVENCTO"),
                                QStringLiteral("A Data do 1º Vencto não pode ser menor que a data da Venda"));
    return {};
}

Outcome OrderBuyEntry::StartItemInsert()
{
    const Record order{m_dm.cdsOrderBuy};
    if (!m_dm.Editing())
        return Outcome::NothingToDo();
    for (const char* n : {"COP_ID", "TPT_ID", "SUP_ID", "PAY_ID"})
        if (blank(order(n)))
            return Outcome::NothingToDo();
    // A price row left in insert by an earlier attempt is dropped first, so that it does not stay
    // beside the new one.
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    if (prices->State() == DataSetState::Insert)
        prices->Cancel();
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    const Record item{items};
    items->Append();
    // The item and its price row both start with the placeholder key, which the posting counts and
    // replaces by drawn keys.
    item("IOB_ID")->setAsInteger(TDmOrderBuy::kNewKey);
    for (const char* n : {"IOB_QUANTIDY", "IOB_VALUEUNIT", "IOB_VALUEDISCOUNT", "IOB_VALUETOT", "IOB_VALUEOTHERDESP"})
        item(n)->setAsMoney(Money());
    item("SYS_DATE")->setAsDate(m_dm.ServerDate());
    prices->Append();
    prices->FieldByName(QStringLiteral("PRP_ID"))->setAsInteger(TDmOrderBuy::kNewKey);
    prices->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
    return {};
}

// Opens the item together with the price row of the same product. A product without a price row
// gets a new one, set up as in StartItemInsert.
Outcome OrderBuyEntry::StartItemEdit()
{
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    if (!m_dm.Editing() || !items->Active() || items->IsEmpty())
        return Outcome::NothingToDo();
    items->Edit();
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    if (prices->Locate(QStringLiteral("PRD_ID"), items->FieldByName(QStringLiteral("PRD_ID"))->value())) {
        prices->Edit();
    } else {
        prices->Append();
        prices->FieldByName(QStringLiteral("PRP_ID"))->setAsInteger(TDmOrderBuy::kNewKey);
        prices->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
    }
    return {};
}

// Nothing is posted here. On cancel each dataset is asked for its own state, because one may be
// pending while the other is not.
void OrderBuyEntry::ItemDialogClosed(bool accepted)
{
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    if (!accepted) {
        if (editing(items))
            items->Cancel();
        if (editing(prices))
            prices->Cancel();
        return;
    }
    m_dm.cdsOrderBuy->FieldByName(QStringLiteral("ODB_VALUEDISCOUNT"))->setAsMoney(SumItemDiscounts());
}

void OrderBuyEntry::DeleteItem()
{
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    if (!m_dm.Editing() || !items->Active() || items->IsEmpty())
        return;
    // Read before the delete, because afterwards the current row is another item or none.
    const QVariant product = items->FieldByName(QStringLiteral("PRD_ID"))->value();
    items->Delete();
    // The price row was the item's: it goes unless another item holds the product.
    if (items->Locate(QStringLiteral("PRD_ID"), product))
        return;
    if (m_dm.cdsPriceProduct->Locate(QStringLiteral("PRD_ID"), product))
        m_dm.cdsPriceProduct->Delete();
    m_dm.cdsOrderBuy->FieldByName(QStringLiteral("ODB_VALUEDISCOUNT"))->setAsMoney(SumItemDiscounts());
}

// Reads the rows by index instead of moving through them, so the current item stays where it is.
// Closed items give zero. The result is not cut to two decimals; the order's totals do that.
Money OrderBuyEntry::SumItemDiscounts() const
{
    const ClientDataSet* items = m_dm.cdsItemOrderBuy;
    if (!items->Active())
        return Money();
    const auto column = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n))->index(); };
    const int type = column("PRD_TYPEDISCOUNT");
    const int discount = column("IOB_VALUEDISCOUNT");
    const int quantity = column("IOB_QUANTIDY");
    const int unit = column("IOB_VALUEUNIT");
    Money sum;
    for (int row = 0; row < items->VisibleRowCount(); ++row) {
        const Money entered = AmountOf(items->ValueAt(row, discount));
        if (items->ValueAt(row, type).toString().trimmed() == QLatin1String("P")) {
            // With quantity 3, unit value 10.50 and a discount of 5 on a 'P' product, the gross is
            // 31.50 and the discount 31.50 x 5 / 100 = 1.575. On any other product the same 5 is
            // added as it is, without being multiplied by the quantity.
            const Money gross = AmountOf(items->ValueAt(row, quantity)).mul(AmountOf(items->ValueAt(row, unit)), Rounding::HalfEven);
            sum += gross.mul(entered, Rounding::HalfEven).div(100, Rounding::HalfEven);
        } else {
            sum += entered;
        }
    }
    return sum;
}

// Also the guard of ChangeSalePrice. An item that is itself in edit is turned away, because the
// price change ends with a Post on that row and would post the half-entered values with it.
Outcome OrderBuyEntry::StartSalePriceChange() const
{
    const ClientDataSet* items = m_dm.cdsItemOrderBuy;
    if (!m_dm.Editing() || !items->Active() || items->IsEmpty() || editing(items))
        return Outcome::NothingToDo();
    return {};
}

// Called twice by the window: without confirmation it returns the question and writes nothing,
// with it the change is made. The checks run both times. A price of 0 is accepted, only a negative
// one is refused.
Outcome OrderBuyEntry::ChangeSalePrice(Money price, bool confirmed)
{
    if (!StartSalePriceChange().ok())
        return Outcome::NothingToDo();
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    const Record item{items};
    if (price < Money())
        return Outcome::Refusal(QStringLiteral("PRD_PRICESALE"), QStringLiteral("O Preço de Venda não pode ser negativo!"));
    const int product = item("PRD_ID")->asInteger();
    const Money before = AmountOf(item("PRD_PRICESALE")->value());
    const QString description = item("PRD_DESCRIPTION")->asString().trimmed();
    // The texts go in with a single arg call, so a "%3" inside a product description is left alone
    // instead of being taken for a placeholder.
    if (!confirmed)
        return Outcome::Question(QStringLiteral("Confirma a alteração do Preço de Venda do produto [ %1 - %2 ] de %3 para %4 ?")
                                     .arg(product)
                                     .arg(description, FormatCurrency(before), FormatCurrency(price)));
    try {
        DbStatement& update = m_dm.Statement(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = :PRICE WHERE PRD_ID = :ID"));
        // The price has a transaction of its own, apart from the order: cancelling the order's
        // edit later does not bring the old price back. No row updated means the product is gone,
        // and the method leaves before the commit.
        DbTransaction tx = m_dm.Connection().begin();
        if (update.execute(tx, QVariantMap{{QStringLiteral("PRICE"), QVariant::fromValue(price)},
                                           {QStringLiteral("ID"), product}}) == 0)
            return Outcome::Failure(QStringLiteral("Erro ao alterar o Preço de Venda do produto!"),
                                    QStringLiteral("Produto %1 não encontrado.").arg(product));
        tx.commit();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao alterar Preço de Venda do produto %1: ").arg(product) + e.message());
        return Outcome::Failure(QStringLiteral("Erro ao alterar o Preço de Venda do produto!"), e.message());
    }
    WriteLog(QStringLiteral("Preço de Venda do produto %1 alterado de %2 para %3 por %4 no Pedido de Compra %5")
                 .arg(product)
                 .arg(FormatCurrency(before), FormatCurrency(price), CurrentSession().user().login,
                      m_dm.cdsOrderBuy->FieldByName(QStringLiteral("ODB_NUMBER"))->asString().trimmed()));
    // Done after the commit, so the item shows the new price only once the database holds it.
    items->Edit();
    item("PRD_PRICESALE")->setAsMoney(price);
    items->Post();
    return {};
}
