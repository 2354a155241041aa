/*
 * Keeps three in-memory datasets for the cash-day window and fills them from m_cash, the cash day
 * object made on the same connection and user. Each load recreates its set through reset, appends
 * one row per record and puts the cursor back on the first row. The column lists are shared by the
 * constructor and the reloads, so a set has the same fields before and after its first load. The
 * user's marks live only in cdsCashAfterMon: HasEarlierOpenDays fills it unmarked and
 * MarkedEarlierDays reads it back, so the marks must be read before the next fill.
 */
#include "finance/TDmCash.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

namespace {

FieldDef def(const char* name, FieldType type, int size = 0)
{
    return FieldDef::of(QString::fromLatin1(name), type, size);
}

// Built once, on the first call, and handed to CreateDataSet both at construction and at each
// reload. A column added here must also be set in LoadDay, or its rows carry no value for it.
const std::vector<FieldDef>& dayFields()
{
    static const std::vector<FieldDef> fields{
        def("X", FieldType::FixedChar, 1), def("ACR_ID", FieldType::Integer), def("ACR_DATEPAYMENT", FieldType::Date),
        def("PARCELA", FieldType::String, 10), def("ACR_VALUEDOWNLOADED", FieldType::Money),
        def("USU_ID", FieldType::Integer), def("DVS_ID", FieldType::Integer), def("ODS_ID", FieldType::Integer),
        def("PEO_NAME", FieldType::String, 100), def("ACR_DATEVENCTO", FieldType::Date),
        def("ACR_STATUS", FieldType::FixedChar, 1), def("PAY_ID", FieldType::Integer),
        def("PAY_DESCRIPTION", FieldType::String, 50), def("CLC_ID", FieldType::Integer),
        def("ODS_TIMEPRINT", FieldType::String, 10)};
    return fields;
}

const std::vector<FieldDef>& movementFields()
{
    static const std::vector<FieldDef> fields{def("CLC_SYSDATE", FieldType::Date), def("CLC_VALUE", FieldType::Money),
                                              def("ACR_ID", FieldType::Integer), def("CLC_TYPE", FieldType::FixedChar, 1)};
    return fields;
}

// X is the mark column: a space when the row is filled, "X" once marked.
const std::vector<FieldDef>& earlierFields()
{
    static const std::vector<FieldDef> fields{def("X", FieldType::FixedChar, 1), def("ACR_DATEPAYMENT", FieldType::Date),
                                              def("ACR_VALUE", FieldType::Money)};
    return fields;
}

// An in-memory set, emptied by `reset`; its money column shows ",0.00".
ClientDataSet* memory(QObject* parent, const char* name, const std::vector<FieldDef>& fields, const char* moneyField)
{
    auto* set = new ClientDataSet(parent);
    set->setObjectName(QString::fromLatin1(name));
    // The format is declared by field name before the columns are created. It is set only here, as
    // reset just closes and recreates the set.
    set->DeclareField(QString::fromLatin1(moneyField))->setDisplayFormat(QStringLiteral(",0.00"));
    set->CreateDataSet(fields);
    return set;
}

// Drops rows and marks but keeps the ClientDataSet object itself, so grids that hold its pointer
// stay attached across reloads.
void reset(ClientDataSet* set, const std::vector<FieldDef>& fields)
{
    set->Close();
    set->CreateDataSet(fields);
}

// Money columns do not go through here; the loads write them with setAsMoney.
void set(ClientDataSet* s, const char* name, const QVariant& value)
{
    s->FieldByName(QString::fromLatin1(name))->setValue(value);
}

} // namespace

