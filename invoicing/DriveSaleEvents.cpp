/*
 * Takes the loaded sales invoice out of use, or has the tax authority cancel or correct it, and
 * brings the database rows into line with the result. The actions start from the open dataset,
 * check the status and key, and hand refusals and questions back as an Outcome; after a question
 * the caller calls again with the answer and the checks run afresh. What the authority has
 * accepted can't be undone by a rollback, so cancelling commits that fact first if the follow-up
 * rows fail, and leaves those rows to a later call. Once an event has been tried, the invoice is
 * loaded again so that the dataset shows the stored state.
 */
#include "invoicing/DriveSaleEvents.h"

#include "core/base/DayLog.h"
#include "core/conexao/TDmConexao.h"
#include "core/helpers/Numbers.h"
#include "core/helpers/TextLayout.h"
#include "core/nfe/FiscalCalls.h"
#include "core/nfe/NfeEventRules.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <optional>

namespace {

// The question texts also serve as keys: the same constant is returned in Outcome::Question and
// looked up with answers.yes(). A text that differs between the two places would make the action
// ask again without end.
const QString kRetireQuestion = QStringLiteral("Deseja Excluir a NF-E não Processada ?");
const QString kCancelQuestion = QStringLiteral("Nota fiscal já processada, Deseja Cancelar ? ");
const QString kPaidText = QStringLiteral("Registro já baixado no Financeiro!");

// A column that is absent or null reads as an empty string, and blanks around the value are cut,
// so the status and key tests below can compare directly.
QString str(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FieldByName(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// Absent and null both read as 0. The counter update relies on this for TNF_ID, and the first
// correction letter for DVS_SEQLETCOR.
int integer(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FieldByName(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asInteger() : 0;
}


// The invoice's receivables block retiring and cancelling once one is paid or closed.
bool HasSettledReceivable(DbConnection& db, int invoiceId)
{
    // Inactive rows don't count. Among the others, status 'Z' or a payment date is enough, so one
    // paid instalment out of three already blocks the action.
    return db.prepareOnce(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE DVS_ID = :ID AND ACR_STATUS <> 'I' "
                                         "AND (ACR_STATUS = 'Z' OR ACR_DATEPAYMENT IS NOT NULL)"))
               .query(QVariantMap{{QStringLiteral("ID"), invoiceId}})
               .value(0, 0)
               .toInt() > 0;
}

// What every action reads first of the loaded invoice.
struct Loaded {
    int id;
    int company;
    QString status;
    QString key;
};

// The values are filled by position, here and again where callers unpack them with auto [id,
// company, status, key]. The two ints could be swapped without a compile error, so keep the order
// of Loaded. They are copies and stay usable after reopen() has reloaded the dataset.
Loaded ReadLoaded(const ClientDataSet& h)
{
    return {integer(h, "DVS_ID"), integer(h, "COP_ID"), str(h, "DVS_STATUS"), str(h, "DVS_KEYACCESS")};
}

// A cancelled or denied invoice takes no further event nor retirement.
Outcome RefuseClosed(const QString& status)
{
    // Success here means no more than that the status isn't closed. Callers test refused() and
    // then apply their own list of permitted statuses.
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("NF-E Cancelada! "));
    if (status == QLatin1String("N"))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("NF-E Denegada! "));
    return Outcome::Success();
}

// The result is true whenever the call returns; a database error leaves as an exception. The bool
// is there so that the step can be chained and passed around like the receivables one. Rows
// already 'I' are skipped, so a repeat changes nothing.
bool InactivateStock(DbConnection& db, DbTransaction& tx, int invoiceId)
{
    db.prepareOnce(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE DVS_ID = :ID AND PRS_STATUS <> 'I'"))
        .execute(tx, QVariantMap{{QStringLiteral("ID"), invoiceId}});
    return true;
}

// Same contract as InactivateStock: true or an exception, and a second run finds no rows left to
// change.
bool InactivateLinks(DbConnection& db, DbTransaction& tx, int invoiceId)
{
    db.prepareOnce(QStringLiteral("UPDATE DRIVESALEXORDERXPOINT SET DOP_STATUS = 'I' WHERE DVS_ID = :ID AND DOP_STATUS <> 'I'"))
        .execute(tx, QVariantMap{{QStringLiteral("ID"), invoiceId}});
    return true;
}

} // namespace

// Unlike the stock and link steps, a database error is logged and turned into false instead of
// being thrown. The caller must then leave without committing. An operation whose flag isn't "S"
// counts as done and its receivables are not touched.
bool InactivateDriveSaleReceivables(DbTransaction& tx, int invoiceId, const QString& flag)
{
    if (flag != QLatin1String("S"))
        return true;
    try {
        tx.execute(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_STATUS = 'I' WHERE DVS_ID = :ID AND ACR_STATUS <> 'I'"),
                   {{QStringLiteral("ID"), invoiceId}});
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Inativar Financeiro: ") + FiscalErrorText(e));
        return false;
    }
}

DriveSaleEventService::DriveSaleEventService(TDmDriveSale& dm, TDmConexao& conexao) : m_dm(dm), m_conexao(conexao) {}

// Built anew for each connection to the authority, so that the company passed in and the current
// m_adjust apply.
NfeServiceConfig DriveSaleEventService::config(int companyId) const
{
    return DriveSaleNfeConfig(m_conexao, companyId, QString(), m_adjust);
}

void DriveSaleEventService::reopen(int invoiceId, int companyId)
{
    m_dm.OpenInvoice(invoiceId, companyId);
}

// With no invoice loaded the answer is false as well. A 'W' invoice gives true even when it has a
// key, since its outcome is still open; RetireDriveSale then settles that by asking the authority.
bool DriveSaleEventService::Retires() const
{
    if (!m_dm.HasInvoice())
        return false;
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    return str(h, "DVS_STATUS") == QLatin1String("W") || str(h, "DVS_KEYACCESS").isEmpty();
}

// Runs in a fixed order: local checks, the authority's answer, the user's consent, then one
// transaction. An invoice being edited is left alone, because the dataset may then differ from the
// stored row.
Outcome DriveSaleEventService::RetireDriveSale(const Confirmations& answers)
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    const auto [id, company, status, key] = ReadLoaded(h);
    const QString finance = str(h, "TPT_GERFINAN");
    DbConnection& db = m_dm.Connection();
    if (const Outcome closed = RefuseClosed(status); closed.refused())
        return closed;
    // A positive list: a status added later can't be retired until it is named here.
    if (status != QLatin1String("O") && status != QLatin1String("P") && status != QLatin1String("W"))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("Esta nota não pode ser excluída."));
    // The receivables check is skipped only when both hold: the operation has TPT_GERFINAN 'N' and
    // the invoice has no key. With 'N' and a key it still runs.
    if (!(finance == QLatin1String("N") && key.isEmpty()) && HasSettledReceivable(db, id))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), kPaidText);

    // A document that may have reached the authority is asked for before it goes.
    if (status == QLatin1String("W") || (!key.isEmpty() && str(h, "DVS_NUMBERPROT").isEmpty())) {
        // The query goes by key, so a sent invoice without one can't be looked up. It is refused,
        // as retiring it could drop a document that the authority holds.
        if (key.isEmpty())
            return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                    QStringLiteral("NF-e enviada sem chave gravada: consulte a SEFAZ antes de excluir."));
        ProtocolQueryResult query;
        try {
            NfeWebServices ws(config(company));
            const FiscalBusy busy(m_busy);
            query = ws.queryProtocol(key);
        } catch (const std::exception& e) {
            // No answer is not taken as "not received": the method ends here and no row has been
            // changed.
            return Outcome::Failure(QStringLiteral("A NF-e não foi excluída: não foi possível consultar a SEFAZ."),
                                    FiscalErrorText(e));
        }
        const int cStat = query.status.cStat;
        if (query.protocol && query.protocol->authorised()) {
            // The authority holds it authorised: its protocol is stored and it stays.
            DriveSaleNfeService nfe(m_dm, m_conexao);
            nfe.SetConfigAdjust(m_adjust);
            // The recovery by key is tried first. If it yields no protocol, the one from the query
            // just made is written directly, together with status 'P', so the number shown in the
            // refusal below isn't empty for lack of a recovery.
            QString protocol = nfe.RecoverNfeProtocol(key);
            if (protocol.isEmpty()) {
                protocol = query.protocol->nProt;
                db.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBERPROT = :P, DVS_STATUS = 'P' WHERE DVS_ID = :ID "
                                          "AND COP_ID = :COP"),
                           {{QStringLiteral("P"), protocol}, {QStringLiteral("ID"), id}, {QStringLiteral("COP"), company}});
            }
            // Reloads before refusing, so that the window shows the protocol and status just
            // stored.
            reopen(id, company);
            return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                    QStringLiteral("A NF-e está autorizada na SEFAZ (protocolo %1): o protocolo foi "
                                                   "gravado e a nota não pode ser excluída.")
                                        .arg(protocol));
        }
        // 217 is the one answer taken as proof that the authority doesn't have the invoice. Any
        // other code that came without an authorised protocol stops the retirement and shows the
        // authority's own text.
        if (cStat != 217)
            return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                    QStringLiteral("A NF-e não foi excluída: a SEFAZ não confirmou que não a recebeu.\n") +
                                        query.status.text());
    }

    // Asked after the query, so the user isn't asked about an invoice that has to stay. The call
    // that brings the answer passes through the checks and, where it applies, the query once more.
    if (!answers.yes(kRetireQuestion))
        return Outcome::Question(kRetireQuestion);

    const QString number = str(h, "DVS_NUMBER");
    const int model = integer(h, "TNF_ID");
    try {
        DbTransaction tx = db.begin();
        const QVariantMap p{{QStringLiteral("ID"), id}, {QStringLiteral("COP"), company}};
        tx.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'I' WHERE DVS_ID = :ID AND COP_ID = :COP"), p);
        // False comes from the receivables step; stock and link errors arrive in the catch below.
        // Both ways leave before commit(), so the status 'I' set above isn't kept on its own.
        if (!inactivateWithin(tx, id, finance))
            return Outcome::Failure(QStringLiteral("A NF-e não foi excluída: erro ao inativar o financeiro."));
        // The number is given again only while no later one was taken.
        if (!number.isEmpty() && model > 0) {
            try {
                // The comparison in WHERE does the check and the change in one statement. With
                // number 120 and TNF_SEQNFE 120 the counter becomes 119 and 120 is given again.
                // With TNF_SEQNFE at 121 no row matches and the counter stays, since stepping back
                // would give out a number already taken.
                tx.execute(QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = :N - 1 WHERE COP_ID = :COP "
                                          "AND TNF_ID = :TNF AND TNF_SEQNFE = :N"),
                           {{QStringLiteral("N"), number.toLongLong()}, {QStringLiteral("COP"), company},
                            {QStringLiteral("TNF"), model}});
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("Erro ao atualizar Sequence NF-e ") + FiscalErrorText(e));
                // Thrown on so that the commit is missed: an invoice isn't retired while its
                // counter update has failed.
                throw;
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("A NF-e não foi excluída."), FiscalErrorText(e));
    }
    // Comes after the commit; on a failure the invoice stays open in the module.
    m_dm.Discard();
    return Outcome::Success();
}

