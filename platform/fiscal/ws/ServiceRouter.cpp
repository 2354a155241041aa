#include "platform/fiscal/ws/ServiceRouter.h"

ServiceRouter::ServiceRouter(std::shared_ptr<const EndpointTable> endpoints, const AuthorityTable& authorities)
    : m_endpoints(endpoints ? std::move(endpoints) : DefaultEndpointTable()), m_authorities(authorities)
{
}

const EndpointTable::Endpoint& ServiceRouter::resolve(int model, const QString& uf, TaxEnvironment environment,
                                                      EmissionRoute route, NfeService service) const
{
    switch (service) {
    case NfeService::Distribution:
    case NfeService::RecipientQuery:
    case NfeService::Download:
        return national(environment, service);
    default:
        break;
    }
    const QString authority = m_authorities.authorityFor(uf, model, route);
    return m_endpoints->require(model, authority, environment, service);
}

const EndpointTable::Endpoint& ServiceRouter::national(TaxEnvironment environment, NfeService service) const
{
    return m_endpoints->require(55, QStringLiteral("AN"), environment, service);
}
