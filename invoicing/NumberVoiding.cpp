/*
 * Finds invoice numbers that have no protocol, records them in NFINUTILIZED and has the marked
 * ones voided at the authority. A search or the clerk feeds AddNumberToVoid(), LoadVoidedNumbers()
 * shows the rows in the module's list, and VoidMarkedNumbers() works from the marks in that list,
 * so the list must be open before it is called. Before each request the number is checked against
 * invoices still waiting for an answer. NFI_STATUS carries the state of a row: it is inserted as
 * 'A' and becomes 'I' once the authority's answer counts as voided.
 */
#include "invoicing/NumberVoiding.h"

#include "core/base/DayLog.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/Sequences.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/FiscalCalls.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/fiscal/ws/NfeWebServices.h"

#include <QDate>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

const QString kVoided = QStringLiteral("NF-e Inutilizada com sucesso!");
const QString kJustification = QStringLiteral("NUMERACAO DE NOTA INEXISTENTE");

QString str(const ClientDataSet& rows, const char* field)
{
    return rows.FieldByName(QString::fromLatin1(field))->asString().trimmed();
}

// Empty or non-numeric text gives 0, and the callers treat 0 and below as no company chosen.
int companyCode(const QString& text)
{
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    return ok ? id : 0;
}

// RDB$DATABASE holds a single row in Firebird, which makes it the usual source for the server's
// date. The local clock steps in when the value is not a valid date.
QDate serverDay(DbConnection& db)
{
    const QDate day = db.queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    return day.isValid() ? day : QDate::currentDate();
}

} // namespace

// Taking the "already voided" answers as success lets a row recover: if a request reached the
// authority but its reply was lost, the row stays open and the next attempt closes it.
bool VoidingAnswerVoids(int cStat)
{
    return cStat == 102 || cStat == 206 || cStat == 256 || cStat == 563;
}

NumberVoiding::NumberVoiding(TDmDriveSale& dm, TDmConexao& conexao)
    : m_dm(dm)
    , m_conexao(conexao)
{
}

// An empty text means the gap may be examined. The width is found - expected: from 10 to 1010 is
// 1000 numbers and passes, from 10 to 1011 is 1001 and gives the notice, which names 9 as the last
// number before the jump.
QString NumberVoiding::gapTooWide(const NumberGap& gap)
{
    if (gap.found - gap.expected <= kMaxExaminedGap)
        return QString();
    return QStringLiteral("A numeração das NF-e salta de %1 para %2 (%3 números): verifique a numeração. Nenhum "
                          "número foi incluído para inutilização.")
        .arg(gap.expected - 1)
        .arg(gap.found)
        .arg(gap.found - gap.expected);
}

// Database errors are not caught here; both callers turn them into a Failure. An empty list of
// gaps runs no query, which also avoids an empty pair of brackets in the SQL.
int NumberVoiding::recordTaken(const std::vector<NumberGap>& gaps, int companyId, const VoidingModel& model)
{
    // The numbers have no index of their own: the runs are asked for together, so the
    // invoices are read once for a block of runs rather than once a run.
    constexpr size_t kBlock = 100;
    int recorded = 0;
    // With 250 gaps this makes three queries, for 100, 100 and 50 runs.
    for (size_t at = 0; at < gaps.size(); at += kBlock) {
        QStringList ranges;
        QVariantMap params{{QStringLiteral("COP"), companyId}};
        for (size_t i = at; i < std::min(at + kBlock, gaps.size()); ++i) {
            // Parameter names restart at 0 in each block. BETWEEN includes both ends, hence found
            // - 1: a gap from 10 to 15 asks for 10 to 14, leaving out 15, which was seen.
            ranges << QStringLiteral("DVS_NUMBER BETWEEN :A%1 AND :B%1").arg(i - at);
            params.insert(QStringLiteral("A%1").arg(i - at), gaps[i].expected);
            params.insert(QStringLiteral("B%1").arg(i - at), gaps[i].found - 1);
        }
        const DbResult taken = m_dm.Connection().query(
            QStringLiteral("SELECT DISTINCT DVS_NUMBER FROM DRIVESALE WHERE COP_ID = :COP AND DVS_NUMBERPROT IS NULL "
                           "AND (") +
                ranges.join(QStringLiteral(" OR ")) + QStringLiteral(") ORDER BY DVS_NUMBER"),
            params);
        for (int r = 0; r < taken.rowCount(); ++r)
            AddNumberToVoid(taken.value(r, 0).toInt(), companyId, model);
        // Numbers that already had a row count as well, because AddNumberToVoid() updates those
        // instead of inserting.
        recorded += taken.rowCount();
    }
    return recorded;
}

