/*
 * Routes each HTTPS request by its four-part path to a row of the built-in address table, checks
 * its SOAP action, parses the envelope and hands the message to the NF-e or the MDF-e services.
 * Parsing runs before the mutex is taken; from the request counter on, handle() holds it, so
 * faults and kept state change under one lock. A fault chosen there can answer in place of the
 * services or spoil the reply after they have done their work. start() has to come before
 * endpoints() and installAsDefault(), which fix the port in the addresses.
 */
#include "platform/fiscal/sim/SimulatedAuthority.h"

#include "platform/fiscal/CertificateInfo.h"
#include "platform/fiscal/OpenSslSupport.h"
#include "platform/fiscal/sim/SimHttpsServer.h"
#include "platform/fiscal/sim/SimMdfeServices.h"
#include "platform/fiscal/sim/SimNfeServices.h"
#include "platform/fiscal/ws/NfeAnswers.h"
#include "platform/fiscal/ws/SoapEnvelope.h"

#include <QList>
#include <QUrl>

#include <optional>

namespace {

// Serves requests that cannot be read far enough to get a status code. The reason is escaped so
// that a < or & in it cannot break the envelope.
SimHttpReply soapFault(const QString& reason)
{
    SimHttpReply reply;
    reply.status = 500;
    reply.body = QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") +
                 SoapEnvelope::kSoap12Namespace +
                 "\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
                 "<soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
                 reason.toHtmlEscaped().toUtf8() + "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
    return reply;
}

} // namespace

SimulatedAuthority::SimulatedAuthority(SimAuthorityConfig config) : m_config(std::move(config))
{
    // SimNfeServices keeps references to m_config and m_state, which are declared before it in the
    // class and so outlive it.
    m_services = std::make_unique<SimNfeServices>(m_config, m_state);
    m_manifests = std::make_unique<SimMdfeServices>(m_config, m_state);
}

SimulatedAuthority::~SimulatedAuthority()
{
    stop();
}

int SimulatedAuthority::start(int port)
{
    // The handler captures this and runs on the server's threads, so the object must stay alive
    // until stop(). m_state is not cleared: a second start() goes on with what is already kept.
    m_server = std::make_unique<SimHttpsServer>(m_config.tls, [this](const SimHttpRequest& r) { return handle(r); });
    return m_server->start(port);
}

void SimulatedAuthority::stop()
{
    if (m_server)
        m_server->stop();
    // The flag lets the previous table be put back once, so the destructor's stop() after an
    // explicit one does not overwrite a default set in between.
    if (m_installed) {
        SetDefaultEndpointTable(m_previousDefault);
        m_installed = false;
    }
}

int SimulatedAuthority::port() const
{
    return m_server ? m_server->port() : 0;
}

QString SimulatedAuthority::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

std::shared_ptr<const EndpointTable> SimulatedAuthority::endpoints() const
{
    const QString base = baseUrl();
    // The order of the path must match what handle() splits: a row of model 58 becomes
    // base/58/authority/environment/service. The last three texts share one arg() call, which does
    // not look for markers inside the values it inserts.
    return std::make_shared<const EndpointTable>(EndpointTable::builtIn().rerouted([&](const EndpointTable::Endpoint& e) {
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(base)
            .arg(e.model)
            .arg(e.authority, TaxEnvironmentName(e.environment), NfeServiceName(e.service));
    }));
}

void SimulatedAuthority::installAsDefault()
{
    // Saved on the first call alone: a second would save this authority's own table, and stop()
    // would then restore addresses of a stopped server.
    if (!m_installed)
        m_previousDefault = DefaultEndpointTable();
    SetDefaultEndpointTable(endpoints());
    m_installed = true;
}

SimAuthorityState SimulatedAuthority::state() const
{
    // Copied under the lock, so the caller holds a consistent snapshot that later requests do not
    // change.
    std::lock_guard lock(m_mutex);
    return m_state;
}

void SimulatedAuthority::addFault(const SimFault& fault)
{
    std::lock_guard lock(m_mutex);
    m_config.faults << fault;
}

void SimulatedAuthority::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_config.faults.clear();
}

int SimulatedAuthority::requestCount() const
{
    return m_server ? m_server->requestCount() : 0;
}

