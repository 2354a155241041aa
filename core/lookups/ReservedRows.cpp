/*
 * Finds or creates rows along two paths. Rows with a fixed key go through ensureFixedRow(), which
 * asks rowPresence() and inserts only on a definite miss. Rows known by content are looked up by
 * counterSaleType() or paymentByDescription(); foundKey() settles a hit or a failure, and
 * createWithDrawnKey() handles a miss. Both paths keep "failed" apart from "none", so a failed
 * lookup never leads to an insert.
 */
#include "core/lookups/ReservedRows.h"

#include "core/base/DayLog.h"
#include "core/lookups/LookupQuery.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"

namespace {

const QString kAdjustName = QStringLiteral("AJUSTE DE ESTOQUE");
const QString kCouponName = QStringLiteral("EMISSOR CUPOM FISCAL");
const QString kTypeOperationFailure = QStringLiteral("Erro ao atualizar TypeOperation Ajuste de Saida");
const QString kPaymentFailure = QStringLiteral("Erro ao atualizar Payment Ajuste de Saida");

// Unknown means the query failed, which says nothing about whether the row exists.
enum class Presence { Present, Missing, Unknown };

Presence rowPresence(DbConnection& connection, const QString& queryName, const QString& table, const QString& keyColumn,
                     int key)
{
    // Table and column names cannot be bound, so they are spliced into the text from the literals
    // the callers pass; the key itself is bound.
    LookupQuery q(connection, queryName,
                  QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :KEY").arg(keyColumn, table),
                  {{QStringLiteral("KEY"), key}});
    // This test has to come first: hasRow() is also false after a failed query, which would then
    // pass for a missing row and trigger an insert.
    if (!q.ok())
        return Presence::Unknown;
    return q.hasRow() ? Presence::Present : Presence::Missing;
}

// The fixed-key pattern: look, insert when missing, log a failure, hand the key back.
// False only when the row could not even be looked for.
bool ensureFixedRow(DbConnection& connection, const QString& queryName, const QString& table, const QString& keyColumn,
                    int key, const QString& insert, const QVariantMap& params, const QString& failureLine)
{
    // The key looked up here and the KEY entry in params are passed separately and must be equal,
    // or the inserted row would not be the one the next call looks for.
    switch (rowPresence(connection, queryName, table, keyColumn, key)) {
    case Presence::Present:
        return true;
    case Presence::Unknown:
        WriteLog(failureLine);
        return false;
    case Presence::Missing:
        break;
    }
    if (!OpenQuery(connection, insert, params))
        WriteLog(failureLine);
    // True even after a failed insert, since the key is a constant the caller can still use.
    return true;
}

// The highest active counter-sale operation type, 0 when there is none, -1 when the
// query failed.
int counterSaleType(DbConnection& connection)
{
    // MAX without GROUP BY returns one row even when nothing matches; its value is then NULL,
    // which integer() turns into 0.
    LookupQuery q(connection, QStringLiteral("sqqTypeOperation"),
                  QStringLiteral("SELECT MAX(TPT_ID) FROM TYPEOPERATION WHERE TPT_STATUS = 'A' "
                                 "AND (TPT_GERECF = 'S' OR TPT_TYPEOPERATION = 8)"));
    // The value is read before ok() is asked, because a failure during the read is what clears
    // ok(). In the other order such a failure would come back as 0, "none", and a new row would be
    // created.
    const int id = q.integer(0);
    return q.ok() ? id : -1;
}

// The lowest key of a payment of that description; 0 none, -1 failed.
int paymentByDescription(DbConnection& connection, const QString& description)
{
    LookupQuery q(connection, QStringLiteral("sqqPayment"),
                  QStringLiteral("SELECT FIRST 1 PAY_ID FROM PAYMENT WHERE PAY_DESCRIPTION = CAST(:DESCRIPTION AS "
                                 "VARCHAR(255)) ORDER BY PAY_ID"),
                  {{QStringLiteral("DESCRIPTION"), description}});
    // Read first, then ok(), for the same reason as in counterSaleType().
    const int id = q.integer(0);
    return q.ok() ? id : -1;
}

// A key looked up by content: a failed lookup (-1) logs the routine's line and gives 0.
int foundKey(int found, const QString& failureLine)
{
    if (found < 0)
        WriteLog(failureLine);
    return found < 0 ? 0 : found;
}

// A row with a drawn key: the key only counts when the row is really there
// afterwards, looked up as before the insert (a SEQUENCES row lagging behind the
// table would otherwise hand out another row's key, OpenQuery taking the clash for
// a row already inserted).
template <typename Lookup>
int createWithDrawnKey(DbConnection& connection, const QString& keyName, const QString& insert, QVariantMap params,
                       const QString& failureLine, Lookup lookup)
{
    bool drawn = false;
    const int key = NextSequence(connection, keyName, &drawn);
    if (!drawn) {
        WriteLog(failureLine);
        return 0;
    }
    // params is taken by value so that the drawn key can be added to it; callers leave KEY out.
    params.insert(QStringLiteral("KEY"), key);
    const bool inserted = OpenQuery(connection, insert, params);
    // The result is the key the lookup finds, not necessarily the drawn one. If key 40 was
    // inserted while another program added a matching type 41, counterSaleType() gives 41.
    const int found = lookup();
    // A failed insert is logged even when the lookup then finds a row, and that row's key is still
    // returned.
    if (!inserted || found <= 0)
        WriteLog(failureLine);
    return found > 0 ? found : 0;
}

} // namespace

