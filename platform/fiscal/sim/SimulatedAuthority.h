#pragma once
// A tax authority for tests, on loopback: HTTPS that demands a client certificate
// from the trusted authorities, every NF-e/NFC-e web service of the address table
// (status, authorisation with its receipt, protocol query, events, voiding,
// distribution) for every authority and environment, and the MDF-e's (status,
// synchronous and batch reception, query by key, events), each request checked against
// its schema, its signature and the signer's CNPJ, answered with the real status
// codes from the state it keeps, and the faults of its configuration injected.
//
//     SimulatedAuthority sim(config);
//     sim.start();                  // a free port
//     NfeServiceConfig c; c.endpoints = sim.endpoints(); ...
//     ... sim.state().documents ...
//     sim.stop();                   // also the destructor
//
// Requests are served on threads of the HTTPS server and processed one at a time;
// state() and the fault calls may come from any thread. start() throws
// std::runtime_error when the TLS files or the port cannot be used.

#include "platform/fiscal/sim/SimAuthorityConfig.h"
#include "platform/fiscal/sim/SimAuthorityState.h"
#include "platform/fiscal/ws/EndpointTable.h"

#include <QString>

#include <memory>
#include <mutex>

class SimHttpsServer;
class SimMdfeServices;
class SimNfeServices;
struct SimHttpReply;
struct SimHttpRequest;

class SimulatedAuthority final
{
public:
    explicit SimulatedAuthority(SimAuthorityConfig config);
    ~SimulatedAuthority();
    SimulatedAuthority(const SimulatedAuthority&) = delete;
    SimulatedAuthority& operator=(const SimulatedAuthority&) = delete;

    int start(int port = 0);
    void stop();
    int port() const;
    QString baseUrl() const;

    // The built-in address table with every row pointed at this authority
    // ("https://127.0.0.1:<port>/<model>/<authority>/<environment>/<service>").
    std::shared_ptr<const EndpointTable> endpoints() const;
    // Makes endpoints() the process's default table, for code that builds its
    // clients from the company's settings; stop() puts the previous one back.
    void installAsDefault();

    SimAuthorityState state() const;
    void addFault(const SimFault& fault);
    void clearFaults();
    // Requests taken so far, whatever their fate.
    int requestCount() const;

private:
    SimHttpReply handle(const SimHttpRequest& request);

    SimAuthorityConfig m_config;
    mutable std::mutex m_mutex;
    SimAuthorityState m_state;
    std::unique_ptr<SimNfeServices> m_services;
    std::unique_ptr<SimMdfeServices> m_manifests;
    std::unique_ptr<SimHttpsServer> m_server;
    std::shared_ptr<const EndpointTable> m_previousDefault;
    bool m_installed = false;
};
