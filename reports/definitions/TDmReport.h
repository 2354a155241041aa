#pragma once
// The report definitions data module: one active definition (REPORT, parameter
// RPT_ID) with its filters (ITEMREPORT) and the users allowed to run it
// (REPORTXUSERS, with the user's name beside it, never written) nested, all written
// by one apply, a modified record whose written fields did not change sent nowhere;
// and what the filter dialog lists from the database's catalogue: the user tables
// (cdsTableSystem, column TABLE) and one table's columns (cdsFilterSystem, column
// FIELD, the table's name bound). The back office only edits definitions; the
// sibling report program runs their SQL, and nothing here runs it, previews it or
// checks it. Created on the session's shop connection at start-up (DmReport()) and
// kept until the program ends; the connection must outlive it. UI thread only.
// Opening and applying throw DataSetError, the catalogue reads DbError.

#include <QObject>
#include <QString>
#include <QStringList>

class ClientDataSet;
class DbConnection;
class SqlProvider;
class SqlQuery;

class TDmReport final : public QObject
{
    Q_OBJECT

public:
    explicit TDmReport(DbConnection& connection, QObject* parent = nullptr);
    ~TDmReport() override;

    DbConnection& connection() const { return m_connection; }

    SqlQuery* sqqReport;
    SqlQuery* sqqItemReport;
    SqlQuery* sqqReportUsers;
    SqlProvider* dspReport;
    ClientDataSet* cdsReport;
    ClientDataSet* cdsItemReport;
    ClientDataSet* cdsReportUsers;
    ClientDataSet* cdsTableSystem;
    ClientDataSet* cdsFilterSystem;

    // cdsTableSystem reopened: the tables that are not views and whose system flag
    // is 0 or empty, by name.
    void ListTables();
    // cdsFilterSystem reopened on the columns of `table` (blanks around it dropped, a
    // name in lower case read as the engine reads it), in their order; a table that
    // does not exist has none. ListedTable() is the table listed last.
    void ListColumns(const QString& table);
    const QString& ListedTable() const { return m_listedTable; }
    // The columns of `table` as the catalogue has them now, in their order.
    QStringList ColumnsOf(const QString& table) const;

private:
    ClientDataSet* catalogue(const char* name, const QString& sql);

    DbConnection& m_connection;
    QString m_listedTable;
};

// The program's report definitions data module on the session's shop connection.
TDmReport& DmReport();
