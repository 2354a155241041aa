/*
 * Plays the tax authority for electronic invoices: answer() hands each request to one handler,
 * which checks the message against its schema, runs its own checks in a fixed order and writes an
 * XML reply carrying the first status code that applies. The handlers meet in the shared state:
 * authorise() passes each document to decide(), which records it together with its distribution
 * entries, and the receipt, query, event, voiding and distribution handlers read or change those
 * records later. Refusals leave documents, events and voided ranges as they were, so a corrected
 * message can be sent again. Replies with a protocol number are signed when a signer is
 * configured. No method takes a lock while it changes counters or state, so calls must not
 * overlap.
 */
#include "platform/fiscal/sim/SimNfeServices.h"

#include "platform/base/Money.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/AuthorityTable.h"
#include "platform/fiscal/ws/MessageSchemas.h"
#include "platform/fiscal/ws/NfeAnswers.h"
#include "platform/fiscal/ws/ProcAssembly.h"
#include "platform/fiscal/ws/StatusCodeTable.h"
#include "platform/fiscal/ws/XmlBuilder.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using Node = XmlTree::Node;

// A missing node, a missing field and a text that does not parse all give the default Money, the
// value the sums start from. An optional total left out of the document therefore agrees with
// items that leave it out too.
Money amount(const Node* n, const char* path)
{
    // Callers pass the result of a child lookup straight in, so this test is what lets an item
    // without tax data be summed.
    if (!n)
        return Money();
    return Money::parse(n->textAt(QString::fromLatin1(path))).value_or(Money());
}

// The regime and total rules the authority applies to a document, as published:
// a CST under CRT 1 (590), a CSOSN under any other CRT (591), and each total of
// ICMSTot against the sum of its items (531 to 538, 564, 604), vNF against the
// values that make it up (610). 0 when the document keeps them.
int RegimeOrTotalsRefusal(const Node& inf, bool regime, bool totals)
{
    // Only the value 1 counts here. Any other CRT, or none, falls on the other side, where a CSOSN
    // is what gets refused.
    const bool simples = inf.textAt(QStringLiteral("emit/CRT")) == QLatin1String("1");
    Money vBC, vICMS, vBCST, vST, vProd, vFrete, vSeg, vDesc, vIPI, vOutro;
    for (const Node* det : inf.childrenNamed(QStringLiteral("det"))) {
        const Node* prod = det->child(QStringLiteral("prod"));
        const Node* tax = det->child(QStringLiteral("imposto"));
        // The tax group under ICMS has a different element name for each tax situation, so the
        // children are walked without looking at their names.
        if (const Node* icms = tax ? tax->child(QStringLiteral("ICMS")) : nullptr) {
            for (const Node& group : icms->children) {
                // The regime refusal returns from inside the item loop, so it wins over a wrong
                // total anywhere in the document.
                if (regime && simples && group.child(QStringLiteral("CST")))
                    return 590;
                if (regime && !simples && group.child(QStringLiteral("CSOSN")))
                    return 591;
                vBC += amount(&group, "vBC");
                vICMS += amount(&group, "vICMS");
                vBCST += amount(&group, "vBCST");
                vST += amount(&group, "vICMSST");
            }
        }
        // Only items marked indTot 1 count towards vProd, while their freight, insurance, discount
        // and other charges are added whatever the mark says. With items of 100.00 marked 1 and
        // 30.00 marked 0, the declared vProd must be 100.00.
        if (prod && prod->childText(QStringLiteral("indTot")) == QLatin1String("1"))
            vProd += amount(prod, "vProd");
        vFrete += amount(prod, "vFrete");
        vSeg += amount(prod, "vSeg");
        vDesc += amount(prod, "vDesc");
        vOutro += amount(prod, "vOutro");
        vIPI += amount(tax, "IPI/IPITrib/vIPI");
    }
    const Node* t = inf.at(QStringLiteral("total/ICMSTot"));
    // The sums are dropped when total checking is off or the document has no ICMSTot, but the
    // regime rules above have already been applied by then.
    if (!t || !totals)
        return 0;
    // The order of the table decides the code when several totals are wrong: a document with both
    // vBC and vProd off is refused with 531, not 564.
    const struct {
        const char* field;
        Money sum;
        int code;
    } rules[] = {{"vBC", vBC, 531},     {"vICMS", vICMS, 532}, {"vBCST", vBCST, 533}, {"vST", vST, 534},
                 {"vFrete", vFrete, 535}, {"vSeg", vSeg, 536}, {"vDesc", vDesc, 537}, {"vIPI", vIPI, 538},
                 {"vProd", vProd, 564}, {"vOutro", vOutro, 604}};
    for (const auto& r : rules)
        if (amount(t, r.field) != r.sum)
            return r.code;
    // Works from the declared totals, of which those in the table above are known by now to match
    // the items. With vProd 100.00, vDesc 10.00, vFrete 5.00 and nothing else, vNF must be 95.00.
    // Services come from ISSQNtot, which may be absent and then adds nothing.
    const Money total = amount(t, "vProd") - amount(t, "vDesc") - amount(t, "vICMSDeson") + amount(t, "vST") +
                        amount(t, "vFCPST") + amount(t, "vFrete") + amount(t, "vSeg") + amount(t, "vOutro") +
                        amount(t, "vII") + amount(t, "vIPI") + amount(t, "vIPIDevol") +
                        amount(inf.at(QStringLiteral("total/ISSQNtot")), "vServ");
    if (amount(t, "vNF") != total)
        return 610;
    return 0;
}

const QString kNs = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// The authorities answer in Brasília time.
QString brasilia(const QDateTime& t)
{
    // A fixed offset of three hours behind UTC, with no daylight saving: 15:00 UTC is written as
    // 12:00. The machine's own time zone has no effect.
    return FormatFiscalDateTime(t.toOffsetFromUtc(-3 * 3600));
}

// The enumerator's number is itself the tpAmb written and compared, so renumbering TaxEnvironment
// would change both the replies and the environment checks.
QString amb(TaxEnvironment e)
{
    return QString::number(int(e));
}

// The status list's text with its placeholders filled.
QString filled(QString text, const QString& receipt, const QString& key = QString())
{
    // The placeholder is a run of nines of any length, so a text holding [nRec:999] comes out with
    // the receipt in place of the nines. The patterns are static to be compiled once.
    static const QRegularExpression rec(QStringLiteral("\\[nRec:\\s*9+\\]"));
    static const QRegularExpression ch(QStringLiteral("(\\[chNFe:\\s*)9+\\]"));
    text.replace(rec, QStringLiteral("[nRec:") + receipt + QLatin1Char(']'));
    // Without a key the chNFe placeholder stays as it is. The key's digits follow the group
    // reference directly, which works because Qt takes a second digit into the reference only when
    // that many groups exist, and this pattern has one.
    if (!key.isEmpty())
        text.replace(ch, QStringLiteral("\\1") + key + QLatin1Char(']'));
    return text;
}



