/*
 * Turns dataset fields and variants into Money, testing for null before a value is read.
 */
#include "pos/CounterSaleSupport.h"

#include "platform/base/TivraError.h"
#include "platform/dataset/DataField.h"

namespace countersale {

Money MoneyOf(const DataField* field)
{
    if (field->isNull())
        return Money();
    if (field->type() == FieldType::Float)
        return Money::fromDoubleRounded(field->asFloat());
    return field->asMoney();
}

Money VariantMoneyOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Money();
    if (value.userType() == qMetaTypeId<Money>())
        return value.value<Money>();
    return Money::fromDoubleRounded(value.toDouble());
}

} // namespace countersale
