#pragma once
// A gateway's answer to one TEF request, read from its exchange file: the request it
// answers, whether the transaction was approved, the operator's message, values
// (total, withdrawal, discount, value before the discount), the card's
// administrator, the transaction type and the voucher copies to print. Kept with
// the linked document and payment index of the sale it belongs to. Value type.

#include "platform/devices/tef/TefFields.h"

#include "platform/base/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

class TefAnswer final
{
public:
    TefAnswer() = default;
    explicit TefAnswer(TefFields fields) : m_fields(std::move(fields)) {}

    const TefFields& fields() const { return m_fields; }

    QString header() const { return m_fields.value(QStringLiteral("000-000")); } // CRT, ADM, ...
    QString id() const { return m_fields.value(QStringLiteral("001-000")); }
    QString document() const { return m_fields.value(QStringLiteral("002-000")); }
    bool approved() const { return m_fields.value(QStringLiteral("009-000")) == QLatin1String("0"); }
    QString network() const { return m_fields.value(QStringLiteral("010-000")); }
    int transactionType() const { return m_fields.intValue(QStringLiteral("011-000"), -1); }
    QString nsu() const { return m_fields.value(QStringLiteral("012-000")); }
    QString finalization() const { return m_fields.value(QStringLiteral("027-000")); }
    QString operatorMessage() const { return m_fields.value(QStringLiteral("030-000")); }
    QString administrator() const { return m_fields.value(QStringLiteral("040-000")); }
    Money total() const { return m_fields.amount(QStringLiteral("003-000")); }
    Money valueBeforeDiscount() const { return m_fields.amount(QStringLiteral("707-000")); }
    Money withdrawal() const { return m_fields.amount(QStringLiteral("708-000")); }
    Money discount() const { return m_fields.amount(QStringLiteral("709-000")); }
    // Debit transactions: types 20 to 25 and 40.
    bool debit() const
    {
        const int t = transactionType();
        return (t >= 20 && t <= 25) || t == 40;
    }

    // The copies to print: the customer's and the shop's when the gateway gives them
    // apart (713 and 715), else the one voucher (029) twice; none without lines.
    QList<QStringList> voucherCopies() const;

    // The sale the transaction belongs to (the linked document) and the payment
    // index it was asked with, kept beside the answer until it is confirmed.
    QString saleDocument;
    QString paymentIndex;
    QString gateway;

private:
    TefFields m_fields;
};
