/*
 * Takes an NF-e from its number to a stored result, touching the document only through the
 * functions the caller passes in. A first send runs through DeliverSignedNfe; a document left at
 * 'W' comes back through SettleWaitingDocument, and both hand the answer to SettleNfeDelivery,
 * which acts on VerdictOf. The stored status letter links the two routes: 'W' goes in before the
 * bytes leave and stays while the answer is in doubt.
 */
#include "core/nfe/NfeIssueRules.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/TDmConexao.h"
#include "core/nfe/FiscalCalls.h"
#include "core/sql/Sequences.h"
#include "platform/base/IniFile.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/fiscal/SigningCertificate.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/fiscal/ws/ProcAssembly.h"

#include <QFile>

#include <exception>
#include <future>

namespace {

constexpr int kNumberAttempts = 20;

} // namespace

// Authorised and Denied come out only with a protocol present, so SettleNfeDelivery may
// dereference `delivery.protocol` in those two cases without a check. NotReceived falls to the
// default and counts as Unknown.
NfeVerdict VerdictOf(const NfeDelivery& d)
{
    switch (d.outcome) {
    case NfeDelivery::Outcome::Authorised:
        return d.protocol && d.protocol->authorised() ? NfeVerdict::Authorised : NfeVerdict::Unknown;
    case NfeDelivery::Outcome::Denied:
        return d.protocol && d.protocol->denied() ? NfeVerdict::Denied : NfeVerdict::Unknown;
    case NfeDelivery::Outcome::Rejected:
        return NfeVerdict::Rejected;
    default:
        return NfeVerdict::Unknown;
    }
}

QString NfeDenialText(int cStat, const QString& xMotivo)
{
    switch (cStat) {
    case 301:
        return QStringLiteral("Uso Denegado: Irregularidade fiscal do emitente!");
    case 302:
        return QStringLiteral("Rejeição: Irregularidade fiscal do destinatário!");
    case 303:
        return QStringLiteral("Uso Denegado: Destinatário não habilitado a operar na UF!");
    // A code 205 with the reason "X" gives "Uso Denegado: 205 - X". The reason goes in last, so a
    // "%1" inside it is not taken for a place marker.
    default:
        return QStringLiteral("Uso Denegado: %1 - %2").arg(cStat).arg(xMotivo);
    }
}

Outcome DrawNfeNumber(DbConnection& db, int companyId, int modelId, const QString& fallbackSeries,
                      const std::function<qint64(const DrawnNfeNumber&)>& store, DrawnNfeNumber& drawn)
{
    for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
        QString number;
        QString series;
        NextNfeNumber(db, companyId, modelId, number, series);
        // Tested before the conversion below, where an empty text would become the number 0.
        if (number.isEmpty())
            return Outcome::Failure(QStringLiteral("Modelo de documento da empresa sem numeração (TEMPLATENF)"));
        if (series.isEmpty())
            series = fallbackSeries;
        const DrawnNfeNumber candidate{number.toLongLong(), series, AccessKey::randomCode(number.toLongLong())};
        // Exactly one row written means the number was taken. Another answer draws a new number
        // and a new code, and `drawn` stays untouched until a store succeeds.
        if (store(candidate) == 1) {
            drawn = candidate;
            return Outcome::Success();
        }
        WriteLog(QStringLiteral("NF-e: número %1 série %2 já usado por outra nota; nova numeração").arg(number, series));
    }
    return Outcome::Failure(QStringLiteral("Erro ao atualizar Nro e Série da Nota "),
                            QStringLiteral("Todos os números tentados já estão em uso"));
}

