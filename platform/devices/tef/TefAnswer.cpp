#include "platform/devices/tef/TefAnswer.h"

QList<QStringList> TefAnswer::voucherCopies() const
{
    const QStringList customer = m_fields.lines(QStringLiteral("713"));
    const QStringList shop = m_fields.lines(QStringLiteral("715"));
    if (!customer.isEmpty() || !shop.isEmpty()) {
        QList<QStringList> copies;
        if (!customer.isEmpty())
            copies << customer;
        if (!shop.isEmpty())
            copies << shop;
        return copies;
    }
    const QStringList one = m_fields.lines(QStringLiteral("029"));
    if (one.isEmpty())
        return {};
    return {one, one};
}