// CNPJ is preferred and CPF is the fallback. An empty result means the node is absent or carries
// neither, and callers use that to tell that a document names no recipient.
QString docOf(const Node* n)
{
    if (!n)
        return QString();
    const QString cnpj = n->childText(QStringLiteral("CNPJ"));
    return cnpj.isEmpty() ? n->childText(QStringLiteral("CPF")) : cnpj;
}

} // namespace

// A path that cannot be opened adds nothing, so the list can be shorter than the paths given and
// its positions need not match theirs.
QList<QByteArray> SimReadPems(const QStringList& paths)
{
    QList<QByteArray> pems;
    for (const QString& p : paths) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            pems << f.readAll();
    }
    return pems;
}

// Turns the outcome of the signature check into a status code, with 0 for accepted. The verifier
// reports failures by throwing: a certificate outside its validity period gives 291, one with no
// trusted issuer 293, and any other FiscalError 297. Other exception types pass through to the
// caller.
int SimSignatureRefusal(const QList<QByteArray>& trusted, const QByteArray& xml, const QString& element,
                        const QString& issuerCnpj)
{
    SignatureCheck check;
    try {
        check = XmlSignatureVerifier(trusted).verify(xml, element);
    } catch (const FiscalError& e) {
        switch (e.kind()) {
        case FiscalErrorKind::CertificateExpired:
        case FiscalErrorKind::CertificateNotYetValid: return 291;
        case FiscalErrorKind::CertificateUntrusted: return 293;
        default: return 297;
        }
    }
    // The condition groups as (no CNPJ given, or same root) ? 0 : 213. Only the first eight digits
    // are compared, since they name the company and the rest the branch: a signer 12345678000195
    // passes for an issuer 12345678000276. An empty issuerCnpj skips the comparison but not the
    // signature check.
    return issuerCnpj.isEmpty() || check.signer.cnpj.left(8) == issuerCnpj.left(8) ? 0 : 213;
}

// The trusted certificates are read once, here, so a change to those files takes effect only in a
// new object.
SimNfeServices::SimNfeServices(const SimAuthorityConfig& config, SimAuthorityState& state)
    : m_config(config), m_state(state), m_trusted(SimReadPems(config.tls.trustedCaPaths))
{
}

// Timestamps, deadlines and the query window in this class all take their time from here, so a
// clock set in the configuration moves them together. Reading the system clock elsewhere would let
// them drift apart.
QDateTime SimNfeServices::now() const
{
    return m_config.now ? m_config.now() : QDateTime::currentDateTime();
}

QString SimNfeServices::stamp() const
{
    return brasilia(now());
}

QString SimNfeServices::message(int cStat) const
{
    // A code the built-in table lacks still gets a text, so paused() can be given any number:
    // 12345 would read "Status 12345".
    const auto e = StatusCodeTable::builtIn().find(cStat);
    if (!e)
        return QStringLiteral("Status %1").arg(cStat);
    // The list leaves out the word the authorities put in front of every refusal.
    return e->kind == StatusKind::Rejected ? QStringLiteral("Rejeição: ") + e->message : e->message;
}

// With state 35, year 2025 and the seventh number drawn, the result is 135250000000007. The
// counter is shared by documents, events and voidings and goes on across states and years, so the
// ten-digit sequence does not repeat within one object.
QString SimNfeServices::nextProtocol(int cUF)
{
    // Authoriser type 1, state, year, ten digits of sequence: fifteen in all.
    return QStringLiteral("1%1%2%3")
        .arg(cUF, 2, 10, QLatin1Char('0'))
        .arg(now().date().year() % 100, 2, 10, QLatin1Char('0'))
        .arg(++m_protocolCounter, 10, 10, QLatin1Char('0'));
}

// Two digits of state and thirteen of sequence: the first receipt for state 35 is 350000000000001.
// receipt() reads the state back from the first two digits, so they must stay in front.
QString SimNfeServices::nextReceipt(int cUF)
{
    return QStringLiteral("%1%2").arg(cUF, 2, 10, QLatin1Char('0')).arg(++m_receiptCounter, 13, 10, QLatin1Char('0'));
}

// Tells whether the addressed authority answers for a state in the request's model. AN is national
// and takes every state; any other must appear in the table for that state and model, either as
// its normal authority or as its contingency one.
bool SimNfeServices::servesState(const SimRequest& r, int cUF) const
{
    if (r.authority == QLatin1String("AN"))
        return true;
    for (const AuthorityTable::Entry& e : AuthorityTable::builtIn().entries()) {
        if (e.cUF == cUF && e.model == r.model && (e.normalAuthority == r.authority || e.svcAuthority == r.authority))
            return true;
    }
    return false;
}

QByteArray SimNfeServices::signAnswer(const QByteArray& xml, const char* element) const
{
    // With no signer configured the reply goes out unsigned rather than failing. When there is
    // one, the element named must carry the Id the signature refers to, which is why callers sign
    // only replies that have a protocol number.
    if (!m_config.signer)
        return xml;
    return XmlSigner(*m_config.signer).sign(xml, QString::fromLatin1(element));
}

