#include "reports/OrderDiscounts.h"

#include "core/params/SystemParameters.h"

namespace {

OrderDiscountUpdate& installed()
{
    static OrderDiscountUpdate update;
    return update;
}

} // namespace

void SetOrderDiscountUpdate(OrderDiscountUpdate update)
{
    installed() = std::move(update);
}

Outcome SyncOrderDiscounts(DbConnection& connection, const QString& company)
{
    if (installed())
        return installed()(connection, company);
    // The switch is read for any company, as the update itself reads it.
    if (GetSystemParameter(connection, QStringLiteral("UPDATEDISCOUNT"), QString()).trimmed() == QLatin1String("0"))
        return Outcome::NothingToDo();
    return Outcome::Notice(kOrderDiscountsNotUpdated);
}
