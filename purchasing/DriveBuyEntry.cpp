/*
 * Keeps the working copy of one purchase invoice while a user fills it in: the datasets of the
 * shared data module hold the invoice, its items, prices, returns, payables and stock rows, and
 * the methods change their current rows. An invoice is first opened by code or appended new, then
 * its header codes are resolved through LookupHeader, and the item methods come after that, as
 * they depend on those header columns. Refusals and questions travel back as an Outcome naming the
 * column to focus, so nothing here talks to the screen. Changes stay in the datasets; of these
 * methods, Delete alone calls ApplyUpdates itself.
 */
#include "purchasing/DriveBuyEntry.h"

#include "core/session/Session.h"
#include "platform/fiscal/AccessKey.h"
#include "purchasing/ItemDriveBuyEntry.h"
#include "purchasing/StockLedger.h"
#include "purchasing/TDmDriveBuy.h"
#include "registrations/TDmSupplier.h"

namespace {

// StartEdit and Delete both answer with this text. It holds accented letters, so it must be
// decoded with fromUtf8, unlike the plain column names, which go through fromLatin1.
const char* const kSettled = "Registro já baixado no Financeiro!";

// Shorthand for a column of the dataset's current row. It holds the dataset and not the row, so
// after First, Next or Locate the same Record reads the new current row.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
};

// An empty string answers false, so a caller needs no separate check for it.
bool allDigits(const QString& s)
{
    for (const QChar c : s)
        if (!c.isDigit())
            return false;
    return !s.isEmpty();
}

// Writes one value into a column of each row and posts it in the dataset, without applying it to
// the database. The cursor ends past the last row, so a caller that needs the former current row
// must find it again.
void setAll(ClientDataSet* rows, const char* field, const char* value)
{
    for (rows->First(); !rows->Eof(); rows->Next()) {
        rows->Edit();
        rows->FieldByName(QString::fromLatin1(field))->setAsString(QString::fromLatin1(value));
        rows->Post();
    }
}

// Any model other than 0 and 1 reads as SAT: 1 gives "NF-E", 2 gives "SAT", and so would 7.
QString modelText(int model)
{
    return model == 0 ? QStringLiteral("ECF") : model == 1 ? QStringLiteral("NF-E") : QStringLiteral("SAT");
}

} // namespace

// Both modules are kept by reference and not owned, so they must outlive this object.
DriveBuyEntry::DriveBuyEntry(TDmDriveBuy& module, TDmSupplier& suppliers) : m_dm(module), m_suppliers(suppliers) {}

// The company picked in the search wins over the shop's parameter. A parameter that is blank or
// not a number gives 0, because toInt answers 0 when it fails.
int DriveBuyEntry::Company()
{
    if (SearchCompanyId == 0)
        return m_dm.Parameter(QStringLiteral("COMPANY"), 0).trimmed().toInt();
    return SearchCompanyId;
}

// With no invoice open and none being edited there is no DVB_THIRD to read, and the answer is
// true. Otherwise anything but "P" counts as outside, a blank included.
bool DriveBuyEntry::OutsideDocument() const
{
    return !m_dm.HasInvoice() && !m_dm.Editing()
               ? true
               : m_dm.cdsDriveBuy->FieldByName(QStringLiteral("DVB_THIRD"))->asString().trimmed() != QLatin1String("P");
}

Outcome DriveBuyEntry::Load(const QString& code)
{
    const QString typed = code.trimmed();
    if (typed.isEmpty() || m_dm.Editing())
        return Outcome::NothingToDo();
    // The whole text must be an int: "12a" and "3000000000", which is beyond the int range, are
    // both refused before any invoice is opened.
    bool ok = false;
    const int id = typed.toInt(&ok);
    if (!ok)
        return Outcome::Refusal(QStringLiteral("DVB_ID"), QStringLiteral("O campo Código é inválido"));
    m_dm.OpenInvoice(id, Company());
    return m_dm.HasInvoice() ? Outcome() : Outcome::Missing();
}

