/*
 * Answers MDF-e web service requests as a simulated authority. answer() picks the method by
 * service, and coded() builds the replies that carry little more than a status code. Manifests
 * enter m_state.manifests through decide(), called by receiveSync() for an immediate answer or by
 * receiveBatch(), whose result receipt() gives out later. query() and event() then work on what
 * decide() stored, and event() adds to m_state.events, which query() reads back. No method takes a
 * lock around this shared state, so callers have to serialise their requests.
 */
#include "platform/fiscal/sim/SimMdfeServices.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/MessageSchemas.h"
#include "platform/fiscal/ws/ProcAssembly.h"
#include "platform/fiscal/ws/XmlBuilder.h"

#include <QHash>

namespace {

using Node = XmlTree::Node;

const QString kNs = QStringLiteral("http://www.portalfiscal.inf.br/mdfe");
const QString kVersion = QStringLiteral("3.00");

// The enum's numeric value is the tpAmb code itself, so the enumerators' numbers must not be
// changed.
QString amb(TaxEnvironment e)
{
    return QString::number(int(e));
}

// Turns the validator's FiscalServiceError into false, so that a bad message becomes status 215
// instead of an exception; other exceptions pass through.
bool schemaValid(const QByteArray& xml, const char* file)
{
    try {
        ValidateMessage(xml, QString::fromLatin1(file));
        return true;
    } catch (const FiscalServiceError&) {
        return false;
    }
}


} // namespace

// The authorities trusted for document signatures are those of the TLS settings, read once here
// and passed to SimSignatureRefusal by decide() and event().
SimMdfeServices::SimMdfeServices(const SimAuthorityConfig& config, SimAuthorityState& state)
    : m_config(config), m_state(state), m_trusted(SimReadPems(config.tls.trustedCaPaths))
{
}

// A code missing from the table still gets a text: message(999) gives "Status 999". receipt() has
// its own words for 106, which is not listed here.
QString SimMdfeServices::message(int cStat) const
{
    static const QHash<int, QString> texts{
        {100, QStringLiteral("Autorizado o uso do MDF-e")},
        {101, QStringLiteral("Cancelamento de MDF-e homologado")},
        {103, QStringLiteral("Lote recebido com sucesso")},
        {104, QStringLiteral("Lote processado")},
        {105, QStringLiteral("Lote em processamento")},
        {107, QStringLiteral("Serviço em Operação")},
        {108, QStringLiteral("Serviço Paralisado Momentaneamente (curto prazo)")},
        {109, QStringLiteral("Serviço Paralisado sem Previsão")},
        {132, QStringLiteral("Encerramento de MDF-e homologado")},
        {135, QStringLiteral("Evento registrado e vinculado ao MDF-e")},
        {204, QStringLiteral("Rejeição: Duplicidade de MDF-e")},
        {213, QStringLiteral("Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital")},
        {215, QStringLiteral("Rejeição: Falha no schema XML")},
        {217, QStringLiteral("Rejeição: MDF-e não consta na base de dados da SEFAZ")},
        {218, QStringLiteral("Rejeição: MDF-e já está cancelado na base de dados da SEFAZ")},
        {252, QStringLiteral("Rejeição: Ambiente informado diverge do Ambiente de recebimento")},
        {253, QStringLiteral("Rejeição: Digito Verificador da chave de acesso composta inválido")},
        {281, QStringLiteral("Rejeição: Certificado Transmissor Data Validade")},
        {291, QStringLiteral("Rejeição: Certificado Assinatura Data Validade")},
        {293, QStringLiteral("Rejeição: Certificado Assinatura erro Cadeia de Certificação")},
        {297, QStringLiteral("Rejeição: Assinatura difere do calculado")},
        {301, QStringLiteral("Uso Denegado: Irregularidade fiscal do emitente")},
        {302, QStringLiteral("Uso Denegado: Irregularidade fiscal do destinatário")},
        {303, QStringLiteral("Uso Denegado: Destinatário não habilitado a operar na UF")},
        {573, QStringLiteral("Rejeição: Duplicidade de evento")},
        {594, QStringLiteral("Rejeição: O número de sequencia do evento informado é maior que o permitido")},
        {609, QStringLiteral("Rejeição: MDF-e já encerrado")},
        {631, QStringLiteral("Rejeição: MDF-e não autorizado para o evento")},
    };
    return texts.value(cStat, QStringLiteral("Status %1").arg(cStat));
}

