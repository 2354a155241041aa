/*
 * Translates services and environments to and from the names used in the address tables, by linear
 * search of two constant tables for the services. Writing uses one table and reading tries both,
 * so an MDF-e name is understood but never produced. Matching is exact and case-sensitive; an
 * unknown name gives nullopt, not an error.
 */
#include "platform/fiscal/ws/NfeService.h"

namespace {

// Holds a row for each NfeService value; an enumerator added without one would be written as an
// empty name and not read back.
const struct {
    NfeService service;
    const char* name;
} kServiceNames[] = {
    {NfeService::Status, "status"},
    {NfeService::Authorisation, "authorisation"},
    {NfeService::AuthorisationResult, "authorisation-result"},
    {NfeService::ProtocolQuery, "protocol-query"},
    {NfeService::NumberVoiding, "number-voiding"},
    {NfeService::Event, "event"},
    {NfeService::RegistryQuery, "registry-query"},
    {NfeService::Distribution, "distribution"},
    {NfeService::RecipientQuery, "recipient-query"},
    {NfeService::Download, "download"},
    {NfeService::EpecEvent, "epec-event"},
    {NfeService::EpecStatus, "epec-status"},
    {NfeService::CscAdmin, "csc-admin"},
    {NfeService::QrCode, "qr-code"},
    {NfeService::SyncAuthorisation, "authorisation-sync"},
    {NfeService::UnclosedQuery, "unclosed-query"},
};

// Read only by NfeServiceFromName: "MDFeRecepcao" becomes Authorisation, which NfeServiceName then
// writes as "authorisation".
const struct {
    NfeService service;
    const char* name;
} kMdfeServiceNames[] = {
    {NfeService::Status, "MDFeStatusServico"},
    {NfeService::Authorisation, "MDFeRecepcao"},
    {NfeService::AuthorisationResult, "MDFeRetRecepcao"},
    {NfeService::SyncAuthorisation, "MDFeRecepcaoSinc"},
    {NfeService::ProtocolQuery, "MDFeConsulta"},
    {NfeService::Event, "MDFeRecepcaoEvento"},
    {NfeService::UnclosedQuery, "MDFeConsNaoEnc"},
    {NfeService::Distribution, "MDFeDistribuicaoDFe"},
};

} // namespace

QString NfeServiceName(NfeService service)
{
    for (const auto& n : kServiceNames) {
        if (n.service == service)
            return QString::fromLatin1(n.name);
    }
    return QString();
}

std::optional<NfeService> NfeServiceFromName(const QString& name)
{
    for (const auto& n : kServiceNames) {
        if (name == QLatin1String(n.name))
            return n.service;
    }
    // No name stands in both tables, so their order does not affect the result.
    for (const auto& n : kMdfeServiceNames) {
        if (name == QLatin1String(n.name))
            return n.service;
    }
    return std::nullopt;
}

QString TaxEnvironmentName(TaxEnvironment environment)
{
    // Any value but Production is written as homologation.
    return environment == TaxEnvironment::Production ? QStringLiteral("production") : QStringLiteral("homologation");
}

std::optional<TaxEnvironment> TaxEnvironmentFromName(const QString& name)
{
    if (name == QLatin1String("production"))
        return TaxEnvironment::Production;
    if (name == QLatin1String("homologation"))
        return TaxEnvironment::Homologation;
    return std::nullopt;
}
