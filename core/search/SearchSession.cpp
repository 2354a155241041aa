/*
 * Runs one search at a time through a chain of query, provider and client dataset, and leaves the
 * rows in the client dataset for sorting and export. A kind must be set before Search, which has
 * BuildSearchStatement turn kind, input and Filters into SQL and parameters, clears the old rows
 * and sort, then opens the dataset. SortByField and ExportToExcel work on the rows already loaded
 * and refuse when there are none. The sort direction has no member of its own: it is read from
 * which index is active.
 */
#include "core/search/SearchSession.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/spreadsheet/DataSetSheet.h"

#include <QElapsedTimer>

#include <exception>

namespace {
// Search, SortByField and SortedDescending all recognise a descending sort by this one name.
const QString kDescIndex = QStringLiteral("Desc");
}

SearchSession::SearchSession(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_query(new SqlQuery(this))
    , m_provider(new SqlProvider(this))
    , m_cds(new ClientDataSet(this))
{
    m_query->setObjectName(QStringLiteral("sqqlSearch"));
    m_provider->setObjectName(QStringLiteral("dspSearch"));
    m_cds->setObjectName(QStringLiteral("CdsSearch"));
    // The three parts are children of the session, so Qt deletes them together with it.
    m_query->SetConnection(&m_connection);
    m_provider->SetDataSet(m_query);
    // The rows are only read: nothing to learn from the system tables.
    m_provider->SetFetchMetadata(false);
    m_cds->SetProvider(m_provider);
}

void SearchSession::SetSearchKind(int kind)
{
    m_kind = FindSearchKind(kind);
}

bool SearchSession::Search(const SearchInput& input)
{
    // Without a kind nothing is closed, logged or recorded; the rows of an earlier search stay.
    if (!m_kind)
        return false;
    const SearchStatement st = BuildSearchStatement(*m_kind, input, Filters);
    // Stored before anything can fail, so `failed` logs this statement and not the previous one.
    m_lastSql = st.sql;
    auto failed = [this](const QString& why) {
        WriteLog(QStringLiteral("Erro na função OpenQuery - \r") + m_lastSql + QStringLiteral("\r") + why);
        WriteLog(QStringLiteral("Verificando conexão com banco de dados..."));
        return false;
    };
    try {
        // A new search starts unsorted.
        m_cds->Close();
        m_cds->SetIndexFieldNames(QString());
        if (m_cds->IndexNames().contains(kDescIndex, Qt::CaseInsensitive))
            m_cds->DeleteIndex(kDescIndex);
        // Checked only after the dataset is closed, so a refused search does not leave old rows on
        // show.
        if (!st.ok())
            return failed(st.error);
        m_cds->SetCommandText(st.sql);
        m_cds->ClearParams();
        for (auto it = st.params.cbegin(); it != st.params.cend(); ++it)
            m_cds->SetParam(it.key(), it.value());
        QElapsedTimer timer;
        timer.start();
        m_cds->Open();
        if (Config().SQLLog)
            WriteLog(QStringLiteral("Open Query demorou (") + QString::number(timer.elapsed()) + QStringLiteral(" ms \r") + st.sql);
        return true;
    } catch (const DataSetError& e) {
        return failed(e.message());
    } catch (const DbError& e) {
        return failed(e.message());
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    }
}

bool SearchSession::SortedDescending() const
{
    return m_cds->IndexName() == kDescIndex;
}

bool SearchSession::SortByField(const QString& fieldName)
{
    if (!m_cds->Active() || m_cds->IsEmpty())
        return false;
    DataField* field = m_cds->FindField(fieldName);
    if (!field || field->kind() != FieldKind::Data || IsBlobType(field->type()))
        return false;
    try {
        // The toggle looks at the active index, not the field: Nome sorts descending, then a click
        // on Codigo sorts Codigo ascending.
        if (m_cds->IndexName() != kDescIndex) {
            m_cds->AddIndex(kDescIndex, field->name(), IndexOption::Descending);
            m_cds->SetIndexName(kDescIndex);
        } else {
            // The index is deselected before it is deleted, and deleted so that the next
            // descending sort can add the same name again.
            m_cds->SetIndexName(QString());
            m_cds->DeleteIndex(kDescIndex);
            m_cds->SetIndexFieldNames(field->name());
        }
        m_cds->First();
        return true;
    } catch (const DataSetError& e) {
        WriteLog(QStringLiteral("Erro ao ordenar a pesquisa - ") + e.message());
        return false;
    }
}

bool SearchSession::ExportToExcel(const QString& path, QString* error) const
{
    if (!m_cds->Active() || m_cds->IsEmpty()) {
        if (error)
            *error = QStringLiteral("Nenhum registro para exportar");
        return false;
    }
    return WriteDataSetSheet(*m_cds, path, QStringLiteral("Exportando dados do dbGrid para o Excel"), error);
}
