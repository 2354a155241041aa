/*
 * Saves a sale invoice that is being edited: it validates the header, works out totals,
 * instalments, receivables and stock debits as in-memory rows, and writes them in one apply.
 * DriveSalePosting::Post runs the steps in a fixed order, and the first one that refuses or asks
 * ends the run before any key is drawn. The steps share the datasets of TDmDriveSale and pass
 * values on through them, so the header total has to be set before instalments, credit limit and
 * receivables read it. New rows carry placeholder keys until drawKeys gives them real ones, which
 * followUps then uses inside the apply's transaction. BuildDriveSalePayments also serves
 * CompleteDriveSalePayments, which adds missing payment rows to an invoice outside Post.
 */
#include "invoicing/DriveSalePosting.h"

#include "core/base/DayLog.h"
#include "core/helpers/Instalments.h"
#include "core/lookups/BusinessLookups.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "invoicing/DriveSaleHeader.h"
#include "invoicing/ItemDriveSaleEntry.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/CommitHook.h"
#include "platform/dataset/DisplayFormat.h"
#include "purchasing/StockLedger.h"
#include "registrations/CustomerCredit.h"
#include "sales/OrderKeyFields.h"
#include "sales/OrderMoney.h"
#include "sales/TDmOrderSale.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

// Upper bound on the product markers in one DELETE of followUps, which keeps the IN list and its
// bound values at a fixed maximum size.
constexpr qsizetype kProductsPerStatement = 200;

// BuildDriveSalePayments reads only PAY_INTBILLET from this row. receivables() also reads
// PAY_PERCJROS, so the interest reaches the receivables but not the invoice's payment rows.
const char* const kPaymentBilletSql =
    "SELECT PAY_ID, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_PERCJROS FROM PAYMENT WHERE PAY_ID = :ID";
// A day counts as closed once it has at least one row of a type other than these three. A row with
// a null type is not counted, since NOT IN gives no match for null.
const char* const kCashDaySql =
    "SELECT COUNT(*) FROM CLOSINGCASH WHERE CLC_TYPE NOT IN ('O', 'C', 'D') AND CLC_SYSDATE = :DAY";
// The inner joins return no row when the order's customer has no city. checkLinks compares nothing
// for such a link.
const char* const kOrderUfSql =
    "SELECT CIT.CIT_UF FROM ORDERSALE ODS INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID WHERE ODS.ODS_ID = :ODS_ID";
// A counter sale is found by POS_ID together with PST_ID, unlike an order, which needs ODS_ID
// alone.
const char* const kSaleUfSql =
    "SELECT CIT.CIT_UF FROM POINTSALE POS INNER JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID WHERE POS.POS_ID = :POS_ID AND POS.PST_ID = :PST_ID";

// Short access to the fields of a dataset's current row. It holds only the pointer and looks the
// field up on each call, so one Record follows the cursor through a loop.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
    // Text made only of spaces counts as empty, just like null.
    bool empty(const char* name) const { return (*this)(name)->isNull() || (*this)(name)->asString().trimmed().isEmpty(); }
};

// Only "S" means yes; a blank or any other value means no.
bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

// Only the status "I" takes a link out, so a link with a blank status is active. It reads the
// current row, so the caller must place the cursor first.
bool active(ClientDataSet* links)
{
    return FieldText(links->FieldByName(QStringLiteral("DOP_STATUS"))) != QLatin1String("I");
}

QString amountText(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

Outcome refused(const char* field, const QString& message)
{
    return Outcome::Refusal(QString::fromLatin1(field), message);
}

Outcome refused(const QString& field, const QString& message)
{
    return Outcome::Refusal(field, message);
}

// Goes back to the first row before each delete, so the result does not depend on where the cursor
// stands after one.
void clearRows(ClientDataSet* rows)
{
    while (!rows->IsEmpty()) {
        rows->First();
        rows->Delete();
    }
}

// A row that still waits for the save's key.
bool waitsForKey(int key, int placeholder)
{
    // The first test covers unset keys and the negative placeholders -1, -2 and so on. The second
    // covers a dataset whose new rows carry a marker of their own, even if that marker were above
    // zero.
    return key <= 0 || key == placeholder;
}

} // namespace

// Remembers the total the invoice had before the edit, for creditLimit() to add back. It must run
// before headerTotals() writes a new total. An invoice whose operation makes no receivables is
// remembered as an empty amount.
void DriveSaleFormState::beginEdit(const TDmDriveSale& module)
{
    ClientDataSet* sale = module.cdsDriveSale;
    previousTotal = isYes(sale->FieldByName(QStringLiteral("TPT_GERFINAN")))
                        ? FieldMoney(sale->FieldByName(QStringLiteral("DVS_VALUETOTGERAL")))
                        : Money();
}

