/*
 * Fills in the columns that a header key of the order brings from the database. LoadOrderKeyField
 * settles the overdue-titles question for a customer first, then passes the key to loadKey, which
 * runs the query of that kind and copies its row into the current cdsOrderSale record. What one
 * kind leaves there steers the next: the operation is searched within the order's company, the
 * overdue question reads the operation's finance flag, and operation or customer may set a payment
 * that loadPayment completes. Company, operation and customer therefore have to be looked up in
 * that order.
 */
#include "sales/OrderKeyFields.h"

#include "core/lookups/BusinessLookups.h"
#include "core/lookups/ReadShapes.h"
#include "sales/OrderMoney.h"
#include "sales/TDmOrderSale.h"

namespace {

// The plain answer of loadKey and loadPayment; LoadOrderKeyField turns NotFound into an Outcome
// that names the key's column.
enum class KeyLookup { Found, NotFound };

// The inner join on TEMPLATENF drops a company whose TNF_ID matches no template, so it looks
// unknown here; LoadOrderKeyField asks again to tell the two cases apart.
QString companySql()
{
    return QStringLiteral("SELECT ") + CompanyForDocumentColumns(u"COP", u"CIT") +
           QStringLiteral(" FROM COMPANY COP INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
                          "INNER JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID WHERE COP.COP_ID = :ID");
}

// An operation of another company gives no row, so COP_ID must be in the record before TPT_ID is
// looked up.
const char* const kTypeOperationSql =
    "SELECT TPT_DESCRIPTION, TPT_GERSINTEG, TPT_GERBOOKFISC, TPT_GERCONT, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, "
    "TPT_TYPEOPERATION, TPT_PRINTMAT, TPT_OBS FROM TYPEOPERATION "
    "WHERE TPT_TYPEOPERATION IN (4, 7, 8, 10) AND TPT_STATUS <> 'I' AND COP_ID = :COP_ID AND TPT_ID = :ID";

const char* const kPaymentSql =
    "SELECT PAY_QTDEPARCEL, PAY_DESCRIPTION, PAY_INTBILLET, PAY_CHECKLIMIT, PAY_CREDITDEBIT FROM PAYMENT "
    "WHERE PAY_STATUS = 'A' AND PAY_OUTPUT = 'S' AND PAY_ID = :ID";

// Salesman and payment are left joins, so a customer with neither is still found; the city is an
// inner join, so a customer without a valid one is not.
QString peopleSql()
{
    return QStringLiteral("SELECT ") + CustomerForDocumentColumns(u"PEO", u"CIT") +
           QStringLiteral(", SLM.SLM_ID, SLM.SLM_NAME, PAY.PAY_ID, PAY.PAY_QTDEPARCEL, PAY.PAY_DESCRIPTION "
                          "FROM PEOPLE PEO INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                          "LEFT JOIN SALESMAN SLM ON SLM.SLM_ID = PEO.SLM_ID LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = PEO.PAY_ID "
                          "WHERE PEO.PEO_STATUS = 'A' AND PEO.PEO_ID = :ID");
}

const char* const kSalesmanSql = "SELECT SLM_NAME FROM SALESMAN WHERE SLM_ID = :ID AND SLM_STATUS = 'A'";

// A voucher already used by another order that is not cancelled gives no row. ORDER_ID leaves the
// current order out of that test, otherwise saving an order again would refuse its own voucher.
const char* const kExchangeSql =
    "SELECT ODB.ODB_VALUETOTGERAL FROM ORDERBUY ODB INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODB.TPT_ID "
    "WHERE TPT.TPT_FINALITY = '6' AND ODB.ODB_STATUS IN ('O', 'P', 'C') AND ODB.ODB_ID = :ID "
    "AND NOT EXISTS (SELECT 1 FROM ORDERSALE ODS WHERE ODS.ODB_ID = ODB.ODB_ID AND ODS.ODS_STATUS <> 'I' "
    "AND ODS.ODS_ID <> :ORDER_ID)";

struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
    // An empty result writes null into the named columns, so nothing of the key looked up before
    // stays beside an unknown one.
    void copy(const DbResult& r, std::initializer_list<const char*> names) const
    {
        for (const char* n : names)
            (*this)(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, QString::fromLatin1(n)));
    }
    void copy(const DbResult& r, const QStringList& names) const
    {
        for (const QString& n : names)
            cds->FieldByName(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, n));
    }
    void clear(std::initializer_list<const char*> names) const
    {
        for (const char* n : names)
            (*this)(n)->clear();
    }
};

