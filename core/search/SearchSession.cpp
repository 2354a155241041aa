#include "core/search/SearchSession.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <exception>

namespace {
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
    if (!m_kind)
        return false;
    const SearchStatement st = BuildSearchStatement(*m_kind, input, Filters);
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
        if (m_cds->IndexName() != kDescIndex) {
            m_cds->AddIndex(kDescIndex, field->name(), IndexOption::Descending);
            m_cds->SetIndexName(kDescIndex);
        } else {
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
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_cds->Active() || m_cds->IsEmpty())
        return refuse(QStringLiteral("Nenhum registro para exportar"));
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(file.constData());
    if (!book)
        return refuse(QStringLiteral("Não foi possível criar ") + path);
    lxw_doc_properties props{};
    const QByteArray title = QStringLiteral("Exportando dados do dbGrid para o Excel").toUtf8();
    props.title = const_cast<char*>(title.constData());
    workbook_set_properties(book, &props);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);

    const int columns = m_cds->FieldCount();
    std::vector<int> widths(size_t(columns), 0);
    for (int c = 0; c < columns; ++c) {
        const QString label = m_cds->Fields(c)->displayLabel();
        worksheet_write_string(sheet, 0, lxw_col_t(c), label.toUtf8().constData(), nullptr);
        widths[size_t(c)] = int(label.size());
    }
    const int rows = m_cds->VisibleRowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const DataField* f = m_cds->Fields(c);
            const QVariant v = m_cds->ValueAt(r, c);
            const QString text = v.isValid() ? FieldValue::ToText(v, f->type()) : QString();
            worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.toUtf8().constData(), nullptr);
            widths[size_t(c)] = std::max(widths[size_t(c)], int(text.size()));
        }
    }
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[size_t(c)], 80) + 2, nullptr);
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR)
        return refuse(QString::fromUtf8(lxw_strerror(rc)));
    return true;
}