Outcome DriveBuyEntry::NewInvoice(IssuerKind kind)
{
    // The datasets are opened before Append, which needs an open dataset to add the row to.
    m_dm.OpenNew();
    ClientDataSet* invoice = m_dm.cdsDriveBuy;
    const Record f{invoice};
    invoice->Append();
    const QDate today = m_dm.ServerDate();
    f("DVB_DATE")->setAsDate(today);
    f("DVB_DATEDELIVERY")->setAsDate(today);
    f("SYS_DATE")->setAsDate(today);
    // A provisional key marks the row as new; the item, price and return rows added in this class
    // start with the same constant.
    f("DVB_ID")->setAsInteger(TDmDriveBuy::kNewKey);
    f("DVB_STATUS")->setAsString(QStringLiteral("O"));
    const SessionUser& user = CurrentSession().user();
    f("USU_ID")->setAsInteger(user.id);
    f("USU_LOGIN")->setAsString(user.login);
    // The company comes straight from the parameter here, not from Company(), so a company picked
    // in the search does not carry over to a new invoice.
    const int company = m_dm.Parameter(QStringLiteral("COMPANY"), 0).trimmed().toInt();
    if (company > 0)
        f("COP_ID")->setAsInteger(company);
    f("DVB_PREPAID")->setAsString(QStringLiteral("N"));
    // The totals start at zero and not null, so later sums and displays have a number to work
    // with.
    for (const char* n : {"DVB_VALUEBASECALC", "DVB_VALUEICMS", "DVB_VALUEBCICMSST", "DVB_VALUEICMSST", "DVB_VALUEIPI",
                          "DVB_QUANTIDY", "DVB_VALUEDISCOUNT", "DVB_VALUETOTUNIT", "DVB_VALUETOTGERAL", "DVB_VALUEFRETE",
                          "DVB_VALUESEG", "DVB_VALUEDESP"})
        f(n)->setAsMoney(Money());
    f("DVB_THIRD")->setAsString(kind == IssuerKind::Third ? QStringLiteral("T") : QStringLiteral("P"));
    ImportedXmlPath.clear();
    // The lookup has to follow the writing of COP_ID, which it reads, and come before the
    // own-document step below, which needs the template and series it fills in. On a refusal the
    // appended row is still there, with its company columns empty.
    if (company > 0 && !LookupHeader(m_dm, HeaderKind::Company))
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa é inválido"));
    if (kind == IssuerKind::Own) {
        // An own document takes its model and series from the company's template, just loaded. For
        // a third party's document both stay unset, as they belong to the issuer's paper.
        f("DVB_MODELNFE")->setValue(f("TNF_TEMPLATE")->value());
        f("DVB_SERIE")->setAsString(f("TNF_SERIE")->asString());
    }
    return {};
}

// Reads the rows by position through ValueAt, so the current payable does not move. A row counts
// as paid when it has a payment date and its status is not "I": a retired payable with a date does
// not block anything. No payables gives false.
bool DriveBuyEntry::paidPayable() const
{
    ClientDataSet* payables = m_dm.cdsAccountPayable;
    const int paid = payables->FieldByName(QStringLiteral("ACP_DATEPAYMENT"))->index();
    const int status = payables->FieldByName(QStringLiteral("ACP_STATUS"))->index();
    // Only the visible rows are looked at, so a filter on the payables narrows this check too.
    for (int row = 0; row < payables->VisibleRowCount(); ++row) {
        const QVariant day = payables->ValueAt(row, paid);
        if (day.isValid() && !day.isNull() && payables->ValueAt(row, status).toString().trimmed() != QLatin1String("I"))
            return true;
    }
    return false;
}

Outcome DriveBuyEntry::StartEdit()
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const Record f{m_dm.cdsDriveBuy};
    const QString status = f("DVB_STATUS")->asString().trimmed();
    // A cancelled or denied document stays as it is, whatever its operation.
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QString(), QStringLiteral("NF-E Cancelada! "));
    if (status == QLatin1String("N"))
        return Outcome::Refusal(QString(), QStringLiteral("NF-E Denegada! "));
    // An open invoice passes whatever its operation. One in status "P" passes if TPT_GERFINAN is
    // "N", since no payable depends on it, and is refused for any other value, a blank included.
    // "I" is refused in both cases.
    if (status == QLatin1String("I") ||
        (status != QLatin1String("O") && f("TPT_GERFINAN")->asString().trimmed() != QLatin1String("N")))
        return Outcome::Refusal(QString(), QStringLiteral("Nota fiscal já Baixada!"));
    // An open invoice can already have a paid payable, so the status alone is not enough to allow
    // the edit.
    if (paidPayable())
        return Outcome::Refusal(QString(), QString::fromUtf8(kSettled));
    m_dm.cdsDriveBuy->Edit();
    return {};
}