TDmCash::TDmCash(DbConnection& db, int userId, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_cash(db, userId)
{
    setObjectName(QStringLiteral("DmCash"));
    // The sets are made as children of this module, so they are freed with it and need no delete
    // in the destructor.
    CdsSeachCredit = memory(this, "CdsSeachCredit", dayFields(), "ACR_VALUEDOWNLOADED");
    cdsCashRefSangria = memory(this, "cdsCashRefSangria", movementFields(), "CLC_VALUE");
    cdsCashAfterMon = memory(this, "cdsCashAfterMon", earlierFields(), "ACR_VALUE");
}

TDmCash::~TDmCash() = default;

// The total is summed from the same rows that are appended, so it agrees with the list: rows of
// 10.00 and 5.50 answer 15.50. A day without rows leaves an empty set and answers the default
// Money.
Money TDmCash::LoadDay(const QDate& day, const finance::CashDayFilter& filter)
{
    ClientDataSet* s = CdsSeachCredit;
    reset(s, dayFields());
    Money total;
    // A row shows "Z" only when it is closed and not a card title; a closed card title still shows
    // "O", like an open one.
    const QString status[] = {QStringLiteral("O"), QStringLiteral("Z")};
    for (const finance::CashDayRow& row : m_cash.LoadDay(day, filter)) {
        s->Append();
        set(s, "X", QStringLiteral(" "));
        set(s, "ACR_ID", row.acrId);
        set(s, "ACR_DATEPAYMENT", day);
        set(s, "PARCELA", row.instalment);
        s->FieldByName(QStringLiteral("ACR_VALUEDOWNLOADED"))->setAsMoney(row.value);
        set(s, "USU_ID", row.userId);
        set(s, "DVS_ID", row.invoiceId);
        set(s, "ODS_ID", row.orderId);
        set(s, "PEO_NAME", row.customer);
        set(s, "ACR_DATEVENCTO", row.due);
        set(s, "ACR_STATUS", row.closed && !row.card ? status[1] : status[0]);
        set(s, "PAY_ID", row.payId);
        set(s, "PAY_DESCRIPTION", row.payDescription);
        set(s, "CLC_ID", 0);
        set(s, "ODS_TIMEPRINT", row.orderTime);
        s->Post();
        total += row.value;
    }
    // Appending leaves the cursor on the last row.
    s->First();
    return total;
}

// Both sums are always assigned, while the set gets a row only for a sum that is not zero: a
// supply of 50.00 with no withdrawal gives a single "C" row. ACR_ID stays unset, since a row here
// is a sum and belongs to no title.
void TDmCash::LoadSupplyWithdrawal(const QDate& day, Money& supply, Money& withdrawal)
{
    const finance::CashTotals t = m_cash.Movements(day);
    supply = t.supply;
    withdrawal = t.withdrawal;
    ClientDataSet* s = cdsCashRefSangria;
    reset(s, movementFields());
    const auto row = [&](const char* type, Money value) {
        s->Append();
        set(s, "CLC_SYSDATE", day);
        s->FieldByName(QStringLiteral("CLC_VALUE"))->setAsMoney(value);
        set(s, "CLC_TYPE", QString::fromLatin1(type));
        s->Post();
    };
    if (!supply.isZero())
        row("C", supply);
    if (!withdrawal.isZero())
        row("D", withdrawal);
    s->First();
}

bool TDmCash::HasEarlierOpenDays(const QDate& day)
{
    ClientDataSet* s = cdsCashAfterMon;
    reset(s, earlierFields());
    for (const finance::OpenCashDay& d : m_cash.EarlierOpenDays(day)) {
        s->Append();
        set(s, "X", QStringLiteral(" "));
        set(s, "ACR_DATEPAYMENT", d.day);
        s->FieldByName(QStringLiteral("ACR_VALUE"))->setAsMoney(d.total);
        s->Post();
    }
    s->First();
    return !s->IsEmpty();
}

// Walks the shared set that the grid also shows, hence the cursor is saved first and put back
// afterwards.
QList<QDate> TDmCash::MarkedEarlierDays() const
{
    QList<QDate> days;
    ClientDataSet* s = cdsCashAfterMon;
    const int at = s->RecNo();
    // The trim makes the blank of an unmarked row compare as empty.
    for (s->First(); !s->Eof(); s->Next())
        if (s->FieldByName(QStringLiteral("X"))->asString().trimmed() == QLatin1String("X"))
            days << s->FieldByName(QStringLiteral("ACR_DATEPAYMENT"))->asDate();
    // Restored only when there was a current record to return to.
    if (at > 0)
        s->SetRecNo(at);
    return days;
}
