#pragma once
// The names the address tables use: the web services of the NF-e and NFC-e
// authorities, the two environments and the route a state's documents take (its own
// authority, or the contingency service that the state switched on).

#include <QString>

#include <optional>

enum class NfeService {
    Status,
    Authorisation,
    AuthorisationResult,
    ProtocolQuery,
    NumberVoiding,
    Event,
    RegistryQuery,
    Distribution,
    RecipientQuery,
    Download,
    EpecEvent,
    EpecStatus,
    CscAdmin,
    QrCode,
    // The MDF-e's own: its synchronous reception and the query of manifests not yet
    // closed.
    SyncAuthorisation,
    UnclosedQuery,
};

// tpAmb: 1 production, 2 homologation.
enum class TaxEnvironment { Production = 1, Homologation = 2 };

// Normal emission goes to the state's authority; contingency to its SVC.
enum class EmissionRoute { Normal, Contingency };

// "status", "authorisation", ... as the address table writes them. The MDF-e's
// table names its rows by the services' own names ("MDFeRecepcaoSinc", ...), which
// are read as the same services.
QString NfeServiceName(NfeService service);
std::optional<NfeService> NfeServiceFromName(const QString& name);

// "production", "homologation".
QString TaxEnvironmentName(TaxEnvironment environment);
std::optional<TaxEnvironment> TaxEnvironmentFromName(const QString& name);