// Needs a loaded invoice, and `key` must belong to it: the issuer's document, number and id are
// read from the dataset, not passed in. Exceptions are logged and returned as a Failure. Recording
// the accepted event is left to CancelDriveSale.
OutcomeWith<DriveSaleCancellation> DriveSaleEventService::CancelDriveSaleNfe(const QString& key,
                                                                            const QString& protocol, int companyId,
                                                                            const QString& reason)
{
    using Result = OutcomeWith<DriveSaleCancellation>;
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    try {
        NfeWebServices ws(config(companyId));
        const FiscalBusy busy(m_busy);
        return SendNfeCancellation(
            ws, {key, str(h, "COP_DOC"), protocol, reason, str(h, "DVS_NUMBER"), integer(h, "DVS_ID")});
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro CancelNfe: ") + FiscalErrorText(e));
        return Result(Outcome::Failure(QStringLiteral("NF-e não cancelada"), FiscalErrorText(e)));
    }
}

// Neither begins nor commits. The steps run in order and stop at the first false, but stock and
// links report errors by throwing, so callers must handle both the false result and an exception.
bool DriveSaleEventService::inactivateWithin(DbTransaction& tx, int invoiceId, const QString& finance)
{
    DbConnection& db = m_dm.Connection();
    return InactivateStock(db, tx, invoiceId) && InactivateLinks(db, tx, invoiceId) &&
           InactivateDriveSaleReceivables(tx, invoiceId, finance);
}

