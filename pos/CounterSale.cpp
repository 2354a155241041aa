// CounterSale: the sale record, item entry, the customer and the commands on a
// keyed sale. The payment road is in CounterSalePayments.cpp.
#include "pos/CounterSale.h"

#include "pos/CounterSaleSupport.h"
#include "pos/CounterTef.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/lookups/BusinessLookups.h"
#include "core/lookups/ScannedProduct.h"
#include "core/params/SystemParameters.h"
#include "core/sql/Sequences.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/devices/fiscal/FiscalPrinterState.h"

#include <QDateTime>

using namespace countersale;

namespace {

// The product for sale with its fiscal rule of the terminal's company (finality 17)
// and its taxes. The price is the promotion's while it lasts (by the server's date).
// The fiscal rule is joined loosely so that the scan picks its product first; a
// product without one is then not found.
QString productSql(const QString& condition)
{
    // The condition is pasted in after the last AND, so it must be a complete test that binds its
    // own named parameters, while each caller also binds COP_ID for the two joins by company. With
    // a sale price of 10.00 and a promotion of 8.00 ending today, PRICE is 8.00; tomorrow it is
    // 10.00 again. A promotion price of zero is ignored even while its date lasts.
    return QStringLiteral(
               "SELECT PRD.PRD_ID, PRD.PRD_BARCODE, PRD.PRD_NCM, PRD.PRD_DESCRIPTION, PRD.PRD_DESCRIPRED, PRD.PRD_EMBSALE, "
               "CASE WHEN PRD.PRD_DTPROMOTION >= CURRENT_DATE AND PRD.PRD_PRPROMOTION > 0 THEN PRD.PRD_PRPROMOTION "
               "ELSE PRD.PRD_PRICESALE END AS PRICE, IFG.IFG_ALIQUOTA AS PRD_ALQTA, IFG.IFG_CSOSN, PRD.PRD_PESADO, "
               "CFO.CFO_ID, CFO.CFO_CODE, "
               "PRI.PRI_PISENTRADA AS PRD_PISENTRADA, PRI.PRI_COFINSENTRADA AS PRD_COFINSENTRADA, "
               "PRI.PRI_CSTPISENTRADA AS PRD_CSTPISENTRADA, PRI.PRI_CSTCOFINSENTRADA AS PRD_CSTCOFINSENTRADA, "
               "PRI.PRI_PISSAIDA AS PRD_PISSAIDA, PRI.PRI_COFINSSAIDA AS PRD_COFINSSAIDA, "
               "PRI.PRI_PISSAIDAPRE AS PRD_PISSAIDAPRE, PRI.PRI_CSTCOFINSSAIDA AS PRD_CSTCOFINSSAIDA, "
               "PRI.PRI_CSTPISSAIDA AS PRD_CSTPISSAIDA, PRI.PRI_TYPEITEM AS PRD_TYPEITEM "
               "FROM PRODUCT PRD "
               "LEFT JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID AND FGA.FGA_STATUS = 'A' "
               "LEFT JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID AND IFG.IFG_FINALITY = '17' "
               "AND IFG.IFG_STATUS = 'A' AND IFG.COP_ID = :COP_ID "
               "LEFT JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
               "LEFT JOIN PRODUCTXIMPOST PRI ON PRI.PRD_ID = PRD.PRD_ID AND PRI.COP_ID = :COP_ID "
               "WHERE PRD.PRD_STATUS = 'A' AND ") +
           condition;
}

// The columns of the product row copied into the item row as they are.
const char* const kCopiedColumns[] = {"PRD_ID", "PRD_BARCODE", "PRD_NCM", "PRD_DESCRIPRED", "PRD_PESADO", "IFG_CSOSN",
                                      "CFO_CODE", "PRD_PISENTRADA", "PRD_COFINSENTRADA", "PRD_CSTPISENTRADA",
                                      "PRD_CSTCOFINSENTRADA", "PRD_PISSAIDA", "PRD_COFINSSAIDA", "PRD_PISSAIDAPRE",
                                      "PRD_CSTCOFINSSAIDA", "PRD_CSTPISSAIDA", "PRD_TYPEITEM"};

// Cleared when a code finds nothing.
const char* const kProductColumns[] = {"PRD_ID", "PRD_BARCODE", "PRD_DESCRIPTION", "PRD_DESCRIPRED", "PRD_NCM",
                                       "IPS_EMBSALE", "IPS_ST", "PRD_PESADO", "CFO_CODE", "IFG_CSOSN"};

// For a sale with no rows MAX gives NULL and so does the sum, which saveRows turns into item
// number 1.
const QString kNextItemSql = QStringLiteral(
    "SELECT MAX(IPS_ID) + 1 AS IPS_ID, CURRENT_DATE AS TODAY, CURRENT_TIME AS NOW FROM ITEMPOINTSALE "
    "WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID");

// A row whose status is NULL counts as active. FIRST 1 takes one rate even when the table holds
// several for the same NCM.
const QString kNcmRateSql = QStringLiteral(
    "SELECT FIRST 1 TBT_ALQTA FROM TRIBUTEXPRODUCT WHERE TBT_NCM = :NCM AND COALESCE(TBT_STATUS, 'A') = 'A'");

const QString kCustomerSql = QStringLiteral("SELECT PEO_NAME, PEO_LIMITCREDIT, PEO_DOC FROM PEOPLE WHERE PEO_ID = :PEO_ID");

// Item keys drawn at a time: a sale rarely holds more, so its items draw none.
constexpr int kItemKeyBlock = 30;

} // namespace

CounterSale::CounterSale(TDmBasicEcf& ecf, CounterTef& tef) : m_ecf(ecf), m_tef(tef)
{
}

CounterSale::~CounterSale() = default;

// The field is looked up by name once and its pointer kept, so the dataset must keep the same
// field objects while it is closed and opened again. A lookup that throws leaves the entry null,
// and the next call tries again.
DataField* CounterSale::item(const char* literal) const
{
    DataField*& f = m_itemFields[literal];
    if (!f)
        f = m_ecf.cdsItemPosSale->FieldByName(QString::fromLatin1(literal));
    return f;
}

DataField* CounterSale::sale(const char* literal) const
{
    // Kept in the same way as the item fields, but in a separate map, because a column such as
    // POS_ID or PST_ID exists in both datasets.
    DataField*& f = m_saleFields[literal];
    if (!f)
        f = m_ecf.cdsPointSale->FieldByName(QString::fromLatin1(literal));
    return f;
}

Money CounterSale::money(const char* literal) const
{
    return MoneyOf(sale(literal));
}

