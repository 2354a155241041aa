#pragma once
// The data side of the search dialog: the chain sqqlSearch -> dspSearch -> CdsSearch
// on the shop connection, the search of one kind with the caller's filters, the sort
// by a clicked column, and the copy of the rows into a spreadsheet file. The dialog
// gathers the input and shows the outcome. A QObject owned by its parent (the
// dialog); UI thread only. Never throws: failures are day-log lines and false.

#include "core/search/SearchKinds.h"
#include "core/search/SearchStatement.h"

#include <QObject>
#include <QString>

class ClientDataSet;
class DbConnection;
class SqlProvider;
class SqlQuery;

class SearchSession final : public QObject
{
    Q_OBJECT

public:
    // `connection` must outlive the session.
    SearchSession(DbConnection& connection, QObject* parent = nullptr);

    ClientDataSet* CdsSearch() const { return m_cds; }

    // Kind 1 to 51; an unknown number leaves the session without a kind.
    void SetSearchKind(int kind);
    // A kind of a caller's own, outside the catalogue; it must outlive the session.
    void SetSearchKind(const SearchKindDef& kind) { m_kind = &kind; }
    const SearchKindDef* Kind() const { return m_kind; }
    SearchFilters Filters;

    // Builds and runs the statement: drops any sort first, replaces the rows. False
    // after the day-log lines "Erro na função OpenQuery - \r<statement>\r<error>" and
    // "Verificando conexão com banco de dados..." (the dialog then shows its box).
    // With the SQLLog switch the time goes to the day log too.
    bool Search(const SearchInput& input);
    // The statement of the last search.
    const QString& LastStatement() const { return m_lastSql; }

    // The first sort by any column is descending, the next (by any column) ascending,
    // and so on. Only when rows are shown and the field is no blob; false otherwise.
    bool SortByField(const QString& fieldName);
    bool SortedDescending() const;

    // Writes the rows as a spreadsheet: the fields' labels in row 1, every row as text
    // below, the columns as wide as their texts. False (with `error`) when there is
    // nothing to write or the file cannot be written.
    bool ExportToExcel(const QString& path, QString* error = nullptr) const;

private:
    DbConnection& m_connection;
    SqlQuery* m_query;
    SqlProvider* m_provider;
    ClientDataSet* m_cds;
    const SearchKindDef* m_kind = nullptr;
    QString m_lastSql;
};
