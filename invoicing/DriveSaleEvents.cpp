#include "invoicing/DriveSaleEvents.h"

#include "core/base/DayLog.h"
#include "core/conexao/TDmConexao.h"
#include "core/helpers/Numbers.h"
#include "core/helpers/TextLayout.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/FiscalCalls.h"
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

const QString kRetireQuestion = QStringLiteral("Deseja Excluir a NF-E não Processada ?");
const QString kCancelQuestion = QStringLiteral("Nota fiscal já processada, Deseja Cancelar ? ");
const QString kPaidText = QStringLiteral("Registro já baixado no Financeiro!");

QString str(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FieldByName(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

int integer(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FieldByName(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asInteger() : 0;
}


// The batch of an invoice's event: its key followed by the time "hhmmss", or the key
// alone when that makes no batch number (fifteen digits at most).
qint64 EventBatchId(int invoiceId)
{
    const QString digits = QString::number(invoiceId) + QTime::currentTime().toString(QStringLiteral("hhmmss"));
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    return ok && digits.size() <= 15 ? id : invoiceId;
}

bool Registered(int cStat)
{
    return cStat == 135 || cStat == 136 || cStat == 155;
}

// A registered event of the key as the protocol query lists it.
struct HeldEvent {
    NfeEvent event;
    QByteArray proc;
};

QList<HeldEvent> HeldEvents(const ProtocolQueryResult& query, const char* type)
{
    QList<HeldEvent> held;
    for (const QByteArray& proc : query.eventProcs) {
        try {
            NfeEvent e = NfeEvent::fromXml(proc);
            if (e.tpEvento == QLatin1String(type) && Registered(e.result.cStat.toInt()))
                held.append({std::move(e), proc});
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Evento da consulta ilegível: ") + FiscalErrorText(e));
        }
    }
    return held;
}


// The invoice's receivables block retiring and cancelling once one is paid or closed.
bool HasSettledReceivable(DbConnection& db, int invoiceId)
{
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

Loaded ReadLoaded(const ClientDataSet& h)
{
    return {integer(h, "DVS_ID"), integer(h, "COP_ID"), str(h, "DVS_STATUS"), str(h, "DVS_KEYACCESS")};
}

// A cancelled or denied invoice takes no further event nor retirement.
Outcome RefuseClosed(const QString& status)
{
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("NF-E Cancelada! "));
    if (status == QLatin1String("N"))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("NF-E Denegada! "));
    return Outcome::Success();
}

bool InactivateStock(DbConnection& db, DbTransaction& tx, int invoiceId)
{
    db.prepareOnce(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE DVS_ID = :ID AND PRS_STATUS <> 'I'"))
        .execute(tx, QVariantMap{{QStringLiteral("ID"), invoiceId}});
    return true;
}

bool InactivateLinks(DbConnection& db, DbTransaction& tx, int invoiceId)
{
    db.prepareOnce(QStringLiteral("UPDATE DRIVESALEXORDERXPOINT SET DOP_STATUS = 'I' WHERE DVS_ID = :ID AND DOP_STATUS <> 'I'"))
        .execute(tx, QVariantMap{{QStringLiteral("ID"), invoiceId}});
    return true;
}

} // namespace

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

NfeServiceConfig DriveSaleEventService::config(int companyId) const
{
    return DriveSaleNfeConfig(m_conexao, companyId, QString(), m_adjust);
}

void DriveSaleEventService::reopen(int invoiceId, int companyId)
{
    m_dm.OpenInvoice(invoiceId, companyId);
}

bool DriveSaleEventService::Retires() const
{
    if (!m_dm.HasInvoice())
        return false;
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    return str(h, "DVS_STATUS") == QLatin1String("W") || str(h, "DVS_KEYACCESS").isEmpty();
}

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
    if (status != QLatin1String("O") && status != QLatin1String("P") && status != QLatin1String("W"))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("Esta nota não pode ser excluída."));
    if (!(finance == QLatin1String("N") && key.isEmpty()) && HasSettledReceivable(db, id))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), kPaidText);

    // A document that may have reached the authority is asked for before it goes.
    if (status == QLatin1String("W") || (!key.isEmpty() && str(h, "DVS_NUMBERPROT").isEmpty())) {
        if (key.isEmpty())
            return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                    QStringLiteral("NF-e enviada sem chave gravada: consulte a SEFAZ antes de excluir."));
        ProtocolQueryResult query;
        try {
            NfeWebServices ws(config(company));
            const FiscalBusy busy(m_busy);
            query = ws.queryProtocol(key);
        } catch (const std::exception& e) {
            return Outcome::Failure(QStringLiteral("A NF-e não foi excluída: não foi possível consultar a SEFAZ."),
                                    FiscalErrorText(e));
        }
        const int cStat = query.status.cStat;
        if (query.protocol && query.protocol->authorised()) {
            // The authority holds it authorised: its protocol is stored and it stays.
            DriveSaleNfeService nfe(m_dm, m_conexao);
            nfe.SetConfigAdjust(m_adjust);
            QString protocol = nfe.RecoverNfeProtocol(key);
            if (protocol.isEmpty()) {
                protocol = query.protocol->nProt;
                db.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBERPROT = :P, DVS_STATUS = 'P' WHERE DVS_ID = :ID "
                                          "AND COP_ID = :COP"),
                           {{QStringLiteral("P"), protocol}, {QStringLiteral("ID"), id}, {QStringLiteral("COP"), company}});
            }
            reopen(id, company);
            return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                    QStringLiteral("A NF-e está autorizada na SEFAZ (protocolo %1): o protocolo foi "
                                                   "gravado e a nota não pode ser excluída.")
                                        .arg(protocol));
        }
        if (cStat != 217)
            return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                    QStringLiteral("A NF-e não foi excluída: a SEFAZ não confirmou que não a recebeu.\n") +
                                        query.status.text());
    }

    if (!answers.yes(kRetireQuestion))
        return Outcome::Question(kRetireQuestion);

    const QString number = str(h, "DVS_NUMBER");
    const int model = integer(h, "TNF_ID");
    try {
        DbTransaction tx = db.begin();
        const QVariantMap p{{QStringLiteral("ID"), id}, {QStringLiteral("COP"), company}};
        tx.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'I' WHERE DVS_ID = :ID AND COP_ID = :COP"), p);
        if (!inactivateWithin(tx, id, finance))
            return Outcome::Failure(QStringLiteral("A NF-e não foi excluída: erro ao inativar o financeiro."));
        // The number is given again only while no later one was taken.
        if (!number.isEmpty() && model > 0) {
            try {
                tx.execute(QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = :N - 1 WHERE COP_ID = :COP "
                                          "AND TNF_ID = :TNF AND TNF_SEQNFE = :N"),
                           {{QStringLiteral("N"), number.toLongLong()}, {QStringLiteral("COP"), company},
                            {QStringLiteral("TNF"), model}});
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("Erro ao atualizar Sequence NF-e ") + FiscalErrorText(e));
                throw;
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("A NF-e não foi excluída."), FiscalErrorText(e));
    }
    m_dm.Discard();
    return Outcome::Success();
}