DbResult lookup(TDmOrderSale& m, const char* sql, const QVariantMap& params)
{
    return m.Query(QString::fromLatin1(sql), params);
}

DbResult lookup(TDmOrderSale& m, const QString& sql, const QVariantMap& params)
{
    return m.Query(sql, params);
}

// Reads the payment of PAY_ID and works out the first due date from it. A successful load replaces
// ODS_ONEVENCTO, including a date the clerk typed, so callers that must keep that date may not
// come through here.
KeyLookup loadPayment(TDmOrderSale& m, const Record& f)
{
    f.clear({"PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET", "PAY_CHECKLIMIT"});
    if (f("PAY_ID")->isNull())
        return KeyLookup::NotFound;
    const DbResult r = lookup(m, kPaymentSql, {{QStringLiteral("ID"), f("PAY_ID")->asInteger()}});
    if (r.isEmpty())
        return KeyLookup::NotFound;
    const int count = r.value(0, "PAY_QTDEPARCEL").toInt();
    f("PAY_QTDEPARCEL")->setAsInteger(count);
    // The instalment count becomes part of the shown text: a description "CARTAO" with a count of
    // 3 is held as "CARTAO  3X".
    f("PAY_DESCRIPTION")->setAsString(PaymentDescriptionText(r.value(0, "PAY_DESCRIPTION").toString(), count));
    f("PAY_INTBILLET")->setValue(r.value(0, "PAY_INTBILLET"));
    f("PAY_CHECKLIMIT")->setValue(r.value(0, "PAY_CHECKLIMIT"));
    f("PAY_CREDITDEBIT")->setValue(r.value(0, "PAY_CREDITDEBIT"));
    const bool firstPay = !m.Parameter(QStringLiteral("FIRSTPAY"), f("COP_ID")->asInteger()).isEmpty();
    f("ODS_ONEVENCTO")->clear();
    // With an order date of 10 March, one instalment and an interval of 30 days the date becomes 9
    // April; with three instalments it stays 10 March unless FIRSTPAY has a value.
    f("ODS_ONEVENCTO")->setAsDate(
        FirstDueDate(f("ODS_DATE")->asDate(), count, r.value(0, "PAY_INTBILLET").toInt(), firstPay));
    return KeyLookup::Found;
}

} // namespace