// Gives the instant at a fixed offset of -3 hours (-10800 seconds) whatever the machine's zone:
// 15:00 UTC is stamped as 12:00. The clock is m_config.now when one is set.
QString SimMdfeServices::stamp() const
{
    const QDateTime t = m_config.now ? m_config.now() : QDateTime::currentDateTime();
    return FormatFiscalDateTime(t.toOffsetFromUtc(-3 * 3600));
}

QString SimMdfeServices::nextProtocol()
{
    // Authoriser type 9 (the virtual authority), year, ten digits of sequence... in
    // fifteen digits.
    const QDateTime t = m_config.now ? m_config.now() : QDateTime::currentDateTime();
    // The first number, taken in 2025, is 943, 25 and 0000000001, together 943250000000001. The
    // counter does not start again with the year.
    return QStringLiteral("943%1%2")
        .arg(t.date().year() % 100, 2, 10, QLatin1Char('0'))
        .arg(++m_protocolCounter, 10, 10, QLatin1Char('0'));
}

QByteArray SimMdfeServices::answer(const SimRequest& r)
{
    switch (r.service) {
    case NfeService::Status: return status(r);
    case NfeService::SyncAuthorisation: return receiveSync(r);
    case NfeService::Authorisation: return receiveBatch(r);
    case NfeService::AuthorisationResult: return receipt(r);
    case NfeService::ProtocolQuery: return query(r);
    case NfeService::Event: return event(r);
    default: break;
    }
    return coded(r, 999);
}

// Builds the root element that belongs to the requested service, because the fields and their
// order differ: cUF comes after xMotivo in the status, query and receipt answers, but before
// verAplic in the authorisation ones.
QByteArray SimMdfeServices::coded(const SimRequest& r, int cStat)
{
    XmlBuilder x;
    const QString code = QString::number(cStat);
    const QString text = message(cStat);
    switch (r.service) {
    case NfeService::Event:
        // No key is passed, so retEvento() leaves out chMDFe and the fields after it and falls
        // back to 43 for cOrgao.
        return retEvento(r, cStat, QString(), 0, 0, QString());
    case NfeService::Status:
        x.open("retConsStatServMDFe", {{"versao", kVersion}, {"xmlns", kNs}})
            .element("tpAmb", amb(r.environment))
            .element("verAplic", m_config.verAplic)
            .element("cStat", code)
            .element("xMotivo", text)
            .element("cUF", QStringLiteral("43"))
            .element("dhRecbto", stamp())
            .close("retConsStatServMDFe");
        return x.bytes();
    case NfeService::ProtocolQuery:
        x.open("retConsSitMDFe", {{"versao", kVersion}, {"xmlns", kNs}})
            .element("tpAmb", amb(r.environment))
            .element("verAplic", m_config.verAplic)
            .element("cStat", code)
            .element("xMotivo", text)
            .element("cUF", QStringLiteral("43"))
            .close("retConsSitMDFe");
        return x.bytes();
    case NfeService::AuthorisationResult:
        x.open("retConsReciMDFe", {{"versao", kVersion}, {"xmlns", kNs}})
            .element("tpAmb", amb(r.environment))
            .element("verAplic", m_config.verAplic)
            .element("nRec", QString(15, QLatin1Char('0')))
            .element("cStat", code)
            .element("xMotivo", text)
            .element("cUF", QStringLiteral("43"))
            .close("retConsReciMDFe");
        return x.bytes();
    default: {
        const char* root = r.service == NfeService::Authorisation ? "retEnviMDFe" : "retMDFe";
        x.open(root, {{"versao", kVersion}, {"xmlns", kNs}})
            .element("tpAmb", amb(r.environment))
            .element("cUF", QStringLiteral("43"))
            .element("verAplic", m_config.verAplic)
            .element("cStat", code)
            .element("xMotivo", text)
            .close(root);
        return x.bytes();
    }
    }
}

