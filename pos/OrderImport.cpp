/*
 * Lists a day's sale orders and turns ticked ones into completed counter sales. Search fills one
 * of two lists, chosen by a terminal setting; ticks and buyer edits stay in that dataset,
 * CheckConfirm gates the action and TickedOrders copies the marked rows out. ImportOrder then
 * takes one such row: it reads the order, claims it in the database, writes the sale with its
 * items, opens the coupon, records the payments and posts the finance. The claim is shared between
 * counters, so an import that breaks off after it gives the order back. The sale datasets and the
 * running CounterSale are shared state, which allows one import at a time.
 */
#include "pos/OrderImport.h"

#include "pos/CounterSaleSupport.h"
#include "pos/SaleReceipt.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/helpers/DocumentChecks.h"
#include "core/helpers/TextLayout.h"
#include "core/params/SystemParameters.h"
#include "core/sql/Sequences.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/db/DbError.h"
#include "platform/devices/fiscal/FiscalPrinter.h"

#include <QDateTime>

using countersale::MoneyOf;
using countersale::VariantMoneyOf;

namespace {

// The list's columns: the tick, the buyer's document and name live in the dataset
// only (nothing is applied from it).
const QString kListColumns = QStringLiteral(
    "SELECT CAST(' ' AS CHAR(1)) AS X, ODS.ODS_ID, CAST(PEO.PEO_NAME AS VARCHAR(60)) AS PEO_NAME, "
    "CAST(PEO.PEO_DOC AS VARCHAR(14)) AS PEO_DOC, ODS.ODS_DATE, ");

// Orders open for import on one date. The discount must be below the total, so an order with
// nothing left to pay is not listed, and neither is one where either amount is null, since the
// comparison then fails. The :ODS_ID marker exists only when byNumber is set; Search binds it
// under the same condition.
QString standardListSql(bool byNumber)
{
    return kListColumns +
           QStringLiteral("ODS.ODS_VALUETOTUNIT, ODS.ODS_VALUEDISCOUNT, ODS.PEO_ID, ODS.COP_ID, "
                          "(SELECT SUM(ACR.ACR_VALUEDOWNLOADED) FROM ACCOUNTRECEIVABLE ACR WHERE ACR.ODS_ID = ODS.ODS_ID "
                          "AND ACR.COP_ID = ODS.COP_ID) AS ACR_VALUEDOWNLOADED "
                          "FROM ORDERSALE ODS "
                          "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND TPT.TPT_TYPEOPERATION IN (8, 9) "
                          "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID "
                          "WHERE ODS.ODS_EXPORTED = 'N' AND ODS.ODS_DATE = :ODS_DATE "
                          "AND ODS.ODS_VALUETOTUNIT > ODS.ODS_VALUEDISCOUNT AND ODS.ODS_STATUS <> 'I'") +
           (byNumber ? QStringLiteral(" AND ODS.ODS_ID = :ODS_ID") : QString()) + QStringLiteral(" ORDER BY ODS.ODS_ID");
}

// The consultation list returns the same column names as the standard one, with another total
// under the ODS_VALUETOTUNIT alias and constant zeros for the company and the received value, so
// the code reading the rows need not know which statement ran. It filters neither by operation
// type nor by status.
QString consultationListSql(bool byNumber)
{
    return kListColumns +
           QStringLiteral("ODS.ODS_VALUETOTGERAL AS ODS_VALUETOTUNIT, ODS.ODS_VALUEDISCOUNT, ODS.PEO_ID, "
                          "CAST(0 AS INTEGER) AS COP_ID, CAST(0 AS NUMERIC(15, 2)) AS ACR_VALUEDOWNLOADED "
                          "FROM ORDERSALE ODS INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID "
                          "WHERE ODS.ODS_DATE = :ODS_DATE AND ODS.ODS_EXPORTED = 'N'") +
           (byNumber ? QStringLiteral(" AND ODS.ODS_ID = :ODS_ID") : QString()) + QStringLiteral(" ORDER BY ODS.ODS_ID");
}

// The payments the import records (the active rows) are the ones listed.
const QString kOrderPaymentsSql = QStringLiteral(
    "SELECT PAY.PAY_ID, PAY.PAY_DESCRIPTION, PAY.PAY_QTDEPARCEL, SUM(OSP.OSP_VALUEBUY) AS OSP_VALUEBUY "
    "FROM ORDERSALEXPAYMENT OSP INNER JOIN PAYMENT PAY ON PAY.PAY_ID = OSP.PAY_ID "
    "WHERE OSP.ODS_ID = :ODS_ID AND OSP.OSP_STATUS = 'A' GROUP BY PAY.PAY_ID, PAY.PAY_DESCRIPTION, PAY.PAY_QTDEPARCEL");
// Fallback for an order without active payment rows: its receivables, net of discount, summed per
// payment form. Two receivables of 100.00, one with a discount of 5.00, show as a single 195.00.
// The sum borrows the OSP_VALUEBUY alias so that it can stand in for the payment list.
const QString kOrderReceivablesSql = QStringLiteral(
    "SELECT PAY.PAY_ID, PAY.PAY_DESCRIPTION, PAY.PAY_QTDEPARCEL, "
    "SUM(ACR.ACR_VALUE - COALESCE(ACR.ACR_VALUEDISCOUNT, 0)) AS OSP_VALUEBUY "
    "FROM ACCOUNTRECEIVABLE ACR INNER JOIN PAYMENT PAY ON PAY.PAY_ID = ACR.PAY_ID "
    "WHERE ACR.ODS_ID = :ODS_ID AND ACR.ACR_STATUS <> 'I' "
    "GROUP BY PAY.PAY_ID, PAY.PAY_DESCRIPTION, PAY.PAY_QTDEPARCEL");
// Payments shown in consultation mode. The instalment count is a constant 0, which keeps the
// columns equal to those of the other two payment lists.
const QString kImportPaymentsSql = QStringLiteral(
    "SELECT PMI.PAY_ID, PMI.PAY_DESCRIPTION, CAST(0 AS INTEGER) AS PAY_QTDEPARCEL, SUM(PMI.OSP_VALUEBUY) AS OSP_VALUEBUY "
    "FROM PAYMENTIMPORT PMI WHERE PMI.ODS_ID = :ODS_ID GROUP BY PMI.PAY_ID, PMI.PAY_DESCRIPTION");

// The order's header with its payment form (whether it is still to be taken is the
// claim's to say).
const QString kOrderHeaderSql = QStringLiteral(
    "SELECT ODS.ODS_VALUEDISCOUNT, ODS.PAY_ID, PAY.PAY_ECF, "
    "PAY.PAY_DESCRIPTION, PAY.PAY_VINCULADO, PAY.PAY_QTDEPARCEL FROM ORDERSALE ODS "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND TPT.TPT_TYPEOPERATION IN (8, 9) "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ODS.PAY_ID "
    "WHERE ODS.ODS_ID = :ODS_ID AND ODS.ODS_STATUS <> 'I'");

// The order's lines grouped by product, package and unit price, with the active
// fiscal figure of counter sales (finality 17) of the order's company; a product
// without one leaves its line out.
const QString kOrderItemsSql = QStringLiteral(
    "SELECT IOS.PRD_ID, IOS.IOS_EMBSALE, IOS.IOS_VALUEUNIT, SUM(IOS.IOS_QUANTIDY) AS IOS_QUANTIDY, "
    "SUM(IOS.IOS_VALUETOT) AS IOS_VALUETOT, PRD.PRD_NCM, PRD.PRD_DESCRIPTION, PRD.PRD_DESCRIPRED, IFG.IFG_TRIBECF, "
    "TBT.TBT_ALQTA, MIN(IOS.IOS_ID) AS FIRST_LINE "
    "FROM ITEMORDERSALE IOS INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = IOS.ODS_ID "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND TPT.TPT_TYPEOPERATION IN (8, 9) "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID "
    "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID "
    "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID AND IFG.IFG_FINALITY = '17' "
    "AND (IFG.IFG_STATUS IS NULL OR IFG.IFG_STATUS = 'A') AND IFG.COP_ID = ODS.COP_ID "
    "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
    "LEFT JOIN TRIBUTEXPRODUCT TBT ON TBT.TBT_NCM = PRD.PRD_NCM "
    "WHERE ODS.ODS_ID = :ODS_ID "
    "GROUP BY IOS.PRD_ID, IOS.IOS_EMBSALE, IOS.IOS_VALUEUNIT, PRD.PRD_NCM, PRD.PRD_DESCRIPTION, PRD.PRD_DESCRIPRED, "
    "IFG.IFG_TRIBECF, TBT.TBT_ALQTA ORDER BY 11");

// Ungrouped, unlike the list shown on screen: ImportOrder records each row as a payment of its
// own, and the OSP_ID order fixes the sequence in which they add up to the sale's value. The
// column names are those methodOf reads.
const QString kOrderRowPaymentsSql = QStringLiteral(
    "SELECT OSP.PAY_ID, OSP.OSP_VALUEBUY, PAY.PAY_ECF, PAY.PAY_DESCRIPTION, PAY.PAY_VINCULADO, PAY.PAY_QTDEPARCEL "
    "FROM ORDERSALEXPAYMENT OSP INNER JOIN PAYMENT PAY ON PAY.PAY_ID = OSP.PAY_ID "
    "WHERE OSP.ODS_ID = :ODS_ID AND OSP.OSP_STATUS = 'A' ORDER BY OSP.OSP_ID");

// The claim: only one counter turns the order from 'N' to 'S'.
const QString kClaimSql = QStringLiteral(
    "UPDATE ORDERSALE SET ODS_EXPORTED = 'S' WHERE ODS_ID = :ODS_ID AND ODS_EXPORTED = 'N'");
// Handed back, unless a completed sale of the order stands.
const QString kHandBackSql = QStringLiteral(
    "UPDATE ORDERSALE SET ODS_EXPORTED = 'N' WHERE ODS_ID = :ODS_ID AND NOT EXISTS (SELECT 1 FROM POINTSALE POS "
    "WHERE POS.ODS_ID = :ODS_ID AND POS.POS_STATUS IN ('C', 'Z'))");

const QString kNoTicked = QStringLiteral("Não há Venda(s) Marcada(s)!");
const QString kToFiscalPrinter = QStringLiteral("Deseja enviar venda(s) marcada(s) para o Emissor Fiscal ?");
const QString kToTransmit = QStringLiteral("Deseja transmitir venda(s) marcada(s) ?");

// Trimmed, so that padding of a fixed-width column reaches neither comparisons nor printed text.
QString textOf(const DbResult& r, int row, const char* column)
{
    return r.value(row, column).toString().trimmed();
}

// Serves both the order header and the payment rows, which select the same column names. A header
// without a payment form comes out with id 0, and ImportOrder takes that as the sign to read the
// rows instead.
SalePaymentMethod methodOf(const DbResult& r, int row)
{
    SalePaymentMethod m;
    m.id = r.value(row, "PAY_ID").toInt();
    m.ecfIndex = textOf(r, row, "PAY_ECF");
    m.description = textOf(r, row, "PAY_DESCRIPTION");
    m.linked = textOf(r, row, "PAY_VINCULADO");
    const int instalments = r.value(row, "PAY_QTDEPARCEL").toInt();
    // An instalment count of zero or null becomes empty text, while 3 becomes "3".
    m.instalments = instalments > 0 ? QString::number(instalments) : QString();
    return m;
}

} // namespace

