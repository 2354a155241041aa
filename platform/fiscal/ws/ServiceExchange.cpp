/*
 * Guards and carries out one exchange with an authority, then settles what became of a document
 * whose answer was lost. The two checks turn the fiscal layer's errors into FiscalServiceError, so
 * callers have one error type to handle. Post saves the request, sends it, parses the answer and
 * saves that too. When an answer is lost, Recover turns a query by key into a delivery state, and
 * AfterLostAnswer weighs that state against the count of sends to choose between reporting it and
 * sending again.
 */
#include "platform/fiscal/ws/ServiceExchange.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/XmlBuilder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace ServiceExchange {

using Kind = FiscalServiceError::Kind;

void CheckCertificate(const NfeServiceConfig& config, const QString& issuerDoc)
{
    if (!config.certificate || config.certificate->isNull())
        throw FiscalServiceError(Kind::Certificate, QStringLiteral("Certificado digital não informado"));
    const CertificateInfo& info = config.certificate->info();
    try {
        CertificateStore::checkUsable(info, QDateTime::currentDateTimeUtc());
    } catch (const FiscalError& e) {
        throw FiscalServiceError(Kind::Certificate, e.message());
    }
    // The authorities compare the CNPJ base (the first eight digits), which the
    // head office and its branches share.
    if (!issuerDoc.isEmpty() && info.cnpj.left(8) != issuerDoc.left(8))
        throw FiscalServiceError(Kind::Certificate,
                                 QStringLiteral("O CNPJ do certificado digital (%1) não é o do emitente (%2)")
                                     .arg(info.cnpj, issuerDoc));
}

void CheckKey(const QString& key, int model, const QString& field)
{
    try {
        const AccessKey parsed = AccessKey::parse(key);
        // The parsed digits must equal the key character for character, so text that parse reads
        // in some other form is refused here. Model 0 accepts a key of any model, while 58 refuses
        // a key of model 55.
        if (parsed.digits() == key && (model == 0 || parsed.model() == model))
            return;
    } catch (const FiscalError& e) {
        throw FiscalServiceError(Kind::InvalidKey, e.message(), field);
    }
    throw FiscalServiceError(Kind::InvalidKey, QStringLiteral("Chave de acesso inválida: \"%1\"").arg(key), field);
}

SoapEnvelope::Answer Post(SoapTransport& transport, const NfeServiceConfig& config,
                          const EndpointTable::Endpoint& endpoint, const QByteArray& message,
                          const QByteArray& envelope, const QString& stem, const QString& suffix,
                          const QString& answerSuffix)
{
    // An empty folder setting turns the copies off. A file that cannot be opened or committed is
    // passed over, so trouble with a copy does not stop the exchange. QSaveFile puts the file
    // under its final name only on commit.
    auto save = [&](const QString& name, const QByteArray& bytes) {
        if (config.exchangeFolder.isEmpty())
            return;
        QDir().mkpath(config.exchangeFolder);
        QSaveFile f(QDir(config.exchangeFolder).filePath(name));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(XmlBuilder().raw(bytes).document());
            f.commit();
        }
    };
    // Saved before the post, so the folder can hold the request even when the transport throws or
    // the answer does not parse.
    save(stem + suffix, message);

    SoapRequest request;
    request.url = endpoint.url;
    request.contentType = SoapEnvelope::contentType(endpoint);
    request.body = envelope;
    request.timeoutMs = config.effectiveTimeoutMs();
    SoapResponse response;
    const QString what = endpoint.model == 58 ? QStringLiteral("MDF-e") : QStringLiteral("NF-e");
    try {
        response = transport.post(request);
    } catch (const FiscalServiceError& e) {
        if (e.outcomeUnknown() && config.log)
            config.log(what + QStringLiteral(": ") + e.message());
        throw;
    }
    // SOAP faults commonly come with HTTP 500. A body that mentions Envelope therefore goes on to
    // the parser, which reports the fault's own reason, while a 500 with a plain HTML page ends
    // here with the bare HTTP status.
    const bool looksSoap = response.body.contains("Envelope");
    if ((response.httpStatus < 200 || response.httpStatus > 299) && !looksSoap)
        throw FiscalServiceError(Kind::ServiceFault,
                                 QStringLiteral("O serviço %1 respondeu HTTP %2").arg(endpoint.url).arg(response.httpStatus));
    SoapEnvelope::Answer answer = SoapEnvelope::Answer::parse(response.body);
    save(stem + answerSuffix, answer.messageBytes());
    return answer;
}