// The result of ensureFixedRow() is ignored, so 999999 comes back even when the lookup failed;
// EnsureAdjustPeople() answers 0 in that case.
int EnsureAdjustSupplier(DbConnection& connection, int cityId)
{
    ensureFixedRow(connection, QStringLiteral("sqqSup"), QStringLiteral("SUPPLIER"), QStringLiteral("SUP_ID"),
                   kStockAdjustKey,
                   QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SYS_DATE) "
                                  "VALUES (:KEY, :NAME, :CIT_ID, CURRENT_DATE)"),
                   {{QStringLiteral("KEY"), kStockAdjustKey},
                    {QStringLiteral("NAME"), kAdjustName},
                    {QStringLiteral("CIT_ID"), cityId}},
                   QStringLiteral("Erro ao atualizar Supplier Ajuste de Entrada"));
    return kStockAdjustKey;
}

int EnsureAdjustPeople(DbConnection& connection, int cityId, const QString& kind)
{
    // The comparison is case-sensitive: "s" or an empty kind selects the final consumer, 888888.
    const bool adjust = kind == QLatin1String("S");
    const int key = adjust ? kStockAdjustKey : kFinalConsumerKey;
    const bool looked = ensureFixedRow(
        connection, QStringLiteral("sqqPeople"), QStringLiteral("PEOPLE"), QStringLiteral("PEO_ID"), key,
        QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, SYS_DATE) VALUES (:KEY, :NAME, :CIT_ID, CURRENT_DATE)"),
        {{QStringLiteral("KEY"), key},
         {QStringLiteral("NAME"), adjust ? kAdjustName : QStringLiteral("CONSUMIDOR FINAL - ECF")},
         {QStringLiteral("CIT_ID"), cityId}},
        QStringLiteral("Erro ao atualizar People Ajuste de Saida"));
    return looked ? key : 0;
}

