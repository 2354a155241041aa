#pragma once
// Test support: the fake TEF gateway as a process of its own on scratch folders,
// with the client settings that talk to it. start() runs it with a script (one
// answer per transaction, see the gateway's main), stop() ends it (the process this
// object started, by its id), records() reads what it received. Not thread-safe;
// throws TivraError when the process does not start.

#include "platform/devices/tef/TefSettings.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class FakeTefGateway final
{
public:
    explicit FakeTefGateway(const QString& folder, TefGateway gateway = TefGateway::gpTefDial);
    ~FakeTefGateway();

    // The client's settings for this gateway's folders (waits shortened for tests).
    TefSettings settings() const;

    void start(const QStringList& script = {});
    void stop();
    bool running() const;
    // Lines "HEADER id nsu value", in the order received.
    QStringList records() const;
    QStringList recordsOf(const QString& header) const;

private:
    QString m_folder;
    TefGateway m_gateway;
    QProcess m_process;
};