// Replaces the invoice's payment rows with a fresh split of its total. It changes only the
// dataset; the caller applies it. A firstKey above zero gives the rows final, consecutive keys,
// while zero gives them negative placeholders that the caller has to replace before saving.
Outcome BuildDriveSalePayments(TDmDriveSale& m, int firstKey)
{
    const Record f{m.cdsDriveSale};
    ClientDataSet* rows = m.cdsDriveSalexPayment;
    clearRows(rows);
    // The old rows are already gone here, so an invoice without a first due date ends up with no
    // payment rows, and that is a success.
    if (f("DVS_ONEVENCTO")->isNull())
        return Outcome::Success();
    InstalmentTerms terms;
    terms.count = f("PAY_QTDEPARCEL")->asInteger();
    if (!f.empty("PAY_ID")) {
        const DbResult pay = m.Lookups().query(QString::fromLatin1(kPaymentBilletSql),
                                               {{QStringLiteral("ID"), f("PAY_ID")->asInteger()}});
        // When no payment is chosen, or its row is not found, the days between instalments keep
        // the default of InstalmentTerms.
        if (!pay.isEmpty())
            terms.daysBetween = pay.value(0, "PAY_INTBILLET").toInt();
    }
    const Money total = FieldMoney(f("DVS_VALUETOTGERAL"));
    const QList<Instalment> parts = SplitInstalments(total, f("DVS_ONEVENCTO")->asDate(), terms);
    // Only a split into several parts can be refused here. A single part passes whatever its
    // value, so a total of zero with one instalment is accepted.
    if (parts.size() > 1 && parts.last().value <= Money())
        return refused("DVS_VALUETOTGERAL", QStringLiteral("O valor da nota (R$ %1) não pode ser dividido em %2 parcelas!")
                                                .arg(amountText(total))
                                                .arg(parts.size()));
    const Record r{rows};
    int placeholder = -1;
    for (const Instalment& p : parts) {
        rows->Append();
        // With firstKey 500, part number 3 gets 500 + 3 - 1 = 502. With firstKey 0 the rows get
        // -1, -2, -3, which keeps them distinct until real keys arrive.
        r("DSP_ID")->setAsInteger(firstKey > 0 ? firstKey + p.number - 1 : placeholder--);
        r("SYS_DATE")->setValue(f("SYS_DATE")->value());
        r("PAY_ID")->setValue(f("PAY_ID")->value());
        r("PAY_DESCRIPTION")->setValue(f("PAY_DESCRIPTION")->value());
        r("DSP_VALUEBUY")->setAsMoney(p.value);
        r("DSP_STATUS")->setAsString(QStringLiteral("A"));
        r("DSP_PARCEL")->setAsInteger(p.number);
        r("DSP_DATEVENCTO")->setAsDate(p.dueDate);
        rows->Post();
    }
    rows->First();
    return Outcome::Success();
}

// Gives an invoice that has a first due date but no payment rows the rows it lacks, and saves them
// at once. When there is no invoice, rows exist already or the due date is null, it changes
// nothing and reports success.
Outcome CompleteDriveSalePayments(TDmDriveSale& m)
{
    ClientDataSet* sale = m.cdsDriveSale;
    if (!m.HasInvoice() || !m.cdsDriveSalexPayment->IsEmpty() || sale->FieldByName(QStringLiteral("DVS_ONEVENCTO"))->isNull())
        return Outcome::Success();
    // Both keys are read before anything changes, because each failure path discards the module's
    // data and needs them to open the same invoice again.
    const int invoice = sale->FieldByName(QStringLiteral("DVS_ID"))->asInteger();
    const int company = sale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    try {
        sale->Edit();
        // The rows are built with placeholders first, since the number of keys to draw is known
        // only after the split.
        if (Outcome built = BuildDriveSalePayments(m, 0); !built.ok()) {
            m.Discard();
            m.OpenInvoice(invoice, company);
            return built;
        }
        ClientDataSet* rows = m.cdsDriveSalexPayment;
        bool ok = false;
        // One draw reserves as many keys as there are rows and returns the first. Three rows and a
        // first key of 700 give 700, 701 and 702.
        int key = NextSequenceBlock(m.Connection(), QStringLiteral("DSP_ID"), rows->RecordCount(), &ok);
        if (!ok)
            throw TivraError(QStringLiteral("Erro ao gerar a chave DSP_ID"));
        for (rows->First(); !rows->Eof(); rows->Next()) {
            rows->Edit();
            rows->FieldByName(QStringLiteral("DSP_ID"))->setAsInteger(key++);
            rows->Post();
        }
        sale->Post();
        // ApplyUpdates(0) tolerates no error and returns how many occurred. Throwing here sends a
        // failed apply through the same log, discard and reopen as any other exception.
        if (sale->ApplyUpdates(0) > 0)
            throw TivraError(m.LastApplyError());
        return Outcome::Success();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar as parcelas da nota de venda: ") + QString::fromUtf8(e.what()));
        // The edit is dropped and the invoice read again, so that the rows built above do not stay
        // on screen as if they had been saved.
        m.Discard();
        m.OpenInvoice(invoice, company);
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), ErrorMessage(e));
    }
}

DriveSalePosting::DriveSalePosting(TDmDriveSale& module, const DriveSaleFormState& state)
    : m_dm(module)
    , m_state(state)
{
    // The default test for a closed cash day. An invalid date counts as open and skips the query.
    // The lambda holds this object's address, so it must not be called after the object is gone.
    m_cashDayClosed = [this](const QDate& day) {
        return day.isValid() &&
               m_dm.Lookups().query(QString::fromLatin1(kCashDaySql), {{QStringLiteral("DAY"), day}}).value(0, 0).toInt() > 0;
    };
}

// The text is also the key under which the answer is looked up: checkFields passes it to
// answers.yes() and to the question itself. Both have to come from here, or a given answer would
// not be recognised.
QString DriveSalePosting::CarrierQuestion()
{
    return QStringLiteral("Deseja Informar a Transportadora ?");
}