void DriveBuyEntry::CancelEdit()
{
    // Changes can be pending after the row itself has left edit mode, for example posted items, so
    // the change count is tested as well.
    if (m_dm.Editing() || m_dm.cdsDriveBuy->ChangeCount() > 0)
        m_dm.Discard();
    // The import marks are reset even when there was nothing to discard; otherwise they would be
    // taken for those of the next invoice.
    ImportedXmlPath.clear();
    ItemsImported = false;
}

// Finds the rule of the given kind, runs its lookup and turns a failure into that rule's column
// and message. A kind without a rule gives NothingToDo.
Outcome DriveBuyEntry::HeaderEntered(HeaderKind kind)
{
    struct Rule {
        HeaderKind kind;
        const char* field;
        const char* refusal;
    };
    // A new header kind needs a row here as well as a case in LookupHeader. The messages are UTF-8
    // and the column names plain ASCII, hence the two conversions below.
    static const Rule rules[] = {
        {HeaderKind::Company, "COP_ID", "O campo Empresa é inválido"},
        {HeaderKind::TypeOperation, "TPT_ID", "O campo Tipo de Operação é inválido"},
        {HeaderKind::Issuer, "SUP_ID", "O campo Fornecedor é inválido"},
        {HeaderKind::Payment, "PAY_ID", "O campo forma de pagamento é inválido"},
        {HeaderKind::CostCenter, "OCC_ID", "O campo Centro de Custo é inválido"},
        {HeaderKind::Transport, "TPR_ID", "O Transporte é inválido"},
        {HeaderKind::Vehicle, "VHC_ID", "O Veículo de Transporte é inválido"},
    };
    if (!m_dm.Editing())
        return Outcome::NothingToDo();
    for (const Rule& r : rules) {
        if (r.kind != kind)
            continue;
        // Passing false for keepPayment lets an operation type replace the payment already chosen.
        // The company is used by the Company kind alone, and there just when COP_ID is empty or 0.
        if (LookupHeader(m_dm, kind, false, Company()))
            return {};
        return Outcome::Refusal(QString::fromLatin1(r.field), QString::fromUtf8(r.refusal));
    }
    return Outcome::NothingToDo();
}

// Takes the customer's document number, finds or registers a supplier with it, and then loads that
// supplier as if its code had been typed.
Outcome DriveBuyEntry::CustomerChosen(int peopleId)
{
    // An inactive customer gives no row, which leads to supplier 0 and the plain refusal below
    // without trying to register anyone.
    const DbResult p = m_dm.Lookup(QStringLiteral("SELECT PEO_DOC FROM PEOPLE WHERE PEO_ID = :ID AND PEO_STATUS = 'A'"),
                                   {{QStringLiteral("ID"), peopleId}});
    QString notSaved;
    const int supplier = p.isEmpty() ? 0 : SupplierFromCustomer(m_dm, m_suppliers, peopleId, p.value(0, 0).toString(), &notSaved);
    Outcome refused = Outcome::Refusal(QStringLiteral("SUP_ID"), QStringLiteral("O campo Fornecedor é inválido"));
    if (supplier == 0) {
        // The customer could not become a supplier: what the registration said.
        if (!notSaved.isEmpty())
            refused.reason = QStringLiteral("O cliente não pôde ser cadastrado como fornecedor: ") + notSaved;
        return refused;
    }
    // The code must be in the row before the lookup, which reads SUP_ID from there and fills the
    // name, address and state columns.
    m_dm.cdsDriveBuy->FieldByName(QStringLiteral("SUP_ID"))->setAsInteger(supplier);
    return LookupHeader(m_dm, HeaderKind::Issuer) ? Outcome() : refused;
}

