/*
 * Sends a manifest to the tax authority and records what came back: numbering, signing, delivery,
 * recovery, cancellation, closing and a service test. The public operations work on the manifest
 * loaded in m_dm and note its keys in m_manifest and m_company, which the writing helpers and
 * reopen() rely on, so those are set first. A signed attempt is stored as an XML row of status 'W'
 * before it is delivered, and it goes away only when the authority's answer is conclusive.
 * settle() turns each delivery answer into database state, whether it comes from a first send, a
 * repeated one or a recovery. After a write the manifest is loaded again, so the screen and the
 * next step read stored values.
 */
#include "taxfiles/DriveManifestService.h"

#include "core/base/DayLog.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/TDmConexao.h"
#include "core/helpers/TextLayout.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/MdfeDocument.h"
#include "platform/fiscal/MdfeEvent.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/MdfeWebServices.h"
#include "taxfiles/DriveManifestDocument.h"
#include "taxfiles/TDmDriveManifest.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A column absent from the dataset and a NULL both read as an empty string, so callers test only
// isEmpty(). Trimming also makes a value of blanks count as empty.
QString str(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// A missing column or a NULL gives 0, which lets the event counter start at 1 when nothing was
// counted yet.
int integer(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asInteger() : 0;
}

// Codes 301 to 303 have fixed texts; any other denial shows the code and the authority's own
// reason, so 205 gives "Uso Denegado: 205 - " and xMotivo.
QString denialText(int cStat, const QString& xMotivo)
{
    switch (cStat) {
    case 301:
        return QStringLiteral("Uso Denegado: Irregularidade fiscal do emitente!");
    case 302:
        return QStringLiteral("Rejeição: Irregularidade fiscal do destinatário!");
    case 303:
        return QStringLiteral("Uso Denegado: Destinatário não habilitado a operar na UF!");
    default:
        return QStringLiteral("Uso Denegado: %1 - %2").arg(cStat).arg(xMotivo);
    }
}

QString rejectionText(const StatusInfo& s)
{
    // The authority's text is inserted last, so a percent sign followed by a digit inside it is
    // not taken for a placeholder.
    return QStringLiteral("[ Status de Rejeição ->%1 ]\r%2").arg(s.cStat).arg(s.xMotivo);
}

// Tells the screen that a call is running for as long as the object lives, and that it ended on
// every way out, a return or an exception included. An empty callback is skipped.
struct Busy {
    // Held by reference, so the function passed in must outlive this object; callers pass the
    // member m_busy.
    const std::function<void(bool)>& f;
    explicit Busy(const std::function<void(bool)>& b) : f(b)
    {
        if (f)
            f(true);
    }
    ~Busy()
    {
        if (f)
            f(false);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// The manifest's one XML row of a status, replaced inside the caller's transaction.
void replaceXmlRow(DbTransaction& tx, int manifest, char status, const QByteArray& xml)
{
    const QString st = QString(QLatin1Char(status));
    tx.execute(QStringLiteral("DELETE FROM DRIVEMANXML WHERE DVM_ID = :ID AND DMX_STATUS = :ST"),
               {{QStringLiteral("ID"), manifest}, {QStringLiteral("ST"), st}});
    tx.execute(QStringLiteral("INSERT INTO DRIVEMANXML (DVM_ID, DMX_XML, DMX_DATE, DMX_STATUS, SYS_DATE) "
                              "VALUES (:ID, :X, CURRENT_DATE, :ST, CURRENT_DATE)"),
               {{QStringLiteral("ID"), manifest}, {QStringLiteral("X"), xml}, {QStringLiteral("ST"), st}});
}

// TivraError carries its text as a QString, which is taken directly; any other exception only has
// what(), read as UTF-8.
QString errorText(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const TivraError*>(&e))
        return t->message();
    return QString::fromUtf8(e.what());
}

} // namespace

DriveManifestService::DriveManifestService(TDmDriveManifest& dm, TDmConexao& conexao) : m_dm(dm), m_conexao(conexao) {}

// Loads the company's settings, checks them and only then builds the service configuration, since
// both later steps work on what LoadMdfeConfig left in m_conexao. On failure out is left
// untouched. m_adjust, when set, has the last word on the finished configuration.
Outcome DriveManifestService::prepare(int companyId, NfeServiceConfig& out)
{
    if (!m_conexao.LoadMdfeConfig(QString::number(companyId), QString()))
        return Outcome::Failure(QStringLiteral("Configurações do MDF-e da empresa não carregadas (veja o log do dia)"));
    const Outcome settings = m_conexao.CheckMfeSettings(QStringLiteral("MFe"));
    if (!settings.ok())
        return settings;
    out = MakeMdfeServiceConfig(m_conexao.AcbrMdfe);
    if (m_adjust)
        m_adjust(out);
    return Outcome::Success();
}

// The same preparation for callers already inside a try block: a refusal becomes a Configuration
// error carrying its text, so they can build the web service object in one expression.
NfeServiceConfig DriveManifestService::config(int companyId)
{
    NfeServiceConfig c;
    const Outcome prepared = prepare(companyId, c);
    if (!prepared.ok())
        throw FiscalServiceError(FiscalServiceError::Kind::Configuration, prepared.text());
    return c;
}

// Loads the manifest named by m_manifest and m_company, not the one m_dm happens to hold, so each
// operation must set both before any path that leads here.
void DriveManifestService::reopen()
{
    m_dm.OpenManifest(m_manifest, m_company);
}

// Makes sure the manifest has a number, a series and an 8-character random code before it is built
// for sending. What is already there is kept, so a manifest rejected once goes out again under the
// number it has and spends no new one. The caller must reopen the manifest afterwards, because the
// values are written straight to the table.
Outcome DriveManifestService::number(int manifestId, int companyId)
{
    DbConnection& db = m_dm.Connection();
    const ClientDataSet& h = *m_dm.cdsDriveManifest;
    const QVariantMap id{{QStringLiteral("ID"), manifestId}, {QStringLiteral("COP"), companyId}};
    const QString hours = DateTimeServer(db, QStringLiteral("H"));
    if (!str(h, "DVM_NUMBER").isEmpty()) {
        // Numbered, but the code may still be absent or of another length: then only the code and
        // the hour are written, and the number and series stay.
        if (str(h, "DVM_NUMBERDFE").size() == 8)
            return Outcome::Success();
        QVariantMap p = id;
        p.insert(QStringLiteral("C"), AccessKey::randomCode(str(h, "DVM_NUMBER").toLongLong()));
        p.insert(QStringLiteral("H"), hours);
        if (db.execute(QStringLiteral("UPDATE DRIVEMANIFEST SET DVM_NUMBERDFE = :C, DVM_HOURS = :H "
                                      "WHERE DVM_ID = :ID AND COP_ID = :COP"),
                       p) != 1)
            return Outcome::Failure(QStringLiteral("Erro ao atualizar NroDFe do Manifesto "));
        return Outcome::Success();
    }
    QString number;
    QString series;
    NextNfeNumber(db, companyId, integer(h, "TNF_MFEID"), number, series);
    // NextNfeNumber leaves the number empty when it finds none for the template in TNF_MFEID, and
    // the refusal points at that field.
    if (number.isEmpty())
        return Outcome::Refusal(QStringLiteral("TNF_MFEID"), QStringLiteral("[MFe] - Modelo de Emissão não existente!"));
    // The series falls back to the one on the company's active template when the numbering gave
    // none.
    if (series.isEmpty())
        series = db.queryValue(QStringLiteral("SELECT TNF_SERIE FROM TEMPLATENF WHERE TNF_STATUS = 'A' AND COP_ID = :COP "
                                              "AND TNF_ID = :TNF"),
                               {{QStringLiteral("COP"), companyId}, {QStringLiteral("TNF"), integer(h, "TNF_MFEID")}})
                     .toString()
                     .trimmed();
    QVariantMap p = id;
    p.insert(QStringLiteral("N"), number.toLongLong());
    p.insert(QStringLiteral("S"), series);
    p.insert(QStringLiteral("C"), AccessKey::randomCode(number.toLongLong()));
    p.insert(QStringLiteral("H"), hours);
    // Stored only when no live manifest of the company and series holds the number:
    // checked and written by one statement.
    const qint64 stored = db.execute(
        QStringLiteral("UPDATE DRIVEMANIFEST SET DVM_NUMBER = :N, DVM_SERIE = :S, DVM_NUMBERDFE = :C, DVM_HOURS = :H "
                       "WHERE DVM_ID = :ID AND COP_ID = :COP AND NOT EXISTS (SELECT 1 FROM DRIVEMANIFEST O "
                       "WHERE O.COP_ID = :COP AND O.DVM_NUMBER = :N AND O.DVM_SERIE = :S "
                       "AND O.DVM_STATUS NOT IN ('C', 'I') AND O.DVM_ID <> :ID)"),
        p);
    // No row changes when another live manifest holds the number. If number 120 of series 1
    // belongs to a manifest in status 'P', the NOT EXISTS fails and stored is 0; if that one is
    // 'C' or 'I', the number may be taken. The manifest's own row is left out of the search.
    if (stored != 1)
        return Outcome::Failure(QStringLiteral("Numeração de Manifesto Eletrônico Duplicado, Favor Reprocessar!"));
    return Outcome::Success();
}

// Stores a final answer, 'P' or 'N', with its key, protocol and XML, and drops the 'W' attempt in
// the same transaction, so the attempt cannot vanish without the result being there. Database
// errors are logged and returned as false, which lets settle() say that the authority answered but
// the result was not kept.
bool DriveManifestService::record(const QString& key, const QString& protocol, char status, const QByteArray& xml)
{
    DbConnection& db = m_dm.Connection();
    const QVariantMap id{{QStringLiteral("ID"), m_manifest}, {QStringLiteral("COP"), m_company}};
    try {
        DbTransaction tx = db.begin();
        const QString st = QString(QLatin1Char(status));
        QVariantMap p = id;
        p.insert(QStringLiteral("ST"), st);
        p.insert(QStringLiteral("K"), key);
        // An empty protocol is stored as NULL rather than as an empty string; CancelDriveManifest
        // asks the authority for the number when it finds none.
        p.insert(QStringLiteral("P"), protocol.isEmpty() ? QVariant() : QVariant(protocol));
        tx.execute(QStringLiteral("UPDATE DRIVEMANIFEST SET DVM_STATUS = :ST, DVM_KEYACCESS = :K, DVM_KEYACCESSOLD = :K, "
                                  "DVM_NUMBERPROT = :P, DVM_SEQLETCOR = 0 WHERE DVM_ID = :ID AND COP_ID = :COP"),
                   p);
        tx.execute(QStringLiteral("DELETE FROM DRIVEMANXML WHERE DVM_ID = :ID AND DMX_STATUS = 'W'"),
                   {{QStringLiteral("ID"), m_manifest}});
        replaceXmlRow(tx, m_manifest, status, xml);
        tx.commit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar o resultado do MDF-e[%1] %2").arg(key, errorText(e)));
        return false;
    }
    // A copy in the company's XML folder, when it has one; its failure changes nothing.
    const QString folder = str(*m_dm.cdsDriveManifest, "COP_PATHXML");
    // The folder was read just before this, while the dataset still held the manifest as loaded
    // for the operation.
    reopen();
    // Only an authorised manifest is copied to the folder. The database already holds the result
    // by now, so a failure here is logged and the method still returns true.
    if (!folder.isEmpty() && status == 'P') {
        QString error;
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("pasta não criada");
        } else {
            // QSaveFile writes to a temporary file and replaces the target on commit(), so a
            // failed write leaves no half-written XML under the key's name.
            QSaveFile file(QDir(folder).filePath(key + QStringLiteral(".XML")));
            if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
                error = file.errorString();
        }
        if (!error.isEmpty())
            WriteLog(QStringLiteral("Erro ao Criar Diretório: ") + error);
    }
    return true;
}