// A record just appended counts as being edited too, so callers can test this before Edit() and
// not disturb an insert in progress.
bool CounterSale::SaleEditing() const
{
    const DataSetState s = m_ecf.cdsPointSale->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

bool CounterSale::ItemEditing() const
{
    const DataSetState s = m_ecf.cdsItemPosSale->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

bool CounterSale::HasItems() const
{
    return m_ecf.SaleHasItems();
}

bool CounterSale::HasPayments() const
{
    const ClientDataSet* p = m_ecf.cdsPaymentxPointSale;
    return p->Active() && !p->IsEmpty();
}

QChar CounterSale::Kind() const
{
    return m_ecf.TerminalKind();
}

// A setting that is empty or not a number reads as 0, which StartSaleRecord treats as a model
// below 2 and FiscalPrinterItems as a model other than 1.
int CounterSale::Model() const
{
    return m_ecf.Setting("PST_MODEL").toInt();
}

bool CounterSale::PriceLocked() const
{
    return m_ecf.Setting("PST_LOCKVALUEUNIT").trimmed() == QLatin1String("S");
}

// Only a fiscal-printer terminal registers items on a printer; a SAT or NFC-e
// terminal keeps no fiscal printer, whatever its model column holds.
bool CounterSale::FiscalPrinterItems() const
{
    return Kind() == QLatin1Char('E') && Model() != 1;
}

// Drops only a row that was appended and never posted. A row in Edit state stays as it is, unlike
// in CancelItem and CheckItemsNcm, which cancel both.
void CounterSale::cancelPendingItem()
{
    ClientDataSet* items = m_ecf.cdsItemPosSale;
    if (items->Active() && items->State() == DataSetState::Insert)
        items->Cancel();
}

// CurrentSaleId decides the road: zero appends a new sale under a placeholder key, any other value
// takes up that sale for its next item. Both roads end with the sale in an editable state and the
// terminal, company, operator and date written again. Exceptions become a Failure carrying their
// text, so callers need not catch them.
Outcome CounterSale::StartSaleRecord(int operatorId)
{
    OperatorId = operatorId;
    try {
        ClientDataSet* s = m_ecf.cdsPointSale;
        const int terminal = m_ecf.TerminalId();
        const int company = m_ecf.CompanyId();
        const bool newSale = CurrentSaleId == 0;
        if (!newSale) {
            // The sale just applied is what the database holds: it is taken up again
            // as it is, and read again only when the screen does not hold it.
            const bool held = s->Active() && !s->IsEmpty() && s->State() == DataSetState::Browse &&
                              s->ChangeCount() == 0 && sale("POS_ID")->asInteger() == CurrentSaleId &&
                              sale("PST_ID")->asInteger() == terminal;
            if (!held)
                m_ecf.OpenSale(CurrentSaleId, terminal, company);
            if (s->IsEmpty())
                return Outcome::Failure(QStringLiteral("Venda [ %1 ] não encontrada!").arg(CurrentSaleId));
            s->Edit();
        } else {
            m_ecf.OpenSale(0, 0, company);
            s->Append();
            // The real key is drawn in saveRows with the first item, so a sale that is opened and
            // abandoned uses no sequence number.
            sale("POS_ID")->setAsInteger(SaleFlags::PlaceholderKey);
            m_ncmRates.clear();
        }
        // A new sale reopens its operator's closed cash day; while a sale is keyed its
        // day cannot be closed (the closing is reached from the idle screen only).
        if (newSale) {
            // The cash day is looked up by operator and date. Models below 2 take the date of this
            // computer; the others take it from the printer's clock, so the printer must answer
            // before a sale can start there.
            const QDate day = Model() < 2 ? QDate::currentDate() : m_ecf.Devices.AcbrEcf.DataHora().date();
            ClientDataSet* cash = m_ecf.cdsSangriaReforco;
            cash->Close();
            cash->SetParam(QStringLiteral("UPS_ID"), operatorId);
            cash->SetParam(QStringLiteral("PCC_DATE"), day);
            cash->Open();
            bool reopened = false;
            // Each closed row of that operator and day moves to the state the NewSale event gives
            // it; rows in another state are left alone. The database is written only when at least
            // one row changed.
            for (cash->First(); !cash->Eof(); cash->Next()) {
                const QString status = cash->FieldByName(QStringLiteral("PCC_STATUS"))->asString().trimmed();
                if (status == QString(QChar(CashDayStatus::Closed))) {
                    cash->Edit();
                    cash->FieldByName(QStringLiteral("PCC_STATUS"))
                        ->setAsString(QString(*NextCashDayStatus(status.at(0), CashDayEvent::NewSale)));
                    cash->Post();
                    reopened = true;
                }
            }
            if (reopened && cash->ApplyUpdates(0) != 0)
                throw TivraError(QStringLiteral("Erro ao reabrir o caixa do dia"));
        }
        sale("PST_ID")->setAsInteger(terminal);
        // The terminal's default customer is used only when the sale has none, so a customer
        // chosen through SetSaleCustomer survives when the sale is taken up again for the next
        // item.
        if (sale("PEO_ID")->isNull() || sale("PEO_ID")->asInteger() == 0) {
            sale("PEO_ID")->setAsInteger(m_ecf.Setting("PEO_ID").toInt());
            sale("PEO_NAME")->setAsString(m_ecf.Setting("PEO_NAME"));
        }
        sale("COP_ID")->setAsInteger(company);
        sale("UPS_ID")->setAsInteger(OperatorId);
        sale("SYS_DATE")->setAsDate(QDate::currentDate());
        NewSalePending = false;
        return Outcome::Success();
    } catch (const std::exception& e) {
        return Outcome::Failure(ErrorMessage(e));
    }
}

// Appends the row that FindSaleProduct, SetItemQuantity and SetItemPrice then fill; those methods
// leave the item alone unless it is in edit. The placeholder key tells saveRows to draw a real
// one. A failure is logged and returned as false, not thrown.
bool CounterSale::InsertMaster()
{
    try {
        ClientDataSet* items = m_ecf.cdsItemPosSale;
        items->Append();
        item("IPT_ID")->setAsInteger(SaleFlags::PlaceholderKey);
        for (const char* n : {"IPS_VALUEDISCOUNT", "IPS_VALUETOT", "IPS_ALIQICMS", "IPS_VALUEICMS", "IPS_PIS", "IPS_COFINS",
                              "IPS_PSOLIQUIDO", "IPS_PSOBRUTO"})
            item(n)->setAsMoney(Money());
        item("IPS_ST")->setAsString(QStringLiteral("0"));
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar InsertMaster Pos:") + ErrorMessage(e));
        return false;
    }
}

// A closed dataset, or an empty one with no record being inserted, gives zero, so the screen can
// ask at any moment. A total of 50.00 with a discount of 5.00 gives 45.00.
Money CounterSale::SubTotal() const
{
    const ClientDataSet* s = m_ecf.cdsPointSale;
    if (!s->Active() || (s->IsEmpty() && s->State() != DataSetState::Insert))
        return Money();
    return money("POS_VALUETOTGERAL") - money("POS_VALUEDISCOUNT");
}

// Looks the typed or scanned code up and fills the item in edit with the product, quantity 1 and
// its current price. Without an item in edit it returns at once with found false and touches
// nothing. Database errors are not caught here and reach the caller.
SaleProductEntry CounterSale::FindSaleProduct(const QString& typed, bool byBarcode)
{
    SaleProductEntry entry;
    const QString code = typed.trimmed();
    entry.code = code;
    if (!ItemEditing())
        return entry;
    DbConnection& db = m_ecf.Connection();
    const QVariantMap company{{QStringLiteral("COP_ID"), m_ecf.CompanyId()}};
    DbResult r;
    int row = -1;
    if (byBarcode) {
        // The setting's prefix lets the reader recognise a scale label, so one scan can stand for
        // several possible barcodes. All of them are asked for in one statement and the choice
        // among the rows is made afterwards.
        const ScannedCode scan = ReadScannedCode(code, m_ecf.Setting("PST_PREFIXBAL"));
        const QStringList codes = ScannedLookupCodes(scan);
        if (!codes.isEmpty()) {
            // One, two or three distinct codes: the statement asks for those only.
            QStringList distinct;
            // Repeated codes are dropped so that the number of parameters bound matches the
            // statement picked below: codes A, B, A become A, B and use byTwo with C0 and C1. The
            // three statements cover three distinct codes at most; a reader that yields more needs
            // another statement.
            for (const QString& c : codes)
                if (!distinct.contains(c))
                    distinct << c;
            static const QString byOne = productSql(QStringLiteral("PRD.PRD_BARCODE = :C0"));
            static const QString byTwo = productSql(QStringLiteral("PRD.PRD_BARCODE IN (:C0, :C1)"));
            static const QString byThree = productSql(QStringLiteral("PRD.PRD_BARCODE IN (:C0, :C1, :C2)"));
            QVariantMap params = company;
            for (int i = 0; i < distinct.size(); ++i)
                params.insert(QStringLiteral("C%1").arg(i), distinct[i]);
            r = db.prepareOnce(distinct.size() == 1 ? byOne : distinct.size() == 2 ? byTwo : byThree).query(params);
            // The matches are appended in the order of the result rows, because pick.row is used
            // below as an index into that same result. Filtering or sorting this list would copy
            // the wrong product into the item.
            QList<ScannedMatch> matches;
            for (int n = 0; n < r.rowCount(); ++n)
                matches.append({r.value(n, "PRD_BARCODE").toString(), r.value(n, "PRD_PESADO").toString().trimmed() ==
                                                                          QLatin1String("S")});
            const ScannedPick pick = PickScannedProduct(scan, matches);
            row = pick.row;
            // The total is taken only when the product was chosen through the label. A code that
            // merely looks like a label but matches an ordinary barcode must not bring a price
            // with it.
            if (pick.byLabel && scan.label->hasTotal())
                entry.labelTotal = scan.label->total;
        }
    } else {
        // Only a whole number above zero is searched as a product key: "0042" looks up 42, while
        // "12A", "0" and "-3" leave row at -1 and count as not found.
        bool number = false;
        const int id = code.toInt(&number);
        if (number && id > 0) {
            static const QString byId = productSql(QStringLiteral("PRD.PRD_ID = :ID"));
            QVariantMap params = company;
            params.insert(QStringLiteral("ID"), id);
            r = db.prepareOnce(byId).query(params);
            row = r.isEmpty() ? -1 : 0;
        }
    }
    // A product without its fiscal rule for this company is not sold here.
    if (row < 0 || !r.value(row, "CFO_ID").isValid()) {
        // The item stays in edit so that another code can be tried. Its quantity becomes zero,
        // which CheckQuantity refuses, and its price is cleared.
        for (const char* n : kProductColumns)
            item(n)->clear();
        item("IPS_QUANTIDY")->setAsMoney(Money());
        item("IPS_VALUEUNIT")->clear();
        // The label's total may already be set when the product turns out to have no fiscal rule,
        // so it is taken back before the entry is returned as not found.
        entry.labelTotal.reset();
        return entry;
    }
    // The parameter is read with the first product found and then kept, so a change to it in the
    // database is not noticed by the scans that follow.
    if (!m_productEcfRead) {
        m_productEcf = GetSystemParameter(db, QStringLiteral("PRODUTOECF"), QString::number(m_ecf.CompanyId()));
        m_productEcfRead = true;
    }
    for (const char* n : kCopiedColumns)
        item(n)->setValue(r.value(row, n));
    const bool longDescription = !m_productEcf.isEmpty() && m_productEcf != QLatin1String("0");
    item("PRD_DESCRIPTION")->setValue(r.value(row, longDescription ? "PRD_DESCRIPTION" : "PRD_DESCRIPRED"));
    // These are starting values; SetItemQuantity and SetItemPrice may replace them before the item
    // is saved.
    item("IPS_QUANTIDY")->setAsMoney(Money::fromInt(1));
    item("IPS_VALUEUNIT")->setAsMoney(VariantMoneyOf(r.value(row, "PRICE")));
    item("IPS_EMBSALE")->setValue(r.value(row, "PRD_EMBSALE"));
    const QVariant& rate = r.value(row, "PRD_ALQTA");
    // IPS_ST holds the rate as text, because saveRows also accepts a letter code in this column. A
    // missing rate gives an empty text, not zero.
    item("IPS_ST")->setAsString(rate.isValid() ? DisplayFormat::MoneyText(VariantMoneyOf(rate)) : QString());
    entry.found = true;
    // A scanned product answers with its registered barcode, which can differ from the scan when a
    // scale label was read; a product found by its key keeps what was typed.
    entry.code = r.value(row, "PRD_BARCODE").toString().trimmed();
    if (!byBarcode)
        entry.code = code;
    entry.weighed = r.value(row, "PRD_PESADO").toString().trimmed() == QLatin1String("S");
    return entry;
}

void CounterSale::ClearItemProduct()
{
    if (!ItemEditing())
        return;
    for (const char* n : {"PRD_DESCRIPTION", "PRD_ID", "PRD_BARCODE", "PRD_PESADO"})
        item(n)->clear();
}

// Quantities are kept at three places, so 1.23456 becomes 1.235. Nothing happens when no item is
// in edit.
void CounterSale::SetItemQuantity(Money quantity)
{
    if (ItemEditing())
        item("IPS_QUANTIDY")->setAsMoney(quantity.rounded(3));
}

void CounterSale::SetItemPrice(Money price)
{
    if (ItemEditing())
        item("IPS_VALUEUNIT")->setAsMoney(price);
}

// Rounds again on reading, so that the item total, the sale's quantity and the receipt work from
// the same three places even if the column was filled some other way.
Money CounterSale::ItemQuantity() const
{
    return MoneyOf(item("IPS_QUANTIDY")).rounded(3);
}

Money CounterSale::ItemPrice() const
{
    return MoneyOf(item("IPS_VALUEUNIT"));
}

bool CounterSale::ItemWeighed() const
{
    return item("PRD_PESADO")->asString().trimmed() == QLatin1String("S");
}

// A weighed product may go up to and including 999: 999.000 passes and 999.001 is refused. Other
// products have no upper limit here, only the rule that the quantity is above zero. A refusal
// names the column at fault.
Outcome CounterSale::CheckQuantity(Money quantity, bool weighed)
{
    const QString field = QStringLiteral("IPS_QUANTIDY");
    if (!weighed)
        return quantity > Money() ? Outcome::Success() : Outcome::Refusal(field, QStringLiteral("Informe a quantidade da Venda!"));
    // A weighed product's quantity is refused at zero and below as any other's.
    if (quantity <= Money())
        return Outcome::Refusal(field, QStringLiteral("A Quantidade deve ser maior que zero!"));
    const Money limit = Money::fromInt(999);
    if (quantity > limit)
        return Outcome::Refusal(field, QStringLiteral("Quantidade máxima permitidade: ") +
                                           DisplayFormat::FormatMoney(QStringLiteral(",0.00"), limit));
    return Outcome::Success();
}

// Prices above zero and up to 9999 pass, so 9999.00 is accepted and 9999.01 refused. The negative
// price of a reversal row is written directly by CancelItem and does not come through this check.
Outcome CounterSale::CheckPrice(Money price)
{
    const QString field = QStringLiteral("IPS_VALUEUNIT");
    if (price <= Money())
        return Outcome::Refusal(field, QStringLiteral("Informe o valor unitário da venda!"));
    const Money limit = Money::fromInt(9999);
    if (price > limit)
        return Outcome::Refusal(field, QStringLiteral("Valor unitário máximo permitidade: ") +
                                           DisplayFormat::FormatMoney(QStringLiteral(",0.00"), limit));
    return Outcome::Success();
}

// Hands out keys from a block reserved in the sequence and draws another when it is used up. If
// the block starts at 301, keys 301 to 330 are given and the next call draws again. Keys left over
// when the object goes away are not returned, so IPT_ID has gaps and its order must not be relied
// on. A failed draw throws, which makes the save fail.
int CounterSale::nextItemKey()
{
    if (m_nextItemKey <= 0 || m_nextItemKey > m_lastItemKey) {
        bool ok = false;
        const int first = NextSequenceBlock(m_ecf.Connection(), QStringLiteral("IPT_ID"), kItemKeyBlock, &ok);
        if (!ok || first <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave IPT_ID do item"));
        m_nextItemKey = first;
        m_lastItemKey = first + kItemKeyBlock - 1;
    }
    return m_nextItemKey++;
}

// The rate of the NCM table for an NCM, read once per sale; nullopt when the table
// has none.
std::optional<Money> CounterSale::approximateTaxRate(const QString& ncm)
{
    const auto found = m_ncmRates.constFind(ncm);
    if (found != m_ncmRates.constEnd())
        return *found;
    // No row and a row with a NULL rate are treated alike: both give nullopt, which is different
    // from a rate of zero.
    const DbResult r = m_ecf.Connection().prepareOnce(kNcmRateSql).query({{QStringLiteral("NCM"), ncm}});
    std::optional<Money> rate;
    if (!r.isEmpty() && r.value(0, 0).isValid())
        rate = VariantMoneyOf(r.value(0, 0));
    // The absence of a rate is remembered as well, so an unknown NCM costs one query however many
    // items carry it. StartSaleRecord empties the map for a new sale, and ResetSale does too.
    m_ncmRates.insert(ncm, rate);
    return rate;
}

// Completes the item in edit, adds it to the sale's totals, draws missing keys, posts both records
// and applies them. An itemNumber above zero is used as it stands; zero takes the next free
// number. It returns false or throws on failure and undoes nothing itself: SaveSaleItem restores
// the totals, and CancelItem drops the pending changes.
bool CounterSale::saveRows(int itemNumber, const QString& ccf, const QString& coo)
{
    ClientDataSet* s = m_ecf.cdsPointSale;
    ClientDataSet* items = m_ecf.cdsItemPosSale;
    DbConnection& db = m_ecf.Connection();
    // Both tests are needed: the cancelled item also carries S but keeps its positive price, and
    // only the negative price marks the row that takes it back.
    const bool reversal = item("IPS_CANCEL")->asString().trimmed() == QLatin1String("S") && ItemPrice() < Money();

    // The next item number and the server's clock in one round trip.
    const DbResult next = db.prepareOnce(kNextItemSql)
                              .query({{QStringLiteral("POS_ID"), sale("POS_ID")->asInteger()},
                                      {QStringLiteral("PST_ID"), m_ecf.TerminalId()}});
    // NULL from an empty sale reads as 0 and becomes 1. A reversal keeps the number of the item it
    // cancels, so it does not move the count forward: after items 1, 2 and a reversal of 2, the
    // next is 3.
    int number = next.value(0, "IPS_ID").toInt();
    if (number <= 0)
        number = 1;
    if (itemNumber > 0)
        number = itemNumber;
    const QDateTime serverNow(next.value(0, "TODAY").toDate(), next.value(0, "NOW").toTime());

    if (!SaleEditing())
        s->Edit();
    // A sale without a status is at its first item, and the event fills in what belongs to that
    // moment with the server's time. Later items just set the sale to open again.
    if (sale("POS_STATUS")->asString().trimmed().isEmpty())
        ApplySaleEvent(*s, SaleEvent::FirstItemSaved, serverNow);
    else
        sale("POS_STATUS")->setAsString(QString(QChar(SaleStatus::Open)));
    // The item's total at three places is VALUETOTITEM; the item and the sale keep it
    // at two, so that the sale's total is always the sum of its items.
    const Money quantity = ItemQuantity();
    const Money discount = MoneyOf(item("IPS_VALUEDISCOUNT"));
    // The two roundings follow one another: 0.333 at 12.49 is 4.15917, then 4.159, then 4.16. For
    // a reversal the price is negative, so the total is too, and adding it lowers the sale's
    // total.
    const Money total = (ItemPrice().mul(quantity).rounded(3) - discount).rounded(2);
    sale("POS_VALUEDISCOUNT")->setAsMoney(money("POS_VALUEDISCOUNT") + discount);
    // A reversal row takes its cancelled item's quantity back.
    sale("POS_QUANTIDY")->setAsMoney(money("POS_QUANTIDY") + (reversal ? -quantity : quantity));
    sale("POS_VALUETOTGERAL")->setAsMoney(money("POS_VALUETOTGERAL") + total);
    const Money received = money("POS_VLRRECEBIDO");
    sale("POS_VLRRTROCO")->setAsMoney(money("POS_VALUETOTGERAL") < received ? received - SubTotal() : Money());

    if (!ItemEditing())
        items->Edit();
    item("IPS_ID")->setAsInteger(number);
    item("IPS_VALUETOT")->setAsMoney(total);
    const QString rate = item("IPS_ST")->asString().trimmed();
    const QChar first = rate.isEmpty() ? QChar() : rate.at(0).toUpper();
    // A code beginning with I, N or F has no tax base. Otherwise the text is read as a percentage
    // of the item's total: 50.00 at 18 gives 9.00. A text that is not a number above zero sets the
    // base but leaves IPS_VALUEICMS unchanged.
    if (first != QLatin1Char('I') && first != QLatin1Char('N') && first != QLatin1Char('F')) {
        item("IPS_VALUEBC")->setAsMoney(total);
        const std::optional<Money> percent = Money::parse(rate);
        if (percent && *percent > Money())
            item("IPS_VALUEICMS")->setAsMoney(total.mul(*percent).div(100));
    } else {
        item("IPS_VALUEBC")->setAsMoney(Money());
    }
    // Only a missing or placeholder key is replaced, so an item saved again after a failure keeps
    // the key it was given the first time.
    if (item("IPT_ID")->isNull() || item("IPT_ID")->asInteger() == SaleFlags::PlaceholderKey)
        item("IPT_ID")->setAsInteger(nextItemKey());
    const QString ncm = item("PRD_NCM")->asString().trimmed();
    // The tax is a percentage of the rounded total: a rate of 13.45 on 20.00 gives 2.69. An NCM
    // without a rate is only logged and the item is still saved.
    if (!ncm.isEmpty()) {
        if (const std::optional<Money> tax = approximateTaxRate(ncm))
            item("IPS_VALTRI")->setAsMoney(tax->mul(total).div(100).rounded(2));
        else
            WriteLog(QStringLiteral("Produto [") + item("PRD_ID")->asString() + QStringLiteral(" ] NCM não encontrado!"));
    }
    // The key must be set before the coupon numbers and the item's POS_ID are written below, since
    // both copy it. SaveSaleItem does not restore it, so a new try goes on with the same key.
    if (sale("POS_ID")->asInteger() == SaleFlags::PlaceholderKey) {
        bool ok = false;
        const int key = NextSequence(db, QStringLiteral("POS_ID"), &ok);
        if (!ok || key <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave POS_ID da venda"));
        sale("POS_ID")->setAsInteger(key);
    }
    // Terminals of other kinds have no printer counters and use the sale's key for both numbers.
    // On kind E the numbers come from the caller, and blank ones are stored as 0, which happens
    // while the first item is saved before its coupon is opened.
    if (Kind() != QLatin1Char('E')) {
        sale("POS_CCF")->setAsInteger(sale("POS_ID")->asInteger());
        sale("POS_COO")->setAsInteger(sale("POS_ID")->asInteger());
    } else {
        sale("POS_CCF")->setAsInteger(ccf.trimmed().isEmpty() ? 0 : ccf.toInt());
        sale("POS_COO")->setAsInteger(coo.trimmed().isEmpty() ? 0 : coo.toInt());
    }
    sale("POS_DATEHOUR")->setAsString(serverNow.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    item("POS_ID")->setAsInteger(sale("POS_ID")->asInteger());
    item("PST_ID")->setAsInteger(m_ecf.TerminalId());
    s->Post();
    items->Post();
    const Outcome applied = m_ecf.ApplySale();
    if (!applied.ok()) {
        WriteLog(QStringLiteral("Erro ao Salvar Venda: ") + applied.text());
        return false;
    }
    return true;
}

bool CounterSale::SaveSaleItem(const QString& ccf, const QString& coo)
{
    ClientDataSet* s = m_ecf.cdsPointSale;
    // What a refused save must leave as it was, so that saving again counts the item once.
    const QList<const char*> totals{"POS_STATUS", "POS_VALUEDISCOUNT", "POS_QUANTIDY", "POS_VALUETOTGERAL", "POS_VLRRTROCO"};
    // The values must be read before saveRows runs, because it writes the new totals into the
    // record before anything can fail in the database.
    QVariantList before;
    for (const char* n : totals)
        before << sale(n)->value();
    try {
        if (saveRows(0, ccf, coo))
            return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Salvar Venda: ") + ErrorMessage(e));
    }
    try {
        if (!SaleEditing())
            s->Edit();
        for (int i = 0; i < totals.size(); ++i)
            sale(totals[i])->setValue(before[i]);
        s->Post();
        // The item goes back into edit with what was keyed still in it, so the same item can be
        // corrected or saved again without a new InsertMaster.
        if (!ItemEditing())
            m_ecf.cdsItemPosSale->Edit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Salvar Venda: ") + ErrorMessage(e));
    }
    return false;
}

// Reads the item row the dataset stands on, so callers must place it first. AddSaleItem uses it
// right after the save, and CancelItem once for the sold row and once for the reversal.
ReceiptItem CounterSale::CurrentReceiptItem() const
{
    ReceiptItem r;
    r.number = item("IPS_ID")->asInteger();
    r.productId = item("PRD_ID")->asInteger();
    r.description = item("PRD_DESCRIPTION")->asString();
    r.quantity = ItemQuantity();
    r.unit = item("IPS_EMBSALE")->asString();
    r.rate = item("IPS_ST")->asString();
    r.unitPrice = ItemPrice();
    r.total = MoneyOf(item("IPS_VALUETOT"));
    return r;
}

QString CounterSale::BuyerDocumentText() const
{
    const ClientDataSet* doc = m_ecf.cdsPointSaleDoc;
    // A state other than Browse counts as having a record, so that a buyer being inserted and not
    // yet posted is seen too. Otherwise an empty text goes on, together with the customer's own
    // document from the sale.
    const QString buyer = doc->Active() && (!doc->IsEmpty() || doc->State() != DataSetState::Browse)
                              ? doc->FieldByName(QStringLiteral("DPS_DOC"))->asString()
                              : QString();
    return ReceiptBuyerDocument(buyer, sale("PEO_DOC")->asString());
}

ReceiptShop CounterSale::shop() const
{
    ReceiptShop shop;
    shop.name = m_ecf.Setting("COP_NAME");
    shop.address = m_ecf.Setting("COP_ADDRESS");
    shop.number = m_ecf.Setting("COP_NUMBER");
    shop.neighbour = m_ecf.Setting("COP_NEIGHBOR");
    shop.city = m_ecf.Setting("CIT_NAME");
    shop.state = m_ecf.Setting("CIT_UF");
    shop.document = m_ecf.Setting("COP_DOC");
    shop.stateRegistration = m_ecf.Setting("COP_INSESTADUAL");
    return shop;
}

// The item is saved in the database first, then the coupon is opened if this is the first item,
// and last the item is registered on the printer. A printer failure therefore finds a saved item,
// and the branch for VendeItem takes it out again. The result carries the receipt lines for the
// screen, with the header only on the first item.
OutcomeWith<AddedSaleItem> CounterSale::AddSaleItem(const QString& customerShown)
{
    FiscalPrinter& ecf = m_ecf.Devices.AcbrEcf;
    // The blocked printer is tested before anything is saved, so this refusal leaves nothing to
    // undo.
    if (FiscalPrinterItems() && ecf.isActive() && ecf.Estado() == FiscalPrinterState::estBloqueada)
        return Outcome::Failure(QStringLiteral("Redução Z de Hoje já efetuada, ECF Bloqueado até a 00:00!"));
    if (!SaveSaleItem(CouponCcf, CouponCoo))
        return Outcome::Failure(QStringLiteral("Erro ao Gravar Venda"), QString(), QStringLiteral("IPS_VALUEUNIT"));
    AddedSaleItem added;
    added.customerShown = customerShown;
    const QString saleId = sale("POS_ID")->asString();
    // Rows are counted, not items still valid: after the only item is cancelled there are two
    // rows, so the next item is not taken for a first one and opens no second coupon.
    if (m_ecf.cdsItemPosSale->RecordCount() == 1) {
        added.firstItem = true;
        CouponCcf.clear();
        CouponCoo.clear();
        added.buyerDocument = BuyerDocumentText();
        if (added.buyerDocument == kFinalConsumerDocument && added.customerShown.isEmpty())
            added.customerShown = QStringLiteral("CONSUMIDOR FINAL");
        try {
            if (Kind() == QLatin1Char('E') && Model() != 1) {
                // A printer already in a sale keeps its open coupon. The numbers are read in
                // either case, because the items saved after this one store them.
                if (ecf.Estado() != FiscalPrinterState::estVenda)
                    ecf.AbreCupom(added.buyerDocument, added.customerShown);
                CouponCcf = ecf.NumCCF();
                CouponCoo = ecf.NumCOO();
            } else {
                CouponCcf = saleId;
                CouponCoo = saleId;
            }
        } catch (const std::exception& e) {
            added.resetScreen = true;
            return {Outcome::Failure(ErrorMessage(e)), added};
        }
        // The header is built after the coupon is opened, because it shows the numbers that were
        // just read.
        added.receiptLines = ReceiptHeaderLines(shop(), sale("POS_DATEHOUR")->asString(), CouponCcf, CouponCoo,
                                                added.customerShown, added.buyerDocument);
    }
    if (FiscalPrinterItems()) {
        const QString description = item("PRD_DESCRIPTION")->asString();
        try {
            // The unit is cut to two characters, so "UNID" goes as "UN", and the price is sent
            // without its sign.
            ecf.VendeItem(item("PRD_ID")->asString(), description, item("IPS_ST")->asString(), ItemQuantity(),
                          ItemPrice().abs(), Money(), item("IPS_EMBSALE")->asString().left(2), QStringLiteral("$"),
                          QStringLiteral("D"), -1);
        } catch (const std::exception& e) {
            const QString shortText = description.left(14);
            // The item leaves the sale and its totals again.
            try {
                // The row is looked up again by number and product so that the cursor stands on
                // the item being removed. If it is not found, nothing is changed.
                ClientDataSet* items = m_ecf.cdsItemPosSale;
                if (items->Locate(QStringLiteral("IPS_ID;PRD_ID"),
                                  QVariantList{item("IPS_ID")->asInteger(), item("PRD_ID")->asInteger()})) {
                    m_ecf.cdsPointSale->Edit();
                    // Quantity and total are read from the item row, so they must be taken off
                    // before Delete: a sale of 35.00 with a refused item of 5.00 returns to 30.00.
                    // If this cannot be saved it is only logged, and the caller still receives the
                    // printer's error.
                    sale("POS_QUANTIDY")->setAsMoney(money("POS_QUANTIDY") - ItemQuantity());
                    sale("POS_VALUETOTGERAL")->setAsMoney(money("POS_VALUETOTGERAL") - MoneyOf(item("IPS_VALUETOT")));
                    items->Delete();
                    m_ecf.cdsPointSale->Post();
                    const Outcome applied = m_ecf.ApplySale();
                    if (!applied.ok())
                        WriteLog(QStringLiteral("Erro ao Gravar Venda Item[") + shortText + QStringLiteral("]"));
                }
            } catch (const std::exception&) {
                WriteLog(QStringLiteral("Erro ao Gravar Venda Item[") + shortText + QStringLiteral("]"));
            }
            // The sale goes on with the next item.
            CurrentSaleId = sale("POS_ID")->asInteger();
            NewSalePending = true;
            added.receiptLines.clear();
            return {Outcome::Failure(QStringLiteral("Erro ao Vender Item[ ") + shortText + QStringLiteral("] ") + ErrorMessage(e)),
                    added};
        }
    }
    added.receiptLines << ReceiptItemLine(CurrentReceiptItem());
    // With the key kept here, the next StartSaleRecord takes this sale up again and does not
    // append a new one. StartSaleRecord also sets NewSalePending back to false.
    CurrentSaleId = sale("POS_ID")->asInteger();
    NewSalePending = true;
    return {Outcome::Success(), added};
}

// Puts the customer on the sale, fills the buyer's document record and works out the credit left,
// the limit less the balance: 500.00 with 120.00 owed leaves 380.00, and a larger debt makes it
// negative. The changes stay in the datasets, since nothing is applied here. On success it returns
// the buyer's name as recorded.
OutcomeWith<QString> CounterSale::SetSaleCustomer(int customerId, int saleKind)
{
    ClientDataSet* s = m_ecf.cdsPointSale;
    if (!s->Active() || (s->IsEmpty() && s->State() != DataSetState::Insert))
        return Outcome::NothingToDo();
    try {
        if (!SaleEditing())
            s->Edit();
        sale("PEO_ID")->setAsInteger(customerId);
        const DbResult customer = m_ecf.Connection().query(kCustomerSql, {{QStringLiteral("PEO_ID"), customerId}});
        const QString name = customer.isEmpty() ? QString() : customer.value(0, "PEO_NAME").toString().trimmed();
        const QString document = customer.isEmpty() ? QString() : customer.value(0, "PEO_DOC").toString().trimmed();
        // When the query finds no such customer, the name and document are blank and the limit
        // counts as zero.
        const Money limit = customer.isEmpty() ? Money() : VariantMoneyOf(customer.value(0, "PEO_LIMITCREDIT"));
        sale("PEO_NAME")->setAsString(name);
        sale("PEO_DOC")->setAsString(document);
        sale("POS_PRESALE")->setAsInteger(saleKind);
        ClientDataSet* doc = m_ecf.cdsPointSaleDoc;
        // The record is reused when there is one, so choosing another customer replaces the buyer
        // and does not add a second.
        if (doc->IsEmpty())
            doc->Append();
        else
            doc->Edit();
        doc->FieldByName(QStringLiteral("SYS_DATE"))->setAsDate(QDate::currentDate());
        doc->FieldByName(QStringLiteral("DPS_DOC"))->setAsString(document.isEmpty() ? QStringLiteral("00000000000") : document);
        // A customer without a document leaves the buyer's name empty, and so this method returns
        // an empty name even though PEO_NAME is filled.
        doc->FieldByName(QStringLiteral("DPS_NAME"))->setAsString(document.isEmpty() ? QString() : name);
        doc->FieldByName(QStringLiteral("PST_ID"))->setAsInteger(m_ecf.TerminalId());
        doc->Post();
        // What the customer may still buy on credit: the limit less the open debt.
        AvailableLimit = limit - GetCustomerBalance(m_ecf.Connection(), customerId);
        return {Outcome::Success(), doc->FieldByName(QStringLiteral("DPS_NAME"))->asString()};
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar cliente: ") + ErrorMessage(e));
        return Outcome::Failure(ErrorMessage(e));
    }
}

// Records a buyer keyed by hand without changing the sale's customer. It leaves the sale in edit
// for the caller to post. Unlike SetSaleCustomer it catches nothing, so dataset errors reach the
// caller.
Outcome CounterSale::SetBuyerDocument(const QString& digits, const QString& name)
{
    ClientDataSet* s = m_ecf.cdsPointSale;
    if (!s->Active() || (s->IsEmpty() && s->State() != DataSetState::Insert))
        return Outcome::NothingToDo();
    ClientDataSet* doc = m_ecf.cdsPointSaleDoc;
    if (doc->IsEmpty())
        doc->Append();
    else
        doc->Edit();
    doc->FieldByName(QStringLiteral("PST_ID"))->setAsInteger(m_ecf.TerminalId());
    doc->FieldByName(QStringLiteral("SYS_DATE"))->setAsDate(QDate::currentDate());
    doc->FieldByName(QStringLiteral("DPS_DOC"))->setAsString(digits);
    doc->FieldByName(QStringLiteral("DPS_NAME"))->setAsString(name);
    doc->Post();
    if (!SaleEditing())
        s->Edit();
    sale("COP_ID")->setAsInteger(m_ecf.CompanyId());
    return Outcome::Success();
}

// The statement must take exactly the sale's key and the terminal as POS_ID and PST_ID. The first
// column of the first row is the answer, and no row gives zero.
Money CounterSale::queryMoney(const QString& sql) const
{
    const DbResult r = m_ecf.Connection().prepareOnce(sql).query(
        {{QStringLiteral("POS_ID"), sale("POS_ID")->asInteger()}, {QStringLiteral("PST_ID"), m_ecf.TerminalId()}});
    return r.isEmpty() ? Money() : VariantMoneyOf(r.value(0, 0));
}

// Prepares the sale for its discount: an item never posted is dropped, the total is checked
// against the saved items, and the sale is left in edit. The result is the total less the discount
// already recorded.
OutcomeWith<Money> CounterSale::OpenDiscount()
{
    try {
        cancelPendingItem();
        ClientDataSet* s = m_ecf.cdsPointSale;
        Money total = money("POS_VALUETOTGERAL");
        // Every row counts: a cancelled item and its reversal row cancel out.
        const Money sum = queryMoney(kItemsTotalSql);
        // The saved items win over the total in the record: rows of 10.00, -10.00 and 40.00 make
        // 40.00, so a record showing 45.00 is set to 40.00. The correction is posted in the
        // dataset but not applied here.
        if (sum != total) {
            if (!SaleEditing())
                s->Edit();
            sale("POS_VALUETOTGERAL")->setAsMoney(sum);
            s->Post();
            total = sum;
        }
        if (!SaleEditing())
            s->Edit();
        return {Outcome::Success(), total - money("POS_VALUEDISCOUNT")};
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Finaliza Venda [") + ErrorMessage(e) + QStringLiteral("]"));
        return Outcome::Failure(ErrorMessage(e));
    }
}

// Compares the discount in the sale record, so the value typed must already be there. A discount
// equal to the subtotal passes: against 40.00, 40.00 is accepted and 40.01 refused.
Outcome CounterSale::CheckDiscount(Money subtotalShown) const
{
    if (money("POS_VALUEDISCOUNT") > subtotalShown)
        return Outcome::Refusal(QStringLiteral("POS_VALUEDISCOUNT"),
                                QStringLiteral("Valor do Desconto não deve ser maior que o SubTotal"));
    return Outcome::Success();
}

void CounterSale::ContinueSelling()
{
    // The key must be read before the dataset is closed. StartSaleRecord then finds the sale no
    // longer held and opens it again from the database.
    CurrentSaleId = sale("POS_ID")->asInteger();
    m_ecf.cdsPointSale->Close();
}

bool CounterSale::OpenCancellableItems()
{
    // Closing first makes the list read again with the present sale, so items added or cancelled
    // since the last time are reflected. False tells the caller there is nothing to offer.
    ClientDataSet* list = m_ecf.cdsItemSaleCancel;
    list->Close();
    list->SetParam(QStringLiteral("POS_ID"), sale("POS_ID")->asInteger());
    list->SetParam(QStringLiteral("PST_ID"), m_ecf.TerminalId());
    list->Open();
    return !list->IsEmpty();
}

// Cancels by flagging the sold row and adding a second row with the same number and a negative
// price. An item of 2 at 5.00 without discount gets a row of 2 at -5.00, which takes 2 off the
// quantity and 10.00 off the total. On success it returns the receipt line of the reversal.
OutcomeWith<QString> CounterSale::CancelItem(int itemNumber)
{
    ClientDataSet* items = m_ecf.cdsItemPosSale;
    const QString failed = QStringLiteral("Erro ao atualizar Cancelamento de Item [%1 ]").arg(itemNumber);
    try {
        if (ItemEditing())
            items->Cancel();
        // The item sold under that number, not one cancelled already nor a reversal.
        int row = -1;
        // The column positions are taken once so that the rows can be read by index without moving
        // the cursor.
        const int id = item("IPS_ID")->index();
        const int cancel = item("IPS_CANCEL")->index();
        const int unit = item("IPS_VALUEUNIT")->index();
        for (int r = 0; r < items->VisibleRowCount(); ++r)
            if (items->ValueAt(r, id).toInt() == itemNumber && items->ValueAt(r, cancel).toString().trimmed() != QLatin1String("S") &&
                VariantMoneyOf(items->ValueAt(r, unit)) > Money())
                row = r;
        if (row < 0)
            return Outcome::Failure(failed);
        // Rows are counted from 0 in the search but record numbers start at 1.
        items->SetRecNo(row + 1);
        // The sold values must be copied out now, because Append moves to a blank row and item()
        // then reads that one. Quantity and price are kept in sold; the other columns go through
        // the map.
        const ReceiptItem sold = CurrentReceiptItem();
        QVariantMap copied;
        for (const char* n : {"PRD_ID", "PRD_BARCODE", "IPS_EMBSALE", "IPS_ST", "PRD_NCM", "PRD_PESADO", "CFO_CODE", "IFG_CSOSN"})
            copied.insert(QString::fromLatin1(n), item(n)->value());
        // The flag, the reversal row and the totals stand or fall together.
        items->Edit();
        item("IPS_CANCEL")->setAsString(QStringLiteral("S"));
        items->Post();
        items->Append();
        for (auto it = copied.constBegin(); it != copied.constEnd(); ++it)
            items->FieldByName(it.key())->setValue(it.value());
        // The placeholder makes saveRows draw a separate key, since the reversal is a row of its
        // own although it shares the item number.
        item("IPT_ID")->setAsInteger(SaleFlags::PlaceholderKey);
        item("IPS_ID")->setAsInteger(itemNumber);
        item("PRD_DESCRIPTION")->setAsString(CancelledItemDescription(itemNumber));
        item("IPS_QUANTIDY")->setAsMoney(sold.quantity);
        // The negative price, together with the S below, is how saveRows knows a reversal. The S
        // also keeps this row out of later cancellations and out of CheckItemsNcm.
        item("IPS_VALUEUNIT")->setAsMoney(-sold.unitPrice);
        item("IPS_VALUEDISCOUNT")->setAsMoney(Money());
        item("IPS_CANCEL")->setAsString(QStringLiteral("S"));
        // The printer is asked before the save: if it refuses by throwing, nothing has been
        // applied yet and the handler drops the pending changes.
        if (Kind() == QLatin1Char('E') && Model() >= 2)
            m_ecf.Devices.AcbrEcf.CancelaItemVendido(itemNumber);
        if (!saveRows(itemNumber, CouponCcf, CouponCoo)) {
            m_ecf.cdsPointSale->CancelUpdates();
            return Outcome::Failure(failed);
        }
        CurrentSaleId = sale("POS_ID")->asInteger();
        NewSalePending = true;
        return {Outcome::Success(), ReceiptItemLine(CurrentReceiptItem())};
    } catch (const std::exception& e) {
        m_ecf.cdsPointSale->CancelUpdates();
        return Outcome::Failure(failed, ErrorMessage(e));
    }
}

// Goes through the rows in order and stops at the first item at fault, with a message naming its
// number, code and description. A missing NCM is refused on every terminal; looking it up in the
// table happens only when PST_VALIDNCM is S. Cancelled items and their reversals are passed over.
Outcome CounterSale::CheckItemsNcm()
{
    try {
        ClientDataSet* items = m_ecf.cdsItemPosSale;
        // An item still being keyed is dropped, so that only posted rows are judged.
        if (ItemEditing())
            items->Cancel();
        const bool validate = m_ecf.Setting("PST_VALIDNCM").trimmed() == QLatin1String("S");
        const int id = item("IPS_ID")->index();
        const int product = item("PRD_ID")->index();
        const int description = item("PRD_DESCRIPTION")->index();
        const int ncmField = item("PRD_NCM")->index();
        const int cancel = item("IPS_CANCEL")->index();
        for (int r = 0; r < items->VisibleRowCount(); ++r) {
            if (items->ValueAt(r, cancel).toString().trimmed() == QLatin1String("S"))
                continue;
            const QString ncm = items->ValueAt(r, ncmField).toString().trimmed();
            const int number = items->ValueAt(r, id).toInt();
            const int code = items->ValueAt(r, product).toInt();
            const QString text = items->ValueAt(r, description).toString();
            if (ncm.isEmpty())
                return Outcome::Failure(ItemWithoutNcmText(number, code, text));
            if (validate && m_ecf.Connection().prepareOnce(kNcmKnownSql).query({{QStringLiteral("NCM"), ncm}}).isEmpty())
                return Outcome::Failure(ItemWithInvalidNcmText(number, code, text));
        }
        return Outcome::Success();
    } catch (const std::exception& e) {
        return Outcome::Failure(ErrorMessage(e));
    }
}

// Tells whether the payment methods include an active one with PAY_TEF of 1 or more; it says
// nothing about payments made on this sale. The list is opened when needed and stays open.
bool CounterSale::HasTefPayment()
{
    ClientDataSet* methods = m_ecf.cdsPaymentxEcf;
    if (!methods->Active())
        methods->Open();
    const int tef = methods->FieldByName(QStringLiteral("PAY_TEF"))->index();
    const int status = methods->FieldByName(QStringLiteral("PAY_STATUS"))->index();
    for (int r = 0; r < methods->VisibleRowCount(); ++r)
        if (methods->ValueAt(r, tef).toInt() >= 1 && methods->ValueAt(r, status).toString().trimmed() == QLatin1String("A"))
            return true;
    return false;
}

// Forgets the sale in hand. The zero key is what makes the next StartSaleRecord append a new sale,
// and clearing the coupon numbers keeps them from being saved with its first item. The operator
// and the reserved item keys are kept for the next sale.
void CounterSale::ResetSale()
{
    CurrentSaleId = 0;
    NewSalePending = true;
    AvailableLimit.reset();
    CouponCcf.clear();
    CouponCoo.clear();
    m_ncmRates.clear();
    m_ecf.cdsPointSale->Close();
}