namespace {

// Runs the lookup of one kind on the current record. An empty key skips its query and is treated
// as not found.
KeyLookup loadKey(TDmOrderSale& m, OrderKey kind, bool keepPayment)
{
    const Record f{m.cdsOrderSale};
    const auto id = [&f](const char* name) { return QVariantMap{{QStringLiteral("ID"), f(name)->asInteger()}}; };
    switch (kind) {
    case OrderKey::Company: {
        static const QString sql = companySql();
        const DbResult r = f("COP_ID")->isNull() ? DbResult() : lookup(m, sql, id("COP_ID"));
        f.copy(r, CompanyForDocumentFields());
        return r.isEmpty() ? KeyLookup::NotFound : KeyLookup::Found;
    }
    case OrderKey::TypeOperation: {
        QVariantMap p = id("TPT_ID");
        p.insert(QStringLiteral("COP_ID"), f("COP_ID")->asInteger());
        const DbResult r = f("TPT_ID")->isNull() ? DbResult() : lookup(m, kTypeOperationSql, p);
        if (r.isEmpty()) {
            f.clear({"TPT_DESCNF", "TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN"});
            return KeyLookup::NotFound;
        }
        f("TPT_DESCNF")->setValue(r.value(0, "TPT_DESCRIPTION"));
        f.copy(r, {"TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN", "TPT_GERESTOCK", "TPT_GERECF",
                   "TPT_TYPEOPERATION", "TPT_PRINTMAT", "TPT_OBS"});
        // The shop's default payment steps in when the operation generates no finance and the
        // order has no payment yet; an empty parameter or "0" means there is no default.
        const QString defaultPayment = m.Parameter(QStringLiteral("PAYMENT"), f("COP_ID")->asInteger());
        if (FieldText(f("TPT_GERFINAN")) == QLatin1String("N") && f("PAY_ID")->isNull() &&
            !defaultPayment.isEmpty() && defaultPayment != QLatin1String("0")) {
            f("PAY_ID")->setAsString(defaultPayment);
            loadPayment(m, f);
        } else if (!keepPayment) {
            // A newly chosen operation empties the payment, which has to be keyed again. The save
            // passes keepPayment so that its check of the operation does not wipe the payment it
            // is about to verify.
            f.clear({"PAY_ID", "PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET"});
        }
        return KeyLookup::Found;
    }
    case OrderKey::Payment:
        return loadPayment(m, f);
    case OrderKey::Customer: {
        if (f("PEO_ID")->isNull())
            return KeyLookup::NotFound;
        static const QString sql = peopleSql();
        const DbResult r = lookup(m, sql, id("PEO_ID"));
        f.copy(r, CustomerForDocumentFields());
        if (r.isEmpty()) {
            // An unknown customer also takes away the salesman and payment, since both may have
            // come from the customer before.
            f.clear({"SLM_ID", "SLM_NAME", "PAY_ID", "PAY_DESCRIPTION", "PAY_QTDEPARCEL"});
            return KeyLookup::NotFound;
        }
        // The customer's own salesman and payment fill empty keys and do not replace chosen ones,
        // which matters because the save looks the customer up again.
        if (!r.value(0, "SLM_ID").isNull() && f("SLM_ID")->isNull()) {
            f("SLM_ID")->setValue(r.value(0, "SLM_ID"));
            f("SLM_NAME")->setValue(r.value(0, "SLM_NAME"));
        }
        if (!r.value(0, "PAY_ID").isNull() && f("PAY_ID")->isNull()) {
            f("PAY_ID")->setValue(r.value(0, "PAY_ID"));
            loadPayment(m, f);
        }
        return KeyLookup::Found;
    }
    case OrderKey::Salesman: {
        f("SLM_NAME")->clear();
        const DbResult r = f("SLM_ID")->isNull() ? DbResult() : lookup(m, kSalesmanSql, id("SLM_ID"));
        // A salesman whose name is null or empty counts as not found, even though the row exists.
        if (r.isEmpty() || r.value(0, 0).toString().isEmpty())
            return KeyLookup::NotFound;
        f("SLM_NAME")->setValue(r.value(0, 0));
        return KeyLookup::Found;
    }
    case OrderKey::Exchange: {
        QVariantMap p = id("ODB_ID");
        p.insert(QStringLiteral("ORDER_ID"), f("ODS_ID")->asInteger());
        const DbResult r = f("ODB_ID")->isNull() ? DbResult() : lookup(m, kExchangeSql, p);
        // Without a valid voucher the amount becomes zero instead of null, so an earlier voucher's
        // amount does not stay in the record.
        f("ODB_VALUETOTGERAL")->setValue(r.isEmpty() ? QVariant::fromValue(Money()) : r.value(0, 0));
        return r.isEmpty() ? KeyLookup::NotFound : KeyLookup::Found;
    }
    }
    return KeyLookup::NotFound;
}

QString keyColumn(OrderKey kind)
{
    switch (kind) {
    case OrderKey::Company:
        return QStringLiteral("COP_ID");
    case OrderKey::TypeOperation:
        return QStringLiteral("TPT_ID");
    case OrderKey::Payment:
        return QStringLiteral("PAY_ID");
    case OrderKey::Customer:
        return QStringLiteral("PEO_ID");
    case OrderKey::Salesman:
        return QStringLiteral("SLM_ID");
    case OrderKey::Exchange:
        return QStringLiteral("ODB_ID");
    }
    return QString();
}

} // namespace