// Spreads over the items whatever part of the header discount they do not carry yet, in proportion
// to what each still owes, and returns the sum of the item discounts. The caller stores that
// returned sum on the sale, so header and items agree even where the order's own header said
// something else.
Money LayHeaderDiscount(QList<ImportedItem>& items, Money headerDiscount)
{
    Money carried, owed;
    for (const ImportedItem& it : items) {
        carried += it.discount;
        owed += it.total - it.discount;
    }
    // Only the excess is laid out. With 1.00 already on the items and a header of 4.00, 3.00 is
    // spread; a header of 1.00 or less changes nothing, and existing item discounts are not
    // reduced.
    Money rest = headerDiscount - carried;
    if (rest <= Money() || owed <= Money())
        return carried;
    // A discount above what is owed is cut down to it, so the sale's net value cannot fall below
    // zero here.
    if (rest > owed)
        rest = owed;
    // The proportion is taken from this fixed amount, while rest shrinks as the lines are served;
    // using rest in the formula would give later lines too little.
    const Money share = rest;
    // The last line with something left to pay absorbs the rounding difference. Since owed is
    // above zero at this point, at least one such line exists.
    int last = -1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].total - items[i].discount > Money())
            last = i;
    for (int i = 0; i < items.size() && rest > Money(); ++i) {
        ImportedItem& it = items[i];
        const Money left = it.total - it.discount;
        if (left <= Money())
            continue;
        // For lines of 10.00, 20.00 and 30.00 and a discount of 10.00, the first gets 10 x 10 / 60
        // = 1.67, the second 3.33, and the last takes the remaining 5.00.
        Money part = i == last ? rest : share.mul(left).div(owed).rounded(2);
        // No line may be discounted beyond its own value, not even the last one when it receives
        // the remainder.
        if (part > left)
            part = left;
        // Several shares rounded up can together run past the amount to spread; this stops the sum
        // at it.
        if (part > rest)
            part = rest;
        it.discount += part;
        rest -= part;
        carried += part;
    }
    return carried;
}