// Turns a delivery answer into the manifest's new state. Authorised and denied are final and go
// through record(); rejected and not received discard the attempt and leave the manifest open for
// correction. Everything else, including an authorised or denied answer without a matching
// protocol, falls to the end, where nothing is changed. signedMdfe must be the very bytes that
// were delivered.
Outcome DriveManifestService::settle(const QByteArray& signedMdfe, const QString& key, const NfeDelivery& d)
{
    using O = NfeDelivery::Outcome;
    switch (d.outcome) {
    case O::Authorised:
        if (d.protocol && d.protocol->authorised()) {
            if (!record(key, d.protocol->nProt, 'P', d.protocol->nfeProc))
                return Outcome::Failure(QStringLiteral("MDF-e autorizado, mas o resultado não foi gravado"),
                                        QStringLiteral("Protocolo %1; processe o manifesto de novo").arg(d.protocol->nProt));
            return Outcome::Success(QStringLiteral("MDF-e processado com sucesso!"));
        }
        break;
    case O::Denied:
        if (d.protocol && d.protocol->denied()) {
            const NfeProtocol& p = *d.protocol;
            // A denial may come without the combined document; the signed manifest is stored then,
            // so the 'N' row still has its XML.
            if (!record(key, p.nProt, 'N', p.nfeProc.isEmpty() ? signedMdfe : p.nfeProc))
                return Outcome::Failure(QStringLiteral("MDF-e denegado, mas o resultado não foi gravado"));
            return Outcome::Notice(denialText(p.status.cStat, p.status.xMotivo));
        }
        break;
    case O::Rejected:
    case O::NotReceived: {
        // The authority holds nothing: the manifest is open again, the attempt gone.
        DbConnection& db = m_dm.Connection();
        // A failed delete is only logged. The 'W' row then stays, and the next processing delivers
        // those same bytes again instead of building new ones.
        try {
            db.execute(QStringLiteral("DELETE FROM DRIVEMANXML WHERE DVM_ID = :ID AND DMX_STATUS = 'W'"),
                       {{QStringLiteral("ID"), m_manifest}});
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao descartar a tentativa do MDF-e[%1] %2").arg(key, errorText(e)));
        }
        reopen();
        if (d.outcome == O::Rejected)
            return Outcome::Failure(rejectionText(d.status));
        return Outcome::Failure(QStringLiteral("MDF-e não recebido pela SEFAZ: processe o manifesto de novo."));
    }
    default:
        break;
    }
    // No conclusion: the status stays 'O' and the 'W' row stays too. That pair is how
    // SendDriveManifest and CheckEditable recognise a manifest whose fate is still unknown.
    WriteLog(QStringLiteral("Recupera MDF-e (01): ") + QString::number(d.status.cStat));
    return Outcome::Failure(QStringLiteral("MDF-e enviado sem resposta conclusiva da SEFAZ: o manifesto fica aguardando "
                                           "e será consultado no próximo processamento."),
                            d.message.isEmpty() ? d.status.text() : d.message);
}