// The text is also the key under which Confirmations finds the answer, so callers must take it
// from here and not write their own copy.
QString OverdueTitlesQuestion()
{
    return QStringLiteral("Cliente com Duplicata(s) atrasada(s) no Financeiro, Deseja continuar ?");
}

// The question comes before loadKey, so the record is still untouched when the clerk answers no.
Outcome LoadOrderKeyField(TDmOrderSale& m, OrderKey kind, bool keepPayment, const Confirmations& answers)
{
    const QString column = keyColumn(kind);
    if (kind == OrderKey::Customer) {
        ClientDataSet* order = m.cdsOrderSale;
        const auto f = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
        // The tests in memory and the shop's parameter come first, so that the titles are counted
        // in the database only when a question can follow. TPT_GERFINAN must already hold the
        // operation's value.
        if (!f("PEO_ID")->isNull() && !answers.yes(OverdueTitlesQuestion()) &&
            m.Parameter(QStringLiteral("WARNTITLEPAY"), f("COP_ID")->asInteger()) == QLatin1String("1") &&
            FieldText(f("TPT_GERFINAN")) == QLatin1String("S") &&
            CountOverdueTitles(m.Connection(), f("PEO_ID")->asInteger()) >= 1)
            return Outcome::Question(OverdueTitlesQuestion(), column);
    }
    if (loadKey(m, kind, keepPayment) == KeyLookup::Found)
        return Outcome::Success();
    Outcome missing = Outcome::Missing(QString(), column);
    const DataField* company = m.cdsOrderSale->FieldByName(QStringLiteral("COP_ID"));
    // An empty key needs no explanation; a company code that was typed is checked for a missing
    // template, and the reason stays empty when the company does not exist at all.
    if (kind == OrderKey::Company && !company->isNull()) {
        // Orders print on the company's document model: a company without one is
        // not taken, and the user is told what to fill in.
        const DbResult r = m.Query(QStringLiteral("SELECT COP.COP_ID FROM COMPANY COP WHERE COP.COP_ID = :ID AND NOT EXISTS "
                                                  "(SELECT 1 FROM TEMPLATENF TNF WHERE TNF.TNF_ID = COP.TNF_ID)"),
                                   {{QStringLiteral("ID"), company->asInteger()}});
        if (!r.isEmpty())
            missing.reason = QStringLiteral("A empresa %1 não tem modelo de documento fiscal: informe o \"Modelo Docto "
                                            "Fiscal\" nos Parâmetros do cadastro da empresa.")
                                 .arg(company->asInteger());
    }
    return missing;
}

// The field of the failed lookup is carried over so that the focus goes to the right control, and
// the reason is kept apart from the message.
Outcome KeyRefusal(const Outcome& found, const QString& message)
{
    Outcome r = Outcome::Refusal(found.field, message);
    r.reason = found.reason;
    return r;
}

// Reads PAYMENT directly because loadPayment does not bring PAY_ECF into the order. No payment, an
// unknown one, or a code that is null or blank gives false.
bool PaymentHasEcfCode(TDmOrderSale& m)
{
    const DataField* pay = m.cdsOrderSale->FieldByName(QStringLiteral("PAY_ID"));
    if (pay->isNull())
        return false;
    const DbResult r = m.Query(QStringLiteral("SELECT PAY_ECF FROM PAYMENT WHERE PAY_ID = :ID"), {{QStringLiteral("ID"), pay->asInteger()}});
    return !r.isEmpty() && !r.value(0, 0).isNull() && !r.value(0, 0).toString().trimmed().isEmpty();
}