// The caller keeps `expected` from one document to the next, and it moves on whatever the outcome.
OutcomeWith<int> NumberVoiding::CheckNumberGap(int& expected, int found, int companyId, const VoidingModel& model)
{
    if (found <= expected) {
        ++expected;
        return {Outcome::Success(), 0};
    }
    const NumberGap gap{expected, found};
    // Moved before the lookup, so that a gap that is too wide or a database error does not leave
    // the caller waiting at the old number. With 10 expected and 14 found it becomes 14, and 10 to
    // 13 are looked up.
    expected = found;
    const QString tooWide = gapTooWide(gap);
    if (!tooWide.isEmpty())
        return {Outcome::Notice(tooWide), 0};
    try {
        return {Outcome::Success(), recordTaken({gap}, companyId, model)};
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao verificar numeração NF-e: ") + FiscalErrorText(e));
        return {Outcome::Failure(QStringLiteral("Erro ao verificar a numeração das NF-e"), FiscalErrorText(e)), 0};
    }
}

// The gaps were collected beforehand, so they can be looked up together. A gap that is too wide
// adds its notice and does not keep the others from being recorded.
Outcome NumberVoiding::CheckNumberGaps(const std::vector<NumberGap>& gaps, const QString& company,
                                       const VoidingModel& model)
{
    const int companyId = companyCode(company);
    if (companyId <= 0 || gaps.empty())
        return Outcome::NothingToDo();
    QStringList notices;
    std::vector<NumberGap> examined;
    for (const NumberGap& gap : gaps) {
        // Gaps where found is not above expected hold no numbers and are dropped without a notice.
        if (const QString tooWide = gapTooWide(gap); !tooWide.isEmpty())
            notices << tooWide;
        else if (gap.found > gap.expected)
            examined.push_back(gap);
    }
    try {
        recordTaken(examined, companyId, model);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao verificar numeração NF-e: ") + FiscalErrorText(e));
        return Outcome::Failure(QStringLiteral("Erro ao verificar a numeração das NF-e"), FiscalErrorText(e));
    }
    return notices.isEmpty() ? Outcome::Success() : Outcome::Notice(notices.join(QLatin1Char('\n')));
}

// The update comes first and its row count decides whether an insert is needed, which keeps a
// number from being added again on each search. NFI_STATUS is left alone by the update, so a row
// already voided stays 'I'.
void NumberVoiding::AddNumberToVoid(int number, int companyId, const VoidingModel& model)
{
    DbConnection& db = m_dm.Connection();
    const QDate day = serverDay(db);
    const QVariantMap values{{QStringLiteral("COP"), companyId},
                             {QStringLiteral("N"), number},
                             {QStringLiteral("MODEL"), model.model},
                             {QStringLiteral("SERIE"), model.serie},
                             {QStringLiteral("YEAR"), QString::number(day.year())}};
    const qint64 updated = db.execute(QStringLiteral("UPDATE NFINUTILIZED SET NFI_MODEL = :MODEL, NFI_SERIE = :SERIE, "
                                                     "NFI_YEAR = :YEAR WHERE COP_ID = :COP AND DVS_NUMBER = :N"),
                                      values);
    if (updated > 0)
        return;
    bool ok = false;
    const int id = NextSequence(db, QStringLiteral("NFI_ID"), &ok);
    // Without an id there is nothing to insert; the exception reaches the caller's handler, which
    // reports it as a failure.
    if (!ok)
        throw std::runtime_error("NFI_ID");
    QVariantMap insert = values;
    insert.insert(QStringLiteral("ID"), id);
    insert.insert(QStringLiteral("DAY"), day);
    db.execute(QStringLiteral("INSERT INTO NFINUTILIZED (NFI_ID, SYS_DATE, COP_ID, DVS_NUMBER, NFI_MODEL, NFI_SERIE, "
                              "NFI_YEAR, NFI_STATUS) VALUES (:ID, :DAY, :COP, :N, :MODEL, :SERIE, :YEAR, 'A')"),
               insert);
}

