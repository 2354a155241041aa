/*
 * Gathers values into an exact Money part and a floating part, which sum() joins only once a
 * double has come in.
 */
#include "platform/report/ReportTotal.h"

#include "platform/dataset/ValueOps.h"

void TotalAccumulator::reset()
{
    *this = TotalAccumulator();
}

void TotalAccumulator::add(const QVariant& value)
{
    using ValueOps::Kind;
    switch (ValueOps::KindOf(value)) {
    case Kind::Money:
        m_money += value.value<Money>();
        return;
    case Kind::Int:
        m_money += Money::fromInt(value.toLongLong());
        return;
    case Kind::Float:
        m_double += value.toDouble();
        m_hasDouble = true;
        return;
    case Kind::Text:
        if (const auto m = Money::parse(value.toString().trimmed()))
            m_money += *m;
        return;
    // Nulls and other kinds leave the total untouched.
    default:
        return;
    }
}

QVariant TotalAccumulator::sum() const
{
    // The flag decides, so even a double of 0 makes the result floating.
    if (m_hasDouble)
        return m_double + m_money.toDouble();
    return QVariant::fromValue(m_money);
}
