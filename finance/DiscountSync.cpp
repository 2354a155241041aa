/*
 * Runs three corrections over one company's orders in a single transaction: order discounts taken
 * from titles, order discounts spread over items, and payment rows rebuilt from received titles.
 * The order counts, because the second step compares the items with the order discount that the
 * first may just have written, and the rebuild looks for rows missing after the delete. The SQL
 * sits in constants and small builders, and the delete and the rebuild share one condition. The
 * number of days limits only the payment rows, not the two discount steps.
 */
#include "finance/DiscountSync.h"

#include "core/base/DayLog.h"
#include "core/params/SystemParameters.h"
#include "core/sql/Sequences.h"
#include "platform/base/Money.h"

namespace {

// The EXISTS repeats the subquery's condition so that an order without discounted titles is not
// set to NULL. The date test only selects the orders; the sum then takes all discounted titles of
// the order. With no payment row of status 'A' the MIN is NULL and no order is updated. An order
// whose discount is NULL rather than 0 is not touched either.
const char* const kOrderDiscounts =
    "UPDATE ORDERSALE ODS SET ODS.ODS_VALUEDISCOUNT = (SELECT SUM(ACR.ACR_VALUEDISCOUNT) FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.ODS_ID = ODS.ODS_ID AND ACR.ACR_VALUEDISCOUNT > 0) "
    "WHERE ODS.COP_ID = :COP_ID AND ODS.ODS_VALUEDISCOUNT = 0 AND EXISTS (SELECT 1 FROM ACCOUNTRECEIVABLE ACR "
    "WHERE ACR.ODS_ID = ODS.ODS_ID AND ACR.ACR_VALUEDISCOUNT > 0 "
    "AND ACR.ACR_SYSDATE >= (SELECT MIN(OSP.SYS_DATE) FROM ORDERSALEXPAYMENT OSP WHERE OSP.OSP_STATUS = 'A'))";

// Orders whose discounted items explain less than the order's discount (both to one
// decimal, as the database rounds), with what the spread needs.
const char* const kUnexplained =
    "SELECT ODS.ODS_ID, ODS.ODS_VALUETOTGERAL, ODS.ODS_VALUETOTUNIT FROM ORDERSALE ODS "
    "WHERE ODS.COP_ID = :COP_ID AND EXISTS (SELECT 1 FROM ITEMORDERSALE I WHERE I.ODS_ID = ODS.ODS_ID "
    "AND I.IOS_VALUEDISCOUNT > 0) "
    "AND (SELECT ROUND(SUM(CASE WHEN PRD.PRD_TYPEDISCOUNT = 'P' "
    "THEN CAST(COALESCE(IOS.IOS_VALUEUNIT, 0) AS DECIMAL(18,4)) * CAST(COALESCE(IOS.IOS_QUANTIDY, 0) AS DECIMAL(18,4)) "
    "* IOS.IOS_VALUEDISCOUNT / 100 ELSE IOS.IOS_VALUEDISCOUNT END), 1) "
    "FROM ITEMORDERSALE IOS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID "
    "WHERE IOS.ODS_ID = ODS.ODS_ID AND IOS.IOS_VALUEDISCOUNT > 0) < ROUND(COALESCE(ODS.ODS_VALUEDISCOUNT, 0), 1) "
    "ORDER BY ODS.ODS_ID";

// Percentage items store the percentage itself, whatever their price or quantity. This replaces
// the discount of each such item of the order, also one that was already set.
const char* const kPercentItems =
    "UPDATE ITEMORDERSALE IOS SET IOS.IOS_VALUEDISCOUNT = :PERCENT WHERE IOS.ODS_ID = :ODS_ID "
    "AND EXISTS (SELECT 1 FROM PRODUCT PRD WHERE PRD.PRD_ID = IOS.PRD_ID AND PRD.PRD_TYPEDISCOUNT = 'P')";
// Value items store an amount: 3 pieces at 20.00 with 10 percent give 6.00. NOT EXISTS is the
// exact complement of the test above, so an item is written by one of the two statements, and a
// product without a type counts as a value item.
const char* const kValueItems =
    "UPDATE ITEMORDERSALE IOS SET IOS.IOS_VALUEDISCOUNT = ROUND(CAST(COALESCE(IOS.IOS_VALUEUNIT, 0) AS DECIMAL(18,4)) "
    "* CAST(COALESCE(IOS.IOS_QUANTIDY, 0) AS DECIMAL(18,4)) * CAST(:PERCENT AS DECIMAL(18,4)) / 100, 2) "
    "WHERE IOS.ODS_ID = :ODS_ID AND NOT EXISTS (SELECT 1 FROM PRODUCT PRD WHERE PRD.PRD_ID = IOS.PRD_ID "
    "AND PRD.PRD_TYPEDISCOUNT = 'P')";

// A received title of the window whose amount no payment row of its order shows.
const char* const kUnmatched =
    "ACR.ACR_VALUEDOWNLOADED > 0 AND ACR.ACR_SYSDATE > CURRENT_DATE - CAST(:DAYS AS INTEGER) AND NOT EXISTS (SELECT 1 "
    "FROM ORDERSALEXPAYMENT OSP WHERE OSP.ODS_ID = ACR.ODS_ID AND OSP.PAY_ID = COALESCE(ACR.PAY_ID, ODS.PAY_ID) "
    "AND OSP.OSP_VALUEBUY = ACR.ACR_VALUEDOWNLOADED)";

// Only the rows of the window are dropped: those the rebuild writes again.
QString deleteSql()
{
    // The shared condition refers to the aliases ACR and ODS, so both statements using it must
    // keep them. It picks orders, not single rows: one unmatched title drops all the order's
    // payment rows of the window, also those that did match.
    return QStringLiteral(
               "DELETE FROM ORDERSALEXPAYMENT DEL WHERE DEL.SYS_DATE > CURRENT_DATE - CAST(:DAYS AS INTEGER) AND DEL.ODS_ID IN ("
               "SELECT ACR.ODS_ID FROM ACCOUNTRECEIVABLE ACR INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID "
               "WHERE ODS.COP_ID = :COP_ID AND ODS.ODS_STATUS <> 'I' AND ACR.ACR_DATEPAYMENT IS NOT NULL AND ")
           + QString::fromLatin1(kUnmatched) + QStringLiteral(")");
}

QString rebuildSql()
{
    return QStringLiteral("SELECT ACR.ACR_SYSDATE, ACR.ODS_ID, COALESCE(ACR.PAY_ID, ODS.PAY_ID) AS PAY_ID, "
                          "ACR.ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE ACR "
                          "INNER JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID "
                          "WHERE ODS.COP_ID = :COP_ID AND ODS.ODS_STATUS <> 'I' AND ")
           + QString::fromLatin1(kUnmatched) + QStringLiteral(" ORDER BY ACR.ODS_ID, ACR.ACR_ID");
}

const Money kHundred = Money::fromInt(100);

} // namespace