QByteArray SimMdfeServices::status(const SimRequest& r)
{
    int cStat = 107;
    // The first failing check decides the code. The schema comes first, so tpAmb is read only from
    // a message of known shape.
    if (!schemaValid(r.message, "mdfe/consStatServMDFe_v3.00.xsd"))
        cStat = 215;
    else if (r.clientExpired)
        cStat = 281;
    else if (r.node->childText(QStringLiteral("tpAmb")) != amb(r.environment))
        cStat = 252;
    QByteArray answer = coded(r, cStat);
    // tMed goes in just before the closing tag, and only when the service is running. The text
    // replaced must stay the same as the root that coded() closes.
    if (cStat == 107)
        answer.replace("</retConsStatServMDFe>", "<tMed>1</tMed></retConsStatServMDFe>");
    return answer;
}

// An empty nProt marks a refusal: the Id gets fifteen zeros and the result goes unsigned. With a
// number such as 943250000000001 the Id is MDFe943250000000001, and infProt is signed if a signer
// is configured.
QByteArray SimMdfeServices::protocol(const SimRequest& r, const QString& key, int cStat, const QString& xMotivo,
                                     const QString& nProt, const QString& digVal)
{
    XmlBuilder x;
    x.open("protMDFe", {{"versao", kVersion}, {"xmlns", kNs}});
    x.open("infProt", {{"Id", QStringLiteral("MDFe") + (nProt.isEmpty() ? QString(15, QLatin1Char('0')) : nProt)}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("chMDFe", key).element("dhRecbto", stamp());
    x.optional("nProt", nProt).optional("digVal", digVal);
    x.element("cStat", QString::number(cStat)).element("xMotivo", xMotivo.left(255));
    x.close("infProt");
    x.close("protMDFe");
    if (nProt.isEmpty() || !m_config.signer)
        return x.bytes();
    return XmlSigner(*m_config.signer).sign(x.bytes(), QStringLiteral("infProt"));
}

// Checks one manifest and, unless it is refused, stores it and returns its protocol. The checks
// stop at the first failure, in the order schema, key, signature, environment, number. A refusal
// leaves m_state and the protocol counter untouched, while a denial is numbered and stored like an
// authorisation.
QByteArray SimMdfeServices::decide(const SimRequest& r, const QByteArray& mdfe)
{
    XmlTree tree;
    try {
        tree = XmlTree::parse(mdfe, FiscalServiceError::Kind::MalformedAnswer);
    } catch (const FiscalServiceError&) {
        return protocol(r, QString(44, QLatin1Char('0')), 215, message(215), QString(), QString());
    }
    const Node* inf = tree.root().child(QStringLiteral("infMDFe"));
    const QString key = inf ? inf->attribute(QStringLiteral("Id")).mid(4) : QString();
    auto refuse = [&](int cStat, const QString& text = QString()) {
        return protocol(r, key.size() == 44 ? key : QString(44, QLatin1Char('0')), cStat,
                        text.isEmpty() ? message(cStat) : text, QString(), QString());
    };
    // Past this point ide and issuer are used without null checks; the schema check is what makes
    // that hold.
    if (!inf || !schemaValid(mdfe, "mdfe/mdfe_v3.00.xsd"))
        return refuse(215);
    const Node* ide = inf->child(QStringLiteral("ide"));
    const Node* issuer = inf->child(QStringLiteral("emit"));
    const QString cnpj = issuer->childText(QStringLiteral("CNPJ"));
    const int series = ide->childText(QStringLiteral("serie")).toInt();
    const int number = ide->childText(QStringLiteral("nMDF")).toInt();
    const QDateTime issued = QDateTime::fromString(ide->childText(QStringLiteral("dhEmi")), Qt::ISODate);

    // The key must be what its fields make, with its own check digit.
    const QString composed = QStringLiteral("%1%2%3%4%5%6%7")
                                 .arg(ide->childText(QStringLiteral("cUF")))
                                 .arg(issued.toString(QStringLiteral("yyMM")))
                                 .arg(cnpj.rightJustified(14, QLatin1Char('0')) + QStringLiteral("58"))
                                 .arg(series, 3, 10, QLatin1Char('0'))
                                 .arg(number, 9, 10, QLatin1Char('0'))
                                 .arg(ide->childText(QStringLiteral("tpEmis")))
                                 .arg(ide->childText(QStringLiteral("cMDF")));
    // The composed parts add up to 43 characters: 2 for cUF, 4 for year and month, 14 for the
    // CNPJ, 2 for the model 58, 3 for the series, 9 for the number, 1 for tpEmis and 8 for cMDF.
    // Series 1 and number 7 become 001 and 000000007. The 44th is the check digit, compared with
    // cDV.
    if (key.left(43) != composed || ide->childText(QStringLiteral("cDV")) != key.right(1) || !AccessKey::isValid(key))
        return refuse(253);
    if (const int refusal = SimSignatureRefusal(m_trusted, mdfe, QStringLiteral("infMDFe"), cnpj))
        return refuse(refusal);
    if (ide->childText(QStringLiteral("tpAmb")) != amb(r.environment))
        return refuse(252);

    // One number, one key: a second send names the manifest already held.
    for (const SimManifest& m : std::as_const(m_state.manifests)) {
        // The map is keyed by access key, so the number has to be searched for. A stored manifest
        // counts even if denied, cancelled or closed, and a new send with another cMDF, and
        // therefore another key, is still refused.
        if (m.issuerCnpj == cnpj && m.series == series && m.number == number)
            return refuse(204, message(204) + QStringLiteral(" [chMDFe:%1][nProt:%2]").arg(m.key, m.nProt));
    }

    int cStat = 100;
    if (m_config.irregularIssuers.contains(cnpj))
        cStat = 301;
    else if (m_config.deniedManifestIssuers.contains(cnpj))
        cStat = m_config.deniedManifestIssuers.value(cnpj);
    SimManifest m;
    m.key = key;
    m.issuerCnpj = cnpj;
    m.series = series;
    m.number = number;
    m.cStat = cStat;
    // Taken after the last check, so refusals leave no gaps in the sequence.
    m.nProt = nextProtocol();
    m.digVal = tree.root().textAt(QStringLiteral("Signature/SignedInfo/Reference/DigestValue"));
    m.received = m_config.now ? m_config.now() : QDateTime::currentDateTime();
    m.mdfe = mdfe;
    if (const Node* rodo = inf->at(QStringLiteral("infModal/rodo/veicTracao"))) {
        for (const Node* c : rodo->childrenNamed(QStringLiteral("condutor")))
            m.drivers << c->childText(QStringLiteral("CPF"));
    }
    // The finished bytes are kept with the manifest, so that query() gives back the protocol
    // exactly as first answered, time stamp and any signature included.
    m.protMDFe = protocol(r, key, cStat, message(cStat), m.nProt, m.digVal);
    m_state.manifests.insert(key, m);
    return m.protMDFe;
}

QByteArray SimMdfeServices::receiveSync(const SimRequest& r)
{
    if (r.message.isEmpty())
        return coded(r, 215);
    const QByteArray prot = decide(r, r.message);
    const XmlTree p = XmlTree::parse(prot, FiscalServiceError::Kind::MalformedAnswer);
    const int cStat = p.root().textAt(QStringLiteral("infProt/cStat")).toInt();
    QByteArray answer = coded(r, cStat);
    const QString text = p.root().textAt(QStringLiteral("infProt/xMotivo"));
    // One replacement does two jobs: it puts in the protocol's own reason, which for 204 names the
    // manifest already held, and adds protMDFe after it when the code is 100 or 301 to 303. It
    // works only while coded() writes message(cStat) in this same escaped form, since otherwise
    // nothing matches.
    answer.replace(("<xMotivo>" + XmlBuilder::escape(message(cStat)) + "</xMotivo>").toUtf8(),
                   ("<xMotivo>" + XmlBuilder::escape(text) + "</xMotivo>").toUtf8() +
                       (cStat == 100 || (cStat >= 301 && cStat <= 303) ? WithoutXmlDeclaration(prot) : QByteArray()));
    return answer;
}

// The manifest is decided on reception and only its protocol is held back, so an authorised one is
// already in m_state.manifests when 103 goes out. A refusal shows up in the protocol that
// receipt() hands over, not in this answer.
QByteArray SimMdfeServices::receiveBatch(const SimRequest& r)
{
    if (!schemaValid(r.message, "mdfe/enviMDFe_v3.00.xsd"))
        return coded(r, 215);
    const Node* mdfe = r.node->child(QStringLiteral("MDFe"));
    // Parsed from the message so that the MDFe can be cut out as a document of its own, which
    // decide() parses, validates and checks for its signature.
    const XmlTree tree = XmlTree::parse(r.message, FiscalServiceError::Kind::MalformedAnswer);
    SimBatch batch;
    // 43 plus thirteen digits, so the first receipt is 430000000000001.
    batch.receipt = QStringLiteral("43%1").arg(++m_receiptCounter, 13, 10, QLatin1Char('0'));
    batch.roundsLeft = m_config.processingRounds;
    batch.cUF = 43;
    if (mdfe)
        batch.protocols << decide(r, tree.standaloneSlice(*tree.root().child(QStringLiteral("MDFe"))));
    m_state.batches.insert(batch.receipt, batch);
    XmlBuilder x;
    x.open("retEnviMDFe", {{"versao", kVersion}, {"xmlns", kNs}})
        .element("tpAmb", amb(r.environment))
        .element("cUF", QStringLiteral("43"))
        .element("verAplic", m_config.verAplic)
        .element("cStat", QStringLiteral("103"))
        .element("xMotivo", message(103))
        .open("infRec")
        .element("nRec", batch.receipt)
        .element("dhRecbto", stamp())
        .element("tMed", QStringLiteral("1"))
        .close("infRec")
        .close("retEnviMDFe");
    return x.bytes();
}

QByteArray SimMdfeServices::receipt(const SimRequest& r)
{
    if (!schemaValid(r.message, "mdfe/consReciMDFe_v3.00.xsd"))
        return coded(r, 215);
    const QString nRec = r.node->childText(QStringLiteral("nRec"));
    auto it = m_state.batches.find(nRec);
    int cStat = 104;
    if (it == m_state.batches.end())
        cStat = 106;
    else if (it->roundsLeft > 0) {
        // Each query uses up one round: with processingRounds at 2, the first two answers are 105
        // and the third is 104. Later queries go on giving 104, because the batch stays in the
        // map.
        --it->roundsLeft;
        cStat = 105;
    }
    XmlBuilder x;
    x.open("retConsReciMDFe", {{"versao", kVersion}, {"xmlns", kNs}})
        .element("tpAmb", amb(r.environment))
        .element("verAplic", m_config.verAplic)
        .element("nRec", nRec)
        .element("cStat", QString::number(cStat))
        .element("xMotivo", cStat == 106 ? QStringLiteral("Rejeição: Lote não localizado") : message(cStat))
        .element("cUF", QStringLiteral("43"));
    // The iterator may be read here only because 104 excludes the end of the map, which gives 106.
    if (cStat == 104 && !it->protocols.isEmpty())
        x.raw(it->protocols.first());
    x.close("retConsReciMDFe");
    return x.bytes();
}

QByteArray SimMdfeServices::query(const SimRequest& r)
{
    if (!schemaValid(r.message, "mdfe/consSitMDFe_v3.00.xsd"))
        return coded(r, 215);
    const QString key = r.node->childText(QStringLiteral("chMDFe"));
    const auto it = m_state.manifests.constFind(key);
    if (it == m_state.manifests.constEnd())
        return coded(r, 217);
    // Later events outrank the first decision: 101 once cancelled, 132 once closed, and otherwise
    // the authorisation or denial code stored by decide().
    const int cStat = it->cancelled ? 101 : it->closed ? 132 : it->cStat;
    XmlBuilder x;
    x.open("retConsSitMDFe", {{"versao", kVersion}, {"xmlns", kNs}})
        .element("tpAmb", amb(r.environment))
        .element("verAplic", m_config.verAplic)
        .element("cStat", QString::number(cStat))
        .element("xMotivo", message(cStat))
        .element("cUF", key.left(2));
    x.raw(it->protMDFe);
    for (const SimEvent& e : std::as_const(m_state.events)) {
        // Events are not kept per manifest, so the key picks out this one's, and 135 keeps the
        // registered ones. Each goes out joined with the answer it got at the time.
        if (e.key != key || e.cStat != 135)
            continue;
        EventResult answer;
        answer.chNFe = e.key;
        answer.type = e.type;
        answer.sequence = e.sequence;
        answer.xml = e.retEvento;
        x.raw(ProcAssembly::procEventoMdfe(e.evento, answer));
    }
    x.close("retConsSitMDFe");
    return x.bytes();
}

// Takes an empty key when the event could not be read and an empty nProt for a refusal. The
// event's name, dhRegEvento and nProt appear only with 135, but a refusal with a known key still
// echoes key, type and sequence.
QByteArray SimMdfeServices::retEvento(const SimRequest& r, int cStat, const QString& key, int type, int sequence,
                                      const QString& nProt)
{
    XmlBuilder x;
    x.open("retEventoMDFe", {{"versao", kVersion}, {"xmlns", kNs}});
    x.open("infEvento", {{"Id", QStringLiteral("ID") + (nProt.isEmpty() ? QString(15, QLatin1Char('0')) : nProt)}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("cOrgao", key.isEmpty() ? QStringLiteral("43") : key.left(2));
    x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
    if (!key.isEmpty()) {
        x.element("chMDFe", key).element("tpEvento", QString::number(type));
        if (cStat == 135)
            x.element("xEvento", type == 110111   ? QStringLiteral("Cancelamento")
                                 : type == 110112 ? QStringLiteral("Encerramento")
                                                  : QStringLiteral("Inclusao Condutor"));
        x.element("nSeqEvento", QString::number(sequence));
        if (cStat == 135)
            x.element("dhRegEvento", stamp()).element("nProt", nProt);
    }
    x.close("infEvento");
    x.close("retEventoMDFe");
    if (nProt.isEmpty() || !m_config.signer)
        return x.bytes();
    return XmlSigner(*m_config.signer).sign(x.bytes(), QStringLiteral("infEvento"));
}

QByteArray SimMdfeServices::event(const SimRequest& r)
{
    if (!schemaValid(r.message, "mdfe/eventoMDFe_v3.00.xsd"))
        return coded(r, 215);
    const Node* inf = r.node->child(QStringLiteral("infEvento"));
    const QString key = inf->childText(QStringLiteral("chMDFe"));
    const int type = inf->childText(QStringLiteral("tpEvento")).toInt();
    const int sequence = inf->childText(QStringLiteral("nSeqEvento")).toInt();
    auto refuse = [&](int cStat) { return retEvento(r, cStat, key, type, sequence, QString()); };
    // The 14 characters from position 6 of the key are the issuer's CNPJ, after 2 of cUF and 4 of
    // year and month, so the signature is checked against the manifest's issuer.
    if (const int refusal = SimSignatureRefusal(m_trusted, r.message, QStringLiteral("infEvento"), key.mid(6, 14)))
        return refuse(refusal);
    if (inf->childText(QStringLiteral("tpAmb")) != amb(r.environment))
        return refuse(252);
    auto it = m_state.manifests.find(key);
    if (it == m_state.manifests.end())
        return refuse(217);
    // Denied manifests are in the map too, and they take no events.
    if (it->cStat != 100)
        return refuse(631);
    // A repeated cancellation stops here with 218 and a repeated closing just below with 609, both
    // before the duplicate check; 573 is therefore left for events that change neither flag.
    if (it->cancelled)
        return refuse(218);
    if (it->closed)
        return refuse(609);
    for (const SimEvent& e : std::as_const(m_state.events)) {
        if (e.key == key && e.type == type && e.sequence == sequence && e.cStat == 135)
            return refuse(573);
    }
    // Each type counts its own sequence, one step at a time.
    const int last = it->lastSequence.value(type);
    it->lastSequence[type] = qMax(last, sequence);
    if (sequence > last + 1)
        return refuse(594);
    const Node* det = inf->child(QStringLiteral("detEvento"));
    const Node* body = det && !det->children.empty() ? &det->children.front() : nullptr;
    // Cancelling and closing must quote the protocol number the manifest was given; for 110114 it
    // is not compared.
    if (type != 110114 && body && body->childText(QStringLiteral("nProt")) != it->nProt)
        return refuse(631);
    const QString nProt = nextProtocol();
    SimEvent e;
    e.key = key;
    e.type = type;
    e.sequence = sequence;
    e.cStat = 135;
    e.nProt = nProt;
    e.authorDoc = inf->childText(QStringLiteral("CNPJ"));
    e.registered = m_config.now ? m_config.now() : QDateTime::currentDateTime();
    e.evento = r.message;
    e.retEvento = retEvento(r, 135, key, type, sequence, nProt);
    m_state.events << e;
    if (type == 110111)
        it->cancelled = true;
    else if (type == 110112)
        it->closed = true;
    else if (body)
        it->drivers << body->textAt(QStringLiteral("condutor/CPF"));
    return e.retEvento;
}