// Builds five dataset chains, each with its own query and provider slot. The two order lists start
// with no statement because Search writes it for each request, while the three payment lists keep
// a fixed one and only change their ODS_ID parameter.
OrderImport::OrderImport(CounterSale& sale, QObject* parent) : QObject(parent), m_sale(sale), m_ecf(sale.Ecf())
{
    DbConnection& db = m_ecf.Connection();
    cdsImportSale = MakeDataSetChain(this, db, QStringLiteral("ImportSale"), QString(), m_queries[0], m_providers[0]);
    cdsConsultImport = MakeDataSetChain(this, db, QStringLiteral("ConsultImport"), QString(), m_queries[1], m_providers[1]);
    cdsImpSalexPayOrd =
        MakeDataSetChain(this, db, QStringLiteral("ImpSalexPayOrd"), kOrderPaymentsSql, m_queries[2], m_providers[2]);
    cdsImpSalePayAcc =
        MakeDataSetChain(this, db, QStringLiteral("ImpSalePayAcc"), kOrderReceivablesSql, m_queries[3], m_providers[3]);
    cdsConsultPayment =
        MakeDataSetChain(this, db, QStringLiteral("ConsultPayment"), kImportPaymentsSql, m_queries[4], m_providers[4]);
    // Both lists declare the same three money fields, which works because the two list statements
    // share those column names.
    for (ClientDataSet* list : {cdsImportSale, cdsConsultImport}) {
        for (const char* n : {"ODS_VALUETOTUNIT", "ODS_VALUEDISCOUNT", "ACR_VALUEDOWNLOADED"})
            list->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    }
    for (ClientDataSet* p : {cdsImpSalexPayOrd, cdsImpSalePayAcc, cdsConsultPayment})
        p->DeclareField(QStringLiteral("OSP_VALUEBUY"))->setDisplayFormat(QStringLiteral(",0.00"));
}

OrderImport::~OrderImport() = default;

// Read from the terminal's settings at each call, not cached. The list, its SQL, the payment
// source and the confirmation question all follow from it.
bool OrderImport::ConsultationMode() const
{
    return m_ecf.Setting("PST_IMPORTSALE").trimmed() == QLatin1String("S");
}

ClientDataSet* OrderImport::List() const
{
    return ConsultationMode() ? cdsConsultImport : cdsImportSale;
}

// Guards the methods that touch the current row: an unopened or empty list has none to read or
// edit.
bool OrderImport::listUsable() const
{
    const ClientDataSet* list = List();
    return list->Active() && !list->IsEmpty();
}