// Turns the header discount into one percentage and gives it to each item. The limits are checked
// in a first pass over the items and the prices changed in a second, so a discount above an item's
// limit is refused before any item is touched. Post calls it only for a discount above zero.
Outcome DriveSalePosting::spreadDiscount(const DriveSalePostInput& input)
{
    const Record f{m_dm.cdsDriveSale};
    ClientDataSet* items = m_dm.cdsItemDriveSale;
    const Record i{items};
    const DriveSaleItemTotals before = m_dm.ItemTotals();
    // The percentage is taken over products plus DVS_VALUEDESP and DVS_VALUEFRETE, using the item
    // totals as they stand before this discount is applied.
    const Money rate = SpreadPercent(input.discountFixed, input.discountValue,
                                     before.products + FieldMoney(f("DVS_VALUEDESP")) + FieldMoney(f("DVS_VALUEFRETE")));
    for (items->First(); !items->Eof(); items->Next()) {
        const Money allowed = FieldMoney(i("PRD_VALUEDISCOUNT"));
        // A rate equal to the limit passes: with 5.00 allowed, 5.00 is accepted and 5.01 is
        // refused. The limit also binds rows of zero quantity.
        if (allowed < rate)
            return refused(kDriveSaleDiscountField,
                           QStringLiteral("[ Desconto maior que o permitido: ") + amountText(allowed) +
                               QStringLiteral(" - Descto Praticado: ") + amountText(rate) + QStringLiteral(" ]\n[ Codigo: ") +
                               i("PRD_ID")->asString() + QStringLiteral(" - EAN:") + i("PRD_BARCODE")->asString() +
                               QStringLiteral(" - ") + i("PRD_DESCRIPTION")->asString() + QStringLiteral(" ]"));
    }
    // The items are priced again with their new discount: their totals and taxes
    // follow it.
    ItemDriveSaleEntry entry(m_dm);
    entry.SetImportMode(true);
    for (items->First(); !items->Eof(); items->Next()) {
        items->Edit();
        i("IDS_VALUEDISCOUNT")->setAsMoney(rate);
        i("PRD_TYPEDISCOUNT")->setAsString(QStringLiteral("P"));
        // A row of zero quantity gets the discount fields but is not priced again, so its weights
        // and total stay as they were.
        const bool companion = FieldMoney(i("IDS_QUANTIDY")).isZero();
        if (!companion) {
            const Money netWeight = FieldMoney(i("IDS_PSOLIQUIDO"));
            const Money grossWeight = FieldMoney(i("IDS_PSOBRUTO"));
            const Outcome priced = entry.LoadItemFiscalData(1);
            if (!priced.ok())
                return refused(kDriveSaleItemsField, QStringLiteral("O campo produto é inválido"));
            // The fiscal data brings the unit weights back; the item keeps its own.
            i("IDS_PSOLIQUIDO")->setAsMoney(netWeight);
            i("IDS_PSOBRUTO")->setAsMoney(grossWeight);
            // Read after the fiscal data was loaded, so that the stored total reflects the new
            // discount.
            i("IDS_VALUETOT")->setAsMoney(FieldMoney(i("VALUETOTITEM")));
        }
        items->Post();
    }
    // The header takes the sum of the item discounts in place of the typed amount, so header and
    // items agree even where the percentage rounds differently per item.
    f("DVS_VALUEDISCOUNT")->setAsMoney(m_dm.SumItemDiscounts());
    return Outcome::Success();
}

// Checks the invoice against the orders and counter sales linked to it: their customers must share
// the state of the invoice's customer, and their payment must be the invoice's. Links marked
// inactive are left out of both passes, and an invoice without links passes.
Outcome DriveSalePosting::checkLinks()
{
    ClientDataSet* links = m_dm.cdsDrivexOrderxPoint;
    if (!links->Active() || links->IsEmpty())
        return Outcome::Success();
    const Record f{m_dm.cdsDriveSale};
    const Record l{links};
    const QString customerUf = FieldText(f("UFPEOPLE"));
    for (links->First(); !links->Eof(); links->Next()) {
        if (!active(links))
            continue;
        // A link with a positive ODS_ID is an order. Any other link is taken as a counter sale,
        // identified by POS_ID and PST_ID.
        const bool order = !l.empty("ODS_ID") && l("ODS_ID")->asInteger() > 0;
        const DbResult uf = order ? m_dm.Lookups().query(QString::fromLatin1(kOrderUfSql),
                                                         {{QStringLiteral("ODS_ID"), l("ODS_ID")->asInteger()}})
                                  : m_dm.Lookups().query(QString::fromLatin1(kSaleUfSql),
                                                         {{QStringLiteral("POS_ID"), l("POS_ID")->asInteger()},
                                                          {QStringLiteral("PST_ID"), l("PST_ID")->asInteger()}});
        // The value from the database is trimmed so that padding in the column does not count as a
        // difference. A link for which the query finds no row is not refused.
        if (!uf.isEmpty() && uf.value(0, 0).toString().trimmed() != customerUf)
            return refused("PEO_ID", order ? QStringLiteral("NF-e não permitida, UF do cliente do pedido diferente da UF do "
                                                            "cliente da NF-e")
                                           : QStringLiteral("NF-e não permitida, UF do cliente do ECF diferente da UF do "
                                                            "cliente da NF-e"));
    }
    const int payment = f("PAY_ID")->asInteger();
    // A separate pass, so a state mismatch on any active link is reported before a payment
    // mismatch on another.
    for (links->First(); !links->Eof(); links->Next()) {
        if (!active(links))
            continue;
        // The order's payment takes precedence: when PGTO_ODS is filled, PGTO_POS is not looked
        // at. A link with neither is accepted.
        if (!l.empty("PGTO_ODS")) {
            if (l("PGTO_ODS")->asInteger() != payment)
                return refused("PAY_ID", QStringLiteral("A Forma de Pagto da Nota não pode ser diferente da Forma de Pagto "
                                                        "do(s) Pedido de Venda!"));
        } else if (!l.empty("PGTO_POS") && l("PGTO_POS")->asInteger() != payment) {
            return refused("PAY_ID", QStringLiteral("A Forma de Pagto da Nota não pode ser diferente da Forma de Pagto "
                                                    "do(s) Cupom Fiscal!"));
        }
    }
    return Outcome::Success();
}

