/*
 * Builds request and answer envelopes as text and finds the message inside parsed ones. The wrap
 * functions choose element names by model and service and leave the assembly to one shared helper,
 * so the framing is written in a single place. In the other direction, the body is searched for
 * the first element in a fiscal namespace, whatever wrappers surround it. The nodes found are
 * pointers into the parsed tree and last only as long as it does.
 */
#include "platform/fiscal/ws/SoapEnvelope.h"

#include "platform/fiscal/ws/NfeAnswers.h"
#include "platform/fiscal/ws/XmlBuilder.h"

namespace SoapEnvelope {

namespace {

bool wrapsInMethod(const EndpointTable::Endpoint& e)
{
    return e.service == NfeService::Distribution || e.service == NfeService::RecipientQuery ||
           e.service == NfeService::Download;
}

// Searches depth first in document order, testing each child before going into it, so the
// outermost fiscal element on a branch wins. It matches by namespace, which lets wrappers such as
// nfeResultMsg be passed over without knowing their names. The starting node itself is not tested.
const XmlTree::Node* firstNfeElement(const XmlTree::Node& node)
{
    for (const XmlTree::Node& c : node.children) {
        if (c.ns == QLatin1String(kNfeNamespace) || c.ns == QLatin1String(kMdfeNamespace))
            return &c;
        if (const XmlTree::Node* d = firstNfeElement(c))
            return d;
    }
    return nullptr;
}

bool isManifest(const EndpointTable::Endpoint& e)
{
    return e.model == 58;
}

// The message inside `outer` (in the service's namespace) and, when given, `inner`;
// the MDF-e's header when `cUF` is given.
QByteArray envelope(const EndpointTable::Endpoint& endpoint, const QByteArray& outer, const QByteArray& inner,
                    const QByteArray& message, int cUF = 0)
{
    QByteArray env = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                     "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"";
    env += kSoap12Namespace;
    env += "\">";
    // A cUF of 0 leaves the whole header out, as happens for NF-e requests and for all answers.
    if (cUF > 0)
        env += "<soap12:Header><mdfeCabecMsg xmlns=\"" + endpoint.soapNamespace().toUtf8() + "\"><cUF>" +
               QByteArray::number(cUF) + "</cUF><versaoDados>" + endpoint.layoutVersion.toUtf8() +
               "</versaoDados></mdfeCabecMsg></soap12:Header>";
    env += "<soap12:Body><" + outer + " xmlns=\"" + endpoint.soapNamespace().toUtf8() + "\">";
    if (!inner.isEmpty())
        env += "<" + inner + ">";
    // An XML declaration is allowed only at the very start of a document, so the message's own has
    // to go before it is embedded.
    env += WithoutXmlDeclaration(message);
    if (!inner.isEmpty())
        env += "</" + inner + ">";
    return env + "</" + outer + "></soap12:Body></soap12:Envelope>";
}

} // namespace

QByteArray wrap(const EndpointTable::Endpoint& endpoint, const QByteArray& message, int cUF)
{
    // The state code matters only on this path; for the other models cUF is ignored.
    if (isManifest(endpoint))
        return envelope(endpoint, "mdfeDadosMsg", QByteArray(), message, cUF);
    return wrapsInMethod(endpoint) ? envelope(endpoint, endpoint.soapMethod.toUtf8(), "nfeDadosMsg", message)
                                   : envelope(endpoint, "nfeDadosMsg", QByteArray(), message);
}

QByteArray wrapCompressed(const EndpointTable::Endpoint& endpoint, const QByteArray& message, int cUF)
{
    // The declaration is removed before packing, since it could not be stripped from the
    // compressed text afterwards. The result is embedded as plain text, with no child element,
    // which is the form RequestPackedText looks for.
    return envelope(endpoint, "mdfeDadosMsg", QByteArray(),
                    NfeAnswers::PackDocZip(WithoutXmlDeclaration(message)), cUF);
}

QByteArray wrapAnswer(const EndpointTable::Endpoint& endpoint, const QByteArray& message)
{
    if (isManifest(endpoint))
        return envelope(endpoint, "mdfeResultMsg", QByteArray(), message);
    // For the wrapped services both names derive from the method: a method Foo gives FooResponse
    // around FooResult.
    const QByteArray method = endpoint.soapMethod.toUtf8();
    return wrapsInMethod(endpoint) ? envelope(endpoint, method + "Response", method + "Result", message)
                                   : envelope(endpoint, "nfeResultMsg", QByteArray(), message);
}

QByteArray contentType(const EndpointTable::Endpoint& endpoint)
{
    return "application/soap+xml; charset=utf-8; action=\"" + endpoint.soapAction().toUtf8() + "\"";
}

Answer Answer::parse(const QByteArray& answer)
{
    using Kind = FiscalServiceError::Kind;
    Answer a;
    // The tree is stored in the answer before any node is taken from it, because m_message must
    // point into the tree that the answer owns.
    a.m_tree = XmlTree::parse(answer, Kind::MalformedAnswer);
    const XmlTree::Node& root = a.m_tree.root();
    if (root.name != QLatin1String("Envelope"))
        throw FiscalServiceError(Kind::MalformedAnswer,
                                 QStringLiteral("Resposta do serviço não é SOAP (%1)").arg(root.name));
    const XmlTree::Node* body = root.child(QStringLiteral("Body"));
    if (!body)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("Resposta do serviço sem Body"));
    // The fault is looked for before the message, so that the service's reason is reported instead
    // of a missing message.
    if (const XmlTree::Node* fault = body->child(QStringLiteral("Fault"))) {
        QString reason = fault->textAt(QStringLiteral("Reason/Text"));
        // Reason/Text is the SOAP 1.2 form; faultstring is the SOAP 1.1 form, tried when the first
        // gives nothing.
        if (reason.isEmpty())
            reason = fault->childText(QStringLiteral("faultstring"));
        throw FiscalServiceError(Kind::ServiceFault, QStringLiteral("Falha no serviço: %1").arg(reason));
    }
    a.m_message = firstNfeElement(*body);
    if (!a.m_message)
        throw FiscalServiceError(Kind::MalformedAnswer, QStringLiteral("Resposta do serviço sem mensagem da NF-e ou do MDF-e"));
    return a;
}

const XmlTree::Node* RequestMessage(const XmlTree& envelope)
{
    const XmlTree::Node& root = envelope.root();
    if (root.name != QLatin1String("Envelope"))
        return nullptr;
    const XmlTree::Node* body = root.child(QStringLiteral("Body"));
    return body ? firstNfeElement(*body) : nullptr;
}

QString RequestPackedText(const XmlTree& envelope)
{
    const XmlTree::Node* body = envelope.root().child(QStringLiteral("Body"));
    const XmlTree::Node* data = body ? body->child(QStringLiteral("mdfeDadosMsg")) : nullptr;
    // A child element means the message was sent uncompressed, so the result is empty, the same as
    // when the body or mdfeDadosMsg is absent.
    return data && data->children.empty() ? data->text : QString();
}

} // namespace SoapEnvelope
