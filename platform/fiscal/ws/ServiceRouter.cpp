/*
 * Turns a document's model, state, environment and route into one row of the address table.
 * Services tied to the national environment are settled first, then the MDF-e, and only what
 * remains consults the authority table. Each path ends in the address table's require, and the
 * returned reference points to a row, not a copy.
 */
#include "platform/fiscal/ws/ServiceRouter.h"

#include "platform/fiscal/ws/FiscalServiceError.h"

// A null table falls back to the default one, so m_endpoints can be dereferenced freely. The
// authority table is held by reference and must outlive the router.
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
    // The state and the route play no part for model 58.
    if (model == 58)
        return m_endpoints->require(model, manifestAuthority(environment), environment, service);
    const QString authority = m_authorities.authorityFor(uf, model, route);
    return m_endpoints->require(model, authority, environment, service);
}

const EndpointTable::Endpoint& ServiceRouter::national(TaxEnvironment environment, NfeService service) const
{
    return m_endpoints->require(55, QStringLiteral("AN"), environment, service);
}

QString ServiceRouter::manifestAuthority(TaxEnvironment environment) const
{
    // One authority serves every state's MDF-e: the one the address table lists.
    QString found;
    for (const EndpointTable::Endpoint& e : m_endpoints->entries()) {
        if (e.model != 58 || e.environment != environment)
            continue;
        // Several rows of the same authority, one for each service, are normal; only a second,
        // different name in the same environment is an error.
        if (!found.isEmpty() && found != e.authority)
            throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                     QStringLiteral("Tabela endpoints: o MDF-e tem mais de um autorizador (%1, %2)")
                                         .arg(found, e.authority));
        found = e.authority;
    }
    if (found.isEmpty())
        throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                 QStringLiteral("Tabela endpoints: nenhum endereço do MDF-e (modelo 58)"));
    return found;
}