// Checks the header step by step and returns at the first refusal or question, so the order below
// decides which message the user sees first. Its success also sets m_services, which
// headerTotals() needs.
Outcome DriveSalePosting::checkFields(const Confirmations& answers)
{
    const Record f{m_dm.cdsDriveSale};
    // Reduces a header lookup to true or false, so that each check below can give its own message
    // and field.
    const auto lookUp = [this](DriveSaleKey kind, int arg = 0) { return LoadDriveSaleHeader(m_dm, kind, arg).ok(); };
    // 1. Company.
    if (f.empty("COP_ID"))
        return refused("COP_ID", QStringLiteral("O Campo Empresa deve ser preenchido!"));
    if (!lookUp(DriveSaleKey::Company))
        return refused("COP_ID", QStringLiteral("O campo Empresa é inválido!"));
    // 2. Operation type, the payment kept.
    if (f.empty("TPT_ID"))
        return refused("TPT_ID", QStringLiteral("O Campo Tipo de Operação deve ser preenchido!"));
    if (!lookUp(DriveSaleKey::TypeOperation, 1))
        return refused("TPT_ID", QStringLiteral("O Campo Tipo de Operação é invalido!"));
    // 3. Customer, asking about overdue titles.
    if (f.empty("PEO_ID"))
        return refused("PEO_ID", QStringLiteral("O Campo cliente deve ser preenchido!"));
    // Called directly and not through lookUp, because this lookup may ask something: the question
    // must reach the user, and the answers must reach the lookup on the next call of Post.
    const Outcome customer = LoadDriveSaleHeader(m_dm, DriveSaleKey::Customer, 0, answers);
    // Tested before ok(), so that a question goes back unchanged and is not replaced by the
    // message for an invalid customer.
    if (customer.asks())
        return customer;
    if (!customer.ok())
        return refused("PEO_ID", QStringLiteral("O campo Cliente é inválido"));
    // 4. The customer's postal code, as its registration holds it.
    if (Description(m_dm.Connection(), QStringLiteral("PEOPLE"), QStringLiteral("PEO_CEP"), QStringLiteral("PEO_ID"),
                    f("PEO_ID")->asInteger())
            .trimmed()
            .isEmpty())
        return refused("PEO_ID", QStringLiteral("O Campo cep do cliente deve ser preenchido no cadastro do cliente!"));
    // 5. The first due date of an invoice with receivables.
    if (isYes(f("TPT_GERFINAN")) && f("DVS_ONEVENCTO")->isNull())
        return refused("DVS_ONEVENCTO", QStringLiteral("O Campo Data do 1º Vencto deve ser preenchido!"));
    // 6. Salesman.
    if (f.empty("SLM_ID"))
        return refused("SLM_ID", QStringLiteral("O Campo Vendedor deve ser preenchida!"));
    if (!lookUp(DriveSaleKey::Salesman))
        return refused("SLM_ID", QStringLiteral("O campo Vendedor é inválido"));
    // 7. Payment.
    if (f.empty("PAY_ID"))
        return refused("PAY_ID", QStringLiteral("O Campo Forma de Pagto deve ser preenchida!"));
    // With a first due date present the payment is not looked up here. For an operation with
    // receivables, receivables() still refuses a PAY_ID that has no row.
    if (f("DVS_ONEVENCTO")->isNull() && !lookUp(DriveSaleKey::Payment))
        return refused("PAY_ID", QStringLiteral("O Campo Forma de Pagto é invalido!"));
    // 8. Delivery address: the customer's only one when none was chosen.
    if (f.empty("PPD_ID")) {
        // Without a chosen address the lookup is given the customer's key; with one, in the branch
        // below, it runs without an argument and tests the address already in the header.
        if (!lookUp(DriveSaleKey::Delivery, f("PEO_ID")->asInteger()))
            return refused("PPD_ID", QStringLiteral("O Campo Endereço de Entrega deve ser preenchido!"));
    } else if (!lookUp(DriveSaleKey::Delivery)) {
        return refused("PPD_ID", QStringLiteral("O Endereço de Entrega é inválido"));
    }
    // 9. Carrier and vehicle of a prepaid freight.
    if (isYes(f("DVS_PREPAID"))) {
        if (!lookUp(DriveSaleKey::Carrier))
            return refused("TPR_ID", QStringLiteral("O Transporte é inválido"));
        // The vehicle is optional: it is checked only when one was entered, whereas a prepaid
        // freight needs a valid carrier.
        if (!f.empty("VHC_ID") && !lookUp(DriveSaleKey::Vehicle))
            return refused("VHC_ID", QStringLiteral("O Veículo de Transporte é inválido"));
    }
    // 11. At least one item.
    if (m_dm.cdsItemDriveSale->IsEmpty())
        return refused(kDriveSaleItemsField, QStringLiteral("A Nota Fiscal deve conter pelo menos 1 item!"));
    // 12. The carrier the shop wants named.
    if (m_dm.Parameter(QStringLiteral("FORCETRANSP"), f("COP_ID")->asInteger()) == QLatin1String("1") &&
        f.empty("TPR_NAME") && !answers.yes(CarrierQuestion()))
        return Outcome::Question(CarrierQuestion(), QStringLiteral("TPR_ID"));
    // 13. The discount within the items' total.
    const DriveSaleItemTotals totals = m_dm.ItemTotals();
    // A discount equal to the items' net total is still accepted; only a larger one is refused.
    // After spreadDiscount() this compares the summed item discounts.
    if (FieldMoney(f("DVS_VALUEDISCOUNT")) > totals.itemsNet)
        return refused(kDriveSaleDiscountField, QStringLiteral("O Valor de Desconto não pode ultrapassar o Valor Total!"));
    // 14. A return names the document it returns.
    const int finality = f("TPT_FINALITY")->asString().trimmed().toInt();
    // A blank or non-numeric TPT_FINALITY converts to 0 and so asks for no returned document.
    if ((finality == 3 || finality == 18) && m_dm.cdsInvoiceReturn->IsEmpty())
        return refused(kDriveSaleReturnsField, QStringLiteral("Para emitir uma NF-e de Devolução de Saída deve ser "
                                                              "informado uma NF-e de Enrada!"));
    // 15. Every item's NCM.
    QStringList withoutNcm;
    ClientDataSet* items = m_dm.cdsItemDriveSale;
    const Record i{items};
    // The loop runs through to the last item and collects the codes, so one message names every
    // product to correct.
    for (items->First(); !items->Eof(); items->Next()) {
        const QString ncm = FieldText(i("IDS_NCM"));
        // Eight zeros are a filled field without a real classification, so they count as missing.
        if (ncm.isEmpty() || ncm == QLatin1String("00000000"))
            withoutNcm << i("PRD_ID")->asString();
    }
    items->First();
    if (!withoutNcm.isEmpty())
        return refused(kDriveSaleItemsField, QStringLiteral("Verifique o NCM do(s) produto(s) com o código[ ") +
                                                 withoutNcm.join(QStringLiteral(" - ")) + QLatin1Char(']'));
    // Set only once the checks have passed, from the totals already computed above; headerTotals()
    // writes it to DVS_TOTALSERVICE.
    m_services = totals.services;
    return Outcome::Success();
}

