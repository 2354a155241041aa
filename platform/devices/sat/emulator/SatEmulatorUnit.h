#pragma once
// A SAT unit of our own, answering the published commands as a unit does, for the
// tests and benchmarks of the point of sale: activation state and code, the
// software house's CNPJ and signature it is linked to, sale checks against its own
// layout tables (groups and tags of layouts 0.07 and 0.08, emitter CNPJ as
// activated, items and totals it computes itself, payments and change), the key,
// number and serial of each CF-e, the CF-e signed with a certificate it is given,
// the QR signature, cancellation of the last CF-e only and within 30 minutes, the
// last hundred sessions' answers, and the published return codes. Faults can be set
// per command: a given return code, a delay, an answer lost after the work was
// done, a garbled answer. The rejection codes in the SEFAZ fields are the unit's
// own. Thread-safe (one lock); answers are texts, never exceptions.

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

class SatEmulatorUnit final
{
public:
    SatEmulatorUnit();
    ~SatEmulatorUnit();

    // `key=value` lines (see the .cpp); false with *error for a line it cannot take.
    bool setup(const QString& lines, QString* error = nullptr);

    // The answer texts, and the delay the command's fault asks for (ms).
    struct Reply {
        QByteArray text;
        int delayMs = 0;
    };
    Reply activate(int session, int subCommand, const QString& code, const QString& cnpj, int stateCode);
    Reply sendSale(int session, const QString& code, const QByteArray& data);
    Reply cancelLast(int session, const QString& code, const QString& key, const QByteArray& data);
    Reply consult(int session);
    Reply status(int session, const QString& code);
    Reply consultSession(int session, const QString& code, int asked);

    struct State;

private:
    std::mutex m_mutex;
    std::unique_ptr<State> d;
};

// The one unit of the loaded library.
SatEmulatorUnit& TheSatEmulatorUnit();
