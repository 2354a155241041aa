/*
 * Sends the two events a user can raise on an issued NF-e, the cancellation and the correction
 * letter, and checks and files what goes with them. Both senders first ask whether the service is
 * in operation, then send, and when the answer is lost they query the key to learn what the
 * authority really holds. An error whose outcome is known is thrown on to the caller. A
 * cancellation is returned for the caller to keep, while a letter is handed to the caller's store
 * function before success is reported.
 */
#include "core/nfe/NfeEventRules.h"

#include "core/base/DayLog.h"
#include "core/helpers/TextLayout.h"
#include "core/nfe/FiscalCalls.h"
#include "platform/db/DbConnection.h"
#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <optional>

namespace {

// These three codes count as registered when held events are read. The direct answer to a letter
// is judged more narrowly further down, by 135 and 136 alone.
bool Registered(int cStat)
{
    return cStat == 135 || cStat == 136 || cStat == 155;
}

// A registered event of the key as the protocol query lists it.
struct HeldEvent {
    NfeEvent event;
    // The event's XML as the query returned it. This is what gets stored, not a text rebuilt from
    // the parsed fields.
    QByteArray proc;
};

// Picks the registered events of one type out of a protocol query. An event with an empty or
// unreadable status code counts as 0 and is left out.
QList<HeldEvent> HeldEvents(const ProtocolQueryResult& query, const char* type)
{
    QList<HeldEvent> held;
    for (const QByteArray& proc : query.eventProcs) {
        try {
            NfeEvent e = NfeEvent::fromXml(proc);
            if (e.tpEvento == QLatin1String(type) && Registered(e.result.cStat.toInt()))
                held.append({std::move(e), proc});
        } catch (const std::exception& e) {
            // One event that can't be parsed is logged and passed over, so it doesn't hide the
            // others held for the key.
            WriteLog(QStringLiteral("Evento da consulta ilegível: ") + FiscalErrorText(e));
        }
    }
    return held;
}

// Finds the highest sequence number, so 1, 3, 2 gives 3, and null for an empty list. The pointer
// leads into the list passed in and is good just as long as that list lives and isn't assigned
// anew.
const HeldEvent* Latest(const QList<HeldEvent>& held)
{
    const HeldEvent* last = nullptr;
    for (const HeldEvent& e : held)
        if (!last || e.event.nSeqEvento > last->event.nSeqEvento)
            last = &e;
    return last;
}

const HeldEvent* WithSequence(const QList<HeldEvent>& held, int sequence)
{
    for (const HeldEvent& e : held)
        if (e.event.nSeqEvento == sequence)
            return &e;
    return nullptr;
}

} // namespace

// Joins the document's id and the time of day: document 1234 at 14:05:09 gives 1234140509. The
// time takes six digits and the limit is 15, so an id of ten digits goes out alone. Two calls for
// the same document within one second give the same number.
qint64 NfeEventBatchId(int documentId)
{
    const QString digits = QString::number(documentId) + QTime::currentTime().toString(QStringLiteral("hhmmss"));
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    return ok && digits.size() <= 15 ? id : documentId;
}

OutcomeWith<NfeCancellation> SendNfeCancellation(NfeWebServices& ws, const NfeCancellationRequest& request)
{
    using Result = OutcomeWith<NfeCancellation>;
    const QString& key = request.key;
    const ServiceStatusResult s = ws.status();
    if (!s.inOperation())
        return Result(Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text()));

    // What the authority holds of the key settles an answer it already gave.
    auto held = [&ws, &key]() -> std::optional<NfeCancellation> {
        // Asks the authority afresh at each call, since it is used after a send whose effect isn't
        // known. The first event found is enough, as a document is cancelled once.
        const QList<HeldEvent> events = HeldEvents(ws.queryProtocol(key), NfeEvent::Cancellation);
        if (events.isEmpty())
            return std::nullopt;
        return NfeCancellation{events.first().event.result.nProt, events.first().proc,
                               events.first().event.result.cStat.toInt()};
    };

    NfeEvent ev;
    ev.chNFe = key;
    ev.CNPJ = request.issuerDoc;
    ev.dhEvento = QDateTime::currentDateTime();
    ev.tpEvento = QString::fromLatin1(NfeEvent::Cancellation);
    ev.nSeqEvento = 1; // the cancellation occurs once
    ev.xJust = RemoveAccents(request.reason).trimmed();
    ev.nProt = request.protocol.trimmed();
    // The event names the protocol of the authorised note. If the caller has none, it is taken
    // from the authority's record of the key; if that has none either, the field goes out empty.
    if (ev.nProt.isEmpty()) {
        const ProtocolQueryResult q = ws.queryProtocol(key);
        if (q.protocol)
            ev.nProt = q.protocol->nProt;
    }
    const qint64 batch = NfeEventBatchId(request.documentId);
    EventBatchResult sent;
    try {
        sent = ws.sendEvents(batch, {ev});
    } catch (const FiscalServiceError& e) {
        // Just a lost answer is handled here. The cancellation may have gone through all the same,
        // so the authority's record decides: found there, it is a success like any other; not
        // found, the user is told to repeat the procedure.
        if (!e.outcomeUnknown())
            throw;
        if (const auto found = held())
            return Result(Outcome::Success(), *found);
        return Result(Outcome::Failure(QStringLiteral("O cancelamento não foi confirmado pela SEFAZ: refaça o "
                                                      "procedimento."),
                                       e.message()));
    }
    // Without an answer for the event itself, the status of the whole batch is the one explanation
    // there is, so that is what the user gets to see.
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
        return Result(Outcome::Success(), NfeCancellation{answer.nProt, answer.procEvento, cStat});
    // Already registered (a repeated event, or a cancelled document): the
    // authority's own record is the one kept.
    if (cStat == 573 || cStat == 218)
        if (const auto found = held())
            return Result(Outcome::Success(), *found);
    Result refused(cStat == 594 ? Outcome::Failure(QStringLiteral("Rejeição NF-e [") + request.number +
                                                   QStringLiteral("] não cancelada ") + QLatin1Char('\r') +
                                                   QStringLiteral("Refaça o procedimento ! "))
                                : Outcome::Failure(QStringLiteral("Ocorreu o seguinte erro ao cancelar a NF-e ") +
                                                   QLatin1Char('\r') + QStringLiteral("Código[ ") +
                                                   QString::number(cStat) + QStringLiteral(" ]") + QLatin1Char('\r') +
                                                   QStringLiteral("Motivo[ ") + answer.status.xMotivo +
                                                   QStringLiteral(" ]")));
    // The code goes along with the failure too, so the caller can tell refusals apart without
    // reading the text.
    refused.value.cStat = cStat;
    return refused;
}