// Copies the items' sums into the header. It must run after checkFields(), which sets m_services,
// and before the instalments, the credit limit and the receivables, which read DVS_VALUETOTGERAL.
void DriveSalePosting::headerTotals()
{
    const Record f{m_dm.cdsDriveSale};
    const DriveSaleItemTotals t = m_dm.ItemTotals();
    f("DVS_TOTALSERVICE")->setAsMoney(m_services);
    f("DVS_MODEEMISSION")->setValue(f("COP_MODEEMISSION")->value());
    f("DVS_VALUEBASECALC")->setAsMoney(t.icmsBase);
    f("DVS_VALUEICMS")->setAsMoney(t.icms);
    f("DVS_VALUEBCICMSST")->setAsMoney(t.stBase);
    f("DVS_VALUEICMSST")->setAsMoney(t.st);
    f("DVS_VALUEIPI")->setAsMoney(t.ipi);
    f("DVS_SERIE")->setValue(f("TNF_SERIE")->value());
    // The weights typed on the transport page are kept apart from the items' part,
    // which DVS_TOTPSOLIQUIDO and DVS_TOTPSOBRUTO remember from the last save: a
    // second save replaces that part instead of adding it again.
    const Money typedNet = FieldMoney(f("DVS_PESOKLG")) - FieldMoney(f("DVS_TOTPSOLIQUIDO"));
    const Money typedGross = FieldMoney(f("DVS_PESOMCB")) - FieldMoney(f("DVS_TOTPSOBRUTO"));
    // Example: 10 typed and 40 from the items are stored as 50, with 40 remembered. If the items
    // weigh 45 at the next save, 50 - 40 gives back the typed 10 and the new weight is 55.
    f("DVS_PESOKLG")->setAsMoney(typedNet + t.netWeight);
    f("DVS_PESOMCB")->setAsMoney(typedGross + t.grossWeight);
    // The remembered part may be replaced only now, after the typed weights were derived from its
    // old value.
    f("DVS_TOTPSOLIQUIDO")->setAsMoney(t.netWeight);
    f("DVS_TOTPSOBRUTO")->setAsMoney(t.grossWeight);
    // A quantity already in the header stays; only zero is filled from the items.
    if (FieldMoney(f("DVS_QUANTIDY")).isZero())
        f("DVS_QUANTIDY")->setAsMoney(t.quantity);
    f("DVS_VALUETOTUNIT")->setAsMoney(t.products);
    // Products of 1,000 with 50 of ST, 30 of IPI, 20 of freight and a discount of 100 give 1,000.
    // The ICMS and ISS totals are stored in the header but do not enter this sum.
    f("DVS_VALUETOTGERAL")->setAsMoney(FieldMoney(f("DVS_VALUETOTUNIT")) + t.st + t.ipi + FieldMoney(f("DVS_VALUEFRETE")) +
                                       FieldMoney(f("DVS_VALUESEG")) + t.returnedIpi + FieldMoney(f("DVS_VALUEDESP")) -
                                       FieldMoney(f("DVS_VALUEDISCOUNT")));
    f("DVS_TOTALBCISS")->setAsMoney(t.issBase);
    f("DVS_TOTALISS")->setAsMoney(t.iss);
    f("DVS_TOTVALTRI")->setAsMoney(t.approximateTax);
}

// Passing 0 asks for placeholder keys, which drawKeys() replaces later in the same save.
Outcome DriveSalePosting::instalments()
{
    return BuildDriveSalePayments(m_dm, 0);
}

// Refuses an invoice that exceeds the customer's free credit. It relies on the new total from
// headerTotals() and on the earlier one kept by DriveSaleFormState::beginEdit.
Outcome DriveSalePosting::creditLimit()
{
    const Record f{m_dm.cdsDriveSale};
    // The check applies only to an invoice without an ODS_ID of its own, when both the payment and
    // the operation call for it. The parameter CHECKLIMITPEOPLE switches it on with "0"; any other
    // value skips it.
    if (!f("ODS_ID")->isNull() || !isYes(f("PAY_CHECKLIMIT")) || !isYes(f("TPT_GERFINAN")) ||
        m_dm.Parameter(QStringLiteral("CHECKLIMITPEOPLE"), f("COP_ID")->asInteger()) != QLatin1String("0"))
        return Outcome::Success();
    const Money available = FieldMoney(f("LIMITE")) - GetCustomerBalance(m_dm.Connection(), f("PEO_ID")->asInteger());
    // Adding the earlier total back means only the increase counts against the free credit. With a
    // limit of 5,000 and a balance of 4,200, 800 is free; raising an invoice from 1,000 to 1,500
    // passes, as 1,500 is not above 1,800.
    if (FieldMoney(f("DVS_VALUETOTGERAL")) > available + m_state.previousTotal)
        return refused("PEO_ID", QStringLiteral("Valor de venda acima do limite disponivel para o cliente!"));
    return Outcome::Success();
}

