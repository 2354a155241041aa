#pragma once
// What the services that issue a document read from its loaded records: a field's
// value, or the empty value when it is null (texts trimmed). A field the record does
// not have is an error of the data module (DataSetError, as FieldByName). The
// pointer forms serve a loop over many records that looks its columns up once.
// Header only; UI thread.

#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDate>
#include <QString>

namespace nfefields {

inline QString textOf(const DataField* f)
{
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

inline Money moneyOf(const DataField* f)
{
    return f && !f->isNull() ? f->asMoney() : Money();
}

inline int intOf(const DataField* f)
{
    return f && !f->isNull() ? f->asInteger() : 0;
}

inline QDate dateOf(const DataField* f)
{
    return f && !f->isNull() ? f->value().toDate() : QDate();
}

inline QString str(const ClientDataSet& ds, const char* name)
{
    return textOf(ds.FieldByName(QString::fromLatin1(name)));
}

inline Money money(const ClientDataSet& ds, const char* name)
{
    return moneyOf(ds.FieldByName(QString::fromLatin1(name)));
}

inline int integer(const ClientDataSet& ds, const char* name)
{
    return intOf(ds.FieldByName(QString::fromLatin1(name)));
}

inline QDate date(const ClientDataSet& ds, const char* name)
{
    return dateOf(ds.FieldByName(QString::fromLatin1(name)));
}

} // namespace nfefields
