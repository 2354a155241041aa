/*
 * Builds, opens and frees a query, provider and client dataset that live as children of an owner
 * and are found again by object name alone. Rows flow from the SQL query through the provider into
 * the client dataset, the one part handed to callers. OpenNamedQuery goes through
 * CreateNamedQuery, then binds the parameters and opens. The returned pointer belongs to the owner
 * and dangles once FreeNamedQuery has run for that name. The last two functions stand apart: a
 * test for records with something to write, and the provider hook that uses it.
 */
#include "core/query/NamedQuery.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"

#include <QElapsedTimer>

namespace {

QString queryName(const QString& name) { return QStringLiteral("qrsds") + name; }
QString providerName(const QString& name) { return QStringLiteral("qrdsp") + name; }
QString dataSetName(const QString& name) { return QStringLiteral("qrcds") + name; }

QObject* child(QObject* owner, const QString& name)
{
    // Searching direct children only keeps a component of the same name deeper in the tree from
    // being reused or deleted. A null owner gives null, which makes FreeNamedQuery do nothing for
    // it.
    return owner ? owner->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

// Finds the owner's component of that name, or creates one; a component of another
// kind under the name is in the way.
template <typename T>
T* findOrCreate(QObject* owner, const QString& name)
{
    QObject* o = child(owner, name);
    if (!o) {
        T* made = new T(owner);
        made->setObjectName(name);
        return made;
    }
    T* t = qobject_cast<T*>(o);
    if (!t)
        throw DataSetError(QStringLiteral("Já existe um componente chamado %1").arg(name));
    return t;
}

} // namespace

ClientDataSet* CreateNamedQuery(QObject* owner, DbConnection& connection, const QString& name, const QString& sql)
{
    if (!owner)
        throw DataSetError(QStringLiteral("Consulta %1 sem dono").arg(name));
    // Checked before anything is rewired, so an open dataset keeps its SQL and rows when this
    // throws. An object of another kind casts to null here and is refused later by findOrCreate.
    if (auto* open = qobject_cast<ClientDataSet*>(child(owner, dataSetName(name))); open && open->Active())
        throw DataSetError(QStringLiteral("O componente %1 ainda está aberto").arg(dataSetName(name)));
    auto* query = findOrCreate<SqlQuery>(owner, queryName(name));
    auto* provider = findOrCreate<SqlProvider>(owner, providerName(name));
    auto* cds = findOrCreate<ClientDataSet>(owner, dataSetName(name));
    query->SetConnection(&connection);
    query->SetSQL(sql);
    provider->SetFetchMetadata(false);
    provider->SetDataSet(query);
    cds->SetProvider(provider);
    // A reused, closed dataset could still carry settings of its last use, so they are cleared
    // along with the new wiring.
    cds->SetCommandText(QString());
    cds->ClearAggregates();
    cds->ClearParams();
    return cds;
}

ClientDataSet* OpenNamedQuery(QObject* owner, DbConnection& connection, const QString& name, const QString& sql,
                              const QVariantMap& params)
{
    const bool timed = Config().SQLLog;
    QElapsedTimer timer;
    if (timed)
        timer.start();
    ClientDataSet* cds = nullptr;
    try {
        cds = CreateNamedQuery(owner, connection, name, sql);
    } catch (const DataSetError&) {
        // An earlier caller left the trio behind: free it and build it afresh.
        FreeNamedQuery(owner, name);
        // Outside any try block, so a second failure reaches the caller; a null owner ends here,
        // because freeing changes nothing for it.
        cds = CreateNamedQuery(owner, connection, name, sql);
    }
    try {
        // Binding sits inside the try as well: a parameter the dataset refuses is logged and gives
        // nullptr, just like a failed open.
        for (auto it = params.constBegin(); it != params.constEnd(); ++it)
            cds->SetParam(it.key(), it.value());
        cds->Open();
    } catch (const DataSetError& e) {
        WriteLog(QStringLiteral("Erro ao executar query ") + sql + QStringLiteral(" - ") + e.message());
        cds = nullptr;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar query ") + sql + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
        cds = nullptr;
    }
    // Written after the catch blocks, so a failed open is timed too, and its error line comes
    // first.
    if (timed)
        WriteLog(QStringLiteral("Open Query demorou (%1 ms \r%2").arg(timer.elapsed()).arg(sql));
    return cds;
}

ClientDataSet* OpenNamedQuery(QObject* owner, const QString& name, const QString& sql, const QVariantMap& params)
{
    return OpenNamedQuery(owner, SqlConection(), name, sql, params);
}

void FreeNamedQuery(QObject* owner, const QString& name)
{
    // Deleting a component cannot fail here, so the day-log line "Erro ao destruir
    // componente " has no cause left to report.
    for (const QString& n : {dataSetName(name), providerName(name), queryName(name)})
        delete child(owner, n);
}

bool HasChangedFields(const RecordChange& delta)
{
    for (int i = 0; i < delta.fieldCount(); ++i) {
        // Both conditions must hold on the same field: a joined column with a new value but
        // without InUpdate does not count.
        if (delta.field(i).providerFlags.testFlag(ProviderFlag::InUpdate) && delta.hasNewValue(i))
            return true;
    }
    return false;
}

void SkipUnchangedRecords(DataSetProvider* provider)
{
    provider->SetBeforeUpdateRecord([](const RecordChange& c, bool& applied) {
        if (c.kind == UpdateKind::Modify && !HasChangedFields(c))
            applied = true;
    });
}