// Rebuilds the receivables the invoice itself creates, so saving again replaces them and does not
// add a second set. When the operation makes no receivables, the old ones are still removed and
// none are added.
Outcome DriveSalePosting::receivables()
{
    const Record f{m_dm.cdsDriveSale};
    ClientDataSet* rows = m_dm.cdsAccountReceivable;
    const Record a{rows};
    // The invoice's own receivables go; those it took over from the orders and
    // counter sales it covers stay theirs.
    for (rows->First(); !rows->Eof();) {
        // Delete leaves the cursor on the following row, so only a row that is kept needs Next;
        // advancing after a delete would skip a row.
        if (a("ODS_ID")->isNull() && a("POS_ID")->isNull())
            rows->Delete();
        else
            rows->Next();
    }
    if (!isYes(f("TPT_GERFINAN")))
        return Outcome::Success();
    const DbResult pay = m_dm.Lookups().query(QString::fromLatin1(kPaymentBilletSql),
                                              {{QStringLiteral("ID"), f("PAY_ID")->asInteger()}});
    if (pay.isEmpty())
        return refused("PAY_ID", QStringLiteral("O Campo Forma de Pagto é invalido!"));
    InstalmentTerms terms;
    terms.count = f("PAY_QTDEPARCEL")->asInteger();
    terms.daysBetween = pay.value(0, "PAY_INTBILLET").toInt();
    terms.interestPercent = VariantMoney(pay.value(0, "PAY_PERCJROS"));
    const QList<Instalment> parts =
        SplitInstalments(FieldMoney(f("DVS_VALUETOTGERAL")), f("DVS_ONEVENCTO")->asDate(), terms);
    // The test is made again although the payment rows passed it, because this split includes the
    // interest percentage and can give other values.
    if (parts.size() > 1 && parts.last().value <= Money())
        return refused("DVS_VALUETOTGERAL",
                       QStringLiteral("O valor da nota (R$ %1) não pode ser dividido em %2 parcelas!")
                           .arg(amountText(FieldMoney(f("DVS_VALUETOTGERAL"))))
                           .arg(parts.size()));
    // The server's date decides which instalments are due today, so the clock of the workstation
    // has no say in it.
    const QDate today = m_dm.ServerDate();
    const QString count = QString::number(f("PAY_QTDEPARCEL")->asInteger());
    int placeholder = -1;
    for (const Instalment& p : parts) {
        rows->Append();
        // ACR_ID and ACR_GROUPED get the same placeholder, and only the second line moves it on:
        // -1 and -1 for the first row, -2 and -2 for the next. drawKeys() keeps the two equal.
        a("ACR_ID")->setAsInteger(placeholder);
        a("ACR_GROUPED")->setAsInteger(placeholder--);
        for (const char* n : {"COP_ID", "TPT_ID", "PAY_ID", "PEO_ID", "SLM_ID"})
            a(n)->setValue(f(n)->value());
        a("ACR_VALUE")->setAsMoney(p.value);
        a("ACR_SYSDATE")->setAsDate(today);
        a("USU_ID")->setAsInteger(m_state.userId);
        a("ACR_DATEVENCTO")->setAsDate(p.dueDate);
        // An instalment due on the day of saving is recorded as paid in full at once. One due on
        // any other date, earlier or later, starts with nothing paid.
        if (p.dueDate == today) {
            a("ACR_DATEPAYMENT")->setAsDate(today);
            a("ACR_DATEREDUCTION")->setAsDate(today);
            a("ACR_VALUEDOWNLOADED")->setAsMoney(p.value);
        } else {
            a("ACR_VALUEDOWNLOADED")->setAsMoney(Money());
        }
        // The number reads like "2/3": the part, then the number of instalments from the header.
        a("ACR_NUMBERPARC")->setAsString(QString::number(p.number) + QLatin1Char('/') + count);
        a("ACR_STATUS")->setAsString(QStringLiteral("O"));
        for (const char* n : {"ACR_VALUEJURO", "ACR_VALUEMULTA", "ACR_VALUEACRESCIMO", "ACR_VALUEDISCOUNT"})
            a(n)->setAsMoney(Money());
        rows->Post();
    }
    return Outcome::Success();
}

// Builds one stock debit for each item with a quantity, as rows that are written together with the
// invoice. It does nothing when the operation does not move stock.
void DriveSalePosting::stock()
{
    const Record f{m_dm.cdsDriveSale};
    if (!isYes(f("TPT_GERESTOCK")))
        return;
    // The rows of an earlier save go first; otherwise saving an invoice again would debit its
    // items twice.
    ClearStockRows(*m_dm.cdsProductxStock);
    ClientDataSet* items = m_dm.cdsItemDriveSale;
    const Record i{items};
    int placeholder = -1;
    for (items->First(); !items->Eof(); items->Next()) {
        const Money quantity = FieldMoney(i("IDS_QUANTIDY"));
        if (quantity.isZero())
            continue; // the companion row of a service moves nothing
        AppendStockRow(*m_dm.cdsProductxStock, {.key = placeholder--,
                                                .productId = i("PRD_ID")->asInteger(),
                                                .quantity = quantity,
                                                .direction = StockDirection::Debit,
                                                .date = f("DVS_DATE")->asDate(),
                                                .companyId = f("COP_ID")->value()});
    }
    items->First();
}

