#pragma once
// One of the layer's reference tables (data/*.csv, carried as resources: endpoints,
// authorities, status codes, NFC-e addresses): rows of named columns read from the
// RFC 4180 text. Loaded once per process and shared read-only; throws FiscalError
// (TableEntryMissing) when the table does not exist.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class FiscalTable final
{
public:
    using Row = QHash<QString, QString>;

    // "endpoints", "authorities", "status-codes" or "nfce-urls".
    static const FiscalTable& get(const QString& name);
    // Parses CSV text with a header line.
    static FiscalTable parse(const QString& name, const QByteArray& csv);

    const QString& name() const { return m_name; }
    const QStringList& columns() const { return m_columns; }
    const QList<Row>& rows() const { return m_rows; }
    // Rows whose columns hold all the given values.
    QList<Row> select(const Row& where) const;

private:
    QString m_name;
    QStringList m_columns;
    QList<Row> m_rows;
};