// Processes one open manifest from start to end. The order matters: settings, then a pending
// attempt, then the content check, and only after these a number; then the service status,
// signing, storing the attempt and delivery. An exception after the attempt is stored leaves the
// 'W' row behind, so the next call takes the short path and delivers the same bytes.
Outcome DriveManifestService::SendDriveManifest(int manifestId, int companyId)
{
    m_manifest = manifestId;
    m_company = companyId;
    try {
        // Reloads only when another manifest is in the module; the checks below then read the one
        // that was asked for.
        if (m_dm.ManifestId() != manifestId || m_dm.CompanyId() != companyId)
            reopen();
        if (!m_dm.HasManifest())
            return Outcome::Missing(QStringLiteral("Manifesto não encontrado"), QStringLiteral("DVM_ID"));
        const QString status = str(*m_dm.cdsDriveManifest, "DVM_STATUS");
        if (status != QLatin1String("O"))
            return Outcome::Refusal(QStringLiteral("DVM_STATUS"),
                                    QStringLiteral("MF-e %1: só um manifesto aberto é processado").arg(DriveManifestStatusText(status)));
        // The settings come first: a company that cannot send spends no number.
        NfeServiceConfig settings;
        const Outcome prepared = prepare(companyId, settings);
        if (!prepared.ok())
            return prepared;

        // An earlier attempt is settled with its own bytes, never rebuilt.
        const QByteArray waiting = m_dm.StoredXml('W');
        if (!waiting.isEmpty()) {
            MdfeWebServices ws(settings);
            // The key is taken from the stored XML, so it belongs to the bytes being delivered
            // whatever the row says by now.
            const QString key = MdfeDocument::fromXml(waiting).key().digits();
            // Declared before the return, so it outlives the whole settle() call and the screen
            // stays busy until the answer has been recorded.
            const Busy busy(m_busy);
            return settle(waiting, key, ws.deliver(waiting));
        }

        // What the manifest lacks is refused before a number is spent on it.
        const OutcomeWith<MdfeDocument> checked = BuildDriveManifest(ReadDriveManifestInput(m_dm));
        if (!checked.ok())
            return checked;
        const Outcome numbered = number(manifestId, companyId);
        if (!numbered.ok())
            return numbered;
        // The first build only checked the content. The number, series and code were written
        // directly to the table, so the dataset is loaded again and the document built anew with
        // them.
        reopen();
        OutcomeWith<MdfeDocument> built = BuildDriveManifest(ReadDriveManifestInput(m_dm));
        if (!built.ok())
            return built;
        MdfeWebServices ws(std::move(settings));
        const Busy busy(m_busy);
        const ServiceStatusResult service = ws.status();
        // Asked before signing, so a stopped service leaves no 'W' row. The number already given
        // stays with the manifest and serves the next try.
        if (!service.inOperation())
            return Outcome::Failure(QStringLiteral("Serviço do MDF-e fora de operação"), service.status.text());
        MdfeDocument& doc = built.value;
        // The QR code address and signature must be set before toXml(), because the bytes it
        // returns are what gets signed and stored. The signature is made only for tpEmis 2 and
        // with a certificate at hand.
        doc.qrCodeBase = ws.qrCodeBase();
        if (doc.ide.tpEmis == 2 && ws.config().certificate)
            doc.qrSignature = MdfeDocument::qrSignatureOf(doc.key().digits(), *ws.config().certificate);
        const QByteArray signedMdfe = ws.sign(doc.toXml());
        const QString key = doc.key().digits();

        // The attempt is kept before it leaves.
        {
            // The key and the 'W' row are committed together, and the block ends the transaction
            // before the network call, so none stays open while the authority is awaited. If the
            // answer is lost, the committed row is what allows the attempt to be settled later.
            DbTransaction tx = m_dm.Connection().begin();
            tx.execute(QStringLiteral("UPDATE DRIVEMANIFEST SET DVM_KEYACCESSOLD = :K WHERE DVM_ID = :ID AND COP_ID = :COP"),
                       {{QStringLiteral("K"), key}, {QStringLiteral("ID"), manifestId}, {QStringLiteral("COP"), companyId}});
            replaceXmlRow(tx, manifestId, 'W', signedMdfe);
            tx.commit();
        }
        return settle(signedMdfe, key, ws.deliver(signedMdfe));
    } catch (const FiscalServiceError& e) {
        WriteLog(QStringLiteral("Erro ao executar o envio do MDF-e: ") + e.message());
        return Outcome::Failure(QStringLiteral("MDF-e não enviado"), e.message());
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar o envio do MDF-e: ") + errorText(e));
        return Outcome::Failure(QStringLiteral("MDF-e não enviado"), errorText(e));
    }
}