OutcomeWith<DriveSaleCancellation> DriveSaleEventService::CancelDriveSaleNfe(const QString& key,
                                                                            const QString& protocol, int companyId,
                                                                            const QString& reason)
{
    using Result = OutcomeWith<DriveSaleCancellation>;
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    const QString number = str(h, "DVS_NUMBER");
    try {
        NfeWebServices ws(config(companyId));
        const FiscalBusy busy(m_busy);
        const ServiceStatusResult s = ws.status();
        if (!s.inOperation())
            return Result(Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text()));

        // What the authority holds of the key settles an answer it already gave.
        auto held = [&ws, &key]() -> std::optional<DriveSaleCancellation> {
            const QList<HeldEvent> events = HeldEvents(ws.queryProtocol(key), NfeEvent::Cancellation);
            if (events.isEmpty())
                return std::nullopt;
            return DriveSaleCancellation{events.first().event.result.nProt, events.first().proc,
                                         events.first().event.result.cStat.toInt()};
        };

        NfeEvent ev;
        ev.chNFe = key;
        ev.CNPJ = str(h, "COP_DOC");
        ev.dhEvento = QDateTime::currentDateTime();
        ev.tpEvento = QString::fromLatin1(NfeEvent::Cancellation);
        ev.nSeqEvento = 1; // the cancellation occurs once
        ev.xJust = RemoveAccents(reason).trimmed();
        ev.nProt = protocol.trimmed();
        if (ev.nProt.isEmpty()) {
            const ProtocolQueryResult q = ws.queryProtocol(key);
            if (q.protocol)
                ev.nProt = q.protocol->nProt;
        }
        const qint64 batch = EventBatchId(integer(h, "DVS_ID"));
        EventBatchResult sent;
        try {
            sent = ws.sendEvents(batch, {ev});
        } catch (const FiscalServiceError& e) {
            if (!e.outcomeUnknown())
                throw;
            if (const auto found = held())
                return Result(Outcome::Success(), *found);
            return Result(Outcome::Failure(QStringLiteral("O cancelamento não foi confirmado pela SEFAZ: refaça o "
                                                          "procedimento."),
                                           e.message()));
        }
        if (sent.events.isEmpty())
            return Result(Outcome::Failure(
                QStringLiteral("Ocorreram erros ao tentar efetuar o cancelamento:") + QStringLiteral("\r\n\r") +
                QStringLiteral("Lote: ") + QString::number(batch) + QStringLiteral("\r\n\r") + QStringLiteral("Ambiente: ") +
                QString::number(int(sent.environment)) + QStringLiteral("\r\n\r") + QStringLiteral("Orgao: ") +
                QString::number(sent.cOrgao) + QStringLiteral("\r\n\r") + QStringLiteral("Status: ") +
                QString::number(sent.batch.cStat) + QStringLiteral("\r\n\r") + QStringLiteral("Motivo: ") +
                sent.batch.xMotivo));
        const EventResult& answer = sent.events.first();
        const int cStat = answer.status.cStat;
        if (answer.registered() && !answer.procEvento.isEmpty())
            return Result(Outcome::Success(), DriveSaleCancellation{answer.nProt, answer.procEvento, cStat});
        // Already registered (a repeated event, or a cancelled document): the
        // authority's own record is the one kept.
        if (cStat == 573 || cStat == 218)
            if (const auto found = held())
                return Result(Outcome::Success(), *found);
        Result refused(cStat == 594 ? Outcome::Failure(QStringLiteral("Rejeição NF-e [") + number +
                                                       QStringLiteral("] não cancelada ") + QLatin1Char('\r') +
                                                       QStringLiteral("Refaça o procedimento ! "))
                                    : Outcome::Failure(QStringLiteral("Ocorreu o seguinte erro ao cancelar a NF-e ") +
                                                       QLatin1Char('\r') + QStringLiteral("Código[ ") +
                                                       QString::number(cStat) + QStringLiteral(" ]") + QLatin1Char('\r') +
                                                       QStringLiteral("Motivo[ ") + answer.status.xMotivo +
                                                       QStringLiteral(" ]")));
        refused.value.cStat = cStat;
        return refused;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro CancelNfe: ") + FiscalErrorText(e));
        return Result(Outcome::Failure(QStringLiteral("NF-e não cancelada"), FiscalErrorText(e)));
    }
}