// The same day is accepted: with the issue on the 10th, a first due date on the 10th passes and
// one on the 9th is refused. While either date is empty there is nothing to compare.
Outcome DriveBuyEntry::DueDateLeft()
{
    const Record f{m_dm.cdsDriveBuy};
    if (f("DVB_ONEVENCTO")->isNull() || f("DVB_DATE")->isNull())
        return {};
    if (f("DVB_DATE")->asDate() > f("DVB_ONEVENCTO")->asDate())
        return Outcome::Refusal(QStringLiteral("DVB_ONEVENCTO"),
                                QStringLiteral("A Data do 1º Vencto não pode ser menor que a data da Venda"));
    return {};
}

// Walks the items in order and stops at the first failure, so the items before it keep their new
// values and the ones after it are not reached.
Outcome DriveBuyEntry::RecalcImportedItems(ItemDriveBuyEntry& entry, bool imported)
{
    if (!imported)
        return Outcome::NothingToDo();
    const Record invoice{m_dm.cdsDriveBuy};
    ClientDataSet* items = m_dm.cdsItemDriveBuy;
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    const Record item{items};
    const Record price{prices};
    // Two nearly equal column names: CITUF serves as the state of destination, while CIT_UF is the
    // supplier's state, the origin, filled by the issuer lookup. Swapping them would reverse the
    // price row's states and the arguments of the CFOP search.
    const QString companyState = invoice("CITUF")->asString().trimmed();
    const QString supplierState = invoice("CIT_UF")->asString().trimmed();
    const QString document = invoice("SUP_DOC")->asString().trimmed();
    for (items->First(); !items->Eof(); items->Next()) {
        // The product ties an item to its price row. One already there is updated, so running this
        // again does not append a second row for the product.
        const QVariant product = item("PRD_ID")->value();
        if (prices->Locate(QStringLiteral("PRD_ID"), product)) {
            prices->Edit();
        } else {
            prices->Append();
            price("PRP_ID")->setAsInteger(TDmDriveBuy::kNewKey);
            price("PRP_STATUS")->setAsString(QStringLiteral("A"));
        }
        price("SUP_ID")->setValue(invoice("SUP_ID")->value());
        price("PRP_UFDESTINO")->setAsString(companyState);
        price("PRP_UFORIGEM")->setAsString(supplierState);
        // The validity counts from the server's day and not the workstation's: a PRD_GARANTIA of
        // 90 gives today plus 90 days, and 0 gives today.
        price("PRP_VALIDATE")->setAsDate(m_dm.ServerDate().addDays(item("PRD_GARANTIA")->asInteger()));
        price("PRP_PRICECUST")->setAsMoney(item("IDB_VALUEUNIT")->asMoney());
        // The item goes into edit before the entry's methods are called, since those work out and
        // post its new values.
        items->Edit();
        // The reference is searched with the supplier's document, so an item whose product has
        // none for this supplier ends the run, after the entry has been cancelled.
        if (!entry.FindSupplierReference(product.toInt(), item("PDS_ID")->asInteger(), document)) {
            entry.Cancel();
            return Outcome::Refusal(QStringLiteral("ITEMS"), QStringLiteral("Referência do Fornecedor inválida!"));
        }
        entry.FindFigureCfop(companyState, supplierState, product.toInt(), invoice("TPT_ID")->asInteger());
        entry.LoadItemFiscalData(1);
        const Outcome posted = entry.PostItem(QStringLiteral("I"));
        if (posted.failed())
            return posted;
    }
    return {};
}

