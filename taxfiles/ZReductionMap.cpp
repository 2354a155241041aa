/*
 * Runs one query over READZDAY for a period and keeps the rows in a client dataset together with
 * two sums. The constructor chains query, provider and list once; each accepted Search then closes
 * the list, sets the four parameters on it and opens it again. The gross and net totals are added
 * up in a pass over the opened rows, and TotalsText formats whatever the last pass left in them.
 */
#include "taxfiles/ZReductionMap.h"

#include "core/helpers/MoneyText.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"

namespace {

// A parameter of 0 switches its filter off: with :COMPANY = 0 the first half of the OR holds
// whatever the row's company is. DISTINCT merges rows only when all selected columns agree, and
// ORDER BY 1 sorts by the first column, EMPRESA.
const char* const kMapSql =
    "WITH DAYS AS (SELECT DISTINCT SYS_DATE, PST_ID FROM READZDAY WHERE SYS_DATE BETWEEN :START_DATE AND :END_DATE) "
    "SELECT * FROM (SELECT DISTINCT RDZ.COP_ID AS EMPRESA, RDZ.SYS_DATE AS DATAMOVIMENTO, RDZ.RDZ_CRZ AS CRZ, "
    "RDZ.PST_ID AS TERMINAL, COALESCE(RDZ.RDZ_STATUS, 'A') AS STATUS, RDZ.RDZ_NUMECF AS NUMERODOECF, "
    "RDZ.RDZ_DATEIMP AS DATAECF, RDZ.RDZ_NUMSERIE AS NUMERODESERIE, RDZ.RDZ_NUMSERIEMFD AS NUMERODESERIEMFD, "
    "RDZ.RDZ_COO AS COO, RDZ.RDZ_CRO AS CRO, RDZ.RDZ_NUMLOJA AS NUMEROLOJA, RDZ.RDZ_SALEBRT AS VALORVENDABRUTA, "
    "RDZ.RDZ_SALETOT AS VALORGRANDETOTAL, RDZ.RDZ_SALELIQ AS VALORVENDALIQUIDA, RDZ.RDZ_CANCICMS AS VALORCANCELAMENTO, "
    "RDZ.RDZ_DSCTICMS AS VALORDESCONTO "
    "FROM READZDAY RDZ INNER JOIN DAYS D ON D.SYS_DATE = RDZ.SYS_DATE AND D.PST_ID = RDZ.PST_ID "
    "WHERE RDZ.SYS_DATE BETWEEN :START_DATE AND :END_DATE AND COALESCE(RDZ.RDZ_STATUS, 'A') = 'A') M "
    "WHERE M.STATUS IS NOT NULL AND (:COMPANY = 0 OR M.EMPRESA = :COMPANY) "
    "AND (:TERMINAL = 0 OR M.TERMINAL = :TERMINAL) "
    "ORDER BY 1";

} // namespace

ZReductionMap::ZReductionMap(DbConnection& connection)
    : m_connection(connection),
      m_query(std::make_unique<SqlQuery>()),
      m_provider(std::make_unique<SqlProvider>()),
      m_list(std::make_unique<ClientDataSet>())
{
    m_query->SetConnection(&m_connection);
    m_query->SetSQL(QString::fromLatin1(kMapSql));
    m_provider->SetDataSet(m_query.get());
    m_list->SetProvider(m_provider.get());
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the complete types.
ZReductionMap::~ZReductionMap() = default;

Outcome ZReductionMap::Search(const QDate& start, const QDate& end, int company, const QString& terminal)
{
    if (!start.isValid())
        return Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("Informe a Data Inicial"));
    if (!end.isValid())
        return Outcome::Refusal(QStringLiteral("END_DATE"), QStringLiteral("Informe a Data Final"));
    if (start > end)
        return Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("A Data Inicial deve ser anterior à Data Final"));
    bool numeric = true;
    // Blank text becomes 0, which the query takes as all terminals. "12a" sets numeric to false
    // and "-3" gives a negative number, so both are refused below.
    const int terminalId = terminal.trimmed().isEmpty() ? 0 : terminal.trimmed().toInt(&numeric);
    if (!numeric || terminalId < 0)
        return Outcome::Refusal(QStringLiteral("TERMINAL"), QStringLiteral("Terminal inválido: %1").arg(terminal));

    // The refusals return before this point, so a refused search keeps the former rows and totals.
    m_list->Close();
    m_list->SetParam(QStringLiteral("START_DATE"), start);
    m_list->SetParam(QStringLiteral("END_DATE"), end);
    m_list->SetParam(QStringLiteral("COMPANY"), company);
    m_list->SetParam(QStringLiteral("TERMINAL"), terminalId);
    m_list->Open();

    m_gross = Money();
    m_net = Money();
    for (m_list->First(); !m_list->Eof(); m_list->Next()) {
        m_gross += m_list->FieldByName(QStringLiteral("VALORVENDABRUTA"))->asMoney();
        m_net += m_list->FieldByName(QStringLiteral("VALORVENDALIQUIDA"))->asMoney();
    }
    // The summing pass leaves the cursor past the last row, so it goes back to the start for
    // whoever shows the list.
    m_list->First();
    return Outcome::Success();
}

QString ZReductionMap::TotalsText() const
{
    const auto amount = [](Money m) { return QStringLiteral("R$ ") + FormatNumber(m, 2); };
    return QStringLiteral("  Total Venda Bruta: ") + amount(m_gross) + QString(10, QLatin1Char(' '))
        + QStringLiteral("Total Venda Liquida: ") + amount(m_net);
}