// Can be repeated: rows already inactive are passed over. An empty list means that nothing is left
// to do. The names returned go straight into the notice shown to the user.
QStringList DriveSaleEventService::inactivateRows(int invoiceId)
{
    DbConnection& db = m_dm.Connection();
    const QVariantMap p{{QStringLiteral("ID"), invoiceId}};
    QStringList failed;
    // Read from the database through the invoice's operation, so the method needs just the id and
    // doesn't depend on what the dataset holds.
    const QString finance = db.queryValue(QStringLiteral("SELECT T.TPT_GERFINAN FROM DRIVESALE D INNER JOIN TYPEOPERATION T "
                                                         "ON T.TPT_ID = D.TPT_ID WHERE D.DVS_ID = :ID"),
                                          p)
                                .toString()
                                .trimmed();
    const auto stock = [&db, invoiceId](DbTransaction& tx) { return InactivateStock(db, tx, invoiceId); };
    const auto links = [&db, invoiceId](DbTransaction& tx) { return InactivateLinks(db, tx, invoiceId); };
    const auto receivables = [&](DbTransaction& tx) { return InactivateDriveSaleReceivables(tx, invoiceId, finance); };
    // All three together as a rule; one by one when that fails, to keep what can be done.
    try {
        DbTransaction tx = db.begin();
        // A false result falls through without a commit to the single steps below, just as an
        // exception does after it has been logged.
        if (inactivateWithin(tx, invoiceId, finance)) {
            tx.commit();
            return failed;
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao inativar as linhas da NF-e cancelada [%1]: %2").arg(invoiceId).arg(FiscalErrorText(e)));
    }
    // A transaction per step keeps one failure from undoing the others. If receivables fail, stock
    // and links stay inactive and the list holds only "financeiro".
    const auto step = [&](const QString& name, const std::function<bool(DbTransaction&)>& body) {
        try {
            DbTransaction tx = db.begin();
            if (!body(tx)) {
                // Nothing is logged here, because the step that returns false, the receivables
                // one, has already written its error to the log.
                failed << name;
                return;
            }
            tx.commit();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao inativar %1 da NF-e cancelada [%2]: %3")
                         .arg(name)
                         .arg(invoiceId)
                         .arg(FiscalErrorText(e)));
            failed << name;
        }
    };
    step(QStringLiteral("estoque"), stock);
    step(QStringLiteral("vínculos"), links);
    step(QStringLiteral("financeiro"), receivables);
    return failed;
}

