#pragma once
// The reference tables compiled into the layer (endpoints.csv, authorities.csv,
// status-codes.csv of platform/fiscal/data). Throws FiscalServiceError
// (Configuration) when the name is not one of them.

#include <QByteArray>
#include <QString>

QByteArray ReadFiscalTableFile(const QString& fileName);