// Checks the date and the number before touching the list, so a refused search leaves the former
// result on screen. A database error is logged and returned as a failure instead of being thrown
// to the caller.
Outcome OrderImport::Search(const QDate& date, const QString& number)
{
    if (!date.isValid())
        return Outcome::Refusal(QStringLiteral("ODS_DATE"), QStringLiteral("A Data da Venda deve ser preenchida!"));
    const QString typed = number.trimmed();
    // Starts as true because an empty number is allowed: toInt is then not called, and the search
    // runs by date alone.
    bool isNumber = true;
    const int orderId = typed.isEmpty() ? 0 : typed.toInt(&isNumber);
    if (!isNumber)
        return Outcome::Refusal(QStringLiteral("ODS_ID"), QStringLiteral("O Nro do Pedido deve ser um número!"));
    ClientDataSet* list = List();
    try {
        // A sort order left from the previous result is dropped before the dataset is closed and
        // given another statement.
        list->SetIndexFieldNames(QString());
        if (list->IndexNames().contains(QStringLiteral("Desc")))
            list->DeleteIndex(QStringLiteral("Desc"));
        list->Close();
        list->ClearParams();
        list->SetCommandText(ConsultationMode() ? consultationListSql(!typed.isEmpty()) : standardListSql(!typed.isEmpty()));
        list->SetParam(QStringLiteral("ODS_DATE"), date);
        if (!typed.isEmpty())
            list->SetParam(QStringLiteral("ODS_ID"), orderId);
        list->Open();
        RefreshPayments();
        return Outcome::Success();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar ImportSale[") + ErrorMessage(e) + QStringLiteral("]"));
        return Outcome::Failure(QStringLiteral("Erro ao pesquisar os pedidos!"), ErrorMessage(e));
    }
}

// Reopens the payments for the list's current order and returns the dataset to show. Search calls
// it after opening the list; it has to run again when the current row changes, as the payment
// lists are tied to the order only by this parameter.
ClientDataSet* OrderImport::RefreshPayments()
{
    const bool consultation = ConsultationMode();
    // Without a current order the lists are still reopened, under -1, so that the payments of the
    // order shown before do not stay on screen.
    const int order = listUsable() ? List()->FieldByName(QStringLiteral("ODS_ID"))->asInteger() : -1;
    const auto reopen = [order](ClientDataSet* p) {
        p->Close();
        p->SetParam(QStringLiteral("ODS_ID"), order);
        p->Open();
    };
    if (consultation) {
        reopen(cdsConsultPayment);
        m_shown = cdsConsultPayment;
    } else {
        reopen(cdsImpSalexPayOrd);
        reopen(cdsImpSalePayAcc);
        // The order's own payment rows have precedence; the receivables show only when there are
        // none.
        m_shown = cdsImpSalexPayOrd->IsEmpty() ? cdsImpSalePayAcc : cdsImpSalexPayOrd;
    }
    return m_shown;
}

// Flips the mark of the current row. The list must be put into edit state and posted even though
// the change stays in memory, because CheckConfirm and TickedOrders read the posted rows.
void OrderImport::ToggleTick()
{
    if (!listUsable())
        return;
    ClientDataSet* list = List();
    DataField* tick = list->FieldByName(QStringLiteral("X"));
    list->Edit();
    tick->setAsString(ToggleSelection(tick->asString()));
    list->Post();
}

// Replaces the buyer on the listed row only; the people table is untouched. TickedOrders later
// takes both values from here, and checks the document there rather than at this point.
void OrderImport::SetBuyer(const QString& document, const QString& name)
{
    if (!listUsable())
        return;
    ClientDataSet* list = List();
    list->Edit();
    list->FieldByName(QStringLiteral("PEO_DOC"))->setAsString(document);
    list->FieldByName(QStringLiteral("PEO_NAME"))->setAsString(name);
    list->Post();
}

// Decides, without changing anything, whether the ticked orders may go ahead. An empty list gives
// NothingToDo, no tick gives a refusal, and a missing "yes" gives the question itself, so the call
// can be repeated once the operator has answered. Success comes only after the three checks.
Outcome OrderImport::CheckConfirm(const Confirmations& answers)
{
    if (!listUsable())
        return Outcome::NothingToDo();
    bool ticked = false;
    ClientDataSet* list = List();
    const int rows = list->VisibleRowCount();
    const int tick = list->FieldByName(QStringLiteral("X"))->index();
    for (int r = 0; r < rows && !ticked; ++r)
        ticked = list->ValueAt(r, tick).toString().trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0;
    if (!ticked)
        return Outcome::Refusal(QStringLiteral("X"), kNoTicked);
    // The condition groups as (consultation or kind 'E') before the choice of text, so either one
    // alone selects the fiscal printer's question.
    const QString question =
        ConsultationMode() || m_ecf.TerminalKind() == QLatin1Char('E') ? kToFiscalPrinter : kToTransmit;
    if (!answers.yes(question))
        return Outcome::Question(question);
    return Outcome::Success();
}

