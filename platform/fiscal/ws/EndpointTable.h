#pragma once
// The web-service addresses of the authorities: one row per model, authority,
// environment and service, with the published SOAP service and method names and
// the layout version the messages carry. Read from the address list shipped with
// the layer (or any text in its layout); `rerouted` gives a copy pointing every row
// somewhere else (the simulated authority of the tests). Immutable once built; safe
// to share between threads. A missing row is an error (FiscalServiceError,
// Configuration), never a guess.

#include "platform/fiscal/ws/NfeService.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class FiscalTable;

class EndpointTable final
{
public:
    struct Endpoint {
        int model = 0;
        QString authority; // "SP", "SVRS", "AN", "SVC-AN", ...
        TaxEnvironment environment = TaxEnvironment::Homologation;
        NfeService service = NfeService::Status;
        QString soapOperation; // "NFeAutorizacao4"
        QString soapMethod;    // "nfeAutorizacaoLote"
        QString layoutVersion; // "4.00", "1.00", "1.01"
        QString url;

        // http://www.portalfiscal.inf.br/nfe/wsdl/<operation> (.../mdfe/wsdl/... for
        // model 58) and its /<method> action.
        QString soapNamespace() const;
        QString soapAction() const;
    };

    static EndpointTable fromCsv(const QByteArray& csv);
    static EndpointTable fromTable(const FiscalTable& rows);
    // The NF-e/NFC-e addresses and the MDF-e's (model 58).
    static const EndpointTable& builtIn();

    const Endpoint* find(int model, const QString& authority, TaxEnvironment environment, NfeService service) const;
    // The row, or a Configuration error naming what is missing.
    const Endpoint& require(int model, const QString& authority, TaxEnvironment environment,
                            NfeService service) const;

    // The rows in the layout fromCsv reads (header line first).
    QByteArray toCsv() const;
    // A copy whose every address is `address(row)`.
    EndpointTable rerouted(const std::function<QString(const Endpoint&)>& address) const;

    const QList<Endpoint>& entries() const { return m_entries; }

private:
    QList<Endpoint> m_entries;
};

// The table the layer's clients use when their settings name none: the built-in
// one until a program (or a test starting the simulated authority) installs
// another. Set it before clients are made; the clients keep what they were given.
std::shared_ptr<const EndpointTable> DefaultEndpointTable();
void SetDefaultEndpointTable(std::shared_ptr<const EndpointTable> table);
