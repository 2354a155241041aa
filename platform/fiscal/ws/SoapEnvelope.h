#pragma once
// The SOAP 1.2 framing of the authorities' services: a request carries the
// message in nfeDadosMsg of the service's namespace (inside the method element for
// the national distribution, recipient query and download services); the answer
// carries it in the body, under nfeResultMsg or the method's result. The MDF-e's
// services (model 58) use mdfeDadosMsg and mdfeResultMsg, with mdfeCabecMsg (state
// and layout version) in the header of a request. Stateless;
// throws FiscalServiceError: MalformedAnswer when an answer is not a SOAP message
// holding one, ServiceFault for a SOAP fault (with its reason).

#include "platform/fiscal/ws/EndpointTable.h"
#include "platform/fiscal/ws/XmlTree.h"

#include <QByteArray>

namespace SoapEnvelope {

inline constexpr const char* kNfeNamespace = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kMdfeNamespace = "http://www.portalfiscal.inf.br/mdfe";
inline constexpr const char* kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

// The envelope of a message (UTF-8, no XML declaration of its own). `cUF` is the
// state code of an MDF-e request's header.
QByteArray wrap(const EndpointTable::Endpoint& endpoint, const QByteArray& message, int cUF = 0);
// The MDF-e's synchronous reception takes the document gzip-compressed in base64.
QByteArray wrapCompressed(const EndpointTable::Endpoint& endpoint, const QByteArray& message, int cUF);
// The Content-Type of the request: SOAP 1.2 with the method's action.
QByteArray contentType(const EndpointTable::Endpoint& endpoint);

// The answer, parsed; `message()` is the first element of the NF-e (or MDF-e)
// namespace inside its body. Movable, not copyable (the message points into the tree).
class Answer final
{
public:
    static Answer parse(const QByteArray& answer);
    Answer(Answer&&) = default;
    Answer& operator=(Answer&&) = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    const XmlTree& tree() const { return m_tree; }
    const XmlTree::Node& message() const { return *m_message; }
    // The message's own text as it came.
    QByteArray messageBytes() const { return m_tree.slice(*m_message); }

private:
    Answer() = default;

    XmlTree m_tree;
    const XmlTree::Node* m_message = nullptr;
};

// The answer envelope of a message, as the authorities write it (the simulated
// authority's side).
QByteArray wrapAnswer(const EndpointTable::Endpoint& endpoint, const QByteArray& message);

// The body of a message found in a request envelope (the simulated authority's side).
const XmlTree::Node* RequestMessage(const XmlTree& envelope);
// The text inside mdfeDadosMsg when it holds no element (the compressed
// document), or empty.
QString RequestPackedText(const XmlTree& envelope);

} // namespace SoapEnvelope
