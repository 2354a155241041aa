#pragma once
// The chain a data module reads and writes rows through: a query on the module's
// connection, its provider and the client dataset over it, all of one name ("sqq",
// "dsp" and "cds" before it, as the forms and tests find them) and owned by the
// module. UI thread only.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QObject>
#include <QString>

// The chain's client dataset; `query` and `provider` receive the other two. An empty
// `sql` leaves the command for later.
ClientDataSet* MakeDataSetChain(QObject* owner, DbConnection& connection, const QString& name, const QString& sql,
                                SqlQuery*& query, SqlProvider*& provider);