void DriveSaleEventService::archive(int companyId, const QString& key, int type, int sequence,
                                    const QByteArray& procEvento) const
{
    ArchiveNfeEvent(m_dm.Connection(), companyId, key, type, sequence, procEvento);
}

// Everything that can refuse comes before the event is sent, because the authority's acceptance is
// final. After that point the method reports what it couldn't record and no longer refuses.
Outcome DriveSaleEventService::CancelDriveSale(const QString& reason, const Confirmations& answers)
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    const auto [id, company, status, key] = ReadLoaded(h);
    DbConnection& db = m_dm.Connection();
    if (const Outcome closed = RefuseClosed(status); closed.refused())
        return closed;
    // The key is required as well as the status, since it identifies the invoice in the event.
    if ((status != QLatin1String("P") && status != QLatin1String("D") && status != QLatin1String("Z")) || key.isEmpty())
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("Só uma NF-e autorizada pode ser cancelada."));
    // TPT_GERFINAN 'N' alone skips this check; retiring also wants an empty key for that.
    if (str(h, "TPT_GERFINAN") != QLatin1String("N") && HasSettledReceivable(db, id))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), kPaidText);
    // The limit as the shop has it now, not as it was when the window opened.
    m_dm.ClearParameterCache();
    const QString limit = m_dm.Parameter(QStringLiteral("CANCELDATESALE"), company).trimmed();
    const QDate issued = h.FieldByName(QStringLiteral("DVS_DATE"))->value().toDate();
    // An empty parameter means no day limit, and without a valid issue date there is no age to
    // compare.
    if (!limit.isEmpty() && issued.isValid()) {
        // Both ends are set to midnight so that whole days are compared, and today comes from the
        // server and not from this computer's clock. The limit itself is already too late: with
        // limit 2, ages 0 and 1 pass and age 2 is refused.
        const Money age = DateDiffDays(QDateTime(issued, QTime(0, 0)), QDateTime(m_dm.ServerDate(), QTime(0, 0)));
        if (age >= Money::fromInt(limit.toInt()))
            return Outcome::Refusal(QStringLiteral("DVS_DATE"),
                                    QStringLiteral("Data da NF-E já ultrapassada para cancelamento! "));
    }
    // The reason is checked after the consent, so the first call may come with an empty one just
    // to get the question.
    if (!answers.yes(kCancelQuestion))
        return Outcome::Question(kCancelQuestion);
    const QString text = reason.trimmed();
    if (text.isEmpty())
        return Outcome::Refusal(QStringLiteral("DVS_MESSAGECANCEL"), QStringLiteral(" NF-E não Cancelada !"));
    // Counted after trimming, so padding with blanks doesn't help: 14 characters are refused, 15
    // and 255 pass, 256 are refused.
    if (text.size() < 15 || text.size() > 255)
        return Outcome::Refusal(QStringLiteral("DVS_MESSAGECANCEL"),
                                QStringLiteral("A Justificativa deve ter no minimo 15 caracteres!"));

    // The reason is kept before the event leaves, whatever the authority answers.
    try {
        db.prepareOnce(QStringLiteral("UPDATE DRIVESALE SET DVS_MESSAGECANCEL = :R WHERE DVS_ID = :ID AND COP_ID = :COP"))
            .execute(QVariantMap{{QStringLiteral("R"), text}, {QStringLiteral("ID"), id}, {QStringLiteral("COP"), company}});
    } catch (const std::exception& e) {
        // If the reason can't be stored, no event is sent and the invoice stays as it was.
        return Outcome::Failure(QStringLiteral("NF-E não Cancelada: o motivo não foi gravado."), FiscalErrorText(e));
    }
    const OutcomeWith<DriveSaleCancellation> sent = CancelDriveSaleNfe(key, str(h, "DVS_NUMBERPROT"), company, text);
    // The status hasn't been touched yet. The reload shows the stored reason, and the authority's
    // refusal or the connection error goes to the caller unchanged.
    if (!sent.ok()) {
        reopen(id, company);
        return sent;
    }

    // Accepted: the cancellation is recorded whatever else fails. As a rule with its
    // follow-ups in one transaction; when that fails, on its own first.
    const auto record = [&](DbTransaction& tx) {
        // Used by both attempts below. Status, protocol and event XML go into the same
        // transaction, so a 'C' set here is not stored without its proof.
        db.prepareOnce(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'C', DVS_NUMBERPROTCAN = :P WHERE DVS_ID = :ID "
                                      "AND COP_ID = :COP"))
            .execute(tx, QVariantMap{{QStringLiteral("P"), sent.value.protocol}, {QStringLiteral("ID"), id}, {QStringLiteral("COP"), company}});
        db.prepareOnce(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_DATE, DVL_STATUS, SYS_DATE) "
                                      "VALUES (:ID, :X, CURRENT_DATE, 'C', CURRENT_TIMESTAMP)"))
            .execute(tx, QVariantMap{{QStringLiteral("ID"), id}, {QStringLiteral("X"), sent.value.procEvento}});
    };
    QStringList failed;
    bool whole = false;
    try {
        DbTransaction tx = db.begin();
        record(tx);
        // The dataset still holds the values from before the event, which is why TPT_GERFINAN can
        // be read here. If the receivables fail, nothing is committed and `whole` stays false.
        if (inactivateWithin(tx, id, str(h, "TPT_GERFINAN"))) {
            tx.commit();
            whole = true;
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao inativar as linhas da NF-e cancelada [%1]: %2").arg(id).arg(FiscalErrorText(e)));
    }
    // Second attempt with the record alone. The stock, links and receivables have just failed as a
    // group and must not hold back a cancellation that the authority has accepted.
    if (!whole) {
        try {
            DbTransaction tx = db.begin();
            record(tx);
            tx.commit();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao gravar o cancelamento da NF-e [%1] protocolo %2: %3")
                         .arg(key, sent.value.protocol, FiscalErrorText(e)));
            // The authority has cancelled but neither transaction was committed, so the invoice
            // still has its earlier status. That lets the user run the cancellation again, and the
            // protocol is given in both log and message.
            reopen(id, company);
            return Outcome::Failure(QStringLiteral("NF-e cancelada na SEFAZ (protocolo %1), mas o cancelamento não foi "
                                                   "gravado: cancele novamente para gravá-lo.")
                                        .arg(sent.value.protocol),
                                    FiscalErrorText(e));
        }
        // Reached only with the record committed; whatever fails from here on can be taken up by
        // FinishCancellation.
        failed = inactivateRows(id);
    }
    // 110111 is the cancellation's event type and 1 its sequence; correction letters use 110110
    // with a rising sequence.
    archive(company, key, 110111, 1, sent.value.procEvento);
    reopen(id, company);
    if (!failed.isEmpty())
        return Outcome::Notice(QStringLiteral("NF-E Cancelada com sucesso!!\nNão foi possível inativar: ") +
                               failed.join(QStringLiteral(", ")) +
                               QStringLiteral(". Isso será concluído ao abrir a nota novamente."));
    return Outcome::Notice(QStringLiteral("NF-E Cancelada com sucesso!!"));
}