// Builds a reply of the right shape for the service from a code alone. Neither the message nor the
// stored state is looked at, so identifiers are filled with zeros and the state with a fixed 35.
// The lists are joined per service because the position of elements such as nRec and chNFe differs
// from one layout to another.
QByteArray SimNfeServices::paused(const SimRequest& r, int cStat)
{
    using Fields = QList<std::pair<const char*, QString>>;
    const QString when = stamp();
    const QString zeros(15, QLatin1Char('0'));
    const Fields head{{"tpAmb", amb(r.environment)}, {"verAplic", m_config.verAplic}};
    const Fields status{{"cStat", QString::number(cStat)}, {"xMotivo", message(cStat)}};
    const Fields tail{{"cUF", QStringLiteral("35")}, {"dhRecbto", when}};
    const char* root = "retDistDFeInt";
    QString version = QStringLiteral("4.00");
    // Stays null for services whose fields stand directly under the root; voiding alone wraps them
    // in a second element.
    const char* inner = nullptr;
    Fields fields;
    switch (r.service) {
    case NfeService::Status:
        root = "retConsStatServ";
        fields = head + status + tail;
        break;
    case NfeService::Authorisation:
        root = "retEnviNFe";
        fields = head + status + tail;
        break;
    case NfeService::AuthorisationResult:
        root = "retConsReciNFe";
        fields = head + Fields{{"nRec", zeros}} + status + tail;
        break;
    case NfeService::ProtocolQuery:
        root = "retConsSitNFe";
        fields = head + status + tail + Fields{{"chNFe", QString(44, QLatin1Char('0'))}};
        break;
    case NfeService::Event:
        root = "retEnvEvento";
        version = QStringLiteral("1.00");
        // The event reply has its own layout: the batch number comes first, cOrgao replaces cUF,
        // and there is no reception time, so the common tail is not used.
        fields = Fields{{"idLote", QStringLiteral("0")}} + head + Fields{{"cOrgao", QStringLiteral("91")}} + status;
        break;
    case NfeService::NumberVoiding:
        root = "retInutNFe";
        inner = "infInut";
        fields = head + status + tail;
        break;
    // Takes distribution and any service without a case of its own, keeping the root set at the
    // start. The two zero numbers tell the caller that nothing was delivered.
    default:
        version = QStringLiteral("1.01");
        fields = head + status + Fields{{"dhResp", when}, {"ultNSU", zeros}, {"maxNSU", zeros}};
        break;
    }
    XmlBuilder x;
    x.open(root, {{"versao", version}, {"xmlns", kNs}});
    if (inner)
        x.open(inner);
    for (const auto& [name, value] : fields)
        x.element(name, value);
    if (inner)
        x.close(inner);
    x.close(root);
    return x.bytes();
}

// A service with no handler throws instead of answering, so the caller has to be ready for an
// exception as well as for a reply.
QByteArray SimNfeServices::answer(const SimRequest& r)
{
    switch (r.service) {
    case NfeService::Status: return status(r);
    case NfeService::Authorisation: return authorise(r);
    case NfeService::AuthorisationResult: return receipt(r);
    case NfeService::ProtocolQuery: return protocolQuery(r);
    case NfeService::Event: return events(r);
    case NfeService::NumberVoiding: return voiding(r);
    case NfeService::Distribution: return distribution(r);
    default: break;
    }
    throw std::runtime_error("service not simulated");
}