Outcome SettleNfeDelivery(const QByteArray& signedNfe, const NfeDelivery& delivery, const StoreNfeOutcome& store)
{
    switch (VerdictOf(delivery)) {
    case NfeVerdict::Authorised:
        // The authorisation stands even when this write fails, so the protocol goes into the
        // message. After a first send the bytes were already stored with 'W', from which
        // SettleWaitingDocument can ask again.
        if (!store('P', delivery.protocol->nProt, delivery.protocol->nfeProc))
            return Outcome::Failure(QStringLiteral("NF-e autorizada, mas o resultado não foi gravado"),
                                    QStringLiteral("Protocolo %1; reprocesse a nota").arg(delivery.protocol->nProt));
        return Outcome::Success();
    case NfeVerdict::Denied: {
        const NfeProtocol& p = *delivery.protocol;
        // A denial may come without an nfeProc; the signed bytes are then kept, so the document is
        // not left without its XML.
        if (!store('N', p.nProt, p.nfeProc.isEmpty() ? signedNfe : p.nfeProc))
            return Outcome::Failure(QStringLiteral("NF-e denegada, mas o resultado não foi gravado"));
        return Outcome::Notice(NfeDenialText(p.status.cStat, p.status.xMotivo));
    }
    case NfeVerdict::Rejected:
        // Open again with its number and key; nothing is kept as authorised.
        store('O', QString(), QByteArray());
        return Outcome::Failure(QStringLiteral("Rejeição %1").arg(delivery.status.text()));
    case NfeVerdict::Unknown:
        break;
    }
    return Outcome::Failure(QStringLiteral("NF-e enviada sem resposta conclusiva da SEFAZ: a nota fica aguardando "
                                           "e será consultada no próximo processamento."),
                            delivery.message.isEmpty() ? delivery.status.text() : delivery.message);
}

Outcome DeliverSignedNfe(NfeWebServices& ws, const QByteArray& signedNfe, const StoreNfeOutcome& store,
                         const std::function<void(bool)>& busy)
{
    // The signed bytes are kept before they leave: a lost answer is settled later
    // with the same bytes and the same number.
    if (!store('W', QString(), signedNfe))
        return Outcome::Failure(QStringLiteral("Erro ao gravar o XML da NF-e antes do envio"));
    NfeDelivery delivery;
    try {
        // Lives only for the try block: it is released before the answer is stored or a failure is
        // handled.
        const FiscalBusy held(busy);
        delivery = ws.deliver(signedNfe, 0, true);
    } catch (const FiscalServiceError& e) {
        // Only a failure known not to have arrived may reopen the document. Reopening after a
        // doubtful one could issue a second NF-e for the same sale, so there 'W' and its bytes
        // stay.
        if (!e.outcomeUnknown()) {
            store('O', QString(), QByteArray());
            return Outcome::Failure(QStringLiteral("NF-e não enviada"), e.message());
        }
        return Outcome::Failure(QStringLiteral("NF-e enviada sem resposta da SEFAZ: a nota fica aguardando e será "
                                               "consultada no próximo processamento."),
                                e.message());
    }
    return SettleNfeDelivery(signedNfe, delivery, store);
}

ServiceStatusResult StatusWhilePreparing(NfeWebServices& ws, const std::function<void(bool)>& busy,
                                         const std::function<void()>& prepare)
{
    const FiscalBusy held(busy);
    const auto& certificate = ws.config().certificate;
    // A missing certificate takes the sequential route too. Here `prepare` is skipped when the
    // service is out of operation, while on the parallel route it has already run by then.
    if (!certificate || certificate->kind() != SigningCertificate::Kind::A1) {
        const ServiceStatusResult s = ws.status();
        if (s.inOperation())
            prepare();
        return s;
    }
    // The explicit launch policy matters: the default one may put the call off until get(), and
    // nothing would run in parallel. `ws` can be captured by reference because get() waits for the
    // thread before this function returns.
    std::future<ServiceStatusResult> status = std::async(std::launch::async, [&ws] { return ws.status(); });
    std::exception_ptr prepared;
    try {
        prepare();
    } catch (...) {
        // Held back so that the status is still collected: get() rethrows what the status call
        // threw, which must come before this one.
        prepared = std::current_exception();
    }
    const ServiceStatusResult s = status.get();
    if (s.inOperation() && prepared)
        std::rethrow_exception(prepared);
    return s;
}

NfeDelivery SettleWaitingNfe(NfeWebServices& ws, const QByteArray& stored)
{
    NfeDelivery d = ws.recover(stored);
    // Only NotReceived sends again. Other outcomes go back as they are, so an unclear answer to
    // the query never leads to a second send.
    if (d.outcome == NfeDelivery::Outcome::NotReceived)
        d = ws.deliver(stored, 0, true);
    return d;
}

