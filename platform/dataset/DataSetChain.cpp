/*
 * Builds the chain from the bottom up, linking each object to the one below it.
 */
#include "platform/dataset/DataSetChain.h"

ClientDataSet* MakeDataSetChain(QObject* owner, DbConnection& connection, const QString& name, const QString& sql,
                                SqlQuery*& query, SqlProvider*& provider)
{
    query = new SqlQuery(owner);
    // With name "Orders" the objects are called "sqqOrders", "dspOrders" and "cdsOrders".
    query->setObjectName(QStringLiteral("sqq") + name);
    query->SetConnection(&connection);
    // Without a text the caller sets the command later, through `query`.
    if (!sql.isEmpty())
        query->SetSQL(sql);
    provider = new SqlProvider(owner);
    provider->setObjectName(QStringLiteral("dsp") + name);
    provider->SetDataSet(query);
    auto* cds = new ClientDataSet(owner);
    cds->setObjectName(QStringLiteral("cds") + name);
    cds->SetProvider(provider);
    return cds;
}
