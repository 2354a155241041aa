#pragma once
// The map of Z reductions for a period: the active reductions (status 'A' or none)
// with the day, printer and totals of each, one row per reduction even where the
// table holds it twice, optionally of one company and one terminal, and the period's
// gross and net totals. The list is a client dataset the map window shows. UI thread.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>

#include <memory>

class ClientDataSet;
class DbConnection;
class SqlProvider;
class SqlQuery;

class ZReductionMap
{
public:
    explicit ZReductionMap(DbConnection& connection);
    ~ZReductionMap();

    // Refuses an empty start date (field "START_DATE") or end date ("END_DATE"), a start
    // after the end and a terminal that is no number ("TERMINAL"); `company` 0 and
    // an empty terminal mean all.
    Outcome Search(const QDate& start, const QDate& end, int company, const QString& terminal);

    ClientDataSet* list() const { return m_list.get(); }
    Money grossTotal() const { return m_gross; }
    Money netTotal() const { return m_net; }
    // What the status bar shows for the totals.
    QString TotalsText() const;

private:
    DbConnection& m_connection;
    std::unique_ptr<SqlQuery> m_query;
    std::unique_ptr<SqlProvider> m_provider;
    std::unique_ptr<ClientDataSet> m_list;
    Money m_gross;
    Money m_net;
};
