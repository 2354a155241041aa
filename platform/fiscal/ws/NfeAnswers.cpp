/*
 * Turns a parsed SOAP answer into a result value, one function for each kind of answer. The root
 * element's name is checked, the status is classified and the child fields are copied; protocols
 * and events go through helpers that serve both NF-e and MDF-e. One bad protocol, event or docZip
 * fails the whole answer, since nothing partial is returned. The nfeProc, procEvento and procInut
 * fields are left empty here.
 */
#include "platform/fiscal/ws/NfeAnswers.h"

#include <zlib.h>

namespace NfeAnswers {

namespace {

using Kind = FiscalServiceError::Kind;
using Node = XmlTree::Node;

// The node returned is a reference taken from the answer, so the answer must outlive it.
const Node& expect(const SoapEnvelope::Answer& answer, std::initializer_list<const char*> names)
{
    const Node& m = answer.message();
    for (const char* n : names) {
        if (m.name == QLatin1String(n))
            return m;
    }
    throw FiscalServiceError(Kind::MalformedAnswer,
                             QStringLiteral("Resposta inesperada do serviço: %1").arg(m.name));
}

StatusInfo statusOf(const Node& n, const StatusCodeTable& codes)
{
    // toInt yields 0 for text that is no number, empty text included; the flag keeps that 0 from
    // being classified as a status.
    bool ok = false;
    const int cStat = n.childText(QStringLiteral("cStat")).toInt(&ok);
    if (!ok)
        throw FiscalServiceError(Kind::MalformedAnswer,
                                 QStringLiteral("Resposta do serviço sem cStat em %1").arg(n.name));
    return codes.classify(cStat, n.childText(QStringLiteral("xMotivo")));
}

// The decision is read from infProt, whose status is separate from the batch's: a batch can be
// processed (104) while one document in it is rejected.
NfeProtocol protocolOf(const XmlTree& tree, const Node& prot, const StatusCodeTable& codes)
{
    const Node* inf = prot.child(QStringLiteral("infProt"));
    if (!inf)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("protNFe sem infProt"));
    NfeProtocol p;
    p.status = statusOf(*inf, codes);
    p.chNFe = inf->childText(QStringLiteral("chNFe"));
    // An MDF-e protocol carries its key as chMDFe; both end up in one field so that protocolFor
    // can search either.
    if (p.chNFe.isEmpty())
        p.chNFe = inf->childText(QStringLiteral("chMDFe"));
    p.nProt = inf->childText(QStringLiteral("nProt"));
    p.digVal = inf->childText(QStringLiteral("digVal"));
    p.dhRecbto = inf->childText(QStringLiteral("dhRecbto"));
    p.verAplic = inf->childText(QStringLiteral("verAplic"));
    p.xml = tree.standaloneSlice(prot);
    return p;
}

EventResult eventOf(const XmlTree& tree, const Node& ret, const StatusCodeTable& codes)
{
    const Node* inf = ret.child(QStringLiteral("infEvento"));
    if (!inf)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("retEvento sem infEvento"));
    EventResult e;
    e.status = statusOf(*inf, codes);
    e.chNFe = inf->childText(QStringLiteral("chNFe"));
    if (e.chNFe.isEmpty())
        e.chNFe = inf->childText(QStringLiteral("chMDFe"));
    // Unlike cStat, text that is no number is tolerated here and becomes 0.
    e.type = inf->childText(QStringLiteral("tpEvento")).toInt();
    e.sequence = inf->childText(QStringLiteral("nSeqEvento")).toInt();
    e.xEvento = inf->childText(QStringLiteral("xEvento"));
    e.nProt = inf->childText(QStringLiteral("nProt"));
    e.dhRegEvento = inf->childText(QStringLiteral("dhRegEvento"));
    e.xml = tree.standaloneSlice(ret);
    return e;
}

} // namespace

ServiceStatusResult status(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes)
{
    const Node& m = expect(answer, {"retConsStatServ", "retConsStatServMDFe"});
    ServiceStatusResult r;
    r.status = statusOf(m, codes);
    r.cUF = m.childText(QStringLiteral("cUF")).toInt();
    r.dhRecbto = m.childText(QStringLiteral("dhRecbto"));
    r.tMed = m.childText(QStringLiteral("tMed")).toInt();
    r.dhRetorno = m.childText(QStringLiteral("dhRetorno"));
    r.xObs = m.childText(QStringLiteral("xObs"));
    r.answerXml = answer.messageBytes();
    return r;
}

AuthorisationResult authorisation(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes)
{
    const Node& m = expect(answer, {"retEnviNFe", "retConsReciNFe", "retMDFe", "retEnviMDFe", "retConsReciMDFe"});
    AuthorisationResult r;
    r.batch = statusOf(m, codes);
    r.dhRecbto = m.childText(QStringLiteral("dhRecbto"));
    // The receipt comes inside infRec or directly under the root; in the second case tMed keeps
    // its 0.
    if (const Node* rec = m.child(QStringLiteral("infRec"))) {
        r.receipt = rec->childText(QStringLiteral("nRec"));
        r.tMed = rec->childText(QStringLiteral("tMed")).toInt();
    } else {
        r.receipt = m.childText(QStringLiteral("nRec"));
    }
    // Both names are tried whatever the root; with neither present, as when only a receipt came
    // back, the list stays empty.
    for (const char* name : {"protNFe", "protMDFe"}) {
        for (const Node* p : m.childrenNamed(QString::fromLatin1(name)))
            r.protocols << protocolOf(answer.tree(), *p, codes);
    }
    r.answerXml = answer.messageBytes();
    return r;
}