// Copies the marked orders into plain rows, in list order, so that the import does not depend on
// the dataset afterwards. Consultation mode gives an empty result even when rows are ticked there.
QList<ImportOrderRow> OrderImport::TickedOrders() const
{
    QList<ImportOrderRow> rows;
    ClientDataSet* list = cdsImportSale;
    if (ConsultationMode() || !list->Active())
        return rows;
    const auto at = [list](int r, const char* name) {
        return list->ValueAt(r, list->FieldByName(QString::fromLatin1(name))->index());
    };
    for (int r = 0; r < list->VisibleRowCount(); ++r) {
        if (at(r, "X").toString().trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) != 0)
            continue;
        ImportOrderRow row;
        row.orderId = at(r, "ODS_ID").toInt();
        row.customerId = at(r, "PEO_ID").toInt();
        row.companyId = at(r, "COP_ID").toInt();
        row.date = at(r, "ODS_DATE").toDate();
        row.buyerName = at(r, "PEO_NAME").toString().trimmed();
        // Only a document whose check digits hold goes on the sale: a mistyped one
        // would have the sale's fiscal document refused.
        const QString document = OnlyDigits(at(r, "PEO_DOC").toString());
        // A document that fails the check is dropped without an error: the order is still
        // imported, but no buyer document row is written and the coupon opens without one.
        // Punctuation is removed first, so a masked number passes as well as a bare one.
        if ((document.size() == 11 && ValidateCPF(document)) || (document.size() == 14 && ValidateCNPJ(document)))
            row.buyerDocument = document;
        rows << row;
    }
    return rows;
}

// Reads the order's header and grouped lines without writing anything. The two reference
// parameters receive the payment form and the discount of the header; they stay untouched when the
// header is not found, in which case the returned list is empty.
QList<ImportedItem> OrderImport::readItems(const ImportOrderRow& row, SalePaymentMethod& headerPayment,
                                           Money& headerDiscount)
{
    DbConnection& db = m_ecf.Connection();
    const QVariantMap key{{QStringLiteral("ODS_ID"), row.orderId}};
    const DbResult head = db.prepareOnce(kOrderHeaderSql).query(key);
    QList<ImportedItem> items;
    if (head.isEmpty())
        return items;
    headerPayment = methodOf(head, 0);
    headerDiscount = VariantMoneyOf(head.value(0, "ODS_VALUEDISCOUNT"));
    // A parameter value of "0" selects the short product description for the coupon and the
    // receipt; any other value, or none, selects the full one.
    const bool reduced =
        GetSystemParameter(db, QStringLiteral("PRODUTOECF"), QString::number(m_ecf.CompanyId())) == QLatin1String("0");
    const DbResult lines = db.prepareOnce(kOrderItemsSql).query(key);
    for (int r = 0; r < lines.rowCount(); ++r) {
        ImportedItem it;
        it.productId = lines.value(r, "PRD_ID").toInt();
        it.description = reduced ? textOf(lines, r, "PRD_DESCRIPRED") : textOf(lines, r, "PRD_DESCRIPTION");
        it.unit = textOf(lines, r, "IOS_EMBSALE");
        it.rate = textOf(lines, r, "IFG_TRIBECF");
        it.quantity = VariantMoneyOf(lines.value(r, "IOS_QUANTIDY")).rounded(3);
        it.unitPrice = VariantMoneyOf(lines.value(r, "IOS_VALUEUNIT")).rounded(3);
        // The total is worked out again from price and quantity, and a lower sum on the order's
        // lines becomes the item's discount. For 3 units at 10.00 whose lines add up to 28.50, the
        // total is 30.00 and the discount 1.50. A higher sum leaves the discount at zero.
        it.total = it.unitPrice.mul(it.quantity).rounded(2);
        const Money lineTotals = VariantMoneyOf(lines.value(r, "IOS_VALUETOT")).rounded(2);
        if (it.total - lineTotals > Money())
            it.discount = it.total - lineTotals;
        it.approximateTaxRate = VariantMoneyOf(lines.value(r, "TBT_ALQTA"));
        items << it;
    }
    return items;
}

// Takes the order for this counter with one conditional update, so checking and marking cannot be
// split by another counter. The kind of outcome matters to ImportOrder: a refusal passes over this
// order, a failure stops.
Outcome OrderImport::claim(int orderId)
{
    const Outcome taken =
        Outcome::Refusal(QString(), QStringLiteral("Pedido [ %1 ] já importado por outro caixa!").arg(orderId));
    try {
        // The number of changed rows is the answer: 1 means this counter made the change from 'N'
        // to 'S', 0 means the order was no longer at 'N'.
        return m_ecf.Connection().execute(kClaimSql, {{QStringLiteral("ODS_ID"), orderId}}) == 1 ? Outcome::Success() : taken;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Pedido [ %1 ] não reservado: ").arg(orderId) + e.message());
        // Another counter holds the row: it is taking the order.
        if (e.isUpdateConflict() || e.isLockTimeout())
            return taken;
        return Outcome::Failure(QStringLiteral("Erro Importando Vendas[ Pedido %1 ]").arg(orderId), e.message());
    }
}

// Runs on paths that are already reporting a problem, so its own error is only logged and the
// caller's outcome still gets through. Calling it for an order whose sale stands does no harm,
// because the statement itself excludes that case.
void OrderImport::handBack(int orderId)
{
    try {
        m_ecf.Connection().execute(kHandBackSql, {{QStringLiteral("ODS_ID"), orderId}});
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao devolver o pedido [ %1 ]: ").arg(orderId) + ErrorMessage(e));
    }
}

