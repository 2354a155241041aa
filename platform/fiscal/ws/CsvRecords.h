#pragma once
// Reads the layer's reference tables: UTF-8 CSV with a header row, fields with
// commas, quotes or line breaks quoted and inner quotes doubled (RFC 4180), "\n" or
// "\r\n" line ends. Each record is a map from the header's column names to the
// field; an empty field is an empty text. Throws FiscalServiceError (Configuration)
// naming the table and line when a quote is left open or a record has a field count
// other than the header's.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

using CsvRecord = QHash<QString, QString>;

QList<CsvRecord> ParseCsvRecords(const QByteArray& text, const QString& tableName);
