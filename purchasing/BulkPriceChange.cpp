/*
 * Checks, announces and writes one set of changes to many products at once. The caller is expected
 * to validate, show the notices, ask the question and then apply; applying does not validate
 * again, so the order matters. An empty or zero value in the change leaves its columns out of the
 * UPDATE. A new sale price is worked out per product from the price in the database, not from the
 * one in the list.
 */
#include "purchasing/BulkPriceChange.h"

#include "core/base/DayLog.h"
#include "platform/db/DbConnection.h"
#include "platform/dataset/DisplayFormat.h"
#include "purchasing/TDmDriveBuy.h"

namespace {

QString formatted(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

} // namespace

// With 25.90 stored and a value of 10, the kinds give 28.49, 23.31, 35.90, 15.90 and 10.00 in the
// enum's order. The result may be below zero, as 8.49 less 10.00 is -1.51; the caller has to deal
// with that.
Money ChangedPrice(PriceChangeKind kind, Money stored, Money value)
{
    const Money hundred = Money::fromInt(100);
    switch (kind) {
    case PriceChangeKind::AddPercent:
        return stored + stored.mul(value).div(hundred);
    case PriceChangeKind::SubtractPercent:
        return stored - stored.mul(value).div(hundred);
    case PriceChangeKind::AddValue:
        return stored + value;
    case PriceChangeKind::SubtractValue:
        return stored - value;
    case PriceChangeKind::Fixed:
        break;
    }
    return value;
}

// The first check that fails decides the answer, so at most one field is reported per call.
Outcome ValidateBulkPriceChange(DbConnection& db, const BulkPriceChange& c)
{
    // The date is required only along with a promotion price; a date alone passes.
    if (c.promotionPrice > Money() && !c.promotionDate.isValid())
        return Outcome::Refusal(QStringLiteral("PRD_DTPROMOTION"), QStringLiteral("A Validade da Oferta deve ser preenchido!"));
    if (!c.figure.trimmed().isEmpty()) {
        bool digits = false;
        const int figure = c.figure.trimmed().toInt(&digits);
        // The number test comes first, so text that is not a number is refused without a query.
        if (!digits
            || db.query(QStringLiteral("SELECT FGA_DESCRIPTION FROM FIGUREAUDITING WHERE FGA_ID = :ID"), {{QStringLiteral("ID"), figure}})
                   .isEmpty())
            return Outcome::Refusal(QStringLiteral("FGA_ID"), QStringLiteral("O campo Figura é inválido"));
    }
    const QString ncm = c.ncm.trimmed();
    // An empty code means no change and passes. Otherwise the trimmed length counts: "1006302"
    // with 7 characters is refused, "10063021" with 8 passes.
    if (!ncm.isEmpty() && ncm.size() <= 7)
        return Outcome::Refusal(QStringLiteral("PRD_NCM"), QStringLiteral("Numero do NCM fora do Padão"));
    return Outcome::Success();
}

// The list is empty when neither the price nor the discount is above zero, even if other fields
// are to change.
QStringList BulkPriceChangeNotices(const BulkPriceChange& c)
{
    QStringList out;
    if (c.price > Money())
        out << QStringLiteral("Alteração de todo(s) produto(s) marcado(s) para o Valor de Venda \r") + QString(55, QLatin1Char(' '))
                   + QStringLiteral("[ ") + formatted(c.price) + QStringLiteral(" ]");
    if (c.discount > Money())
        out << QStringLiteral("Alteração de todo(s) produto(s) marcado(s) para o Desconto ")
                   + (c.discountKind == DiscountChangeKind::Fixed ? QStringLiteral("Fixo") : QStringLiteral("Porcentagem"))
                   + QStringLiteral(" [ ") + formatted(c.discount) + QStringLiteral(" ]");
    return out;
}

QString BulkPriceChangeQuestion()
{
    return QStringLiteral("Confirma as atualizações de: ( Desconto,  Preço ou Figura Fiscal ) do(s) produto(s) selecionado(s) ?");
}

// The statement text depends on the change and not on the product, so it is built once and run for
// each product with its own values. Each condition that adds a column here has a twin in the loop
// that binds its value; the two must stay the same, or a placeholder is left without a value. An
// empty product list succeeds without writing.
Outcome ApplyBulkPriceChange(DbConnection& db, const std::vector<TickedProduct>& products, const BulkPriceChange& c)
{
    // The prior price is written whatever else changes, which also means the SET list is never
    // empty.
    QString sql = QStringLiteral("UPDATE PRODUCT SET PRD_PRICEPRIOR = :PRIOR");
    if (!c.price.isZero())
        sql += QStringLiteral(", PRD_PRICESALE = :PRICE");
    if (!c.discount.isZero())
        sql += QStringLiteral(", PRD_TYPEDISCOUNT = :TYPEDISCOUNT, PRD_VALUEDISCOUNT = :DISCOUNT");
    if (c.promotionDate.isValid())
        sql += QStringLiteral(", PRD_DTPROMOTION = :DTPROMOTION");
    if (c.promotionPrice > Money())
        sql += QStringLiteral(", PRD_PRPROMOTION = :PRPROMOTION");
    if (!c.figure.trimmed().isEmpty())
        sql += QStringLiteral(", FGA_ID = :FGA");
    if (!c.ncm.trimmed().isEmpty())
        sql += QStringLiteral(", PRD_NCM = :NCM");
    sql += QStringLiteral(" WHERE PRD_ID = :ID");

    try {
        DbTransaction tx = db.begin();
        for (const TickedProduct& p : products) {
            QVariantMap params{{QStringLiteral("PRIOR"), QVariant::fromValue(p.listedPrice)}, {QStringLiteral("ID"), p.id}};
            if (!c.price.isZero()) {
                // Read inside the same transaction as the update, with a missing price counted as
                // 0.
                const DbResult row = tx.query(QStringLiteral("SELECT PRD_DESCRIPTION, COALESCE(PRD_PRICESALE, 0) AS PRICE FROM PRODUCT "
                                                             "WHERE PRD_ID = :ID"),
                                              {{QStringLiteral("ID"), p.id}});
                // A product that is no longer in the table is passed over, and the others are
                // still changed.
                if (row.isEmpty())
                    continue;
                const Money price = ChangedPrice(c.kind, AmountOf(row.value(0, "PRICE")), c.price);
                // Zero is accepted, below zero is not. The rollback also undoes the products
                // already updated in this run, which is what the message tells the user.
                if (price.isNegative()) {
                    tx.rollback();
                    // The description and the price go into one arg call, so a "%3" inside a
                    // product's description is not mistaken for a placeholder.
                    return Outcome::Refusal(QStringLiteral("PRD_PRICESALE"),
                                            QStringLiteral("O preço de venda do produto %1 - %2 ficaria negativo (%3); nenhum preço foi alterado")
                                                .arg(p.id)
                                                .arg(row.value(0, "PRD_DESCRIPTION").toString().trimmed(), formatted(price)));
                }
                params.insert(QStringLiteral("PRICE"), QVariant::fromValue(price));
            }
            if (!c.discount.isZero()) {
                params.insert(QStringLiteral("TYPEDISCOUNT"), c.discountKind == DiscountChangeKind::Fixed ? QStringLiteral("F") : QStringLiteral("P"));
                params.insert(QStringLiteral("DISCOUNT"), QVariant::fromValue(c.discount));
            }
            if (c.promotionDate.isValid())
                params.insert(QStringLiteral("DTPROMOTION"), c.promotionDate);
            if (c.promotionPrice > Money())
                params.insert(QStringLiteral("PRPROMOTION"), QVariant::fromValue(c.promotionPrice));
            // toInt gives 0 for text that is not a number, so this relies on the figure having
            // passed ValidateBulkPriceChange.
            if (!c.figure.trimmed().isEmpty())
                params.insert(QStringLiteral("FGA"), c.figure.trimmed().toInt());
            if (!c.ncm.trimmed().isEmpty())
                params.insert(QStringLiteral("NCM"), c.ncm.trimmed());
            tx.execute(sql, params);
        }
        tx.commit();
    } catch (const DbError& e) {
        // The transaction is declared inside the try block, so it has already been destroyed here.
        // The database's own message goes to the log and along with the failure.
        WriteLog(QStringLiteral("Erro ao atualizar preço ou desconto! [") + e.message() + QStringLiteral("]"));
        return Outcome::Failure(QStringLiteral("Erro ao atualizar preço ou desconto!"), e.message());
    }
    return Outcome::Success();
}
