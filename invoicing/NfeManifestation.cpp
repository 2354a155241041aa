/*
 * Registers a recipient's manifestation event for one NF-e and turns the reply into an outcome for
 * the form. Manifest() settles company, key, choice and justification locally before it builds the
 * web service client, then asks for the service status and the key, and sends the event last. A
 * registered event passes through keep(), which writes it to disk. The choice texts and the event
 * types are parallel lists, so the text picked on the form decides the code that is sent.
 */
#include "invoicing/NfeManifestation.h"

#include "core/base/DayLog.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/FiscalCalls.h"
#include "platform/db/DbConnection.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>


const QStringList& ManifestationChoices()
{
    // Position matters: ManifestationEventType() uses the index found here to pick from its own
    // array, so both lists must change together and in the same order.
    static const QStringList choices{QStringLiteral("CIÊNCIA DA OPERAÇÃO"), QStringLiteral("CONFIRMAÇÃO DA OPERAÇÃO"),
                                     QStringLiteral("DESCONHECIMENTO DA OPERAÇÃO"),
                                     QStringLiteral("OPERAÇÃO NÃO REALIZADA")};
    return choices;
}

QString ManifestationEventType(const QString& choice)
{
    static const char* const types[] = {NfeEvent::Awareness, NfeEvent::Confirmation, NfeEvent::Unknown,
                                        NfeEvent::NotPerformed};
    // The match is on the exact text, so an empty or differently spelled choice gives -1 and an
    // empty type, which Manifest() refuses.
    const qsizetype i = ManifestationChoices().indexOf(choice);
    return i < 0 ? QString() : QString::fromLatin1(types[i]);
}

QString PrettyXml(const QByteArray& xml)
{
    QXmlStreamReader in(xml);
    QString text;
    QXmlStreamWriter out(&text);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(2);
    while (!in.atEnd()) {
        in.readNext();
        // Whitespace between elements is dropped because the writer adds its own line breaks and
        // indents.
        if (in.isWhitespace())
            continue;
        // Skipping this token leaves the XML declaration out of the text.
        if (in.tokenType() != QXmlStreamReader::StartDocument)
            out.writeCurrentToken(in);
    }
    // Malformed input is shown as it came rather than cut off at the error.
    return in.hasError() ? QString::fromUtf8(xml) : text.trimmed();
}

NfeManifestation::NfeManifestation(DbConnection& db, TDmConexao& conexao)
    : m_db(db)
    , m_conexao(conexao)
    , m_dataFolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Manifesto"))
{
}

// A file that cannot be written is logged and gives an empty path, which Manifest() passes on
// beside the event's XML.
QString NfeManifestation::keep(int companyId, const QString& key, const QString& type, const QByteArray& xml) const
{
    QString folder = m_db.queryValue(QStringLiteral("SELECT COP_PATHXML FROM COMPANY WHERE COP_ID = :COP"),
                                     {{QStringLiteral("COP"), companyId}})
                         .toString()
                         .trimmed();
    if (folder.isEmpty())
        folder = m_dataFolder;
    // Key and event type make the name, so a confirmation does not replace an earlier awareness of
    // the same NF-e, while a second event of the same type does.
    const QString path = QDir(folder).filePath(key + QLatin1Char('-') + type + QStringLiteral("-procEventoNFe.xml"));
    QFile file(path);
    // The order counts: the folder must exist before the file is opened, and a short write is a
    // failure too.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size()) {
        WriteLog(QStringLiteral("Erro ao gravar a manifestação da NF-e [") + key + QStringLiteral("] em ") + path +
                 QStringLiteral(": ") + file.errorString());
        return QString();
    }
    return path;
}