OutcomeWith<DiscountSyncReport> SyncDiscountOrderSale(DbConnection& db, int companyId)
{
    DiscountSyncReport report;
    // The parameter is read twice. This value only decides whether the synchronisation runs; the
    // number of days comes from the company's own row below, and a missing or blank row means 1
    // day.
    const QString on = GetSystemParameter(db, QStringLiteral("UPDATEDISCOUNT"), QString()).trimmed();
    if (on.isEmpty() || on == QLatin1String("0"))
        return {Outcome::NothingToDo(), report};
    const QVariant stored = db.queryValue(
        QStringLiteral("SELECT FIRST 1 SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = :COP_ID AND SP_CODE = 'UPDATEDISCOUNT'"),
        {{QStringLiteral("COP_ID"), companyId}});
    // A decimal comma is accepted, and the fraction is cut off when the window is bound: "1,5"
    // becomes 1.5 and then 1 day.
    QString daysText = stored.isValid() ? stored.toString().trimmed() : QString();
    daysText.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<Money> days = daysText.isEmpty() ? std::optional<Money>(Money::fromInt(1)) : Money::parse(daysText);
    if (!days || days->isNegative())
        return {Outcome::Refusal(QStringLiteral("UPDATEDISCOUNT"),
                                 QStringLiteral("O parâmetro UPDATEDISCOUNT (\"%1\") não é um número de dias válido.")
                                     .arg(stored.toString())),
                report};
    const QVariantMap company{{QStringLiteral("COP_ID"), companyId}};
    // The two discount statements have no :DAYS placeholder, so they get the map without it.
    QVariantMap window = company;
    window.insert(QStringLiteral("DAYS"), int(days->toScaled(0, Rounding::Truncate)));

    // Holds the statement about to run, declared outside the try so that the handler can log which
    // one failed. Set it before each new statement.
    QString step;
    try {
        DbTransaction tx = db.begin();
        step = QString::fromLatin1(kOrderDiscounts);
        report.ordersDiscounted = int(tx.execute(step, company));

        step = QString::fromLatin1(kUnexplained);
        const DbResult orders = tx.query(step, company);
        for (int i = 0; i < orders.rowCount(); ++i) {
            const Money unit = orders.value(i, "ODS_VALUETOTUNIT").value<Money>();
            // An order without an items' total has no proportion to spread.
            if (unit.isZero())
                continue;
            const Money general = orders.value(i, "ODS_VALUETOTGERAL").value<Money>();
            // The percentage comes from the order's two totals, not from its stored discount.
            // Items of 200.00 and a general total of 180.00 give 0.9 - 1 = -0.1, and without the
            // sign, times 100, 10 percent. The zero check above also protects this division.
            const Money percent = (general.div(unit, Rounding::HalfEven) - Money::fromInt(1)).abs().mul(kHundred);
            const QVariantMap item{{QStringLiteral("ODS_ID"), orders.value(i, "ODS_ID")},
                                   {QStringLiteral("PERCENT"), QVariant::fromValue(percent)}};
            step = QString::fromLatin1(kPercentItems);
            tx.execute(step, item);
            step = QString::fromLatin1(kValueItems);
            tx.execute(step, item);
            ++report.ordersSpread;
        }

        // The delete must come before the query for the titles. Take an order with titles of 50.00
        // and 30.00 inside the window and a payment row for 50.00 only: the delete drops that row,
        // after which both titles are unmatched and both are written again. Queried first, only
        // 30.00 would be found and the 50.00 row would be lost.
        step = deleteSql();
        tx.execute(step, window);
        step = rebuildSql();
        const DbResult titles = tx.query(step, window);
        step = QStringLiteral("INSERT INTO ORDERSALEXPAYMENT (SYS_DATE, OSP_ID, ODS_ID, PAY_ID, OSP_VALUEBUY, OSP_STATUS) "
                              "VALUES (:SYS_DATE, :OSP_ID, :ODS_ID, :PAY_ID, :VAL, 'A')");
        for (int i = 0; i < titles.rowCount(); ++i) {
            bool ok = false;
            const int id = NextSequence(db, QStringLiteral("OSP_ID"), &ok);
            // Raised as a database error so that a failed numbering takes the same way out as a
            // failed statement: no commit, a log entry and a failure result.
            if (!ok)
                throw DbError(QStringLiteral("Não foi possível numerar OSP_ID"), step, {});
            tx.execute(step, {{QStringLiteral("SYS_DATE"), titles.value(i, "ACR_SYSDATE")},
                              {QStringLiteral("OSP_ID"), id},
                              {QStringLiteral("ODS_ID"), titles.value(i, "ODS_ID")},
                              {QStringLiteral("PAY_ID"), titles.value(i, "PAY_ID")},
                              {QStringLiteral("VAL"), titles.value(i, "ACR_VALUEDOWNLOADED")}});
            ++report.paymentRows;
        }
        tx.commit();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao atualizar ORDERSALEXPAYMENT ") + step + QStringLiteral(" - ") + e.message());
        // Returns a fresh report, because the counts gathered so far belong to changes that were
        // not committed.
        return {Outcome::Failure(QStringLiteral("Não foi possível sincronizar os descontos dos pedidos."), e.message()),
                DiscountSyncReport{}};
    }
    return {Outcome::Success(), report};
}

// An id that is not a whole number ends the call without a log entry.
void UpdateDiscountOrderSale(DbConnection& connection, const QString& companyId)
{
    bool ok = false;
    const int company = companyId.trimmed().toInt(&ok);
    if (!ok)
        return;
    try {
        const Outcome r = SyncDiscountOrderSale(connection, company);
        // Only a refusal is logged here, since a database failure has already been logged inside
        // the synchronisation.
        if (r.refused())
            WriteLog(r.message);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao atualizar ORDERSALEXPAYMENT ") + QString::fromUtf8(e.what()));
    }
}