bool DriveSaleEventService::inactivateWithin(DbTransaction& tx, int invoiceId, const QString& finance)
{
    DbConnection& db = m_dm.Connection();
    return InactivateStock(db, tx, invoiceId) && InactivateLinks(db, tx, invoiceId) &&
           InactivateDriveSaleReceivables(tx, invoiceId, finance);
}

QStringList DriveSaleEventService::inactivateRows(int invoiceId)
{
    DbConnection& db = m_dm.Connection();
    const QVariantMap p{{QStringLiteral("ID"), invoiceId}};
    QStringList failed;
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
        if (inactivateWithin(tx, invoiceId, finance)) {
            tx.commit();
            return failed;
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao inativar as linhas da NF-e cancelada [%1]: %2").arg(invoiceId).arg(FiscalErrorText(e)));
    }
    const auto step = [&](const QString& name, const std::function<bool(DbTransaction&)>& body) {
        try {
            DbTransaction tx = db.begin();
            if (!body(tx)) {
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
    const QString folder = m_dm.Connection()
                               .prepareOnce(QStringLiteral("SELECT COP_PATHXML FROM COMPANY WHERE COP_ID = :COP"))
                               .query(QVariantMap{{QStringLiteral("COP"), companyId}})
                               .value(0, 0)
                               .toString()
                               .trimmed();
    if (folder.isEmpty())
        return;
    const QString name = QStringLiteral("%1-%2-%3-procEventoNFe.xml").arg(key).arg(type).arg(sequence, 2, 10, QLatin1Char('0'));
    QFile file(QDir(folder).filePath(name));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(procEvento) != procEvento.size())
        WriteLog(QStringLiteral("Erro ao Criar Diretório: ") + folder + QStringLiteral(" ") + file.errorString());
}

Outcome DriveSaleEventService::CancelDriveSale(const QString& reason, const Confirmations& answers)
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    const auto [id, company, status, key] = ReadLoaded(h);
    DbConnection& db = m_dm.Connection();
    if (const Outcome closed = RefuseClosed(status); closed.refused())
        return closed;
    if ((status != QLatin1String("P") && status != QLatin1String("D") && status != QLatin1String("Z")) || key.isEmpty())
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), QStringLiteral("Só uma NF-e autorizada pode ser cancelada."));
    if (str(h, "TPT_GERFINAN") != QLatin1String("N") && HasSettledReceivable(db, id))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"), kPaidText);
    // The limit as the shop has it now, not as it was when the window opened.
    m_dm.ClearParameterCache();
    const QString limit = m_dm.Parameter(QStringLiteral("CANCELDATESALE"), company).trimmed();
    const QDate issued = h.FieldByName(QStringLiteral("DVS_DATE"))->value().toDate();
    if (!limit.isEmpty() && issued.isValid()) {
        const Money age = DateDiffDays(QDateTime(issued, QTime(0, 0)), QDateTime(m_dm.ServerDate(), QTime(0, 0)));
        if (age >= Money::fromInt(limit.toInt()))
            return Outcome::Refusal(QStringLiteral("DVS_DATE"),
                                    QStringLiteral("Data da NF-E já ultrapassada para cancelamento! "));
    }
    if (!answers.yes(kCancelQuestion))
        return Outcome::Question(kCancelQuestion);
    const QString text = reason.trimmed();
    if (text.isEmpty())
        return Outcome::Refusal(QStringLiteral("DVS_MESSAGECANCEL"), QStringLiteral(" NF-E não Cancelada !"));
    if (text.size() < 15 || text.size() > 255)
        return Outcome::Refusal(QStringLiteral("DVS_MESSAGECANCEL"),
                                QStringLiteral("A Justificativa deve ter no minimo 15 caracteres!"));

    // The reason is kept before the event leaves, whatever the authority answers.
    try {
        db.prepareOnce(QStringLiteral("UPDATE DRIVESALE SET DVS_MESSAGECANCEL = :R WHERE DVS_ID = :ID AND COP_ID = :COP"))
            .execute(QVariantMap{{QStringLiteral("R"), text}, {QStringLiteral("ID"), id}, {QStringLiteral("COP"), company}});
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("NF-E não Cancelada: o motivo não foi gravado."), FiscalErrorText(e));
    }
    const OutcomeWith<DriveSaleCancellation> sent = CancelDriveSaleNfe(key, str(h, "DVS_NUMBERPROT"), company, text);
    if (!sent.ok()) {
        reopen(id, company);
        return sent;
    }

    // Accepted: the cancellation is recorded whatever else fails. As a rule with its
    // follow-ups in one transaction; when that fails, on its own first.
    const auto record = [&](DbTransaction& tx) {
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
        if (inactivateWithin(tx, id, str(h, "TPT_GERFINAN"))) {
            tx.commit();
            whole = true;
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao inativar as linhas da NF-e cancelada [%1]: %2").arg(id).arg(FiscalErrorText(e)));
    }
    if (!whole) {
        try {
            DbTransaction tx = db.begin();
            record(tx);
            tx.commit();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao gravar o cancelamento da NF-e [%1] protocolo %2: %3")
                         .arg(key, sent.value.protocol, FiscalErrorText(e)));
            reopen(id, company);
            return Outcome::Failure(QStringLiteral("NF-e cancelada na SEFAZ (protocolo %1), mas o cancelamento não foi "
                                                   "gravado: cancele novamente para gravá-lo.")
                                        .arg(sent.value.protocol),
                                    FiscalErrorText(e));
        }
        failed = inactivateRows(id);
    }
    archive(company, key, 110111, 1, sent.value.procEvento);
    reopen(id, company);
    if (!failed.isEmpty())
        return Outcome::Notice(QStringLiteral("NF-E Cancelada com sucesso!!\nNão foi possível inativar: ") +
                               failed.join(QStringLiteral(", ")) +
                               QStringLiteral(". Isso será concluído ao abrir a nota novamente."));
    return Outcome::Notice(QStringLiteral("NF-E Cancelada com sucesso!!"));
}

