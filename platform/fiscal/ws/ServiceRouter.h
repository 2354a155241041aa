#pragma once
// Picks the address of a web service for a document: the state's authority (or its
// contingency service) from the authority table, then that authority's row of the
// address table. Distribution, the recipient query and the download exist only in
// the national environment and always go there; recipient manifestation events go
// there through `national`. The MDF-e (model 58) goes to the one authority the
// address table lists for it, whatever the state. Holds shared immutable tables; safe to share. Throws
// FiscalServiceError (Configuration) when a table lacks the state or the address.

#include "platform/fiscal/ws/AuthorityTable.h"
#include "platform/fiscal/ws/EndpointTable.h"

#include <memory>

class ServiceRouter final
{
public:
    explicit ServiceRouter(std::shared_ptr<const EndpointTable> endpoints,
                           const AuthorityTable& authorities = AuthorityTable::builtIn());

    const EndpointTable::Endpoint& resolve(int model, const QString& uf, TaxEnvironment environment,
                                           EmissionRoute route, NfeService service) const;
    // The national environment's (AN) row of the service, model 55.
    const EndpointTable::Endpoint& national(TaxEnvironment environment, NfeService service) const;

    const AuthorityTable& authorities() const { return m_authorities; }
    const EndpointTable& endpoints() const { return *m_endpoints; }

private:
    QString manifestAuthority(TaxEnvironment environment) const;

    std::shared_ptr<const EndpointTable> m_endpoints;
    const AuthorityTable& m_authorities;
};