// Appends the item and then its price row, both with provisional keys. A missing company,
// operation type or issuer gives NothingToDo before any row is touched.
Outcome DriveBuyEntry::StartItemInsert()
{
    const Record invoice{m_dm.cdsDriveBuy};
    for (const char* n : {"COP_ID", "TPT_ID", "SUP_ID"})
        if (invoice(n)->isNull())
            return Outcome::NothingToDo();
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    // A price row left in insertion by an unfinished item is dropped first, so the new item does
    // not start beside it.
    if (prices->State() == DataSetState::Insert)
        prices->Cancel();
    ClientDataSet* items = m_dm.cdsItemDriveBuy;
    const Record item{items};
    items->Append();
    item("IDB_ID")->setAsInteger(TDmDriveBuy::kNewKey);
    for (const char* n : {"IDB_QUANTIDY", "IDB_VALUEUNIT", "IDB_VALUEDISCOUNT", "IDB_VALUETOT", "IDB_BCICMS",
                          "IDB_ALIQICMS", "IDB_VALUEICMS", "IDB_BCST", "IDB_MVAIVA", "IDB_ICMSSTDEBIT", "IDB_ICMSDEBITST",
                          "IDB_ICMSSTCREDIT", "IDB_ICMSCREDITST", "IDB_ICMSST", "IDB_IPI", "IDB_VALUEIPI", "IDB_PIS",
                          "IDB_VALUEPIS", "IDB_COFINS", "IDB_VALUECOFINS", "IDB_VALUEUNITDISCOUNT", "IDB_VALUEUNITFRETE",
                          "IDB_VALUEUNITDESPACES", "IDB_VALUEUNITICMSFONT", "IDB_VALUEUNITIPIENTR", "IDB_VALUEUNITDESPADIC"})
        item(n)->setAsMoney(Money());
    // OutsideDocument decides the starting code: "000" for a third party's document, and empty for
    // an own one.
    item("IDB_CST")->setAsString(OutsideDocument() ? QStringLiteral("000") : QString());
    prices->Append();
    prices->FieldByName(QStringLiteral("PRP_ID"))->setAsInteger(TDmDriveBuy::kNewKey);
    prices->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
    return {};
}

Outcome DriveBuyEntry::StartItemEdit()
{
    ClientDataSet* items = m_dm.cdsItemDriveBuy;
    if (!items->Active() || items->IsEmpty())
        return Outcome::NothingToDo();
    // Without an operation type the edit is refused with a message, where StartItemInsert just
    // does nothing.
    if (m_dm.cdsDriveBuy->FieldByName(QStringLiteral("TPT_ID"))->isNull())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O Tipo de Operação deve ser preenchido!"));
    items->Edit();
    ClientDataSet* prices = m_dm.cdsPriceProduct;
    // An item may have no price row in the dataset; one is then appended, so that both datasets
    // are ready for input whichever branch runs.
    if (prices->Locate(QStringLiteral("PRD_ID"), items->FieldByName(QStringLiteral("PRD_ID"))->value())) {
        prices->Edit();
    } else {
        prices->Append();
        prices->FieldByName(QStringLiteral("PRP_ID"))->setAsInteger(TDmDriveBuy::kNewKey);
        prices->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
    }
    return {};
}

void DriveBuyEntry::DeleteItem()
{
    ClientDataSet* items = m_dm.cdsItemDriveBuy;
    if (!items->Active() || items->IsEmpty())
        return;
    // The product must be read before the delete, which moves the cursor to another item; read
    // later, it would pick that item's price row.
    const QVariant product = items->FieldByName(QStringLiteral("PRD_ID"))->value();
    items->Delete();
    if (m_dm.cdsPriceProduct->Locate(QStringLiteral("PRD_ID"), product))
        m_dm.cdsPriceProduct->Delete();
}

// MODEL and STATUS are the texts shown for the codes IVR_MODEL and IVR_STATUS. Each pair is
// written together, here and in the methods below, or the list would show something other than
// what the codes say.
void DriveBuyEntry::StartReturnInsert()
{
    ClientDataSet* rows = m_dm.cdsInvoiceReturn;
    const Record r{rows};
    rows->Append();
    r("MODEL")->setAsString(QStringLiteral("NF-E"));
    r("STATUS")->setAsString(QStringLiteral("Ativo"));
    r("IVR_ID")->setAsInteger(TDmDriveBuy::kNewKey);
    r("IVR_MODEL")->setAsInteger(1);
    r("IVR_STATUS")->setAsString(QStringLiteral("A"));
    r("SYS_DATE")->setAsDate(m_dm.ServerDate());
}

