#pragma once
// The counter's TEF component: one client for each gateway the payment methods name
// (PAY_TEF 1 gpTefDial, 2 gpTefDisc), made on first use on the exchange folders
// under the program folder, and the gateway chosen last as the active one whose
// answers the payment reads. The sale screen's TEF handlers (TefSaleEvents) answer
// both clients' events. Owned by the sale screen; borrows the events. QtCore; UI
// thread; the clients' calls throw TefError.

#include "platform/devices/tef/TefAnswer.h"
#include "platform/devices/tef/TefClient.h"
#include "platform/devices/tef/TefSettings.h"

#include <QList>

#include <functional>
#include <map>
#include <memory>

class TefSaleEvents;

class CounterTef final
{
public:
    using SettingsSource = std::function<TefSettings(TefGateway gateway)>;

    // `settings` gives each gateway's exchange settings; unset, the defaults under
    // the program folder.
    explicit CounterTef(TefSaleEvents& events, SettingsSource settings = {});
    ~CounterTef();
    CounterTef(const CounterTef&) = delete;
    CounterTef& operator=(const CounterTef&) = delete;

    TefClient& Client(TefGateway gateway);
    // The gateway becomes the active one, initialised when it was not.
    TefClient& Select(TefGateway gateway);
    // The active gateway; null before any was selected.
    TefClient* Active() const { return m_active; }
    bool Initialized(TefGateway gateway) const;
    void Deinitialize(TefGateway gateway);
    // The active gateway's answers awaiting confirmation.
    QList<TefAnswer> Pending() const;
    // A non-confirmation for every pending transaction of every gateway made: the
    // customer is not charged for a sale that was not recorded.
    void DropPending();

    TefSaleEvents& Events() const { return m_events; }

private:
    TefSaleEvents& m_events;
    SettingsSource m_settings;
    std::map<int, std::unique_ptr<TefClient>> m_clients;
    TefClient* m_active = nullptr;
};

// PAY_TEF 1 and 2 as gateways.
TefGateway TefGatewayOf(int payTef);