Outcome SettleWaitingDocument(const QByteArray& stored, const QString& loadedKey,
                              const std::function<NfeServiceConfig()>& config,
                              const std::function<StoreNfeOutcome(const QString& key)>& storeFor,
                              const std::function<void(bool)>& busy)
{
    if (stored.isEmpty()) {
        storeFor(loadedKey)('O', QString(), QByteArray());
        return Outcome::Failure(QStringLiteral("Nota aguardando sem XML enviado: reaberta para novo envio."));
    }
    try {
        // The key comes from the bytes that were sent, not from the loaded record, so the result
        // is stored under the document the authority was asked about.
        const QString key = ProcAssembly::NfeKey(stored);
        // Built inside the try because `config` may throw FiscalServiceError, as CompanyNfeConfig
        // does. Errors of that type store nothing here, and the document keeps waiting.
        NfeWebServices ws(config());
        const FiscalBusy held(busy);
        return SettleNfeDelivery(stored, SettleWaitingNfe(ws, stored), storeFor(key));
    } catch (const FiscalServiceError& e) {
        return Outcome::Failure(QStringLiteral("NF-e aguardando retorno: consulta não concluída."), e.message());
    }
}

NfeServiceConfig CompanyNfeConfig(TDmConexao& conexao, int companyId, const QString& uf,
                                  const std::function<void(NfeServiceConfig&)>& adjust)
{
    NfeSettings settings;
    if (!conexao.LoadNfeConfig(QString::number(companyId), settings, uf))
        throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                 QStringLiteral("Configurações da NF-e da empresa não carregadas (veja o log do dia)"));
    NfeServiceConfig c = MakeNfeServiceConfig(settings, 55);
    if (adjust)
        adjust(c);
    return c;
}

Outcome CheckReplacementNfeProc(const QByteArray& xml, const QString& key, const QString& field)
{
    const auto refuse = [&field](const QString& why) {
        return Outcome::Refusal(field, QStringLiteral("XML não aceito: ") + why);
    };
    if (!xml.contains("<nfeProc"))
        return refuse(QStringLiteral("o texto não é um nfeProc (NF-e com protocolo)."));
    NfeDocument doc;
    try {
        doc = NfeXmlReader::read(xml);
    } catch (const FiscalError& e) {
        return refuse(e.message());
    }
    // Compared as bare digits, so `key` must come without prefix or separators. Both the document
    // and its protocol have to name it.
    if (doc.accessKey().digits() != key || doc.protocol.chNFe != key)
        return refuse(QStringLiteral("a chave do XML não é a desta nota (%1).").arg(key));
    if (doc.protocol.nProt.isEmpty())
        return refuse(QStringLiteral("o XML não traz o protocolo de autorização."));
    QList<QByteArray> trusted;
    const QString caFile = IniFile(IniConfigPath()).readString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"));
    if (QFile f(caFile); !caFile.isEmpty() && f.open(QIODevice::ReadOnly)) {
        const QByteArray end("-----END CERTIFICATE-----");
        const QByteArray pem = f.readAll();
        // Cuts the file after each END marker, 25 characters long: with a marker at 1000 the first
        // piece is 0 to 1024 and the next search starts at 1025. Text after the last marker is
        // dropped.
        for (qsizetype from = 0, at; (at = pem.indexOf(end, from)) >= 0; from = at + end.size())
            trusted << pem.mid(from, at + end.size() - from).trimmed();
    }
    // The signed NFe as it stands inside the nfeProc.
    const qsizetype from = xml.indexOf("<NFe");
    const qsizetype to = xml.indexOf("</NFe>");
    if (from < 0 || to < from)
        return refuse(QStringLiteral("o XML não traz a NF-e assinada."));
    // The 6 is the length of "</NFe>": from 120 and to 5000 give 4886 bytes. They are cut from the
    // raw text, since a signature holds only for the exact content.
    const QByteArray nfe = xml.mid(from, to + 6 - from);
    try {
        XmlSignatureVerifier(trusted).verify(nfe, QStringLiteral("infNFe"));
        // The signature covers the NF-e but not the protocol beside it. Equal digests tie the two,
        // so a protocol with the right key but issued for other content is refused.
        if (ProcAssembly::SignatureDigest(nfe) != doc.protocol.digVal)
            return refuse(QStringLiteral("o protocolo não é o deste documento (digest diferente)."));
    } catch (const FiscalError& e) {
        return refuse(e.message());
    } catch (const FiscalServiceError& e) {
        return refuse(e.message());
    }
    return Outcome::Success(doc.protocol.nProt);
}
