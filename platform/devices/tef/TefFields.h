#pragma once
// The fields of a TEF exchange file, one "AAA-BBB = value" line each, closed by the
// field 999-999: read from and written to text, kept in file order. Value type;
// parse() throws TefError for a line that is no field and for a text without the
// closing field.

#include "platform/base/Money.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TefFields final
{
public:
    TefFields() = default;

    static TefFields parse(const QString& text);
    // The file's text, CR LF line ends, 999-999 = 0 last.
    QByteArray toText() const;

    void set(const QString& id, const QString& value);
    bool has(const QString& id) const;
    QString value(const QString& id) const;
    int intValue(const QString& id, int fallback = 0) const;
    // An amount in centavos ("1050" is 10.50), as the exchange files carry them.
    Money amount(const QString& id) const;
    static QString amountText(Money value);
    // The numbered lines AAA-001 .. AAA-nnn (the quotes around each taken off).
    QStringList lines(const QString& group) const;

    const QList<QPair<QString, QString>>& all() const { return m_fields; }

private:
    QList<QPair<QString, QString>> m_fields;
};