// Meant to be called freely after a load: for an invoice that isn't 'C', or has no active rows, it
// ends without writing.
Outcome DriveSaleEventService::FinishCancellation()
{
    if (!m_dm.HasInvoice() || m_dm.Editing() || str(*m_dm.cdsDriveSale, "DVS_STATUS") != QLatin1String("C"))
        return Outcome::NothingToDo();
    const int id = integer(*m_dm.cdsDriveSale, "DVS_ID");
    const int company = integer(*m_dm.cdsDriveSale, "COP_ID");
    const QVariantMap p{{QStringLiteral("ID"), id}};
    DbConnection& db = m_dm.Connection();
    // Adds three counts, so 2 stock rows, no link and 1 receivable give 3 and the work is taken
    // up. Receivables count only with TPT_GERFINAN 'S', the same condition under which they are
    // set inactive; otherwise the sum could never reach 0 for the other operations. RDB$DATABASE
    // is Firebird's one-row table, used to select a plain expression.
    const int active =
        db.queryValue(QStringLiteral("SELECT (SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE DVS_ID = :ID AND PRS_STATUS <> 'I') + "
                                     "(SELECT COUNT(*) FROM DRIVESALEXORDERXPOINT WHERE DVS_ID = :ID AND DOP_STATUS <> 'I') + "
                                     "(SELECT COUNT(*) FROM ACCOUNTRECEIVABLE A INNER JOIN DRIVESALE D ON D.DVS_ID = A.DVS_ID "
                                     "INNER JOIN TYPEOPERATION T ON T.TPT_ID = D.TPT_ID WHERE A.DVS_ID = :ID "
                                     "AND A.ACR_STATUS <> 'I' AND T.TPT_GERFINAN = 'S') FROM RDB$DATABASE"),
                      p)
            .toInt();
    if (active == 0)
        return Outcome::NothingToDo();
    const QStringList failed = inactivateRows(id);
    reopen(id, company);
    if (!failed.isEmpty())
        return Outcome::Notice(QStringLiteral("NF-E Cancelada: ainda não foi possível inativar ") +
                               failed.join(QStringLiteral(", ")) + QStringLiteral(" (veja o log do dia)."));
    // Finishing without failures is silent: the user was already told of the cancellation.
    return Outcome::NothingToDo();
}