OutcomeWith<NfeManifestationAnswer> NfeManifestation::Manifest(int companyId, const QString& typedKey,
                                                               const QString& choice, const QString& justification)
{
    using Result = OutcomeWith<NfeManifestationAnswer>;
    const QString key = typedKey.trimmed();
    const QString doc = m_db.queryValue(QStringLiteral("SELECT COP_DOC FROM COMPANY WHERE COP_ID = :COP"),
                                        {{QStringLiteral("COP"), companyId}})
                            .toString()
                            .trimmed();
    if (doc.isEmpty())
        return Result(Outcome::Refusal(QStringLiteral("company"), QStringLiteral("Empresa não encontrada!")));
    if (!AccessKey::isValid(key))
        return Result(Outcome::Refusal(QStringLiteral("key"),
                                       QStringLiteral("Chave de acesso inválida: são 44 dígitos com o dígito "
                                                      "verificador correto.")));
    const QString type = ManifestationEventType(choice);
    if (type.isEmpty())
        return Result(Outcome::Refusal(QStringLiteral("kind"), QStringLiteral("Escolha a Manifestação!")));
    const bool justified = type == QLatin1String(NfeEvent::NotPerformed);
    // Line breaks and runs of spaces become single spaces, so the length is measured on the text
    // that is sent: fifteen blanks count as 0.
    QString reason = justification.simplified();
    if (justified && (reason.size() < 15 || reason.size() > 255))
        return Result(Outcome::Refusal(QStringLiteral("justification"),
                                       QStringLiteral("A Justificativa da Operação não Realizada deve ter de 15 a 255 "
                                                      "caracteres!")));
    // Characters above 0xff and those from 0x7f to 0x9f are refused: "ç" (0xe7) passes, a curly
    // apostrophe (0x2019) does not.
    for (const QChar c : reason)
        if (c.unicode() > 0xff || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            return Result(Outcome::Refusal(QStringLiteral("justification"),
                                           QStringLiteral("A Justificativa tem um caractere não aceito pela SEFAZ.")));
    // City codes begin with the state's two digits, so a key starting with 35 finds any city coded
    // 35xxxxx and takes its state, SP. A state without a registered city cannot be resolved.
    const QString uf = m_db.queryValue(QStringLiteral("SELECT FIRST 1 CIT_UF FROM CITY WHERE "
                                                      "SUBSTRING(CIT_IBGE FROM 1 FOR 2) = :UF"),
                                       {{QStringLiteral("UF"), key.left(2)}})
                           .toString()
                           .trimmed();
    if (uf.isEmpty())
        return Result(Outcome::Refusal(QStringLiteral("key"),
                                       QStringLiteral("Nenhuma cidade cadastrada na UF da chave (%1).").arg(key.left(2))));
    try {
        NfeWebServices ws(DriveSaleNfeConfig(m_conexao, companyId, uf, m_adjust));
        const ServiceStatusResult s = ws.status();
        if (!s.inOperation())
            return Result(Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text()));
        const ProtocolQueryResult q = ws.queryProtocol(key);
        // These answers put the fault on the key, so the form gets a refusal on that field and no
        // event is sent. Other answers do not stop the event.
        if (q.status.cStat == 217 || q.status.cStat == 236 || q.status.cStat == 249)
            return Result(Outcome::Refusal(QStringLiteral("key"), q.status.text()));

        // The length of the company's document decides the field: 11 characters go to CPF, any
        // other length to CNPJ.
        NfeEvent ev;
        ev.chNFe = key;
        (doc.size() == 11 ? ev.CPF : ev.CNPJ) = doc;
        ev.dhEvento = QDateTime::currentDateTime();
        ev.tpEvento = type;
        ev.nSeqEvento = 1;
        if (justified)
            ev.xJust = reason;
        const EventBatchResult sent = ws.sendEvents(1, {ev});
        // With no event in the reply the batch's own status is the reason, and the raw answer is
        // still handed back for display.
        if (sent.events.isEmpty()) {
            NfeManifestationAnswer a{sent.answerXml, QString()};
            return Result(Outcome::Failure(QStringLiteral("Erro ao Manifestar NF-e: "), sent.batch.text()), a);
        }
        const EventResult& answer = sent.events.first();
        // Success needs both the registered status and the procEventoNFe, since that document is
        // what is stored and shown.
        if (answer.registered() && !answer.procEvento.isEmpty()) {
            NfeManifestationAnswer a{answer.procEvento, keep(companyId, key, type, answer.procEvento)};
            return Result(Outcome::Notice(QStringLiteral("NF-e manifestada com sucesso!")), a);
        }
        NfeManifestationAnswer a{answer.xml, QString()};
        return Result(Outcome::Failure(QStringLiteral("Erro ao Manifestar NF-e: "), answer.status.text()), a);
    } catch (const std::exception& e) {
        return Result(Outcome::Failure(QStringLiteral("Erro ao Manifestar NF-e: "), FiscalErrorText(e)));
    }
}