// The fixed words around the two inputs take 62 characters, which count towards the letter's
// length limit.
QString CorrectionLetterText(const QString& fields, const QString& corrections)
{
    return QStringLiteral("Campo(s) com irregularidade(s):") + fields + QStringLiteral(" - Retificações ( Correções ): ") +
           corrections;
}

// Returns the finished one-line text on success. Both inputs must hold more than blanks.
OutcomeWith<QString> CheckCorrectionLetter(const QString& fields, const QString& corrections)
{
    using Result = OutcomeWith<QString>;
    if (fields.trimmed().isEmpty() || corrections.trimmed().isEmpty())
        return Result(Outcome::Refusal(QStringLiteral("fields"), QStringLiteral("Correções não adicionado a NF-e !")));
    // The memo's lines make one line of text; any other control character, or one the
    // layout's character set lacks, is refused.
    QString text = CorrectionLetterText(fields.trimmed(), corrections.trimmed());
    // The pair has to be replaced before its single characters: "a\r\nb" becomes "a b", where the
    // other order would leave two blanks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // A tab is refused, as are the codes 0x7f to 0x9f and anything above 0xff: "ç" (231) passes, a
    // long dash (8211) does not, and the message gives its code.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c.unicode() > 0xff)
            return Result(Outcome::Refusal(QStringLiteral("corrections"),
                                           QStringLiteral("A correção tem um caractere não aceito pela SEFAZ (código %1).")
                                               .arg(c.unicode())));
    // Measured after the line ends were joined, so it is the length as sent.
    if (text.size() > NfeEventRules::kMaxCorrectionLength)
        return Result(Outcome::Refusal(QStringLiteral("corrections"),
                                       QStringLiteral("A correção tem %1 caracteres; a CC-e aceita no máximo %2.")
                                           .arg(text.size())
                                           .arg(NfeEventRules::kMaxCorrectionLength)));
    return Result(Outcome::Success(), text);
}