void NumberVoiding::LoadVoidedNumbers(int companyId, int firstNumber, int lastNumber)
{
    m_dm.OpenNfInutilized(companyId, firstNumber, lastNumber);
}

// The company is checked before the number, so a missing company is refused even when the number
// is empty.
Outcome NumberVoiding::AddNumberByHand(const QString& company, const QString& number)
{
    const int companyId = companyCode(company);
    if (companyId <= 0)
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("Informe a Empresa !"));
    if (number.trimmed().isEmpty())
        return Outcome::NothingToDo();
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (!ok || n <= 0)
        return Outcome::Refusal(QStringLiteral("DVS_NUMBER"), QStringLiteral("Informe somente números !"));
    try {
        // The join on COP.TNF_ID picks the model the company points to. The IS NULL test is needed
        // because NULL <> 'I' is not true in SQL, and a model without a status would otherwise
        // count as inactive.
        const DbResult model = m_dm.Connection().query(
            QStringLiteral("SELECT T.TNF_TEMPLATE, T.TNF_SERIE FROM TEMPLATENF T INNER JOIN COMPANY COP ON "
                           "COP.TNF_ID = T.TNF_ID WHERE (T.TNF_STATUS <> 'I' OR T.TNF_STATUS IS NULL) AND "
                           "T.TNF_TEMPLATE = '55' AND T.COP_ID = :COP"),
            {{QStringLiteral("COP"), companyId}});
        if (model.isEmpty())
            return Outcome::Refusal(QStringLiteral("COP_ID"),
                                    QStringLiteral("A Empresa não tem modelo 55 de NF-e ativo."));
        AddNumberToVoid(n, companyId,
                        {model.value(0, 0).toString().trimmed(), model.value(0, 1).toString().trimmed()});
        return Outcome::Success();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao criar NF-e para Inutilização [ ") + FiscalErrorText(e) +
                                QStringLiteral(" ]"));
    }
}

// Walks the invoices with this number that are in status 'W' and stops at the first one that holds
// it. No such invoice leaves the number free.
QString NumberVoiding::heldByWaitingInvoice(int number, int companyId, NfeWebServices& ws)
{
    const DbResult waiting = m_dm.Connection().query(
        QStringLiteral("SELECT DVS_ID, DVS_KEYACCESS FROM DRIVESALE WHERE COP_ID = :COP AND DVS_NUMBER = :N "
                       "AND DVS_STATUS = 'W'"),
        {{QStringLiteral("COP"), companyId}, {QStringLiteral("N"), number}});
    for (int r = 0; r < waiting.rowCount(); ++r) {
        const QString key = waiting.value(r, 1).toString().trimmed();
        // Without a key the authority cannot be asked, so the number is held back.
        if (key.isEmpty())
            return QStringLiteral("NF-e enviada sem chave gravada: consulte a SEFAZ antes de inutilizar.");
        const ProtocolQueryResult q = ws.queryProtocol(key);
        if (q.protocol && q.protocol->authorised()) {
            // The invoice proves to be authorised, so its protocol is recovered through the
            // module's invoice dataset, which is opened for this and closed afterwards. If the
            // recovery returns no protocol, the message uses the one from the query.
            m_dm.OpenInvoice(waiting.value(r, 0).toInt(), companyId);
            DriveSaleNfeService nfe(m_dm, m_conexao);
            nfe.SetConfigAdjust(m_adjust);
            const QString protocol = nfe.RecoverNfeProtocol(key);
            m_dm.cdsDriveSale->Close();
            return QStringLiteral("NF-e autorizada na SEFAZ (protocolo %1): o número não será inutilizado.")
                .arg(protocol.isEmpty() ? q.protocol->nProt : protocol);
        }
        // Just this answer lets the number go on to the next waiting invoice; any other status
        // holds it, since the invoice's fate is not settled.
        if (q.status.cStat != 217)
            return QStringLiteral("NF-e aguardando retorno da SEFAZ: ") + q.status.text();
    }
    return QString();
}

