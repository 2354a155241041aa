/*
 * Adds the rows that back-office sales need to the test shop, then stores an order or a pre-sale
 * by setting fields and calling the back office's own modules. Seeding comes first, and it expects
 * a shop that already holds company 1, products 1 and 2, operation type 50 and customer 888888,
 * since it updates those rows. Both makers create their modules anew on the caller's connection,
 * so one call passes nothing to the next except through the database. A step that refuses ends the
 * call, and its refusal is handed back unchanged in place of the key.
 */
#include "pos/testsupport/BackOfficeOrders.h"

#include "core/base/testsupport/TestQueries.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/OrderItemEntry.h"
#include "sales/OrderKeyFields.h"
#include "sales/OrderPosting.h"
#include "sales/TDmOrderSale.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSalePayment.h"
#include "sales/presale/PreSalePosting.h"

#include <QDate>

namespace postest {

namespace {

// Run in this order because later rows name earlier ones: the TEMPLATENF row precedes the company
// that points to it, PRODUCTGENERO precedes the products, and type 51 precedes its
// ITEMTYPEOPERATION row. Product 1 gets a 20 percent discount setting and product 2 a fixed 5, so
// both discount kinds are present.
const char* const kSeed[] = {
    "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE, COP_ID) VALUES (1, '55', 'NFE', 1, 0, 1)",
    "UPDATE COMPANY SET TNF_ID = 1 WHERE COP_ID = 1",
    "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (1, 10, 'ALIMENTOS')",
    "UPDATE PRODUCT SET PRG_ID = 1, PRD_TYPEDISCOUNT = 'P', PRD_VALUEDISCOUNT = 20 WHERE PRD_ID = 1",
    "UPDATE PRODUCT SET PRG_ID = 1, PRD_TYPEDISCOUNT = 'F', PRD_VALUEDISCOUNT = 5 WHERE PRD_ID = 2",
    "UPDATE TYPEOPERATION SET TPT_FIELDPRICE = 3, TPT_GERFINAN = 'N', TPT_GERESTOCK = 'N' WHERE TPT_ID = 50",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (51, 'PRE VENDA', 'A', 'S', 'N', 'S', 'S', 9, 3, 1)",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID) VALUES (50, 1)",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID) VALUES (51, 1)",
    "UPDATE PEOPLE SET SLM_ID = 1 WHERE PEO_ID = 888888",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) VALUES (1001, 1, 100, 'A', 'C', 1)",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) VALUES (1002, 2, 100, 'A', 'C', 1)",
};

// Code and value pairs, held as text because SP_VALUE is bound as text. "51" and "888888" repeat
// kPreSaleType and the default customer's id, so a change to either constant must be made here
// too.
const char* const kParameters[][2] = {
    {"COMPANY", "1"}, {"TYPEOPERATION", "51"}, {"PEOPLEPRESALE", "888888"}, {"UPDATEPRICE", "0"},
    {"PRINTPRESALE", "0"}, {"OPENBOX", "0"}, {"PROMOTION", "0"}, {"FIRSTPAY", "1"}, {"NOTCHECKSTOCK", "1"},
    {"CHECKLIMITPEOPLE", "0"}, {"WARNTITLEPAY", "0"},
};

// Text that does not parse becomes zero instead of stopping the test, so a mistyped quantity or
// payment shows up as a zero amount further on.
Money amount(const char* text)
{
    return Money::parse(QString::fromLatin1(text)).value_or(Money());
}

// Picks by position, not by time: the outcomes in the list have been computed before the call, so
// a refusal in the first does not keep the later steps from running.
Outcome firstRefusal(std::initializer_list<Outcome> steps)
{
    for (const Outcome& o : steps)
        if (!o.ok())
            return o;
    return Outcome::Success();
}

} // namespace

void SeedBackOfficeOrders(DbConnection& db)
{
    for (const char* sql : kSeed)
        ExecOrFail(db, QString::fromUtf8(sql));
    for (const auto& p : kParameters) {
        const QVariantMap values{{QStringLiteral("CODE"), QString::fromLatin1(p[0])},
                                 {QStringLiteral("VALUE"), QString::fromLatin1(p[1])}};
        // Deleting first lets the insert replace a value the shop already has. The delete goes by
        // code alone, so rows of that code go whatever their company, and one row for company 1
        // comes back.
        ExecOrFail(db, QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = :CODE"),
                   {{QStringLiteral("CODE"), values.value(QStringLiteral("CODE"))}});
        ExecOrFail(db, QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                      "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :CODE, :VALUE, 'A', CURRENT_DATE, 'ADM', 1)"),
                   values);
    }
}

