/*
 * Holds the datasets behind the editing of report definitions: one definition loaded by its key,
 * its filters and users linked to it by RPT_ID, and two lists of the database's tables and
 * columns. The constructor only wires them together; ListTables and ListColumns fill the lists on
 * request. ColumnsOf answers the registration checks with its own query and leaves those lists
 * alone. DmReport hands out the shared instance.
 */
#include "reports/definitions/TDmReport.h"

#include "reports/definitions/ReportDefinitionRegistrations.h"

#include "core/query/NamedQuery.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Views and system tables are left out; a null system flag counts as an ordinary table. Catalogue
// names are padded with blanks, hence the TRIM.
const char* const kTables = "SELECT TRIM(RDB$RELATION_NAME) AS \"TABLE\" FROM RDB$RELATIONS "
                            "WHERE RDB$VIEW_BLR IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1";

// Columns whose domain has a type the engine names (every stored column).
const char* const kColumns = "SELECT TRIM(RF.RDB$FIELD_NAME) AS FIELD FROM RDB$RELATION_FIELDS RF "
                             "INNER JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                             "WHERE RF.RDB$RELATION_NAME = :TABLE AND EXISTS (SELECT 1 FROM RDB$TYPES T "
                             "WHERE T.RDB$FIELD_NAME = 'RDB$FIELD_TYPE' AND T.RDB$TYPE = F.RDB$FIELD_TYPE) "
                             "ORDER BY RF.RDB$FIELD_POSITION";

// An unquoted name as the catalogue keeps it.
QString catalogueName(const QString& table)
{
    // " people " is looked up as PEOPLE, the form Firebird gives to names created without quotes.
    return table.trimmed().toUpper();
}

} // namespace

// The order matters: the queries come first because the provider and the details take them, and
// cdsReport must exist before the details are linked to it.
TDmReport::TDmReport(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("DmReport"));
    const auto query = [this](const char* name, const char* sql) {
        auto* q = new SqlQuery(this);
        q->setObjectName(QString::fromLatin1(name));
        q->SetConnection(&m_connection);
        q->SetSQL(QString::fromLatin1(sql));
        return q;
    };
    sqqReport = query("sqqReport", "SELECT RPT_ID, RPT_NAME, RPT_STATUS, SYS_DATE, RPT_MENU, RPT_QUERY FROM REPORT "
                                   "WHERE RPT_ID = :RPT_ID AND RPT_STATUS = 'A'");
    sqqItemReport = query("sqqItemReport", "SELECT IPT_ID, RPT_ID, IPT_FILTER, IPT_DATATYPE, IPT_NAME, SYS_DATE, IPT_TABLE, "
                                           "IPT_FIELD FROM ITEMREPORT WHERE RPT_ID = :RPT_ID");
    // The LEFT JOIN keeps a row whose user no longer exists, with a null name.
    sqqReportUsers = query("sqqReportUsers", "SELECT RXU.RPT_ID, RXU.USU_ID, RXU.SYS_DATE, USU.USU_NAME FROM REPORTXUSERS RXU "
                                             "LEFT JOIN USERS USU ON USU.USU_ID = RXU.USU_ID WHERE RXU.RPT_ID = :RPT_ID");

    dspReport = new SqlProvider(this);
    dspReport->setObjectName(QStringLiteral("dspReport"));
    dspReport->SetDataSet(sqqReport);
    SkipUnchangedRecords(dspReport);
    cdsReport = new ClientDataSet(this);
    cdsReport->setObjectName(QStringLiteral("cdsReport"));
    cdsReport->SetProvider(dspReport);
    // A new definition's placeholder key is replaced at its save; its filters and
    // users follow it, and go with it.
    cdsReport->SetCascadeDeletes(true);
    cdsReport->SetCascadeUpdates(true);
    // A definition deleted meanwhile by another window is not written over.
    cdsReport->DeclareField(QStringLiteral("RPT_STATUS"))->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);

    // A detail gets the query's text and a link to cdsReport, and is given no provider here.
    const auto detail = [this](SqlQuery* source, const char* name) {
        auto* cds = new ClientDataSet(this);
        cds->setObjectName(QString::fromLatin1(name));
        cds->SetCommandText(source->SQL());
        cds->SetMasterLink(cdsReport, {{QStringLiteral("RPT_ID"), QStringLiteral("RPT_ID")}});
        return cds;
    };
    cdsItemReport = detail(sqqItemReport, "cdsItemReport");
    // Changes only the shown text: a stored SER reads as PESQUISA, and an unknown code shows as it
    // is.
    cdsItemReport->DeclareField(QStringLiteral("IPT_DATATYPE"))->setOnGetText([](const DataField& f) {
        return ReportChoiceCaption(ReportFilterTypes(), f.asString());
    });
    cdsReportUsers = detail(sqqReportUsers, "cdsReportUsers");
    // The pair is the table's key.
    for (const char* key : {"RPT_ID", "USU_ID"})
        cdsReportUsers->DeclareField(QString::fromLatin1(key))->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);

    cdsTableSystem = catalogue("TableSystem", QString::fromLatin1(kTables));
    cdsFilterSystem = catalogue("FilterSystem", QString::fromLatin1(kColumns));
}

TDmReport::~TDmReport() = default;

ClientDataSet* TDmReport::catalogue(const char* name, const QString& sql)
{
    SqlQuery* query = nullptr;
    SqlProvider* provider = nullptr;
    ClientDataSet* cds = MakeDataSetChain(this, m_connection, QString::fromLatin1(name), sql, query, provider);
    // Must follow MakeDataSetChain, since provider is null until that call fills it in.
    provider->SetFetchMetadata(false);
    return cds;
}

void TDmReport::ListTables()
{
    cdsTableSystem->Close();
    cdsTableSystem->Open();
}

void TDmReport::ListColumns(const QString& table)
{
    cdsFilterSystem->Close();
    cdsFilterSystem->ClearParams();
    cdsFilterSystem->SetParam(QStringLiteral("TABLE"), catalogueName(table));
    cdsFilterSystem->Open();
    // Set last, so the previous name stays if Open throws.
    m_listedTable = catalogueName(table);
}

QStringList TDmReport::ColumnsOf(const QString& table) const
{
    // Same SQL as ListColumns, so the checks and the list agree. An unknown or blank table gives
    // an empty result.
    const DbResult r = m_connection.query(QString::fromLatin1(kColumns), {{QStringLiteral("TABLE"), catalogueName(table)}});
    QStringList out;
    for (int i = 0; i < r.rowCount(); ++i)
        out << r.value(i, 0).toString();
    return out;
}

TDmReport& DmReport()
{
    // The QPointer turns null when the application object deletes the module, so a later call
    // builds a new one instead of returning a dangling reference. The connection is the session's
    // at the moment of creation.
    static QPointer<TDmReport> instance;
    if (!instance)
        instance = new TDmReport(CurrentSession().connection(), QCoreApplication::instance());
    return *instance;
}