ProtocolQueryResult protocolQuery(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes)
{
    const Node& m = expect(answer, {"retConsSitNFe", "retConsSitMDFe"});
    const bool manifest = m.name == QLatin1String("retConsSitMDFe");
    ProtocolQueryResult r;
    r.status = statusOf(m, codes);
    r.chNFe = m.childText(QStringLiteral("chNFe"));
    // Without a protocol element the optional stays unset, which differs from a protocol that
    // holds a rejection.
    if (const Node* p = m.child(manifest ? QStringLiteral("protMDFe") : QStringLiteral("protNFe")))
        r.protocol = protocolOf(answer.tree(), *p, codes);
    for (const Node* e : m.childrenNamed(manifest ? QStringLiteral("procEventoMDFe") : QStringLiteral("procEventoNFe")))
        r.eventProcs << answer.tree().standaloneSlice(*e);
    r.answerXml = answer.messageBytes();
    return r;
}

EventBatchResult events(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes)
{
    const Node& m = expect(answer, {"retEnvEvento"});
    EventBatchResult r;
    r.batch = statusOf(m, codes);
    r.idLote = m.childText(QStringLiteral("idLote"));
    r.cOrgao = m.childText(QStringLiteral("cOrgao")).toInt();
    // Only the exact text "1" counts as production; other text becomes homologation.
    r.environment = m.childText(QStringLiteral("tpAmb")) == QLatin1String("1") ? TaxEnvironment::Production
                                                                               : TaxEnvironment::Homologation;
    for (const Node* e : m.childrenNamed(QStringLiteral("retEvento")))
        r.events << eventOf(answer.tree(), *e, codes);
    r.answerXml = answer.messageBytes();
    return r;
}

EventResult event(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes)
{
    return eventOf(answer.tree(), expect(answer, {"retEventoMDFe"}), codes);
}

VoidingResult voiding(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes)
{
    const Node& m = expect(answer, {"retInutNFe"});
    const Node* inf = m.child(QStringLiteral("infInut"));
    if (!inf)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("retInutNFe sem infInut"));
    VoidingResult r;
    // The status sits in infInut, not directly under the root, while the slice below takes the
    // whole root.
    r.status = statusOf(*inf, codes);
    r.nProt = inf->childText(QStringLiteral("nProt"));
    r.dhRecbto = inf->childText(QStringLiteral("dhRecbto"));
    r.xml = answer.tree().standaloneSlice(m);
    return r;
}

DistributionResult distribution(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes)
{
    const Node& m = expect(answer, {"retDistDFeInt"});
    DistributionResult r;
    r.status = statusOf(m, codes);
    r.ultNSU = m.childText(QStringLiteral("ultNSU"));
    r.maxNSU = m.childText(QStringLiteral("maxNSU"));
    r.dhResp = m.childText(QStringLiteral("dhResp"));
    if (const Node* lot = m.child(QStringLiteral("loteDistDFeInt"))) {
        for (const Node* z : lot->childrenNamed(QStringLiteral("docZip"))) {
            DistributedDocument d;
            d.nsu = z->attribute(QStringLiteral("NSU"));
            d.schema = z->attribute(QStringLiteral("schema"));
            d.xml = UnpackDocZip(z->text.toLatin1());
            r.documents << d;
        }
    }
    r.answerXml = answer.messageBytes();
    return r;
}

QByteArray UnpackDocZip(const QByteArray& base64)
{
    // Strict decoding: a character outside the base64 alphabet gives a false result instead of
    // being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("docZip não está em base64"));
    const QByteArray& packed = *decoded;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format; 16 + 15 = 31 allows the largest window. The zeroed z_stream selects the default
    // allocators.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("docZip: falha ao iniciar a descompactação"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    QByteArray out;
    char buffer[16384];
    int rc = Z_OK;
    // Each turn hands over at most 16384 bytes: 40000 unpacked bytes come out as 16384, 16384 and
    // 7232, the last with Z_STREAM_END. Truncated input makes no more progress, so inflate returns
    // Z_BUF_ERROR and the loop ends instead of spinning.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    // Comes before the check so that the failing path frees zlib's state too.
    inflateEnd(&z);
    // Z_STREAM_END comes only after the gzip trailer's checksum and length have matched, so cut or
    // damaged data is refused and the part already unpacked is dropped.
    if (rc != Z_STREAM_END)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("docZip não é um arquivo gzip íntegro"));
    return out;
}

QByteArray PackDocZip(const QByteArray& xml)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.constData()));
    z.avail_in = uInt(xml.size());
    QByteArray out;
    char buffer[16384];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        // With all input supplied and Z_FINISH, Z_OK means that the buffer filled up and more
        // output waits; Z_STREAM_END ends the loop. An empty xml still gets one pass and so a
        // complete gzip stream.
        rc = deflate(&z, Z_FINISH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (rc == Z_OK);
    deflateEnd(&z);
    return out.toBase64();
}

} // namespace NfeAnswers