// Gives real keys to the invoice and its new rows, and leaves rows that already have one alone. It
// counts first, draws one block per counter, then hands the numbers out. It has to follow the
// steps that add rows, and it throws when a block cannot be had, which Post turns into a failure.
void DriveSalePosting::drawKeys()
{
    // Every row that waits for a key, per counter, in one draw.
    struct Keyed {
        ClientDataSet* rows;
        const char* key;
        // Zero stands for a dataset with no marker of its own, where only keys of zero or less are
        // waiting.
        int placeholder;
        const char* twin; // a column that repeats the key (ACR_GROUPED)
    };
    const Keyed keyed[] = {
        {m_dm.cdsItemDriveSale, "IDS_ID", TDmDriveSale::kNewItemKey, nullptr},
        {m_dm.cdsDriveSalexPayment, "DSP_ID", 0, nullptr},
        {m_dm.cdsAccountReceivable, "ACR_ID", 0, "ACR_GROUPED"},
        {m_dm.cdsProductxStock, "PRS_ID", 0, nullptr},
        {m_dm.cdsDrivexOrderxPoint, "DOP_ID", 0, nullptr},
        {m_dm.cdsInvoiceReturn, "IVR_ID", TDmDriveSale::kNewInvoiceKey, nullptr},
    };
    QList<SequenceBlock> blocks;
    QHash<QString, int> counts;
    ClientDataSet* sale = m_dm.cdsDriveSale;
    // Kept in a variable because the answer is needed twice: when counting, and again when the
    // drawn key is written.
    const bool newInvoice = waitsForKey(sale->FieldByName(QStringLiteral("DVS_ID"))->asInteger(), TDmDriveSale::kNewInvoiceKey);
    if (newInvoice)
        blocks.append({QStringLiteral("DVS_ID"), 1});
    for (const Keyed& k : keyed) {
        const int column = k.rows->FieldByName(QString::fromLatin1(k.key))->index();
        int n = 0;
        // Counts by row index without moving the cursor. The loop that assigns the keys must meet
        // the same waiting rows, or it would run past the end of its block.
        for (int row = 0; row < k.rows->VisibleRowCount(); ++row)
            n += waitsForKey(k.rows->ValueAt(row, column).toInt(), k.placeholder) ? 1 : 0;
        if (n > 0)
            blocks.append({QString::fromLatin1(k.key), n});
    }
    if (blocks.isEmpty())
        return;
    bool ok = false;
    NextSequenceBlocks(m_dm.Connection(), blocks, &ok);
    QHash<QString, int> next;
    for (const SequenceBlock& b : blocks) {
        // Each block is checked before the first key is written, so a failed draw leaves every row
        // with its placeholder.
        if (!ok || b.first <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave ") + b.name + QStringLiteral(": a nota não foi gravada."));
        next.insert(b.name, b.first);
    }
    if (newInvoice)
        sale->FieldByName(QStringLiteral("DVS_ID"))->setAsInteger(next.value(QStringLiteral("DVS_ID")));
    for (const Keyed& k : keyed) {
        if (!next.contains(QString::fromLatin1(k.key)))
            continue;
        // Starts at the first number of the block and rises by one per waiting row: three such
        // rows and a first key of 900 get 900, 901 and 902. A row that already has a key uses up
        // none.
        int& key = next[QString::fromLatin1(k.key)];
        DataField* f = k.rows->FieldByName(QString::fromLatin1(k.key));
        for (k.rows->First(); !k.rows->Eof(); k.rows->Next()) {
            if (!waitsForKey(f->asInteger(), k.placeholder))
                continue;
            k.rows->Edit();
            f->setAsInteger(key);
            if (k.twin)
                k.rows->FieldByName(QString::fromLatin1(k.twin))->setAsInteger(key);
            ++key;
            k.rows->Post();
        }
        k.rows->First();
    }
}

// Updates the tables around the invoice from within the apply that Post starts. The statements go
// through tx so that they stand or fall with the invoice, and they depend on DVS_ID already being
// the real key.
void DriveSalePosting::followUps(DbTransaction& tx)
{
    const Record f{m_dm.cdsDriveSale};
    const int invoice = f("DVS_ID")->asInteger();
    const int company = f("COP_ID")->asInteger();
    ClientDataSet* links = m_dm.cdsDrivexOrderxPoint;
    const Record l{links};
    // The receivables of the orders and counter sales the invoice covers are its own
    // now, and an order takes the invoice's payment. A sale whose link was removed
    // takes its receivables back.
    for (links->First(); !links->Eof(); links->Next()) {
        if (!active(links)) {
            const bool order = !l.empty("ODS_ID") && l("ODS_ID")->asInteger() > 0;
            // The condition on DVS_ID releases only receivables that still belong to this invoice;
            // those tied to another one stay as they are.
            tx.execute(order ? QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET DVS_ID = NULL "
                                              "WHERE DVS_ID = :DVS AND COP_ID = :COP AND ODS_ID = :ODS")
                             : QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET DVS_ID = NULL "
                                              "WHERE DVS_ID = :DVS AND POS_ID = :POS AND PST_ID = :PST"),
                       order ? QVariantMap{{QStringLiteral("DVS"), invoice},
                                           {QStringLiteral("COP"), company},
                                           {QStringLiteral("ODS"), l("ODS_ID")->asInteger()}}
                             : QVariantMap{{QStringLiteral("DVS"), invoice},
                                           {QStringLiteral("POS"), l("POS_ID")->asInteger()},
                                           {QStringLiteral("PST"), l("PST_ID")->asInteger()}});
            continue;
        }
        if (!l.empty("ODS_ID") && l("ODS_ID")->asInteger() > 0) {
            const QVariantMap order{{QStringLiteral("DVS"), invoice}, {QStringLiteral("COP"), company},
                                    {QStringLiteral("ODS"), l("ODS_ID")->asInteger()}};
            tx.execute(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET DVS_ID = :DVS WHERE COP_ID = :COP AND ODS_ID = :ODS"),
                       order);
            // The statement on ORDERSALE has no :DVS, so the map is copied without it and given
            // :PAY, to bind exactly the names the statement uses.
            QVariantMap payment = order;
            payment.remove(QStringLiteral("DVS"));
            payment.insert(QStringLiteral("PAY"), f("PAY_ID")->value());
            tx.execute(QStringLiteral("UPDATE ORDERSALE SET PAY_ID = :PAY WHERE COP_ID = :COP AND ODS_ID = :ODS"), payment);
        } else {
            // For a counter sale only the receivables change hands; its payment is not updated as
            // an order's is.
            tx.execute(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET DVS_ID = :DVS WHERE POS_ID = :POS AND PST_ID = :PST"),
                       {{QStringLiteral("DVS"), invoice},
                        {QStringLiteral("POS"), l("POS_ID")->asInteger()},
                        {QStringLiteral("PST"), l("PST_ID")->asInteger()}});
        }
    }
    links->First();
    // The terminals build their copies of a product that left the stock again.
    if (isYes(f("TPT_GERESTOCK"))) {
        // A set, so that a product on several items is deleted by one marker only.
        QSet<int> products;
        ClientDataSet* items = m_dm.cdsItemDriveSale;
        const int product = items->FieldByName(QStringLiteral("PRD_ID"))->index();
        for (int row = 0; row < items->VisibleRowCount(); ++row)
            products.insert(items->ValueAt(row, product).toInt());
        // In slices of products, each product a bound value of its own.
        const QList<int> all(products.cbegin(), products.cend());
        // For 450 products this runs three times, with 200, 200 and 50 markers.
        for (qsizetype from = 0; from < all.size(); from += kProductsPerStatement) {
            QStringList marks;
            QVariantMap params;
            for (qsizetype i = from; i < all.size() && i < from + kProductsPerStatement; ++i) {
                // Names restart at P0 in each slice, which works because each slice has its own
                // statement and its own parameter map.
                const QString name = QStringLiteral("P%1").arg(i - from);
                marks << QLatin1Char(':') + name;
                params.insert(name, all.at(i));
            }
            tx.execute(QStringLiteral("DELETE FROM PRODUCTXTERMINAL WHERE PRD_ID IN (%1)").arg(marks.join(QStringLiteral(", "))),
                       params);
        }
    }
    // An optional callback that runs last, still inside the transaction.
    if (m_afterFollowUps)
        m_afterFollowUps(tx);
}