// Fills the order header, has each key field looked up, adds the lines one at a time and posts. A
// refusal before the posting returns without calling OrderPosting.
OutcomeWith<int> MakeOrder(DbConnection& db, const QList<OrderLine>& lines, int payment, int customer)
{
    TDmOrderSale dm(db);
    dm.OpenOrder(-1, 0);
    ClientDataSet* o = dm.cdsOrderSale;
    o->Append();
    // Looks the field up by name at each call on the header dataset, which belongs to dm; it also
    // serves to read the key after posting.
    const auto f = [o](const char* n) { return o->FieldByName(QString::fromLatin1(n)); };
    // Read once so that the three dates agree even when the call runs across midnight.
    const QDate today = QDate::currentDate();
    f("ODS_DATE")->setAsDate(today);
    f("ODS_DATEDELIVERY")->setAsDate(today);
    f("SYS_DATE")->setAsDate(today);
    f("ODS_ID")->setAsInteger(99999);
    f("ODS_STATUS")->setAsString(QStringLiteral("O"));
    f("ODS_VALUEDISCOUNT")->setAsMoney(Money());
    f("USU_ID")->setAsInteger(1);
    f("COP_ID")->setAsInteger(1);
    f("ODS_PREPAID")->setAsString(QStringLiteral("N"));
    f("ODS_VALUEDESP")->setAsMoney(Money());
    // The loader is told only which key to load, so the key's value has to be in the current row
    // beforehand. The same pairing of set and load is kept for the four keys below.
    const Outcome company = LoadOrderKeyField(dm, OrderKey::Company);
    f("TPT_ID")->setAsInteger(kCounterOrderType);
    const Outcome type = LoadOrderKeyField(dm, OrderKey::TypeOperation);
    f("PEO_ID")->setAsInteger(customer);
    const Outcome people = LoadOrderKeyField(dm, OrderKey::Customer);
    f("PAY_ID")->setAsInteger(payment);
    const Outcome method = LoadOrderKeyField(dm, OrderKey::Payment);
    f("SLM_ID")->setAsInteger(1);
    const Outcome salesman = LoadOrderKeyField(dm, OrderKey::Salesman);
    if (Outcome r = firstRefusal({company, type, people, method, salesman}); !r.ok())
        return r;
    ClientDataSet* items = dm.cdsItemOrderSale;
    for (const OrderLine& line : lines) {
        items->Append();
        // The amounts start at zero, not null, before the entry code runs on the new row.
        for (const char* n : {"IOS_QUANTIDY", "IOS_VALUEUNIT", "IOS_VALUEDISCOUNT", "IOS_VALUETOT", "IOS_VALUEACRESCIMO"})
            items->FieldByName(QString::fromLatin1(n))->setAsMoney(Money());
        OrderItemEntry entry(dm);
        // The product goes in before ProductEntered, the quantity and discount after it and before
        // SaveItem. No unit price is passed in by the caller; beyond the zero above it is left to
        // the entry calls.
        items->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(line.product);
        if (Outcome r = entry.ProductEntered(); !r.ok())
            return r;
        items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(amount(line.quantity));
        items->FieldByName(QStringLiteral("IOS_VALUEDISCOUNT"))->setAsMoney(amount(line.discount));
        if (Outcome r = entry.SaveItem(); !r.ok())
            return r;
        // The header's discount is copied from the items' summary after each saved line, so by the
        // time of posting it covers the last line as well.
        f("ODS_VALUEDISCOUNT")->setAsMoney(dm.ItemsSummary().discountTotal);
    }
    OrderFormState form;
    form.userId = 1;
    const OutcomeWith<PostedOrder> posted = OrderPosting(dm).Post(PostingInput{}, form);
    // The posting's result type differs from the one returned here, so only its Outcome base,
    // which carries the refusal, is passed on.
    if (!posted.ok())
        return static_cast<const Outcome&>(posted);
    // Read from the row after posting and not taken from the 99999 set above, so the caller gets
    // whatever key the posting left there.
    return {Outcome::Success(), f("ODS_ID")->asInteger()};
}

// Runs the counter, the checkout and the payment dialog over one shared TDmOrderSale: what the
// counter enters is what the dialog and the posting then work on.
OutcomeWith<int> MakePreSale(DbConnection& db, const QStringList& codes, const QList<PreSalePay>& payments,
                             const char* discount)
{
    TDmOrderSale dm(db);
    TDmOrderBuy buy(db);
    PreSaleCounter counter(dm, buy, PreSaleUser{1, QStringLiteral("MARIA")});
    if (Outcome r = counter.NewPreSale(); !r.ok())
        return r;
    for (const QString& code : codes) {
        const OutcomeWith<PreSaleEntry> entered = counter.EnterCode(code);
        if (!entered.ok())
            return static_cast<const Outcome&>(entered);
    }
    PreSalePosting posting(counter);
    // Prepare comes after the last code and before the dialog, because the dialog's total is taken
    // from its result.
    const OutcomeWith<PreSaleCheckout> prepared = posting.Prepare();
    if (!prepared.ok())
        return static_cast<const Outcome&>(prepared);
    PreSalePayment dialog(dm);
    dialog.SaleTotal = prepared.value.saleTotal;
    dialog.CustomerName = dm.cdsOrderSale->FieldByName(QStringLiteral("PEO_NAME"))->asString();
    if (Outcome r = dialog.Show(); !r.ok())
        return r;
    // The discount is entered once the dialog is shown and recomputed before the first payment, so
    // payments are posted with the discount already in place.
    dialog.Discount = amount(discount);
    if (Outcome r = dialog.Recompute(); !r.ok())
        return r;
    for (const PreSalePay& pay : payments) {
        dialog.PaymentCode = QString::number(pay.method);
        dialog.Received = amount(pay.amount);
        // A refusal ends the loop, but the bool in the result is not read. Payments that do not
        // add up to the total therefore still go on to Complete, whose outcome is the one
        // returned.
        const OutcomeWith<bool> paid = dialog.Post();
        if (!paid.ok())
            return static_cast<const Outcome&>(paid);
    }
    return posting.Complete(&dialog);
}

} // namespace postest