// Asks the authority about the stored attempt of the loaded manifest and settles it the way a send
// does. Without a 'W' row it returns before touching settings or network. A result other than
// success is passed on as settle() worded it.
Outcome DriveManifestService::RecoverDriveManifest()
{
    m_manifest = m_dm.ManifestId();
    m_company = m_dm.CompanyId();
    const QByteArray waiting = m_dm.StoredXml('W');
    if (waiting.isEmpty())
        return Outcome::NothingToDo();
    try {
        // config() throws when the settings are incomplete; inside the try that becomes a failure
        // outcome, and the attempt stays stored.
        MdfeWebServices ws(config(m_company));
        const QString key = MdfeDocument::fromXml(waiting).key().digits();
        WriteLog(QStringLiteral("Recupera MDF-e (02) !"));
        const Busy busy(m_busy);
        const Outcome o = settle(waiting, key, ws.recover(waiting));
        if (o.ok())
            return Outcome::Success(QStringLiteral("MDF-e recuperada com sucesso!"));
        return o;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao recuperar o MDF-e: ") + errorText(e));
        return Outcome::Failure(QStringLiteral("MDF-e não consultado"), errorText(e));
    }
}

// Decides whether the loaded manifest may be edited. Only status 'O' qualifies, and a pending
// attempt must first be settled, because a change made now could differ from what the authority
// already holds. The call may therefore use the network, change the status and reload the dataset.
Outcome DriveManifestService::CheckEditable()
{
    if (!m_dm.HasManifest())
        return Outcome::NothingToDo();
    const QString status = str(*m_dm.cdsDriveManifest, "DVM_STATUS");
    if (status != QLatin1String("O"))
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"),
                                QStringLiteral("MF-e %1 não pode ser alterado!").arg(DriveManifestStatusText(status)));
    if (m_dm.StoredXml('W').isEmpty())
        return Outcome::Success();
    const Outcome asked = RecoverDriveManifest();
    // The state after the query decides, not its outcome: a rejection comes back as a failure, yet
    // it removed the attempt and left the manifest open, so editing is allowed.
    if (m_dm.HasManifest() && str(*m_dm.cdsDriveManifest, "DVM_STATUS") == QLatin1String("O") && m_dm.StoredXml('W').isEmpty())
        return Outcome::Success();
    // The query was conclusive but the manifest is no longer open, as after an authorisation or a
    // denial; its message tells the user why.
    if (asked.ok() || asked.warns)
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"), asked.message.isEmpty()
                                                                 ? QStringLiteral("MF-e já processado não pode ser alterado!")
                                                                 : asked.message);
    return Outcome::Refusal(QStringLiteral("DVM_STATUS"),
                            QStringLiteral("MF-e enviado aguardando a resposta da SEFAZ: não pode ser alterado antes da "
                                           "consulta. ") + asked.text());
}

