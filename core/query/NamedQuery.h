#pragma once
// Named ad-hoc queries: a query, a provider and a client dataset built at run time
// under one name on an owner ("qrsds" + name, "qrdsp" + name, "qrcds" + name), opened
// with SQL text, read, and freed by name. Two trios open at the same time on one
// owner need different names; a name is free again once FreeNamedQuery ran. The
// components are children of the owner, so an owner that goes away takes forgotten
// trios with it. The dataset fetches the whole result; it is meant for reading
// (metadata fetching is off, so nothing is flagged as a key).
// Values that come from outside the program go through the forms with bound
// parameters (":NAME" in the text, values in a QVariantMap), never into the text.
// UI thread only. Failures to open go to the day log; with Config().SQLLog on, every
// open also logs its time.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/RecordChange.h"
#include "platform/db/DbConnection.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// Finds or creates the three components on `owner` and wires them: the query on
// `connection` with `sql` (replacing any earlier text), the provider on the query,
// the client dataset on the provider with its parameters and aggregates cleared.
// Throws DataSetError when a component of one of those names is in the way (the
// client dataset of an earlier caller still open, or an object of another kind).
ClientDataSet* CreateNamedQuery(QObject* owner, DbConnection& connection, const QString& name, const QString& sql);

// Builds the trio and opens it. When building fails because an earlier caller left
// the trio behind, it is freed and built again; a second failure is thrown
// (DataSetError). Returns the open dataset, or nullptr when opening failed, after the
// day-log line "Erro ao executar query " + SQL + " - " + message; the trio then stays
// on the owner until FreeNamedQuery.
ClientDataSet* OpenNamedQuery(QObject* owner, DbConnection& connection, const QString& name, const QString& sql,
                              const QVariantMap& params = {});
// The same on the main connection SqlConection().
ClientDataSet* OpenNamedQuery(QObject* owner, const QString& name, const QString& sql, const QVariantMap& params = {});

// Frees "qrcds" + name, "qrdsp" + name and "qrsds" + name, in that order, each only
// when the owner holds a component of that name.
void FreeNamedQuery(QObject* owner, const QString& name);

// The before-update test of the data modules' providers: true when at least one
// field flagged to be written has a new value in the record (for an insert, any
// written field holding a value). Used as
//   provider->SetBeforeUpdateRecord([](const RecordChange& c, bool& applied) {
//       if (c.kind == UpdateKind::Modify && !HasChangedFields(c)) applied = true; });
// so that a modified record with nothing to write sends no UPDATE; inserted and
// deleted records always go to the database.
bool HasChangedFields(const RecordChange& delta);

// The before-update hook above, ready to install.
void SkipUnchangedRecords(DataSetProvider* provider);