// Numbers the letter one above the highest sequence known here or at the authority, sends it and
// stores what was accepted. The text is compared exactly with the letters held there, so a repeat
// is recognised just when it arrives in the same form.
Outcome SendNfeCorrectionLetter(NfeWebServices& ws, const NfeLetterRequest& request, const StoreLetter& store)
{
    const QString& key = request.key;
    const QString& text = request.text;
    const auto accepted = [&](int sequence, const QByteArray& proc, const QString& note) -> Outcome {
        QString error;
        // The letter is already registered at this point, so a failed store is reported but
        // nothing is undone. The next call finds it above lastSequence and stores it then.
        if (!store(sequence, proc, error))
            return Outcome::Failure(QStringLiteral("CC-e aceita pela SEFAZ (sequência %1), mas não foi gravada; ela "
                                                   "será gravada na próxima Carta de Correção.")
                                        .arg(sequence),
                                    error);
        return Outcome::Success(note);
    };
    const ServiceStatusResult s = ws.status();
    if (!s.inOperation())
        return Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text());

    // What the authority already holds: a letter accepted whose answer or recording
    // was lost is stored, never sent again.
    const auto lettersHeld = [&ws, &key] { return HeldEvents(ws.queryProtocol(key), NfeEvent::CorrectionLetter); };
    QList<HeldEvent> held = lettersHeld();
    int last = request.lastSequence;
    // Matters when the authority is ahead of the caller. With lastSequence 1 and a letter 2 held
    // there, the same text means a repeat, so letter 2 is stored and nothing is sent; another text
    // means that letter 2 is stored first and the new one goes out as 3.
    if (const HeldEvent* top = Latest(held); top && top->event.nSeqEvento > last) {
        if (top->event.xCorrecao == text)
            return accepted(top->event.nSeqEvento, top->proc,
                            QStringLiteral("Esta CC-e já estava registrada na SEFAZ (sequência %1) e foi gravada.")
                                .arg(top->event.nSeqEvento));
        QString error;
        // The earlier letter must be saved before the count moves past it: once lastSequence has
        // grown, it would no longer be looked for. So a failure here ends the call with nothing
        // sent.
        if (!store(top->event.nSeqEvento, top->proc, error))
            return Outcome::Failure(QStringLiteral("A CC-e anterior, registrada na SEFAZ, não pôde ser gravada."), error);
        last = top->event.nSeqEvento;
    }
    const int sequence = last + 1;
    if (sequence > NfeEventRules::kMaxCorrectionLetters)
        return Outcome::Refusal(QStringLiteral("corrections"),
                                QStringLiteral("Esta NF-e já tem %1 Cartas de Correção, o limite da SEFAZ.")
                                    .arg(NfeEventRules::kMaxCorrectionLetters));

    NfeEvent ev;
    ev.chNFe = key;
    ev.CNPJ = request.issuerDoc;
    ev.tpEvento = QString::fromLatin1(NfeEvent::CorrectionLetter);
    ev.nSeqEvento = sequence;
    ev.xCorrecao = text;
    // One more send of the same letter only when the authority certainly has none.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A second attempt gets a new time, and a batch number made anew as well, but keeps the
        // sequence, so the authority can't register the letter twice under two numbers.
        ev.dhEvento = QDateTime::currentDateTime();
        EventBatchResult sent;
        try {
            sent = ws.sendEvents(NfeEventBatchId(request.documentId), {ev});
        } catch (const FiscalServiceError& e) {
            if (!e.outcomeUnknown())
                throw;
            held = lettersHeld();
            // After a lost answer there are three ways on. Our text under this sequence is stored
            // as accepted; another text there means the number is taken, and the loop ends;
            // nothing there lets the second attempt go ahead.
            if (const HeldEvent* mine = WithSequence(held, sequence)) {
                if (mine->event.xCorrecao == text)
                    return accepted(sequence, mine->proc, QString());
                break;
            }
            continue;
        }
        if (sent.events.isEmpty())
            return Outcome::Failure(QStringLiteral("CC-e não aceita pela SEFAZ"),
                                    QStringLiteral("Código[ %1 ] Motivo[ %2 ]").arg(sent.batch.cStat).arg(sent.batch.xMotivo));
        const EventResult& answer = sent.events.first();
        if ((answer.status.cStat == 135 || answer.status.cStat == 136) && !answer.procEvento.isEmpty())
            return accepted(sequence, answer.procEvento, QString());
        // The sequence is already registered. It is ours if the text agrees, and then the
        // authority's copy is stored; otherwise the answer is reported as a refusal.
        if (answer.status.cStat == 573) {
            held = lettersHeld();
            if (const HeldEvent* mine = WithSequence(held, sequence); mine && mine->event.xCorrecao == text)
                return accepted(sequence, mine->proc, QString());
        }
        return Outcome::Failure(QStringLiteral("CC-e não aceita pela SEFAZ"),
                                QStringLiteral("Código[ %1 ] Motivo[ %2 ]").arg(answer.status.cStat).arg(answer.status.xMotivo));
    }
    // Reached after two lost answers with no letter on record, or when the sequence turned out to
    // hold another text.
    return Outcome::Failure(QStringLiteral("A SEFAZ não confirmou a CC-e: consulte a nota e tente novamente."),
                            QStringLiteral("Sequência %1").arg(sequence));
}

// Writes the event's XML into the folder set for the company. Trouble with the folder or the file
// is logged and not returned, so the caller can't tell from here whether the file exists.
void ArchiveNfeEvent(DbConnection& db, int companyId, const QString& key, int type, int sequence,
                     const QByteArray& procEvento)
{
    const QString folder = db.prepareOnce(QStringLiteral("SELECT COP_PATHXML FROM COMPANY WHERE COP_ID = :COP"))
                               .query(QVariantMap{{QStringLiteral("COP"), companyId}})
                               .value(0, 0)
                               .toString()
                               .trimmed();
    // A company with no folder set, or no row at all, keeps no archive.
    if (folder.isEmpty())
        return;
    // The sequence is padded to two digits, so 3 becomes 03. The key, type and sequence together
    // name the file, and archiving the same event again replaces it.
    const QString name = QStringLiteral("%1-%2-%3-procEventoNFe.xml").arg(key).arg(type).arg(sequence, 2, 10, QLatin1Char('0'));
    QFile file(QDir(folder).filePath(name));
    // The folder is created before the file is opened, as opening doesn't create it. A write that
    // takes fewer bytes than given counts as a failure too.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(procEvento) != procEvento.size())
        WriteLog(QStringLiteral("Erro ao Criar Diretório: ") + folder + QStringLiteral(" ") + file.errorString());
}