int EnsureAdjustTypeOperation(DbConnection& connection, const QString& kind)
{
    if (kind == QLatin1String("E")) {
        const int existing = counterSaleType(connection);
        // Covers both a found key and -1. With 14 the result is 14; with -1 the failure is logged
        // and the result is 0. Only 0 goes on to the insert.
        if (existing != 0)
            return foundKey(existing, kTypeOperationFailure);
        // The inserted values must satisfy the WHERE of counterSaleType(): status 'A' with
        // TPT_GERECF 'S' or type 8. Otherwise the lookup after the insert would miss the new row,
        // and each call would add another.
        return createWithDrawnKey(
            connection, QStringLiteral("TPT_ID"),
            QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_GERFINAN, TPT_GERCONT, TPT_GERSINTEG, "
                           "TPT_GERESTOCK, TPT_STATUS, TPT_GERECF, TPT_TYPEOPERATION, SYS_DATE) "
                           "VALUES (:KEY, :NAME, 'S', 'S', 'S', 'S', 'A', 'S', 8, CURRENT_DATE)"),
            {{QStringLiteral("NAME"), kCouponName}}, kTypeOperationFailure,
            [&connection] { return counterSaleType(connection); });
    }

    struct FixedType {
        int key;
        QString name;
        bool couponFlags; // the fiscal-coupon type posts finance, accounting, Sintegra and stock
    };
    // Kind "E" has already returned above, so the last branch takes whatever is neither "I" nor
    // empty.
    const FixedType type = kind == QLatin1String("I") ? FixedType{kNumberVoidingKey, QStringLiteral("INUTILIZAÇÃO DE NFE"), false}
                           : kind.isEmpty()           ? FixedType{kStockAdjustKey, kAdjustName, false}
                                                      : FixedType{kFinalConsumerKey, kCouponName, true};
    // The two placeholders extend the column list and the value list together: four more columns
    // and four 'S' values for the coupon type, nothing for the others. A column added to one needs
    // its value in the other.
    const QString sql =
        QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, SYS_DATE%1) "
                       "VALUES (:KEY, :NAME, 'A', CURRENT_DATE%2)")
            .arg(type.couponFlags ? QStringLiteral(", TPT_GERFINAN, TPT_GERCONT, TPT_GERSINTEG, TPT_GERESTOCK") : QString(),
                 type.couponFlags ? QStringLiteral(", 'S', 'S', 'S', 'S'") : QString());
    ensureFixedRow(connection, QStringLiteral("sqqTypeOperation"), QStringLiteral("TYPEOPERATION"),
                   QStringLiteral("TPT_ID"), type.key, sql,
                   {{QStringLiteral("KEY"), type.key}, {QStringLiteral("NAME"), type.name}}, kTypeOperationFailure);
    return type.key;
}

int EnsureAdjustPayment(DbConnection& connection, const QString& description)
{
    // A null string counts as empty too, so it also selects the fixed adjustment payment.
    if (description.isEmpty()) {
        ensureFixedRow(connection, QStringLiteral("sqqPayment"), QStringLiteral("PAYMENT"), QStringLiteral("PAY_ID"),
                       kStockAdjustKey,
                       QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, "
                                      "PAY_INTBILLET, PAY_GERBILLET, SYS_DATE) "
                                      "VALUES (:KEY, :NAME, 'A', 0, 0, 'N', CURRENT_DATE)"),
                       {{QStringLiteral("KEY"), kStockAdjustKey}, {QStringLiteral("NAME"), kAdjustName}},
                       kPaymentFailure);
        return kStockAdjustKey;
    }

    const int existing = paymentByDescription(connection, description);
    // As with the operation types, only a definite 0 creates a payment; a failed lookup is logged
    // and gives 0, which avoids a second row with the same description.
    if (existing != 0)
        return foundKey(existing, kPaymentFailure);
    // The lambda captures by reference, which holds because createWithDrawnKey() calls it before
    // returning. It searches for the description just inserted, so the new row is found unless an
    // older one with a lower key matches.
    return createWithDrawnKey(
        connection, QStringLiteral("PAY_ID"),
        QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, "
                       "PAY_GERBILLET, SYS_DATE) VALUES (:KEY, :NAME, 'A', 1, 0, 'N', CURRENT_DATE)"),
        {{QStringLiteral("NAME"), description}}, kPaymentFailure,
        [&connection, &description] { return paymentByDescription(connection, description); });
}