Outcome NumberVoiding::VoidMarkedNumbers(const QString& company, const VoidingModel& fallback)
{
    ClientDataSet& list = *m_dm.cdsNfInutilized;
    const int companyId = companyCode(company);
    // A closed or empty list is nothing to do and is tested before the company, so it raises no
    // complaint about a missing code.
    if (!list.Active() || list.IsEmpty())
        return Outcome::NothingToDo();
    if (companyId <= 0)
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("Informe a Empresa !"));
    struct Row {
        int id, number;
        QString model, serie, year;
    };
    // The marked rows are copied out first, so the requests and updates below run outside the walk
    // over the list.
    QList<Row> rows;
    ForEachListRow(list, [&] {
        if (str(list, "X") == QLatin1String("X") && str(list, "NFI_STATUS") != QLatin1String("I"))
            rows << Row{list.FieldByName(QStringLiteral("NFI_ID"))->asInteger(),
                        list.FieldByName(QStringLiteral("DVS_NUMBER"))->asInteger(), str(list, "NFI_MODEL"),
                        str(list, "NFI_SERIE"), str(list, "NFI_YEAR")};
    });
    if (rows.isEmpty())
        return Outcome::NothingToDo();
    DbConnection& db = m_dm.Connection();
    QString cnpj;
    std::unique_ptr<NfeWebServices> ws;
    // Document and client are prepared once for all rows; a failure here ends the call before any
    // number is sent.
    try {
        cnpj = db.queryValue(QStringLiteral("SELECT COP_DOC FROM COMPANY WHERE COP_ID = :COP"),
                             {{QStringLiteral("COP"), companyId}})
                   .toString()
                   .trimmed();
        ws = std::make_unique<NfeWebServices>(DriveSaleNfeConfig(m_conexao, companyId, QString(), m_adjust));
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao carregar a configuração da NF-e da Empresa"), FiscalErrorText(e));
    }
    // Lives until the function returns, including the early return from the catch below.
    const FiscalBusy busy(m_busy);
    bool anyVoided = false;
    QStringList notVoided;
    for (const Row& row : rows) {
        try {
            // Must come before the request: a number found authorised or still undecided is
            // reported and skipped, and the loop goes on.
            if (const QString held = heldByWaitingInvoice(row.number, companyId, *ws); !held.isEmpty()) {
                notVoided << QStringLiteral(" [%1] ").arg(row.number) + held;
                continue;
            }
            NfeVoiding request;
            request.CNPJ = cnpj;
            // The row's own model, series and year win; the browser's model and series fill in for
            // rows where they are empty.
            request.mod = (row.model.isEmpty() ? fallback.model : row.model).toInt();
            request.serie = (row.serie.isEmpty() ? fallback.serie : row.serie).toInt();
            // The request takes a two-digit year: 2024 becomes 24. A row without a usable year
            // gets the current one.
            request.ano = (row.year.toInt() > 0 ? row.year.toInt() : QDate::currentDate().year()) % 100;
            // First and last are the same number, so an answer concerns one row alone.
            request.nNFIni = request.nNFFin = row.number;
            request.xJust = kJustification;
            const VoidingResult answer = ws->voidNumbers(request);
            if (!VoidingAnswerVoids(answer.status.cStat)) {
                notVoided << QStringLiteral(" [%1] ").arg(row.number) + answer.status.xMotivo;
                continue;
            }
            // Written right after each answer, so an error on a later row does not undo what is
            // already recorded.
            db.execute(QStringLiteral("UPDATE NFINUTILIZED SET NFI_STATUS = 'I' WHERE NFI_ID = :ID"),
                       {{QStringLiteral("ID"), row.id}});
            WriteLog(QStringLiteral("NF-e %1 inutilizada: %2").arg(row.number).arg(answer.status.text()));
            anyVoided = true;
        } catch (const std::exception& e) {
            // Unlike a refusal by the authority, an exception ends the run; the remaining rows
            // keep their status and can be sent again.
            return Outcome::Failure(QStringLiteral("Erro ao transmitir Nf-e Inutilizada [ ") + FiscalErrorText(e) +
                                    QStringLiteral("]"));
        }
    }
    QStringList lines;
    if (anyVoided)
        lines << kVoided;
    lines << notVoided;
    return Outcome::Notice(lines.join(QLatin1Char('\r')));
}
