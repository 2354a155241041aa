/*
 * Keeps one TEF client per gateway in a map, built on first request and shared by the calls that
 * follow. Select initialises a client and makes it active, and Pending reads that one, while
 * DropPending walks the whole map.
 */
#include "pos/CounterTef.h"

#include "pos/TefSaleEvents.h"

#include "platform/base/ProgramDir.h"

CounterTef::CounterTef(TefSaleEvents& events, SettingsSource settings) : m_events(events), m_settings(std::move(settings))
{
}

CounterTef::~CounterTef() = default;

// Every value other than 2, 0 included, falls to gpTefDial.
TefGateway TefGatewayOf(int payTef)
{
    return payTef == 2 ? TefGateway::gpTefDisc : TefGateway::gpTefDial;
}

TefClient& CounterTef::Client(TefGateway gateway)
{
    // operator[] leaves a null slot if construction throws, hence the null tests in the other
    // methods.
    std::unique_ptr<TefClient>& client = m_clients[int(gateway)];
    if (!client)
        client = std::make_unique<TefClient>(m_settings ? m_settings(gateway) : TefSettings::defaults(gateway, ProgramDir()),
                                             m_events);
    return *client;
}

TefClient& CounterTef::Select(TefGateway gateway)
{
    TefClient& client = Client(gateway);
    if (!client.isInitialized())
        client.initialize();
    // Set after initialize, so a throw there keeps the previous active gateway.
    m_active = &client;
    return client;
}

bool CounterTef::Initialized(TefGateway gateway) const
{
    const auto found = m_clients.find(int(gateway));
    return found != m_clients.end() && found->second && found->second->isInitialized();
}

void CounterTef::Deinitialize(TefGateway gateway)
{
    const auto found = m_clients.find(int(gateway));
    if (found != m_clients.end() && found->second)
        found->second->deinitialize();
}

QList<TefAnswer> CounterTef::Pending() const
{
    return m_active ? m_active->pending() : QList<TefAnswer>();
}

void CounterTef::DropPending()
{
    for (auto& [gateway, client] : m_clients) {
        if (!client || client->pending().isEmpty())
            continue;
        client->CancelarTransacoesPendentes();
    }
}