QString DriveSaleEventService::CorrectionText(const QString& fields, const QString& corrections)
{
    return CorrectionLetterText(fields, corrections);
}

// The sequence and the letter's XML are saved together, so DVS_SEQLETCOR can't run ahead of the
// stored letter. `error` is set only when the result is false.
bool DriveSaleEventService::storeLetter(int invoiceId, int sequence, const QByteArray& procEvento, QString& error)
{
    try {
        DbTransaction tx = m_dm.Connection().begin();
        const QVariantMap p{{QStringLiteral("ID"), invoiceId}, {QStringLiteral("X"), procEvento}};
        tx.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_SEQLETCOR = :S WHERE DVS_ID = :ID"),
                   {{QStringLiteral("S"), sequence}, {QStringLiteral("ID"), invoiceId}});
        // The count of changed rows decides between replacing and inserting. Letter 1 finds no 'L'
        // row and inserts it; letter 2 overwrites that row and DVS_SEQLETCOR goes from 1 to 2.
        const qint64 replaced = tx.execute(QStringLiteral("UPDATE DRIVEXML SET DVL_XML = :X, DVL_DATE = CURRENT_DATE, "
                                                          "SYS_DATE = CURRENT_TIMESTAMP WHERE DVS_ID = :ID "
                                                          "AND DVL_STATUS = 'L'"),
                                           p);
        if (replaced == 0)
            tx.execute(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_DATE, DVL_STATUS, SYS_DATE) "
                                      "VALUES (:ID, :X, CURRENT_DATE, 'L', CURRENT_TIMESTAMP)"),
                       p);
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        error = FiscalErrorText(e);
        WriteLog(QStringLiteral("Erro ao gravar a CC-e da NF-e [%1] sequência %2: %3").arg(invoiceId).arg(sequence).arg(error));
        return false;
    }
}