// The row is marked "I" and stays in the dataset, so the change is stored as an update and not as
// a deletion.
void DriveBuyEntry::RemoveReturn()
{
    ClientDataSet* rows = m_dm.cdsInvoiceReturn;
    if (!rows->Active() || rows->IsEmpty())
        return;
    rows->Edit();
    rows->FieldByName(QStringLiteral("IVR_STATUS"))->setAsString(QStringLiteral("I"));
    rows->FieldByName(QStringLiteral("STATUS"))->setAsString(QStringLiteral("Inativo"));
    rows->Post();
}

// Ignored unless a row is in edit or insertion, because a field can be written in those states
// alone.
void DriveBuyEntry::ReturnModelChosen(int model)
{
    ClientDataSet* rows = m_dm.cdsInvoiceReturn;
    if (rows->State() != DataSetState::Edit && rows->State() != DataSetState::Insert)
        return;
    rows->FieldByName(QStringLiteral("IVR_MODEL"))->setAsInteger(model);
    rows->FieldByName(QStringLiteral("MODEL"))->setAsString(modelText(model));
}

// Checks from the general to the particular: a key of some kind, then the ECF number for model 0,
// then the form of the key for model 1. Any other model needs no more than a key that is not
// empty. A refusal leaves the row in edit, so the user can correct it.
Outcome DriveBuyEntry::SaveReturn()
{
    ClientDataSet* rows = m_dm.cdsInvoiceReturn;
    if (rows->State() != DataSetState::Edit && rows->State() != DataSetState::Insert)
        return Outcome::NothingToDo();
    const Record r{rows};
    const int model = r("IVR_MODEL")->asInteger();
    const QString key = r("IVR_KEY")->asString().trimmed();
    const QString keyField = QStringLiteral("IVR_KEY");
    if (key.isEmpty()) {
        if (model == 0)
            return Outcome::Refusal(keyField, QStringLiteral("Informe o Nro do Cupom Fiscal!"));
        if (model == 1)
            return Outcome::Refusal(keyField, QStringLiteral("Informe a Chave da NF-e!"));
        return Outcome::Refusal(keyField, QStringLiteral("Informe a Chave do e-SAT!"));
    }
    if (model == 0 && r("IVR_ECF")->isNull())
        return Outcome::Refusal(QStringLiteral("IVR_ECF"), QStringLiteral("Informe o Nro do ECF!"));
    if (model == 1) {
        if (key.size() != 44 || !allDigits(key))
            return Outcome::Refusal(keyField, QStringLiteral("A Chave da NF-e deve ter 44 caracteres!"));
        // Beyond its length, a key that fails its own check digit names no NF-e.
        if (key.at(43).digitValue() != AccessKey::checkDigit(key.left(43)))
            return Outcome::Refusal(keyField, QStringLiteral("A Chave da NF-e é inválida: o dígito verificador não confere!"));
    }
    // The trimmed key is what was checked, so it is written back in place of the typed text.
    r("IVR_KEY")->setAsString(key);
    r("MODEL")->setAsString(modelText(model));
    rows->Post();
    return {};
}

void DriveBuyEntry::CancelReturn()
{
    ClientDataSet* rows = m_dm.cdsInvoiceReturn;
    if (rows->State() == DataSetState::Edit || rows->State() == DataSetState::Insert)
        rows->Cancel();
}

// Marks the payables of the open invoice "I", which also takes them out of paidPayable's count.
void DriveBuyEntry::retirePayables()
{
    setAll(m_dm.cdsAccountPayable, "ACP_STATUS", "I");
}