// Cancels an authorised manifest with an event. Only status 'P' goes on; 'C' and 'E' are refused
// by name and anything else has nothing to cancel. The status changes only when the authority
// answers 135.
Outcome DriveManifestService::CancelDriveManifest(const QString& reason)
{
    if (!m_dm.HasManifest())
        return Outcome::NothingToDo();
    m_manifest = m_dm.ManifestId();
    m_company = m_dm.CompanyId();
    const ClientDataSet& h = *m_dm.cdsDriveManifest;
    const QString status = str(h, "DVM_STATUS");
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"), QStringLiteral("MF-e Cancelado! "));
    if (status == QLatin1String("E"))
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"), QStringLiteral("MF-e Encerrado! "));
    if (status != QLatin1String("P"))
        return Outcome::NothingToDo();
    // The limits apply to the text as it is sent, without accents and outer blanks. "Erro na
    // carga" has 13 characters and is refused.
    const QString justification = RemoveAccents(reason).trimmed();
    if (justification.size() < 15 || justification.size() > 255)
        return Outcome::Refusal(QStringLiteral("DVM_MESSAGECANCEL"),
                                QStringLiteral("O motivo do cancelamento deve ter de 15 a 255 caracteres!"));
    const QString key = str(h, "DVM_KEYACCESS");
    // Counts events, including refused cancellations. record() sets 0, so a first refused
    // cancellation stores 1 and a second, accepted one stores 2, while both events carry
    // nSeqEvento 1.
    const int sequence = integer(h, "DVM_SEQLETCOR") + 1;
    DbConnection& db = m_dm.Connection();
    try {
        // The reason is kept as typed, with its accents, and is written before the event is sent,
        // so it remains on the manifest even if the cancellation fails.
        db.execute(QStringLiteral("UPDATE DRIVEMANIFEST SET DVM_MESSAGECANCEL = :M WHERE DVM_ID = :ID AND COP_ID = :COP"),
                   {{QStringLiteral("M"), reason.trimmed().left(255)}, {QStringLiteral("ID"), m_manifest},
                    {QStringLiteral("COP"), m_company}});
        MdfeWebServices ws(config(m_company));
        const Busy busy(m_busy);
        QString protocol = str(h, "DVM_NUMBERPROT");
        // The event needs the authorisation protocol. When the row has none, it is asked for by
        // key; if that gives none either, the event goes with it empty.
        if (protocol.isEmpty()) {
            const ProtocolQueryResult q = ws.query(key);
            if (q.protocol)
                protocol = q.protocol->nProt;
        }
        MdfeEvent event;
        event.chMDFe = key;
        event.CNPJ = str(h, "COP_DOC");
        event.dhEvento = QDateTime::currentDateTime();
        event.tpEvento = QString::fromLatin1(MdfeEvent::Cancellation);
        // A manifest is cancelled once: its event is always the first of its kind.
        // DVM_SEQLETCOR counts the events sent, not the sequence of each kind.
        event.nSeqEvento = 1;
        event.xJust = justification;
        event.nProt = protocol;
        const EventResult r = ws.sendEvent(event);
        // A refused event still moves the counter on, and the reload brings it into the dataset so
        // the next try starts from it. The status stays 'P'.
        if (r.status.cStat != 135) {
            db.execute(QStringLiteral("UPDATE DRIVEMANIFEST SET DVM_SEQLETCOR = :SEQ WHERE DVM_ID = :ID AND COP_ID = :COP"),
                       {{QStringLiteral("SEQ"), sequence}, {QStringLiteral("ID"), m_manifest}, {QStringLiteral("COP"), m_company}});
            reopen();
            if (r.status.cStat == 594)
                return Outcome::Failure(QStringLiteral("Rejeição MDF-e [%1] não cancelada \rRefaça o procedimento ! ")
                                            .arg(str(h, "DVM_NUMBER")));
            return Outcome::Failure(QStringLiteral("Ocorreu o seguinte erro ao cancelar a MDF-e \rCódigo[ %1 ]\rMotivo[ %2 ]")
                                        .arg(r.status.cStat)
                                        .arg(r.status.xMotivo));
        }
        // The processed event is preferred as the stored XML; when the answer has none, the
        // event's own XML is kept.
        recordEvent('C', sequence, r.nProt, r.procEvento.isEmpty() ? r.xml : r.procEvento);
        return Outcome::Success(QStringLiteral("MF-e Cancelado com sucesso!!"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro CancelNfe: ") + errorText(e));
        reopen();
        return Outcome::Failure(QStringLiteral("MF-e não Cancelado !"), errorText(e));
    }
}

// Closes an authorised manifest with an event dated by the database server. On a refusal nothing
// is written, so unlike a cancellation the event counter does not move.
Outcome DriveManifestService::CloseDriveManifest()
{
    if (!m_dm.HasManifest())
        return Outcome::NothingToDo();
    m_manifest = m_dm.ManifestId();
    m_company = m_dm.CompanyId();
    const ClientDataSet& h = *m_dm.cdsDriveManifest;
    const QString status = str(h, "DVM_STATUS");
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"), QStringLiteral("MF-e Cancelado! "));
    if (status != QLatin1String("P"))
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"), QStringLiteral("MF-e já está encerrado!"));
    const int sequence = integer(h, "DVM_SEQLETCOR") + 1;
    DbConnection& db = m_dm.Connection();
    try {
        MdfeWebServices ws(config(m_company));
        const Busy busy(m_busy);
        MdfeEvent event;
        event.chMDFe = str(h, "DVM_KEYACCESS");
        event.CNPJ = str(h, "COP_DOC");
        event.dhEvento = QDateTime::currentDateTime();
        event.tpEvento = QString::fromLatin1(MdfeEvent::Closing);
        // Closed once, as it is cancelled once: the first of its kind.
        event.nSeqEvento = 1;
        event.nProt = str(h, "DVM_NUMBERPROT");
        event.dtEnc = QDate::fromString(DateTimeServer(db, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        // An unreadable server date gives an invalid QDate; the workstation's date takes its place
        // so the event does not go without one.
        if (!event.dtEnc.isValid())
            event.dtEnc = QDate::currentDate();
        event.cUF = str(h, "CIT_IDUF");
        event.cMun = str(h, "CIT_IBGE");
        const EventResult r = ws.sendEvent(event);
        if (!r.registered())
            return Outcome::Failure(QStringLiteral("MF-e não encerrado"), r.status.text());
        // A closing has no cancellation protocol: the empty string becomes NULL in recordEvent(),
        // and COALESCE keeps whatever the column holds.
        recordEvent('E', sequence, QString(), r.procEvento.isEmpty() ? r.xml : r.procEvento);
        return Outcome::Success(QStringLiteral("MF-e encerrado com sucesso!"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao encerrar o MDF-e: ") + errorText(e));
        return Outcome::Failure(QStringLiteral("MF-e não encerrado"), errorText(e));
    }
}

// Stores a registered event: status, counter, protocol and XML in one transaction, then reloads.
// It works on m_manifest and m_company, and a database error is left to the caller's catch.
void DriveManifestService::recordEvent(char status, int sequence, const QString& cancelProtocol, const QByteArray& xml)
{
    DbTransaction tx = m_dm.Connection().begin();
    tx.execute(QStringLiteral("UPDATE DRIVEMANIFEST SET DVM_STATUS = :ST, DVM_SEQLETCOR = :SEQ, "
                              "DVM_NUMBERPROTCAN = COALESCE(:P, DVM_NUMBERPROTCAN) WHERE DVM_ID = :ID AND COP_ID = :COP"),
               {{QStringLiteral("ST"), QString(QLatin1Char(status))},
                {QStringLiteral("SEQ"), sequence},
                {QStringLiteral("P"), cancelProtocol.isEmpty() ? QVariant() : QVariant(cancelProtocol)},
                {QStringLiteral("ID"), m_manifest},
                {QStringLiteral("COP"), m_company}});
    replaceXmlRow(tx, m_manifest, status, xml);
    tx.commit();
    reopen();
}

// Checks a company's settings and asks whether the service is running; it sends no document and
// writes nothing to the manifest. A service that answers but is not in operation gives a notice
// with its reason, while an exception gives a failure.
Outcome DriveManifestService::TestMdfeService(int companyId)
{
    if (companyId <= 0)
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("Empresa não selecionada!"));
    try {
        NfeServiceConfig c = config(companyId);
        // Must come after config(), which loads the company's settings that these two certificate
        // fields belong to.
        if (m_conexao.AcbrMdfe.certificateSerial.isEmpty() && m_conexao.AcbrMdfe.certificateFile.isEmpty())
            return Outcome::Failure(QStringLiteral("Certificado não relacionado a Empresa!"));
        MdfeWebServices ws(std::move(c));
        const Busy busy(m_busy);
        const ServiceStatusResult s = ws.status();
        if (s.inOperation())
            return Outcome::Success(QStringLiteral("WebServer Ativo"));
        return Outcome::Notice(s.status.xMotivo.isEmpty() ? s.status.text() : s.status.xMotivo);
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Serviço do MDF-e não testado"), errorText(e));
    }
}