SimHttpReply SimulatedAuthority::handle(const SimHttpRequest& http)
{
    // Skipping empty parts drops the piece before the leading slash, so the model is part 0.
    // value() gives an empty string for a missing part; at() below is reached only after the size
    // check.
    const QStringList parts = QString::fromUtf8(http.path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const auto environment = TaxEnvironmentFromName(parts.value(2));
    const auto service = NfeServiceFromName(parts.value(3));
    const EndpointTable::Endpoint* endpoint =
        parts.size() == 4 && environment && service
            ? EndpointTable::builtIn().find(parts.at(0).toInt(), parts.at(1), *environment, *service)
            : nullptr;
    if (!endpoint) {
        SimHttpReply reply;
        reply.status = 404;
        reply.contentType = "text/plain";
        reply.body = "no such service";
        return reply;
    }
    if (!http.contentType.contains(endpoint->soapAction().toUtf8()))
        return soapFault(QStringLiteral("Ação SOAP ausente ou de outro serviço"));

    SimRequest request;
    request.model = endpoint->model;
    request.authority = endpoint->authority;
    request.environment = endpoint->environment;
    request.service = endpoint->service;
    request.clientExpired = http.clientCertificateExpired;
    try {
        // request.node points into this tree, so the request carries the envelope along to keep
        // the node valid.
        request.envelope =
            std::make_shared<const XmlTree>(XmlTree::parse(http.body, FiscalServiceError::Kind::MalformedAnswer));
        request.node = SoapEnvelope::RequestMessage(*request.envelope);
        if (!request.node && endpoint->service == NfeService::SyncAuthorisation) {
            // The MDF-e's synchronous reception: the document in gzip, base64.
            try {
                request.message = NfeAnswers::UnpackDocZip(SoapEnvelope::RequestPackedText(*request.envelope).toLatin1());
            } catch (const FiscalServiceError&) {
                // A package that does not unpack goes on as an empty message, leaving the answer
                // to the service instead of a SOAP fault.
                request.message.clear();
            }
        } else if (!request.node) {
            return soapFault(QStringLiteral("Mensagem da NF-e ausente no corpo SOAP"));
        } else {
            request.message = request.envelope->standaloneSlice(*request.node);
        }
    } catch (const FiscalServiceError& e) {
        return soapFault(e.message());
    }
    if (!http.clientCertificateDer.isEmpty()) {
        fiscal_detail::X509Ptr cert = fiscal_detail::FromDer(http.clientCertificateDer);
        if (cert)
            request.client = fiscal_detail::DescribeCertificate(cert.get());
    }

    std::lock_guard lock(m_mutex);
    // Counted before a fault is chosen, so a refused or paused request counts, while one that
    // ended above in a 404 or a SOAP fault does not.
    ++m_state.requestsByService[NfeServiceName(request.service)];
    std::optional<SimFault::Kind> fault;
    int faultCode = 0;
    for (SimFault& f : m_config.faults) {
        // An entry with times 0 is used up, 1 fires once, and a negative count is never lowered
        // and keeps firing. The first match wins; an empty service matches any request.
        if (f.times == 0 ||
            (!f.service.isEmpty() && f.service != NfeServiceName(request.service) && f.service != endpoint->soapOperation))
            continue;
        if (f.times > 0)
            --f.times;
        fault = f.kind;
        faultCode = f.cStat;
        break;
    }
    const bool manifest = endpoint->model == 58;
    SimHttpReply reply;
    // Returns before the services run, so nothing is recorded; Drop, further down, loses the
    // answer to a request already processed.
    if (fault == SimFault::Kind::Refuse) {
        reply.delivery = SimHttpReply::Delivery::Drop;
        return reply;
    }
    if (fault == SimFault::Kind::Pause108 || fault == SimFault::Kind::Pause109) {
        const int code = fault == SimFault::Kind::Pause108 ? 108 : 109;
        reply.body = SoapEnvelope::wrapAnswer(*endpoint, manifest ? m_manifests->coded(request, code)
                                                                  : m_services->paused(request, code));
        return reply;
    }
    if (fault == SimFault::Kind::Status && manifest) {
        reply.body = SoapEnvelope::wrapAnswer(*endpoint, m_manifests->coded(request, faultCode));
        return reply;
    }
    reply.body = SoapEnvelope::wrapAnswer(*endpoint, manifest ? m_manifests->answer(request) : m_services->answer(request));
    if (fault == SimFault::Kind::Drop)
        reply.delivery = SimHttpReply::Delivery::Drop;
    else if (fault == SimFault::Kind::Delay)
        reply.delivery = SimHttpReply::Delivery::Hold;
    else if (fault == SimFault::Kind::Malformed)
        reply.body = reply.body.left(reply.body.size() / 2);
    else if (fault == SimFault::Kind::CorruptDocZip)
        for (qsizetype at = 0; (at = reply.body.indexOf("<docZip", at)) >= 0;) {
            const qsizetype from = reply.body.indexOf('>', at) + 1;
            const qsizetype to = reply.body.indexOf("</docZip>", from);
            if (from <= 0 || to < from)
                break;
            reply.body.replace(from, to - from, QByteArray("Tm8gZ3ppcCBoZXJlLg=="));
            // Resuming after the opening tag just handled; from its < the search would find the
            // same element for ever.
            at = from;
        }
    return reply;
}