// Meant to be called twice: first unconfirmed, which answers with the question and changes
// nothing, then confirmed. The checks run both times, so an invoice that changed state in between
// is still caught.
Outcome DriveBuyEntry::Delete(bool confirmed)
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const Record f{m_dm.cdsDriveBuy};
    const QString status = f("DVB_STATUS")->asString().trimmed();
    const bool outside = f("DVB_THIRD")->asString().trimmed() != QLatin1String("P");
    // A third party's document must be open and without a paid payable. One in status "P" is
    // refused here, while an own one in that status gives NothingToDo below.
    if (outside && (status != QLatin1String("O") || paidPayable()))
        return Outcome::Refusal(QString(), QString::fromUtf8(kSettled));
    // The cancellation of an own document already sent comes with its NF-e.
    if (!outside && status != QLatin1String("O"))
        return Outcome::NothingToDo();
    if (!confirmed)
        return Outcome::Question(QStringLiteral("Deseja Excluir ?"));
    // The price rows are retired for an outside document alone. An own one keeps them, and its
    // payables are retired if its operation has TPT_GERFINAN "S".
    if (outside) {
        setAll(m_dm.cdsPriceProduct, "PRP_STATUS", "I");
        retirePayables();
    } else if (f("TPT_GERFINAN")->asString().trimmed() == QLatin1String("S")) {
        retirePayables();
    }
    // The related rows are marked before the invoice is applied, whichever branch ran above.
    VoidStockRows(*m_dm.cdsProductxStock);
    m_dm.cdsDriveBuy->Edit();
    f("DVB_STATUS")->setAsString(QStringLiteral("I"));
    m_dm.cdsDriveBuy->Post();
    // Clearing the error first makes sure that the reason read below comes from this attempt and
    // not from an earlier one.
    m_dm.ClearApplyError();
    // Zero tolerated errors: a single failing row stops the apply. The reason is read before the
    // pending changes are dropped, and the invoice stays open.
    if (m_dm.cdsDriveBuy->ApplyUpdates(0) > 0) {
        const QString reason = m_dm.LastApplyError();
        m_dm.cdsDriveBuy->CancelUpdates();
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), reason);
    }
    // Closing leaves no invoice on the screen, so the deleted one can't be edited or deleted again
    // from there.
    m_dm.cdsDriveBuy->Close();
    return outside ? Outcome() : Outcome::Notice(QStringLiteral("NF-E excluida com sucesso!!"));
}

// A letter not listed here gives an empty text, "I" and "N" among them, and the status panel then
// shows its label alone.
QString DriveBuyEntry::StatusText(const QString& letter)
{
    const QString s = letter.trimmed();
    if (s == QLatin1String("O"))
        return QStringLiteral("Aberto");
    if (s == QLatin1String("P"))
        return QStringLiteral("Processado");
    if (s == QLatin1String("C"))
        return QStringLiteral("Cancelado");
    if (s == QLatin1String("W"))
        return QStringLiteral("Aguardando Processamento");
    return QString();
}

QString DriveBuyEntry::StatusPanel() const
{
    const ClientDataSet* invoice = m_dm.cdsDriveBuy;
    // An empty dataset is accepted while editing, so that a new invoice not yet posted still shows
    // its status. The two panels below apply the same test.
    if (!invoice->Active() || (invoice->IsEmpty() && !m_dm.Editing()))
        return QStringLiteral("Situação: ");
    return QStringLiteral("Situação: ") + StatusText(invoice->FieldByName(QStringLiteral("DVB_STATUS"))->asString());
}

QString DriveBuyEntry::EntryDatePanel() const
{
    const ClientDataSet* invoice = m_dm.cdsDriveBuy;
    if (!invoice->Active() || (invoice->IsEmpty() && !m_dm.Editing()))
        return QString();
    const DataField* day = invoice->FieldByName(QStringLiteral("SYS_DATE"));
    // An invoice without an entry date leaves the panel empty, label included.
    return day->isNull() ? QString() : QStringLiteral(" Data Entrada: ") + day->asDate().toString(QStringLiteral("dd/MM/yyyy"));
}

QString DriveBuyEntry::EnvironmentPanel() const
{
    const ClientDataSet* invoice = m_dm.cdsDriveBuy;
    if (!invoice->Active() || (invoice->IsEmpty() && !m_dm.Editing()))
        return QString();
    // The column is filled by the company lookup, so the panel stays empty until a company has
    // been found, as it does for a letter other than "H" and "P".
    const QString environment = invoice->FieldByName(QStringLiteral("COP_WEBENVIRON"))->asString().trimmed();
    if (environment == QLatin1String("H"))
        return QStringLiteral(" WebServer: HOMOLOGAÇÃO");
    if (environment == QLatin1String("P"))
        return QStringLiteral(" WebServer: PRODUÇÃO");
    return QString();
}