// Opens the coupon for the sale just stored and hands its two counters back through ccf and coo.
// It edits the current row of the sale dataset, so that row must be the new sale, and applies the
// sale a second time to store the counters. Printer errors come out as exceptions, a failed store
// as the returned outcome.
Outcome OrderImport::openFiscalCoupon(const QString& document, const QString& customer, QString& ccf, QString& coo)
{
    FiscalPrinter& ecf = m_ecf.Devices.AcbrEcf;
    ClientDataSet* s = m_ecf.cdsPointSale;
    const auto f = [s](const char* n) { return s->FieldByName(QString::fromLatin1(n)); };
    s->Edit();
    if (m_ecf.TerminalKind() == QLatin1Char('E') && m_sale.Model() > 1) {
        ecf.AbreCupom(document, customer);
        ccf = ecf.NumCCF();
        coo = ecf.NumCupom();
        f("POS_NUMBER")->setAsInteger(coo.toInt());
        f("POS_NUMBERSERECF")->setAsString(ecf.NumSerie());
        f("POS_MFADDECF")->setAsString(ecf.NumSerieMFD());
        f("POS_BOX")->setAsInteger(ecf.NumLoja().toInt());
    } else {
        // With no fiscal printer to number the coupon, the sale's key serves as both counters, and
        // POS_NUMBER keeps the 0 it was created with.
        ccf = coo = f("POS_ID")->asString();
    }
    f("POS_CCF")->setAsInteger(ccf.toInt());
    f("POS_COO")->setAsInteger(coo.toInt());
    // Replaces the time set when the sale row was created, so the sale carries the moment its
    // coupon was opened.
    f("POS_DATEHOUR")->setAsString(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy hh:mm:ss")));
    s->Post();
    return m_ecf.ApplySale();
}

// Imports one order from start to end. Reading and the printer check come before the claim, so
// leaving there needs no undoing; after the claim the order must go back, and once the sale has
// been stored it must also be failed. Imported is reported only after the finance has been posted;
// the other two ends carry the outcome that explains them.
ImportedOrder OrderImport::ImportOrder(const ImportOrderRow& row, const OrderImportHooks& hooks)
{
    ImportedOrder result;
    const QString order = QString::number(row.orderId);
    // Both helpers fill the shared result and return a copy of it, so receipt lines and notices
    // gathered from payments before the break still reach the caller.
    const auto passedOver = [&result](Outcome o) {
        result.end = ImportedOrder::End::PassedOver;
        result.outcome = std::move(o);
        return result;
    };
    const auto stopped = [&result](Outcome o) {
        result.end = ImportedOrder::End::Stopped;
        result.outcome = std::move(o);
        return result;
    };

    // The sale written cannot go on: it fails, and the order goes back.
    const auto emissionFailed = [&](const std::exception& e) {
        const QString text = QStringLiteral("Erro Importando Vendas[ ") + ErrorMessage(e) + QStringLiteral("]");
        WriteLog(text);
        // The sale is failed before the order is handed back, because the hand-back skips an order
        // that still has a completed sale. The reset comes last, as it ends work on the running
        // sale.
        m_sale.FailSale();
        handBack(row.orderId);
        m_sale.ResetSale();
        return stopped(Outcome::Failure(text));
    };

    // What the sale is made of, read before anything is written.
    SalePaymentMethod headerPayment;
    Money headerDiscount;
    QList<ImportedItem> items;
    try {
        items = readItems(row, headerPayment, headerDiscount);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar ImportSale ( ") + ErrorMessage(e) + QStringLiteral(")"));
        return stopped(Outcome::Failure(QStringLiteral("Erro ao ler o Pedido [ %1 ]!").arg(order), ErrorMessage(e)));
    }
    if (items.isEmpty())
        return passedOver(Outcome::Refusal(
            QString(), QStringLiteral("Pedido [ %1 ] não importado: nenhum item tem figura fiscal ativa para a venda no PDV!")
                           .arg(order)));

    // A day that needs its Z reduction sells nothing: no sale is written.
    if (m_sale.Model() > 1 && m_ecf.TerminalKind() == QLatin1Char('E')) {
        // Asked under the same condition that makes openFiscalCoupon use the printer, and before
        // the claim, so a blocked or unreachable printer leaves the order free for another
        // counter.
        try {
            if (m_ecf.Devices.AcbrEcf.Estado() == FiscalPrinterState::estRequerZ)
                return stopped(Outcome::Refusal(QString(), QStringLiteral("Faça a Redução Z para iniciar as Vendas do Dia!")));
        } catch (const std::exception& e) {
            return stopped(Outcome::Failure(QStringLiteral("Erro Importando Vendas[ ") + ErrorMessage(e) + QStringLiteral("]")));
        }
    }

    // From here on the order is marked as exported, and an exit short of a completed import has to
    // see that it is given back.
    if (Outcome claimed = claim(row.orderId); !claimed.ok())
        return claimed.failed() ? stopped(std::move(claimed)) : passedOver(std::move(claimed));

    // The sale, its buyer's document and its items, applied in one call.
    const Money discount = LayHeaderDiscount(items, headerDiscount);
    Money gross, quantity;
    for (const ImportedItem& it : items) {
        gross += it.total;
        quantity += it.quantity;
    }
    const QString customer = row.buyerName;
    // The printer and the receipt get the masked form, while the sale's document row stores the
    // bare digits.
    const QString printedDocument = row.buyerDocument.isEmpty() ? QString() : MaskedDocument(row.buyerDocument);
    ClientDataSet* s = m_ecf.cdsPointSale;
    ClientDataSet* rows = m_ecf.cdsItemPosSale;
    try {
        m_sale.ResetSale();
        m_ecf.OpenSale(0, 0, m_ecf.CompanyId());
        bool ok = false;
        // The key is drawn before the row is appended because the document and item rows carry it
        // too. An unusable key is thrown, so that it meets the same clean-up as a database error.
        const int posId = NextSequence(m_ecf.Connection(), QStringLiteral("POS_ID"), &ok);
        if (!ok || posId <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave POS_ID da venda"));
        const QDateTime now = QDateTime::currentDateTime();
        s->Append();
        const auto f = [s](const char* n) { return s->FieldByName(QString::fromLatin1(n)); };
        f("POS_ID")->setAsInteger(posId);
        f("PEO_ID")->setAsInteger(row.customerId);
        f("PEO_NAME")->setAsString(customer);
        // The order's company wins; the terminal's company fills in when the order row brings
        // none.
        f("COP_ID")->setAsInteger(row.companyId > 0 ? row.companyId : m_ecf.CompanyId());
        f("PST_ID")->setAsInteger(m_ecf.TerminalId());
        f("UPS_ID")->setAsInteger(m_sale.OperatorId);
        f("SYS_DATE")->setAsDate(now.date());
        f("POS_DATEHOUR")->setAsString(now.toString(QStringLiteral("dd/MM/yy hh:mm:ss")));
        // The sale's state is set through the state rules instead of being written directly, and a
        // refused transition abandons the import before anything is applied.
        const Outcome opened = ApplySaleEvent(*s, SaleEvent::OrderImported, now);
        if (!opened.ok())
            throw TivraError(opened.text());
        // The counter's subtotal is the items' total less the discount.
        f("POS_VALUEDISCOUNT")->setAsMoney(discount);
        f("POS_VALUETOTGERAL")->setAsMoney(gross);
        // The sale is written as paid exactly, with no change: a gross of 60.00 less 10.00 gives
        // 50.00 received.
        f("POS_VLRRECEBIDO")->setAsMoney(gross - discount);
        f("POS_VLRRTROCO")->setAsMoney(Money());
        f("ODS_ID")->setAsInteger(row.orderId);
        f("POS_NUMBER")->setAsInteger(0);
        f("POS_QUANTIDY")->setAsMoney(quantity);
        s->Post();
        // A sale without a valid buyer document gets no row here at all, rather than a row with an
        // empty document.
        if (!row.buyerDocument.isEmpty()) {
            ClientDataSet* doc = m_ecf.cdsPointSaleDoc;
            doc->Append();
            doc->FieldByName(QStringLiteral("PST_ID"))->setAsInteger(m_ecf.TerminalId());
            doc->FieldByName(QStringLiteral("POS_ID"))->setAsInteger(posId);
            doc->FieldByName(QStringLiteral("DPS_DOC"))->setAsString(row.buyerDocument);
            doc->FieldByName(QStringLiteral("DPS_NAME"))->setAsString(customer.left(50));
            doc->FieldByName(QStringLiteral("SYS_DATE"))->setAsDate(row.date.isValid() ? row.date : now.date());
            doc->Post();
        }
        // One block of keys is reserved for all the items, which saves a database call per line.
        // With a first key of 501, three items get 501 to 503, while their IPS_ID runs from 1 to
        // 3.
        const int firstKey = NextSequenceBlock(m_ecf.Connection(), QStringLiteral("IPT_ID"), int(items.size()), &ok);
        if (!ok || firstKey <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave IPT_ID dos itens"));
        for (int i = 0; i < items.size(); ++i) {
            const ImportedItem& it = items[i];
            rows->Append();
            const auto g = [rows](const char* n) { return rows->FieldByName(QString::fromLatin1(n)); };
            g("POS_ID")->setAsInteger(posId);
            g("PST_ID")->setAsInteger(m_ecf.TerminalId());
            g("IPT_ID")->setAsInteger(firstKey + i);
            g("IPS_ID")->setAsInteger(i + 1);
            g("PRD_ID")->setAsInteger(it.productId);
            g("IPS_QUANTIDY")->setAsMoney(it.quantity);
            g("IPS_VALUEUNIT")->setAsMoney(it.unitPrice);
            g("IPS_VALUEDISCOUNT")->setAsMoney(it.discount);
            g("IPS_VALUETOT")->setAsMoney(it.total);
            // These amounts are not computed by the import and are stored as zero instead of being
            // left null.
            for (const char* n : {"IPS_ALIQICMS", "IPS_VALUEICMS", "IPS_PIS", "IPS_COFINS", "IPS_PSOLIQUIDO", "IPS_PSOBRUTO"})
                g(n)->setAsMoney(Money());
            g("IPS_ST")->setAsString(it.rate);
            g("IPS_EMBSALE")->setAsString(it.unit);
            // Approximate tax on the item's total before discount: a rate of 13.45 on 20.00 gives
            // 2.69. A product whose NCM has no tax row has no rate to apply.
            g("IPS_VALTRI")->setAsMoney(it.approximateTaxRate.mul(it.total).div(100).rounded(2));
            g("SYS_DATE")->setAsDate(now.date());
            rows->Post();
        }
        result.posId = posId;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar ImportSale ( ") + ErrorMessage(e) + QStringLiteral(")"));
        // Nothing has been applied yet, so the pending changes are dropped and the order returned,
        // without the FailSale that later paths need.
        s->CancelUpdates();
        handBack(row.orderId);
        m_sale.ResetSale();
        return stopped(Outcome::Failure(QStringLiteral("Erro ao importar o Pedido [ %1 ]!").arg(order), ErrorMessage(e)));
    }
    // This is the point where the sale becomes real. It reports trouble through its outcome, and a
    // sale that was not stored only passes this order over.
    const Outcome applied = m_ecf.ApplySale();
    if (!applied.ok()) {
        s->CancelUpdates();
        handBack(row.orderId);
        m_sale.ResetSale();
        return passedOver(Outcome::Failure(QStringLiteral("Pedido [ %1 ] não importado: a venda não foi gravada!").arg(order),
                                           applied.reason.isEmpty() ? applied.message : applied.reason));
    }

    // The coupon opened (fiscal printer) or the sale's own counters, and the screen.
    QString ccf, coo;
    // The sale now exists in the database, so an error in this block, including one thrown by a
    // hook, goes through emissionFailed instead of merely cancelling updates.
    try {
        if (hooks.payment.waitMessage)
            hooks.payment.waitMessage(QStringLiteral("Inicializando Venda"));
        const Outcome opened = openFiscalCoupon(printedDocument, customer, ccf, coo);
        if (!opened.ok())
            throw TivraError(opened.text());
        ImportedSaleScreen screen;
        screen.customer = customer;
        screen.subtotal = gross - discount;
        // Built after the coupon is opened, because the header prints the counters and the date
        // and time that openFiscalCoupon has just written to the sale.
        screen.receiptLines = ReceiptHeaderLines(
            ReceiptShop{m_ecf.Setting("COP_NAME"), m_ecf.Setting("COP_ADDRESS"), m_ecf.Setting("COP_NUMBER"),
                        m_ecf.Setting("COP_NEIGHBOR"), m_ecf.Setting("CIT_NAME"), m_ecf.Setting("CIT_UF"),
                        m_ecf.Setting("COP_DOC"), m_ecf.Setting("COP_INSESTADUAL")},
            s->FieldByName(QStringLiteral("POS_DATEHOUR"))->asString(), ccf, coo, customer, printedDocument);
        FiscalPrinter& printer = m_ecf.Devices.AcbrEcf;
        for (int i = 0; i < items.size(); ++i) {
            const ImportedItem& it = items[i];
            if (m_sale.FiscalPrinterItems() && m_sale.Model() > 1)
                printer.VendeItem(QString::number(it.productId), it.description, it.rate, it.quantity, it.unitPrice.abs(),
                                  Money(), it.unit.left(2), QStringLiteral("$"), QStringLiteral("D"), -1);
            // Numbered from 1 like the stored items, so a line on the receipt matches its IPS_ID.
            screen.receiptLines << ReceiptItemLine(
                {i + 1, it.productId, it.description, it.quantity, it.unit, it.rate, it.unitPrice, it.total});
        }
        if (hooks.showSale)
            hooks.showSale(screen);
    } catch (const std::exception& e) {
        return emissionFailed(e);
    }
    // The running sale receives the coupon's counters and stops being a pending new one before the
    // first payment is recorded.
    m_sale.CouponCcf = ccf;
    m_sale.CouponCoo = coo;
    m_sale.NewSalePending = false;

    // The payments: the header's form for the whole value, else one per order row.
    QList<std::pair<SalePaymentMethod, Money>> payments;
    try {
        // A payment form on the header settles the whole net value, and the order's payment rows
        // are then not read.
        if (headerPayment.id > 0) {
            payments.append({headerPayment, gross - discount});
        } else {
            const DbResult r =
                m_ecf.Connection().prepareOnce(kOrderRowPaymentsSql).query({{QStringLiteral("ODS_ID"), row.orderId}});
            for (int i = 0; i < r.rowCount(); ++i)
                payments.append({methodOf(r, i), VariantMoneyOf(r.value(i, "OSP_VALUEBUY"))});
        }
    } catch (const std::exception& e) {
        return emissionFailed(e);
    }
    // Sum of the payments recorded before the current one. For a net of 50.00 paid as 30.00 and
    // 20.00, the first call gets 0 and the second 30.00.
    Money paid;
    for (const auto& [method, amount] : payments) {
        const OutcomeWith<RecordedPayment> recorded = m_sale.RecordSalePayments(method, amount, paid, false, hooks.payment);
        // Receipt lines and notices pile up over the payments, while the flags below keep the
        // values of the latest call, the one that decides how the sale ended.
        result.payment.receiptLines << recorded.value.receiptLines;
        result.payment.notices << recorded.value.notices;
        result.payment.completed = recorded.value.completed;
        result.payment.cancelledSale = recorded.value.cancelledSale;
        result.payment.printTicket = recorded.value.printTicket;
        result.payment.postFinance = recorded.value.postFinance;
        if (!recorded.ok()) {
            // A refused document already handed the order back; a sale that stands
            // keeps it.
            if (!recorded.value.completed && !recorded.value.cancelledSale)
                m_sale.FailSale();
            handBack(row.orderId);
            return passedOver(recorded);
        }
        // Once the sale is completed, payment rows that may follow are not recorded.
        if (recorded.value.completed)
            break;
        paid += amount;
    }
    // Reached when the payments add up to too little, such as 45.00 for a sale of 50.00, and also
    // when the order has neither a payment form on its header nor an active payment row.
    if (!result.payment.completed) {
        m_sale.FailSale();
        handBack(row.orderId);
        m_sale.ResetSale();
        return passedOver(Outcome::Failure(
            QStringLiteral("Pedido [ %1 ] não importado: os pagamentos do pedido não cobrem a venda!").arg(order)));
    }
    // A refused document cancelled the sale and handed the order back; its boxes
    // have been shown.
    if (!result.payment.postFinance) {
        m_sale.ResetSale();
        return passedOver(Outcome::NothingToDo());
    }
    // Runs only for a completed sale whose finance is due; the exits above have already taken out
    // the other cases.
    m_sale.PostSaleFinance();
    result.end = ImportedOrder::End::Imported;
    result.outcome = Outcome::Success();
    return result;
}