QList<QByteArray> PemBlocks(const QString& file)
{
    QList<QByteArray> blocks;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return blocks;
    const QByteArray all = f.readAll();
    const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    const QByteArray end = "-----END CERTIFICATE-----";
    qsizetype at = 0;
    // Each pass cuts from a BEGIN marker through the next END marker and resumes after it,
    // dropping the text between blocks. A block with no END stops the search and keeps those
    // already found.
    while ((at = all.indexOf(begin, at)) >= 0) {
        const qsizetype stop = all.indexOf(end, at);
        if (stop < 0)
            break;
        blocks << all.mid(at, stop + end.size() - at) + '\n';
        at = stop + end.size();
    }
    return blocks;
}

void CheckAnswerSignature(const QList<QByteArray>& trusted, const QByteArray& xml, const char* element)
{
    // A normal return covers two cases: the signature verified, or the bytes hold no Signature
    // text at all.
    if (!xml.contains("Signature"))
        return;
    try {
        XmlSignatureVerifier(trusted).verify(xml, QString::fromLatin1(element));
    } catch (const FiscalError& e) {
        throw FiscalServiceError(Kind::AnswerSignature,
                                 QStringLiteral("Assinatura da resposta da SEFAZ inválida: %1").arg(e.message()));
    }
}

NfeDelivery Recover(const std::function<ProtocolQueryResult()>& query,
                    const std::function<QByteArray(const NfeProtocol&)>& assemble,
                    const std::function<QString(const NfeProtocol&, const FiscalServiceError&)>& mismatch)
{
    NfeDelivery d;
    ProtocolQueryResult q;
    try {
        q = query();
    } catch (const FiscalServiceError& e) {
        // A query that got no answer says nothing about the document, so the delivery becomes
        // Pending. Other errors, such as a SOAP fault, go to the caller.
        if (e.kind() != Kind::NotSent && !e.outcomeUnknown())
            throw;
        d.outcome = NfeDelivery::Outcome::Pending;
        d.message = e.message();
        return d;
    }
    d.status = q.status;
    if (q.status.cStat == 217) {
        d.outcome = NfeDelivery::Outcome::NotReceived;
        return d;
    }
    if (q.protocol && (q.protocol->authorised() || q.protocol->denied())) {
        NfeProtocol p = *q.protocol;
        try {
            p.nfeProc = assemble(p);
        } catch (const FiscalServiceError& e) {
            if (e.kind() != Kind::ProtocolMismatch)
                throw;
            d.outcome = NfeDelivery::Outcome::Pending;
            d.message = mismatch(p, e);
            return d;
        }
        d.protocol = p;
        // Cancelled is tested first because a cancelled document can still carry the protocol that
        // authorised it; with authorised() first it would be reported as Authorised.
        d.outcome = q.status.kind == StatusKind::Cancelled ? NfeDelivery::Outcome::Cancelled
                    : p.authorised()                       ? NfeDelivery::Outcome::Authorised
                                                           : NfeDelivery::Outcome::Denied;
        return d;
    }
    d.outcome = NfeDelivery::Outcome::Pending;
    d.message = q.status.text();
    return d;
}

std::optional<NfeDelivery> AfterLostAnswer(NfeDelivery recovered, int sends, const FiscalServiceError& lost)
{
    recovered.sends = sends;
    // With sends at 1, NotReceived gives nullopt and the caller may send again. At 2 the same
    // state is returned as the delivery to report, which keeps a document to two sends.
    if (recovered.outcome == NfeDelivery::Outcome::NotReceived && sends < 2)
        return std::nullopt;
    if (recovered.outcome == NfeDelivery::Outcome::Pending && recovered.message.isEmpty())
        recovered.message = lost.message();
    return recovered;
}

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

} // namespace ServiceExchange