QByteArray SimNfeServices::status(const SimRequest& r)
{
    const Node& m = *r.node;
    const int cUF = m.childText(QStringLiteral("cUF")).toInt();
    // 107 also stands for "no refusal so far": every later check runs only while it still holds,
    // so the first failure decides the code.
    int cStat = 107;
    try {
        ValidateMessage(r.message, MessageSchema::Status);
    } catch (const FiscalServiceError&) {
        cStat = 215;
    }
    if (cStat == 107 && r.clientExpired)
        cStat = 281;
    else if (cStat == 107 && m.childText(QStringLiteral("tpAmb")) != amb(r.environment))
        cStat = 252;
    else if (cStat == 107 && !servesState(r, cUF))
        cStat = 410;
    // A sliding window of 60 seconds; a limit of zero or less turns it off. Only queries that
    // passed the checks above are counted.
    if (cStat == 107 && m_config.statusQueriesPerMinute > 0) {
        const QDateTime t = now();
        m_statusTimes.erase(std::remove_if(m_statusTimes.begin(), m_statusTimes.end(),
                                           [&](const QDateTime& s) { return s.secsTo(t) >= 60; }),
                            m_statusTimes.end());
        // The current query is recorded before the count, so with a limit of 3 the fourth inside a
        // minute gets 656. Refused queries stay in the window too, so a client that keeps asking
        // at that pace stays blocked.
        m_statusTimes << t;
        if (m_statusTimes.size() > m_config.statusQueriesPerMinute)
            cStat = 656;
    }
    XmlBuilder x;
    x.open("retConsStatServ", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
    // A missing or unreadable state gives 0, which is no state code, so 35 is written in its
    // place.
    x.element("cUF", QString::number(cUF > 0 ? cUF : 35)).element("dhRecbto", stamp());
    if (cStat == 107)
        x.element("tMed", QStringLiteral("1"));
    x.close("retConsStatServ");
    return x.bytes();
}

// Builds the protNFe of one document, accepted or refused. The presence of nProt makes the
// difference: with it the element gets an Id and a signature, without it neither.
QByteArray SimNfeServices::protocol(const SimRequest& r, const QString& key, int cStat, const QString& xMotivo,
                                    const QString& nProt, const QString& digVal)
{
    XmlBuilder x;
    x.open("protNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    if (nProt.isEmpty())
        x.open("infProt");
    else
        x.open("infProt", {{"Id", QStringLiteral("ID") + nProt}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("chNFe", key).element("dhRecbto", stamp());
    x.optional("nProt", nProt).optional("digVal", digVal);
    // The text is cut to 255 characters because messages filled with a receipt and a key can
    // outgrow the field.
    x.element("cStat", QString::number(cStat)).element("xMotivo", xMotivo.left(255));
    x.close("infProt");
    x.close("protNFe");
    return nProt.isEmpty() ? x.bytes() : signAnswer(x.bytes(), "infProt");
}

// Decides one document and returns its protocol. The order matters: key and signature come first,
// so that the stored records are searched only with fields that are proven consistent, then
// environment and state, duplicates, voided numbers and the value rules. A refusal returns before
// anything is stored, whereas an authorised or denied document is recorded and uses up its number.
QByteArray SimNfeServices::decide(const SimRequest& r, const XmlTree& batch, const Node& nfe, const QString& receipt)
{
    const Node* inf = nfe.child(QStringLiteral("infNFe"));
    const QString id = inf ? inf->attribute(QStringLiteral("Id")) : QString();
    // The Id is the three letters NFe followed by the key, so what remains is the key of 44
    // digits.
    const QString key = id.mid(3);
    const Node* ide = inf ? inf->child(QStringLiteral("ide")) : nullptr;
    const Node* issuer = inf ? inf->child(QStringLiteral("emit")) : nullptr;
    if (!ide || !issuer)
        return protocol(r, key, 215, message(215), QString(), QString());
    const QString cnpj = docOf(issuer);
    const int cUF = ide->childText(QStringLiteral("cUF")).toInt();
    const int model = ide->childText(QStringLiteral("mod")).toInt();
    const int series = ide->childText(QStringLiteral("serie")).toInt();
    const int number = ide->childText(QStringLiteral("nNF")).toInt();
    const QString tpEmis = ide->childText(QStringLiteral("tpEmis"));
    // The date keeps the offset written in it, so the month in the key is the issuer's:
    // 2025-01-31T23:30:00-03:00 gives 2501, although it is already February in UTC. A date that
    // does not parse formats as empty text, and the key comparison below then fails.
    const QDateTime issued = QDateTime::fromString(ide->childText(QStringLiteral("dhEmi")), Qt::ISODate);
    // Refusals carry neither protocol number nor digest, which also leaves them unsigned. The
    // optional text replaces the table's when placeholders had to be filled.
    auto refuse = [&](int cStat, const QString& text = QString()) {
        return protocol(r, key, cStat, text.isEmpty() ? message(cStat) : text, QString(), QString());
    };

    // The key must be what its fields make, with its own check digit.
    const QString composed = QStringLiteral("%1%2%3%4%5%6%7%8")
                                 .arg(cUF, 2, 10, QLatin1Char('0'))
                                 .arg(issued.toString(QStringLiteral("yyMM")))
                                 .arg(cnpj.rightJustified(14, QLatin1Char('0')))
                                 .arg(model, 2, 10, QLatin1Char('0'))
                                 .arg(series, 3, 10, QLatin1Char('0'))
                                 .arg(number, 9, 10, QLatin1Char('0'))
                                 .arg(tpEmis)
                                 .arg(ide->childText(QStringLiteral("cNF")));
    // The first 43 digits are state 2, year and month 4, issuer 14, model 2, series 3, number 9,
    // emission type 1 and random code 8. The check digit is compared separately with cDV.
    if (key.left(43) != composed || ide->childText(QStringLiteral("cDV")) != key.right(1))
        return refuse(502);
    // The test above only shows that cDV equals the key's last digit. Both could carry the same
    // wrong digit, which is caught here.
    if (!AccessKey::isValid(key))
        return refuse(253);

    // The same bytes are verified here and stored further down, so the copy handed out later is
    // the one whose signature was checked.
    const QByteArray nfeBytes = batch.standaloneSlice(nfe);
    if (const int refusal = SimSignatureRefusal(m_trusted, nfeBytes, QStringLiteral("infNFe"), cnpj))
        return refuse(refusal);
    if (ide->childText(QStringLiteral("tpAmb")) != amb(r.environment))
        return refuse(252);
    if (!servesState(r, cUF))
        return refuse(226);
    // Applies only to model 65 with emission type 1; other emission types may arrive late. With
    // nfceLateMinutes at 5, a document 300 seconds old passes and one of 301 seconds is refused.
    // The widening to 64 bits comes before the multiplication so that a large setting cannot
    // overflow.
    if (model == 65 && tpEmis == QLatin1String("1") && issued.isValid() &&
        issued.secsTo(now()) > qint64(m_config.nfceLateMinutes) * 60)
        return refuse(704);

    // Sending the same key again gives 204 if it was authorised and 205 if it was denied.
    // Cancelling sets a separate flag and leaves the stored code at 100, so a cancelled document
    // still answers 204.
    if (const SimDocument* known = m_state.document(key)) {
        const int code = known->cStat == 100 ? 204 : 205;
        return refuse(code, filled(message(code), known->receipt));
    }
    // The key itself was not found just above, so any hit here is another key using the same
    // issuer, model, series and number, for example one with a different random code. The first
    // hit is reported, with its key and receipt.
    for (const SimDocument& d : m_state.documentsNumbered(cnpj, model, series, number))
        return refuse(539, filled(message(539), d.receipt, d.key));
    // Both ends of a voided range are included: after voiding 10 to 20, numbers 10 and 20 are
    // refused and 21 is not.
    for (const SimVoidedRange& v : m_state.voided) {
        if (v.cnpj == cnpj && v.model == model && v.series == series && number >= v.first && number <= v.last)
            return refuse(206);
    }

    // Runs after the duplicate checks, so a document that is already stored answers as a duplicate
    // even when its totals would be refused.
    if (const int rule = RegimeOrTotalsRefusal(*inf, m_config.regimeRules, m_config.totalRules))
        return refuse(rule);

    const Node* dest = inf->child(QStringLiteral("dest"));
    const QString recipient = docOf(dest);
    // From here on the document is accepted for processing. An irregular party changes the code to
    // a denial without stopping the recording, and the issuer's irregularity wins over the
    // recipient's.
    int cStat = 100;
    if (m_config.irregularIssuers.contains(cnpj))
        cStat = 301;
    else if (!recipient.isEmpty() && m_config.irregularRecipients.contains(recipient))
        cStat = 302;
    else if (!recipient.isEmpty() && m_config.disabledRecipients.contains(recipient))
        cStat = 303;

    SimDocument d;
    d.key = key;
    d.issuerCnpj = cnpj;
    d.recipientDoc = recipient;
    for (const Node* a : inf->childrenNamed(QStringLiteral("autXML")))
        d.authorisedReaders << docOf(a);
    d.model = model;
    d.series = series;
    d.number = number;
    d.cStat = cStat;
    d.nProt = nextProtocol(cUF);
    // Taken from the document's own signature, which was verified above, so the protocol repeats
    // the digest that was signed.
    d.digVal = nfe.textAt(QStringLiteral("Signature/SignedInfo/Reference/DigestValue"));
    d.receipt = receipt;
    d.received = now();
    d.nfe = nfeBytes;
    // Built once and stored, so later queries return the same bytes with the same reception time.
    // It needs the protocol number and digest set just before.
    d.protNFe = protocol(r, key, cStat, message(cStat), d.nProt, d.digVal);
    m_state.documents.insert(key, d);

    // Denied documents are kept in the state but never offered for distribution.
    if (cStat == 100) {
        NfeProtocol p;
        p.chNFe = key;
        p.digVal = d.digVal;
        p.xml = d.protNFe;
        SimDistributionEntry entry;
        // Numbers run from 1 without gaps because each entry takes the list's size plus one. This
        // holds only while entries are appended and none removed, and distribution() relies on it
        // to read the highest number from the last entry.
        entry.nsu = m_state.distribution.size() + 1;
        entry.schema = QStringLiteral("procNFe_v4.00.xsd");
        entry.key = key;
        entry.xml = ProcAssembly::nfeProc(d.nfe, ProcAssembly::SignedNfeFacts{key, d.digVal}, p);
        entry.interested = d.authorisedReaders;
        // When summaries come first, the recipient is left out of the whole document's entry and
        // gets it only after a manifestation, in events(). The readers named in autXML receive it
        // at once either way.
        if (!recipient.isEmpty() && !m_config.summaryUntilManifested)
            entry.interested << recipient;
        // An entry nobody may read is not added and uses no number.
        if (!entry.interested.isEmpty())
            m_state.distribution << entry;
        // The summary is a separate entry with its own number. A document with an authorised
        // reader and a recipient thus takes two, for example 1 for the whole and 2 for the
        // summary.
        if (!recipient.isEmpty() && m_config.summaryUntilManifested) {
            SimDistributionEntry summary;
            summary.nsu = m_state.distribution.size() + 1;
            summary.schema = QStringLiteral("resNFe_v1.01.xsd");
            summary.key = key;
            summary.interested << recipient;
            XmlBuilder x;
            x.open("resNFe", {{"versao", QStringLiteral("1.01")}, {"xmlns", kNs}});
            x.element("chNFe", key).element("CNPJ", cnpj);
            x.element("xNome", inf->textAt(QStringLiteral("emit/xNome")));
            x.optional("IE", inf->textAt(QStringLiteral("emit/IE")));
            x.element("dhEmi", ide->childText(QStringLiteral("dhEmi")));
            x.element("tpNF", ide->childText(QStringLiteral("tpNF")));
            x.element("vNF", inf->textAt(QStringLiteral("total/ICMSTot/vNF")));
            x.element("digVal", d.digVal).element("dhRecbto", stamp()).element("nProt", d.nProt);
            x.element("cSitNFe", QStringLiteral("1"));
            x.close("resNFe");
            summary.xml = x.bytes();
            m_state.distribution << summary;
        }
    }
    return d.protNFe;
}

// Validates the batch, decides every document in it and answers either with the protocols at once
// or with a receipt to ask about later, as indSinc requests.
QByteArray SimNfeServices::authorise(const SimRequest& r)
{
    const XmlTree& tree = *r.envelope;
    const Node& m = *r.node;
    auto batchAnswer = [&](int cStat, const QString& receipt, const QList<QByteArray>& protocols, int cUF) {
        XmlBuilder x;
        x.open("retEnviNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
        x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
        x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
        x.element("cUF", QString::number(cUF)).element("dhRecbto", stamp());
        // Only the reply that defers the result carries the receipt block. The synchronous reply
        // has its protocols instead.
        if (cStat == 103)
            x.open("infRec").element("nRec", receipt).element("tMed", QStringLiteral("1")).close("infRec");
        for (const QByteArray& p : protocols)
            x.raw(p);
        x.close("retEnviNFe");
        return x.bytes();
    };
    const QList<const Node*> nfes = m.childrenNamed(QStringLiteral("NFe"));
    // Read before validation because even a schema refusal has to name a state. The message may
    // still be malformed at this point, hence the null checks and the fallback to 35.
    const Node* firstIde = nfes.isEmpty() ? nullptr : nfes.first()->at(QStringLiteral("infNFe/ide"));
    const int cUF = firstIde ? firstIde->childText(QStringLiteral("cUF")).toInt() : 35;
    try {
        ValidateMessage(r.message, MessageSchema::Authorisation);
    } catch (const FiscalServiceError& e) {
        // A fault inside a document is the document's (215); anything else the batch's.
        const bool inDocument = e.field().contains(QLatin1String("/NFe/")) || e.field().contains(QLatin1String("/NFe["));
        return batchAnswer(inDocument ? 215 : 225, QString(), {}, cUF);
    }
    if (r.clientExpired)
        return batchAnswer(281, QString(), {}, cUF);
    const bool synchronous = m.childText(QStringLiteral("indSinc")) == QLatin1String("1");
    // Refused before a receipt is drawn or any document decided, so nothing from the batch is
    // recorded.
    if (synchronous && nfes.size() > 1)
        return batchAnswer(764, QString(), {}, cUF);
    // Drawn before deciding because each stored document keeps its receipt, which a later
    // duplicate refusal quotes.
    const QString receipt = nextReceipt(cUF);
    QList<QByteArray> protocols;
    // Documents are decided and recorded one after another, so a second copy of the same key in
    // one batch is refused as a duplicate of the first.
    for (const Node* nfe : nfes)
        protocols << decide(r, tree, *nfe, receipt);
    if (synchronous)
        return batchAnswer(104, receipt, protocols, cUF);
    // The documents are already decided and stored by now; only the news is held back. A query by
    // key sees them before the receipt query delivers their protocols.
    SimBatch b;
    b.receipt = receipt;
    b.roundsLeft = m_config.processingRounds;
    b.protocols = protocols;
    b.cUF = cUF;
    m_state.batches.insert(receipt, b);
    return batchAnswer(103, receipt, {}, cUF);
}

QByteArray SimNfeServices::receipt(const SimRequest& r)
{
    const QString nRec = r.node->childText(QStringLiteral("nRec"));
    int cStat = 104;
    QList<QByteArray> protocols;
    // A receipt begins with its state, which serves for the reply when the batch is unknown. A
    // finished batch supplies its own below.
    int cUF = nRec.left(2).toInt();
    try {
        ValidateMessage(r.message, MessageSchema::Receipt);
        auto it = m_state.batches.find(nRec);
        if (it == m_state.batches.end()) {
            cStat = 106;
        } else if (it->roundsLeft > 0) {
            // The countdown is kept in the stored batch, so every query for a pending receipt
            // moves it on. With two rounds configured, the first two queries get 105 and the third
            // gets 104 with the protocols.
            --it->roundsLeft;
            cStat = 105;
        } else {
            // The batch stays in the state after delivery, so asking again returns the same
            // protocols.
            protocols = it->protocols;
            cUF = it->cUF;
        }
    } catch (const FiscalServiceError&) {
        cStat = 215;
    }
    XmlBuilder x;
    x.open("retConsReciNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    // The field is written even when the request had no receipt, with fifteen zeros in its place.
    x.element("nRec", nRec.isEmpty() ? QString(15, QLatin1Char('0')) : nRec);
    x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
    x.element("cUF", QString::number(cUF > 0 ? cUF : 35)).element("dhRecbto", stamp());
    for (const QByteArray& p : protocols)
        x.raw(p);
    x.close("retConsReciNFe");
    return x.bytes();
}

QByteArray SimNfeServices::protocolQuery(const SimRequest& r)
{
    const QString key = r.node->childText(QStringLiteral("chNFe"));
    int cStat = 0;
    // Assigned inside the condition below only once the key and state checks have passed, and null
    // if the key is unknown. The reply attaches the protocol and events only when it is set, so no
    // refusal leaks them.
    const SimDocument* d = nullptr;
    try {
        ValidateMessage(r.message, MessageSchema::ProtocolQuery);
        if (!AccessKey::isValid(key))
            cStat = 236;
        else if (!servesState(r, key.left(2).toInt()))
            cStat = 249;
        else if (!(d = m_state.document(key)))
            cStat = 217;
        else
            cStat = d->cancelled ? 101 : d->cStat;
    } catch (const FiscalServiceError&) {
        cStat = 215;
    }
    XmlBuilder x;
    x.open("retConsSitNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
    x.element("cUF", QString::number(key.left(2).toInt() > 0 ? key.left(2).toInt() : 35)).element("dhRecbto", stamp());
    x.element("chNFe", key.size() == 44 ? key : QString(44, QLatin1Char('0')));
    // A cancelled document answers 101 at the top while the protocol given here is still the one
    // from its authorisation. The cancellation shows among the events, which follow in the order
    // they were registered.
    if (d) {
        x.raw(d->protNFe);
        for (const SimEvent& e : m_state.events) {
            if (e.key != key)
                continue;
            x.raw(QByteArray("<procEventoNFe versao=\"1.00\">") + e.evento + e.retEvento + "</procEventoNFe>");
        }
    }
    x.close("retConsSitNFe");
    return x.bytes();
}

// Builds the answer to one event. As with document protocols, a protocol number brings the Id and
// the signature, and a refusal has neither.
QByteArray SimNfeServices::retEvento(const SimRequest& r, int cOrgao, int cStat, const QString& xMotivo,
                                     const QString& key, int type, int sequence, const QString& nProt)
{
    XmlBuilder x;
    x.open("retEvento", {{"versao", QStringLiteral("1.00")}, {"xmlns", kNs}});
    if (nProt.isEmpty())
        x.open("infEvento");
    else
        x.open("infEvento", {{"Id", QStringLiteral("ID") + nProt}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("cOrgao", QString::number(cOrgao));
    x.element("cStat", QString::number(cStat)).element("xMotivo", xMotivo.left(255));
    // The key, type and sequence are echoed only when they fit their fields; otherwise the element
    // is left out. A sequence of 0 or 100 is therefore not repeated in the reply.
    if (key.size() == 44)
        x.element("chNFe", key);
    if (type > 0)
        x.element("tpEvento", QString::number(type));
    if (sequence > 0 && sequence < 100)
        x.element("nSeqEvento", QString::number(sequence));
    x.element("dhRegEvento", stamp());
    x.optional("nProt", nProt);
    x.close("infEvento");
    x.close("retEvento");
    return nProt.isEmpty() ? x.bytes() : signAnswer(x.bytes(), "infEvento");
}

// Schema and client certificate failures refuse the batch as a whole. After that each event is
// judged by itself and adds one answer, so accepted and refused events can stand side by side in
// one reply.
QByteArray SimNfeServices::events(const SimRequest& r)
{
    const XmlTree& tree = *r.envelope;
    const Node& m = *r.node;
    const QList<const Node*> eventos = m.childrenNamed(QStringLiteral("evento"));
    // The first event's type picks the schema for the whole message, so it has to be read before
    // validation, with 0 for an empty batch.
    const int firstType = eventos.isEmpty() ? 0 : eventos.first()->textAt(QStringLiteral("infEvento/tpEvento")).toInt();
    // The national authority answers as organ 91. A state authority repeats the organ of the first
    // event, or 35 when there is none.
    const int batchOrgao = r.authority == QLatin1String("AN") ? 91
                           : eventos.isEmpty()                ? 35
                                                              : eventos.first()->textAt(QStringLiteral("infEvento/cOrgao")).toInt();
    auto batchAnswer = [&](int cStat, const QList<QByteArray>& answers) {
        XmlBuilder x;
        x.open("retEnvEvento", {{"versao", QStringLiteral("1.00")}, {"xmlns", kNs}});
        x.element("idLote", m.childText(QStringLiteral("idLote")).isEmpty() ? QStringLiteral("0")
                                                                            : m.childText(QStringLiteral("idLote")));
        x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
        x.element("cOrgao", QString::number(batchOrgao));
        x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
        for (const QByteArray& a : answers)
            x.raw(a);
        x.close("retEnvEvento");
        return x.bytes();
    };
    try {
        ValidateMessage(r.message, EventSchema(firstType));
    } catch (const FiscalServiceError&) {
        return batchAnswer(215, {});
    }
    if (r.clientExpired)
        return batchAnswer(281, {});

    QList<QByteArray> answers;
    for (const Node* ev : eventos) {
        // Used below without a null check, so the schema validation must stay ahead of this loop.
        const Node* inf = ev->child(QStringLiteral("infEvento"));
        const QString key = inf->childText(QStringLiteral("chNFe"));
        const int type = inf->childText(QStringLiteral("tpEvento")).toInt();
        const int sequence = inf->childText(QStringLiteral("nSeqEvento")).toInt();
        const int cOrgao = inf->childText(QStringLiteral("cOrgao")).toInt();
        const QString author = docOf(inf);
        // Adds a refusal to the answers but does not leave the iteration, so each use needs a
        // continue after it or the event would go on to be registered.
        auto reply = [&](int cStat, const QString& nProt = QString()) {
            answers << retEvento(r, cOrgao, cStat, message(cStat), key, type, sequence, nProt);
        };
        // The signer is compared with the author only when the author is a CNPJ of 14 digits. For
        // a CPF an empty text is passed, which checks the signature alone.
        if (const int refusal = SimSignatureRefusal(m_trusted, tree.standaloneSlice(*ev), QStringLiteral("infEvento"),
                                                    author.size() == 14 ? author : QString())) {
            reply(refusal);
            continue;
        }
        if (inf->childText(QStringLiteral("tpAmb")) != amb(r.environment)) {
            reply(252);
            continue;
        }
        if (!AccessKey::isValid(key)) {
            reply(236);
            continue;
        }
        // Types 210200 to 210240 belong to the national authority and must name organ 91. All
        // others belong to the state in the key's first two digits, which the addressed authority
        // must serve. An event sent to the wrong side gets 250.
        const bool manifestation = type >= 210200 && type <= 210240;
        if (manifestation != (r.authority == QLatin1String("AN")) || (manifestation && cOrgao != 91) ||
            (!manifestation && (cOrgao != key.left(2).toInt() || !servesState(r, cOrgao)))) {
            reply(250);
            continue;
        }
        // Only registered events are in the list, so a refused one may be sent again with the same
        // sequence. This comes before the document checks, so a repeated cancellation answers 573
        // rather than 218.
        bool duplicate = false;
        for (const SimEvent& e : m_state.events)
            duplicate = duplicate || (e.key == key && e.type == type && e.sequence == sequence);
        if (duplicate) {
            reply(573);
            continue;
        }
        // The contains() test comes first because operator[] would otherwise create an empty
        // document under an unknown key. The pointer leads into the stored record, so the
        // cancellation below changes the state itself; no document may be inserted while it is in
        // use.
        SimDocument* d = m_state.documents.contains(key) ? &m_state.documents[key] : nullptr;
        int cStat = 135;
        // Both types need a known, authorised, uncancelled document and its issuer as author.
        // Sequence, protocol number and time limit are checked only for 110111, the one that
        // cancels.
        if (type == 110111 || type == 110110) {
            if (!d) {
                reply(494);
                continue;
            }
            if (author != d->issuerCnpj) {
                reply(574);
                continue;
            }
            if (d->cStat != 100) {
                reply(580);
                continue;
            }
            if (d->cancelled) {
                reply(218);
                continue;
            }
            if (type == 110111) {
                if (sequence != 1) {
                    reply(594);
                    continue;
                }
                if (inf->textAt(QStringLiteral("detEvento/nProt")) != d->nProt) {
                    reply(222);
                    continue;
                }
                // Whole hours, rounded down. With cancellationHours at 24 and a limit of 20 days,
                // 23 h 59 min gives 135, 24 h gives 155 as a late cancellation, and 481 h gives
                // 501.
                const qint64 hours = d->received.secsTo(now()) / 3600;
                if (hours > qint64(m_config.cancellationLimitDays) * 24) {
                    reply(501);
                    continue;
                }
                if (hours >= m_config.cancellationHours)
                    cStat = 155;
            }
        } else if (manifestation) {
            // A manifestation is registered even when its document is unknown, with 136 instead of
            // 135. For a known one the author must be the recipient, if it names one, and type
            // 210210 is refused on a cancelled or denied document.
            if (!d) {
                cStat = 136;
            } else if (!d->recipientDoc.isEmpty() && author != d->recipientDoc) {
                reply(631);
                continue;
            } else if ((d->cancelled || d->cStat != 100) && type == 210210) {
                reply(650);
                continue;
            }
        } else {
            reply(491);
            continue;
        }
        // Only accepted events get this far, so protocol numbers are not spent on refusals. The
        // number is drawn before the reply is built because the reply carries it.
        SimEvent e;
        e.key = key;
        e.type = type;
        e.sequence = sequence;
        e.cStat = cStat;
        e.authorDoc = author;
        e.nProt = nextProtocol(cOrgao);
        e.registered = now();
        e.evento = tree.standaloneSlice(*ev);
        e.retEvento = retEvento(r, cOrgao, cStat, message(cStat), key, type, sequence, e.nProt);
        // The stored status code stays at 100 and only this flag changes, which protocolQuery()
        // turns into 101.
        if (d && type == 110111)
            d->cancelled = true;
        // A recipient who manifested may now take the whole document.
        if (d && manifestation && m_config.summaryUntilManifested && author == d->recipientDoc &&
            d->cStat == 100) {
            // Looks for a whole-document entry the author can already read, so a second
            // manifestation does not deliver the document again.
            const bool held = std::any_of(m_state.distribution.cbegin(), m_state.distribution.cend(),
                                          [&](const SimDistributionEntry& x) {
                                              return x.key == key && x.schema == QLatin1String("procNFe_v4.00.xsd") &&
                                                     x.interested.contains(author);
                                          });
            if (!held) {
                NfeProtocol p;
                p.chNFe = key;
                p.digVal = d->digVal;
                p.xml = d->protNFe;
                SimDistributionEntry whole;
                // The whole document gets a new number at the end of the list, so a recipient who
                // has already read past the summary still receives it with the next query.
                whole.nsu = m_state.distribution.size() + 1;
                whole.schema = QStringLiteral("procNFe_v4.00.xsd");
                whole.key = key;
                whole.xml = ProcAssembly::nfeProc(d->nfe, ProcAssembly::SignedNfeFacts{key, d->digVal}, p);
                whole.interested << author;
                m_state.distribution << whole;
            }
        }
        m_state.events << e;
        answers << e.retEvento;
        if (d) {
            // Walks a copy because the body appends to the same list. The event takes its readers
            // from the first whole-document entry for the key, and the break keeps it to one
            // entry. A document released just above is already in the list, so its manifestation
            // can follow it.
            for (const SimDistributionEntry& existing : QList<SimDistributionEntry>(m_state.distribution)) {
                if (existing.key != key || existing.schema != QLatin1String("procNFe_v4.00.xsd"))
                    continue;
                SimDistributionEntry entry = existing;
                entry.nsu = m_state.distribution.size() + 1;
                entry.schema = QStringLiteral("procEventoNFe_v1.00.xsd");
                // An XML declaration may stand only at the very start of a document, so both parts
                // lose theirs before they are joined under one root.
                entry.xml = QByteArray("<procEventoNFe versao=\"1.00\" xmlns=\"") + kNs.toUtf8() + "\">" +
                            WithoutXmlDeclaration(e.evento) + WithoutXmlDeclaration(e.retEvento) + "</procEventoNFe>";
                m_state.distribution << entry;
                break;
            }
        }
    }
    // 128 says only that the batch was processed, even when every event in it was refused. The
    // outcome is in the individual answers.
    return batchAnswer(128, answers);
}

// Voids a range of unused numbers. 102 means no refusal so far and each check runs only while it
// holds. The fields are read before validation with fallbacks for a missing infInut, since a
// refusal needs a reply as well.
QByteArray SimNfeServices::voiding(const SimRequest& r)
{
    const Node* inf = r.node->child(QStringLiteral("infInut"));
    const QString cnpj = inf ? inf->childText(QStringLiteral("CNPJ")) : QString();
    const int cUF = inf ? inf->childText(QStringLiteral("cUF")).toInt() : 35;
    const int year = inf ? inf->childText(QStringLiteral("ano")).toInt() : 0;
    const int model = inf ? inf->childText(QStringLiteral("mod")).toInt() : 0;
    const int series = inf ? inf->childText(QStringLiteral("serie")).toInt() : 0;
    const int first = inf ? inf->childText(QStringLiteral("nNFIni")).toInt() : 0;
    const int last = inf ? inf->childText(QStringLiteral("nNFFin")).toInt() : 0;
    int cStat = 102;
    try {
        ValidateMessage(r.message, MessageSchema::Voiding);
    } catch (const FiscalServiceError&) {
        cStat = 215;
    }
    if (cStat == 102 && r.clientExpired)
        cStat = 281;
    if (cStat == 102) {
        if (const int refusal = SimSignatureRefusal(m_trusted, r.message, QStringLiteral("infInut"), cnpj))
            cStat = refusal;
    }
    // Reached only with a message that passed its schema, which is why infInut is used here
    // without a null check.
    if (cStat == 102 && inf->childText(QStringLiteral("tpAmb")) != amb(r.environment))
        cStat = 252;
    if (cStat == 102 && !servesState(r, cUF))
        cStat = 226;
    // Any recorded document inside the range blocks it with 241, including denied and cancelled
    // ones, since their numbers have been used.
    if (cStat == 102) {
        for (const SimDocument& d : m_state.documents) {
            if (d.issuerCnpj == cnpj && d.model == model && d.series == series && d.number >= first && d.number <= last)
                cStat = 241;
        }
    }
    if (cStat == 102) {
        for (const SimVoidedRange& v : m_state.voided) {
            if (v.cnpj != cnpj || v.model != model || v.series != series)
                continue;
            // With 10 to 20 already voided, asking for 10 to 20 again gives 563, 15 to 25 gives
            // 256, and 21 to 30 passes. Accepted ranges never overlap for one issuer, model and
            // series, so an exact repeat cannot also collide with a second range and have its code
            // overwritten.
            if (v.first == first && v.last == last)
                cStat = 563;
            else if (first <= v.last && last >= v.first)
                cStat = 256;
        }
    }
    QString nProt;
    // The range is stored only after every check has passed, and from then on decide() refuses its
    // numbers with 206.
    if (cStat == 102) {
        nProt = nextProtocol(cUF);
        m_state.voided << SimVoidedRange{cnpj, year, model, series, first, last, nProt};
    }
    XmlBuilder x;
    x.open("retInutNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    if (nProt.isEmpty())
        x.open("infInut");
    else
        x.open("infInut", {{"Id", QStringLiteral("ID") + nProt}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
    x.element("cUF", QString::number(cUF));
    // The request's values are repeated only when they passed the schema, so malformed ones do not
    // reach the reply.
    if (inf && cStat != 215) {
        x.element("ano", inf->childText(QStringLiteral("ano"))).element("CNPJ", cnpj);
        x.element("mod", QString::number(model)).element("serie", QString::number(series));
        x.element("nNFIni", QString::number(first)).element("nNFFin", QString::number(last));
    }
    x.element("dhRecbto", stamp());
    x.optional("nProt", nProt);
    x.close("infInut");
    x.close("retInutNFe");
    return nProt.isEmpty() ? x.bytes() : signAnswer(x.bytes(), "infInut");
}

// Serves a party the entries it may read, in one of three ways: everything after a number, one
// exact number, or by document key. 138 stands until something fails, and turns to 137 when
// nothing was found.
QByteArray SimNfeServices::distribution(const SimRequest& r)
{
    const Node& m = *r.node;
    const QString interested = docOf(&m);
    int cStat = 138;
    // The pointers lead into the stored list and stay good only because nothing is appended before
    // the reply is written.
    QList<const SimDistributionEntry*> found;
    // The highest number over all parties, not only this one. It relies on the list being in
    // ascending order.
    const qint64 maxNsu = m_state.distribution.isEmpty() ? 0 : m_state.distribution.last().nsu;
    qint64 last = 0;
    try {
        ValidateMessage(r.message, MessageSchema::Distribution);
        if (r.clientExpired) {
            // The expired certificate is looked at before ownership. Next, a party with a CNPJ
            // must share the client's first eight digits or gets 593; a party with a CPF is not
            // compared.
            cStat = 281;
        } else if (r.client.cnpj.left(8) != interested.left(8) && interested.size() == 14) {
            cStat = 593;
        } else if (const Node* after = m.child(QStringLiteral("distNSU"))) {
            last = after->childText(QStringLiteral("ultNSU")).toLongLong();
            for (const SimDistributionEntry& e : m_state.distribution) {
                // At most 50 entries go into one reply. For a party with 120 entries starting from
                // 0, three queries return 1 to 50, 51 to 100 and 101 to 120, each continuing from
                // the ultNSU of the one before.
                if (e.nsu > last && e.interested.contains(interested) && found.size() < 50)
                    found << &e;
            }
            if (!found.isEmpty())
                last = found.last()->nsu;
            else
                last = qMax(last, maxNsu);
        } else if (const Node* at = m.child(QStringLiteral("consNSU"))) {
            const qint64 nsu = at->childText(QStringLiteral("NSU")).toLongLong();
            // A number beyond the last entry gives 589, while one that exists but belongs to
            // another party finds nothing and ends as 137.
            if (nsu > maxNsu)
                cStat = 589;
            for (const SimDistributionEntry& e : m_state.distribution) {
                if (e.nsu == nsu && e.interested.contains(interested))
                    found << &e;
            }
            last = nsu;
        } else if (const Node* byKey = m.child(QStringLiteral("consChNFe"))) {
            const QString key = byKey->childText(QStringLiteral("chNFe"));
            // The whole document when the party may take it, else its summary.
            for (const char* schema : {"procNFe_v4.00.xsd", "resNFe_v1.01.xsd"}) {
                // Only the two schemas listed are searched, so events about the document do not
                // come back with a query by key.
                for (const SimDistributionEntry& e : m_state.distribution) {
                    if (e.key == key && e.schema == QLatin1String(schema) && e.interested.contains(interested))
                        found << &e;
                }
                if (!found.isEmpty())
                    break;
            }
            last = maxNsu;
        }
        // Tested against 138 so that an earlier refusal keeps its own code although it too found
        // nothing.
        if (cStat == 138 && found.isEmpty())
            cStat = 137;
    } catch (const FiscalServiceError&) {
        cStat = 215;
    }
    XmlBuilder x;
    x.open("retDistDFeInt", {{"versao", QStringLiteral("1.01")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(r.environment)).element("verAplic", m_config.verAplic);
    x.element("cStat", QString::number(cStat)).element("xMotivo", message(cStat));
    x.element("dhResp", stamp());
    // Both numbers are padded with zeros to fifteen digits. While ultNSU is below maxNSU, the
    // caller has a reason to ask again.
    x.element("ultNSU", QStringLiteral("%1").arg(last, 15, 10, QLatin1Char('0')));
    x.element("maxNSU", QStringLiteral("%1").arg(maxNsu, 15, 10, QLatin1Char('0')));
    if (!found.isEmpty()) {
        x.open("loteDistDFeInt");
        for (const SimDistributionEntry* e : found) {
            x.open("docZip", {{"NSU", QStringLiteral("%1").arg(e->nsu, 15, 10, QLatin1Char('0'))}, {"schema", e->schema}});
            x.raw(NfeAnswers::PackDocZip(e->xml));
            x.close("docZip");
        }
        x.close("loteDistDFeInt");
    }
    x.close("retDistDFeInt");
    return x.bytes();
}