// Runs the whole save and returns the invoice's key on success. A question is returned like a
// refusal, before anything is written; the caller is expected to call again with the answer in
// answers. Without an invoice in edit there is nothing to do.
OutcomeWith<int> DriveSalePosting::Post(const DriveSalePostInput& input, const Confirmations& answers)
{
    ClientDataSet* sale = m_dm.cdsDriveSale;
    const Record f{sale};
    if (!m_dm.Editing())
        return Outcome::NothingToDo();
    // Whatever fails, the invoice stays in edit with all that was keyed.
    const auto keepEditing = [sale] {
        // The dataset is back in Browse only when the failure came after sale->Post(). Before that
        // it is still in edit and must be left alone.
        if (sale->Active() && sale->State() == DataSetState::Browse)
            sale->Edit();
    };
    try {
        // Both leftovers of an earlier attempt are cleared, so the checks read current parameters
        // and a failure reports the error of this attempt.
        m_dm.ClearParameterCache();
        m_dm.ClearApplyError();
        ClientDataSet* items = m_dm.cdsItemDriveSale;
        // An item row still being keyed is posted first, so that the loops and totals below
        // include its values.
        if (items->State() == DataSetState::Edit || items->State() == DataSetState::Insert)
            items->Post();
        // 1. The header discount over the items.
        if (input.discountValue > Money())
            if (Outcome spread = spreadDiscount(input); !spread.ok())
                return spread;
        // 2. The orders and counter sales the invoice covers.
        if (Outcome links = checkLinks(); !links.ok())
            return links;
        // 3. The cash day of the sale.
        const QDate day = f("DVS_DATE")->asDate();
        // Checked before the header's own fields, so a closed day is reported first. With no test
        // set, the step is skipped.
        if (m_cashDayClosed && m_cashDayClosed(day))
            return refused("DVS_DATE", ClosedCashDayMessage(day));
        // 4. The header's checks.
        if (Outcome fields = checkFields(answers); !fields.ok())
            return fields;
        // 5. The header's values.
        headerTotals();
        // 6. Instalments.
        if (Outcome parts = instalments(); !parts.ok())
            return parts;
        // 7. Credit limit.
        if (Outcome credit = creditLimit(); !credit.ok())
            return credit;
        // 8. Receivables.
        if (Outcome titles = receivables(); !titles.ok())
            return titles;
        // 9. Stock debits.
        stock();
        // 10. Notes.
        f("DVS_OBS")->setAsString(input.observation);
        // A lone colon holds no time, so the field is saved as null.
        if (f("DVS_HOURS")->asString().trimmed() == QLatin1String(":"))
            f("DVS_HOURS")->clear();
        // 11. Keys, then one apply with its follow-ups in the same transaction.
        drawKeys();
        // The keys were drawn only after the last step that can refuse, so a refused invoice uses
        // up no sequence numbers.
        sale->Post();
        int errors = 0;
        {
            // The inner block limits the hook to this one apply: it is gone before the errors are
            // handled, so a later apply does not run these follow-ups.
            CommitHook hook(m_dm.dspDriveSale, [this](DbTransaction& tx) { followUps(tx); });
            errors = sale->ApplyUpdates(0);
        }
        if (errors > 0) {
            // The failed apply left the header posted, so it is put back in edit for the user to
            // correct and save again.
            keepEditing();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"), m_dm.LastApplyError());
        }
        return {Outcome::Success(), f("DVS_ID")->asInteger()};
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Gravar Registro de Venda: ") + QString::fromUtf8(e.what()));
        // This also catches what drawKeys() throws, when the header may not have been posted yet;
        // keepEditing copes with either state.
        keepEditing();
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"), ErrorMessage(e));
    }
}
