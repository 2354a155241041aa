#pragma once
// Everything a web-service client of one company needs: the model and state whose
// authority it talks to, the environment and route, the certificate it signs and
// authenticates with, the transport's trust, TLS and proxy settings, the time-out,
// the folder for the user's copies of the messages and where log lines go. Built
// from the company's settings by the connection module. Value type.

#include "platform/fiscal/SigningCertificate.h"
#include "platform/fiscal/ws/CurlSoapTransport.h"
#include "platform/fiscal/ws/EndpointTable.h"
#include "platform/fiscal/ws/NfeService.h"

#include <QString>

#include <functional>
#include <memory>

struct NfeServiceConfig {
    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr int kMaxTimeoutMs = 300000;

    int model = 55;
    QString uf; // the issuer's state
    TaxEnvironment environment = TaxEnvironment::Homologation;
    EmissionRoute route = EmissionRoute::Normal;

    std::shared_ptr<const SigningCertificate> certificate;
    // caFile also holds the authorities whose signatures on answers are trusted;
    // empty: the system store for TLS, and answers checked against the
    // certificate they carry only.
    TransportSettings transport;
    int timeoutMs = kDefaultTimeoutMs; // bounded to kMaxTimeoutMs; 0 or less: the default

    // When set, every request and answer message is written there ("<id>-ped-can.xml"
    // and "<id>-can.xml" for a cancellation, ...). They hold no password.
    QString exchangeFolder;
    // Null: DefaultEndpointTable().
    std::shared_ptr<const EndpointTable> endpoints;
    // Day-log lines (unknown status codes, lost answers and their recovery).
    std::function<void(const QString&)> log;

    int effectiveTimeoutMs() const
    {
        return timeoutMs <= 0 ? kDefaultTimeoutMs : qMin(timeoutMs, kMaxTimeoutMs);
    }
};