Outcome DriveSaleEventService::FinishCancellation()
{
    if (!m_dm.HasInvoice() || m_dm.Editing() || str(*m_dm.cdsDriveSale, "DVS_STATUS") != QLatin1String("C"))
        return Outcome::NothingToDo();
    const int id = integer(*m_dm.cdsDriveSale, "DVS_ID");
    const int company = integer(*m_dm.cdsDriveSale, "COP_ID");
    const QVariantMap p{{QStringLiteral("ID"), id}};
    DbConnection& db = m_dm.Connection();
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
    return Outcome::NothingToDo();
}

QString DriveSaleEventService::CorrectionText(const QString& fields, const QString& corrections)
{
    return QStringLiteral("Campo(s) com irregularidade(s):") + fields + QStringLiteral(" - Retificações ( Correções ): ") +
           corrections;
}

bool DriveSaleEventService::storeLetter(int invoiceId, int sequence, const QByteArray& procEvento, QString& error)
{
    try {
        DbTransaction tx = m_dm.Connection().begin();
        const QVariantMap p{{QStringLiteral("ID"), invoiceId}, {QStringLiteral("X"), procEvento}};
        tx.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_SEQLETCOR = :S WHERE DVS_ID = :ID"),
                   {{QStringLiteral("S"), sequence}, {QStringLiteral("ID"), invoiceId}});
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
    if (key.isEmpty() || str(h, "DVS_NUMBERPROT").isEmpty() ||
        (status != QLatin1String("P") && status != QLatin1String("D") && status != QLatin1String("Z")))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                QStringLiteral("Só é possível fazer uma Carta de Correção após a NF-e já ter sido "
                                               "processada!"));
    if (fields.trimmed().isEmpty() || corrections.trimmed().isEmpty())
        return Outcome::Refusal(QStringLiteral("fields"), QStringLiteral("Correções não adicionado a NF-e !"));
    // The memo's lines make one line of text; any other control character, or one the
    // layout's character set lacks, is refused.
    QString text = CorrectionText(fields.trimmed(), corrections.trimmed());
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c.unicode() > 0xff)
            return Outcome::Refusal(QStringLiteral("corrections"),
                                    QStringLiteral("A correção tem um caractere não aceito pela SEFAZ (código %1).")
                                        .arg(c.unicode()));
    if (text.size() > kMaxCorrectionLength)
        return Outcome::Refusal(QStringLiteral("corrections"),
                                QStringLiteral("A correção tem %1 caracteres; a CC-e aceita no máximo %2.")
                                    .arg(text.size())
                                    .arg(kMaxCorrectionLength));

    const int stored = integer(h, "DVS_SEQLETCOR");
    const auto accepted = [&](int sequence, const QByteArray& proc, const QString& note) -> Outcome {
        QString error;
        if (!storeLetter(id, sequence, proc, error)) {
            reopen(id, company);
            return Outcome::Failure(QStringLiteral("CC-e aceita pela SEFAZ (sequência %1), mas não foi gravada; ela "
                                                   "será gravada na próxima Carta de Correção.")
                                        .arg(sequence),
                                    error);
        }
        archive(company, key, 110110, sequence, proc);
        reopen(id, company);
        return Outcome::Success(note);
    };
    try {
        NfeWebServices ws(config(company));
        const FiscalBusy busy(m_busy);
        const ServiceStatusResult s = ws.status();
        if (!s.inOperation())
            return Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text());

        // What the authority already holds: a letter accepted whose answer or recording
        // was lost is stored, never sent again.
        const auto lettersHeld = [&ws, &key] { return HeldEvents(ws.queryProtocol(key), NfeEvent::CorrectionLetter); };
        const auto latest = [](const QList<HeldEvent>& held) {
            const HeldEvent* last = nullptr;
            for (const HeldEvent& e : held)
                if (!last || e.event.nSeqEvento > last->event.nSeqEvento)
                    last = &e;
            return last;
        };
        const auto withSequence = [](const QList<HeldEvent>& held, int sequence) -> const HeldEvent* {
            for (const HeldEvent& e : held)
                if (e.event.nSeqEvento == sequence)
                    return &e;
            return nullptr;
        };
        QList<HeldEvent> held = lettersHeld();
        int last = stored;
        if (const HeldEvent* top = latest(held); top && top->event.nSeqEvento > stored) {
            if (top->event.xCorrecao == text)
                return accepted(top->event.nSeqEvento, top->proc,
                                QStringLiteral("Esta CC-e já estava registrada na SEFAZ (sequência %1) e foi gravada.")
                                    .arg(top->event.nSeqEvento));
            QString error;
            if (!storeLetter(id, top->event.nSeqEvento, top->proc, error))
                return Outcome::Failure(QStringLiteral("A CC-e anterior, registrada na SEFAZ, não pôde ser gravada."), error);
            archive(company, key, 110110, top->event.nSeqEvento, top->proc);
            last = top->event.nSeqEvento;
        }
        const int sequence = last + 1;
        if (sequence > kMaxCorrectionLetters) {
            reopen(id, company);
            return Outcome::Refusal(QStringLiteral("corrections"),
                                    QStringLiteral("Esta NF-e já tem %1 Cartas de Correção, o limite da SEFAZ.")
                                        .arg(kMaxCorrectionLetters));
        }

        NfeEvent ev;
        ev.chNFe = key;
        ev.CNPJ = str(h, "COP_DOC");
        ev.tpEvento = QString::fromLatin1(NfeEvent::CorrectionLetter);
        ev.nSeqEvento = sequence;
        ev.xCorrecao = text;
        // One more send of the same letter only when the authority certainly has none.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ev.dhEvento = QDateTime::currentDateTime();
            EventBatchResult sent;
            try {
                sent = ws.sendEvents(EventBatchId(id), {ev});
            } catch (const FiscalServiceError& e) {
                if (!e.outcomeUnknown())
                    throw;
                held = lettersHeld();
                if (const HeldEvent* mine = withSequence(held, sequence)) {
                    if (mine->event.xCorrecao == text)
                        return accepted(sequence, mine->proc, QString());
                    break;
                }
                continue;
            }
            if (sent.events.isEmpty()) {
                reopen(id, company);
                return Outcome::Failure(QStringLiteral("CC-e não aceita pela SEFAZ"),
                                        QStringLiteral("Código[ %1 ] Motivo[ %2 ]")
                                            .arg(sent.batch.cStat)
                                            .arg(sent.batch.xMotivo));
            }
            const EventResult& answer = sent.events.first();
            if ((answer.status.cStat == 135 || answer.status.cStat == 136) && !answer.procEvento.isEmpty())
                return accepted(sequence, answer.procEvento, QString());
            if (answer.status.cStat == 573) {
                held = lettersHeld();
                if (const HeldEvent* mine = withSequence(held, sequence); mine && mine->event.xCorrecao == text)
                    return accepted(sequence, mine->proc, QString());
            }
            reopen(id, company);
            return Outcome::Failure(QStringLiteral("CC-e não aceita pela SEFAZ"),
                                    QStringLiteral("Código[ %1 ] Motivo[ %2 ]")
                                        .arg(answer.status.cStat)
                                        .arg(answer.status.xMotivo));
        }
        reopen(id, company);
        return Outcome::Failure(QStringLiteral("A SEFAZ não confirmou a CC-e: consulte a nota e tente novamente."),
                                QStringLiteral("Sequência %1").arg(sequence));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao enviar CC-e [") + key + QStringLiteral("] ") + FiscalErrorText(e));
        reopen(id, company);
        return Outcome::Failure(QStringLiteral("CC-e não enviada"), FiscalErrorText(e));
    }
}