Outcome DriveSaleEventService::SendCorrectionLetter(const QString& fields, const QString& corrections)
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    const auto [id, company, status, key] = ReadLoaded(h);
    if (const Outcome closed = RefuseClosed(status); closed.refused())
        return closed;
    // Stricter than cancelling: the authorisation protocol must already be stored, not just the
    // key and a fitting status.
    if (key.isEmpty() || str(h, "DVS_NUMBERPROT").isEmpty() ||
        (status != QLatin1String("P") && status != QLatin1String("D") && status != QLatin1String("Z")))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                QStringLiteral("Só é possível fazer uma Carta de Correção após a NF-e já ter sido "
                                               "processada!"));
    const OutcomeWith<QString> text = CheckCorrectionLetter(fields, corrections);
    if (!text.ok())
        return text;
    // Handed to the sending function, which calls it with the sequence and XML to keep. The copy
    // is archived only once the database has the letter; on false the cause is in `error`.
    const auto store = [&](int sequence, const QByteArray& proc, QString& error) {
        if (!storeLetter(id, sequence, proc, error))
            return false;
        archive(company, key, 110110, sequence, proc);
        return true;
    };
    Outcome sent;
    try {
        NfeWebServices ws(config(company));
        const FiscalBusy busy(m_busy);
        // DVS_SEQLETCOR is the last sequence stored here, 0 when there was no letter yet.
        sent = SendNfeCorrectionLetter(ws, {key, str(h, "COP_DOC"), text.value, integer(h, "DVS_SEQLETCOR"), id}, store);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao enviar CC-e [") + key + QStringLiteral("] ") + FiscalErrorText(e));
        sent = Outcome::Failure(QStringLiteral("CC-e não enviada"), FiscalErrorText(e));
    }
    // Reloaded after failures too, because `store` may have saved a letter before the error came.
    reopen(id, company);
    return sent;
}
