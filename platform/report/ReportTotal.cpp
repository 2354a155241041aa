#include "platform/report/ReportTotal.h"

void TotalAccumulator::reset()
{
    *this = TotalAccumulator();
}

void TotalAccumulator::add(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return;
    if (value.userType() == qMetaTypeId<Money>()) {
        m_money += value.value<Money>();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        m_money += Money::fromInt(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        m_double += value.toDouble();
        m_hasDouble = true;
        return;
    case QMetaType::QString:
        if (const auto m = Money::parse(value.toString().trimmed()))
            m_money += *m;
        return;
    default:
        return;
    }
}

QVariant TotalAccumulator::sum() const
{
    if (m_hasDouble)
        return m_double + m_money.toDouble();
    return QVariant::fromValue(m_money);
}
