#pragma once
// The SAT unit as the point of sale drives it: the unit's library loaded by path,
// every command sent with a fresh random session number (never one of the last
// hundred), the activation code and the software house's signature passed from the
// settings, and each answer read into a SatAnswer. The library's calls run on a
// worker thread of the client's own behind a synchronous call with a bounded wait:
// while it waits the caller's wait hook runs every few milliseconds (the form
// repaints its wait window there), a call made from inside the hook is refused, and
// a unit that does not answer in time gives an unknown outcome while the stuck call
// finishes on its own. Log lines and error texts never carry the activation code or
// the signature. Owned by one thread; initialize() and the calls throw SatError.

#include "platform/devices/sat/SatAnswer.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The SAT models of the terminal row (PST_SATDLL): 1 and 2 the unit's library, 3
// the integrator's file exchange.
enum SatModel : int { SatModelNone = 0, SatModelCdecl = 1, SatModelStdcall = 2, SatModelFileExchange = 3 };

struct SatSettings {
    int model = SatModelCdecl;
    QString libraryPath;
    QString activationCode; // in the clear, as the settings loader unprotected it
    QString signature;      // the software house's signature (signAC)
    QString softwareHouseCnpj;
    int cashNumber = 0;     // ide_numeroCaixa
    int environment = 1;    // 0 production, 1 homologation
    QString emitterCnpj;
    QString emitterStateRegistration;
    QString emitterMunicipalRegistration;
    QString taxRegime;          // "RTSimplesNacional" or "RTRegimeNormal"
    QString issqnRegime;        // "RTISSMEEPP", "RTISSEstimativa", ...
    QString issqnApportionment = QStringLiteral("irSim");
    QString layoutVersion = QStringLiteral("0.07"); // infCFe_versaoDadosEnt
    bool utf8 = true;
    int codePage = 65001;
    // Files kept of what was emitted, cancelled and sent, under saveFolder, by CNPJ
    // and by month when asked: "AD" + key (CF-e), "ADC" + key (cancellation),
    // "ENV" + session (a request).
    QString saveFolder;
    bool saveCfe = false;
    bool saveCancellations = false;
    bool saveRequests = false;
    bool separateByCnpj = false;
    bool separateByMonth = false;
    // The longest wait for one answer, in milliseconds.
    int waitMs = 30000;
};

class SatClient final
{
public:
    SatClient();
    ~SatClient();
    SatClient(const SatClient&) = delete;
    SatClient& operator=(const SatClient&) = delete;

    SatSettings& settings() { return m_settings; }
    const SatSettings& settings() const { return m_settings; }

    // Loads the library of the settings (model 3 and unknown models are refused).
    void initialize();
    // Unloads it, once a stuck call has finished.
    void deinitialize();
    bool isInitialized() const;

    // The day log's SAT lines, already masked.
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }
    void setWaitHook(std::function<void()> hook) { m_waitHook = std::move(hook); }

    SatAnswer activate(int subCommand, const QString& cnpj, int stateCode);
    SatAnswer operationalStatus();
    SatAnswer consult();
    SatAnswer sendSale(const QByteArray& saleXml);
    SatAnswer cancelLastSale(const QString& key, const QByteArray& cancellationXml);
    // The answer the unit gave to the command of `session` (a lost answer found again).
    SatAnswer consultSession(int session);

    // The session number of the last command sent (0 before the first).
    int lastSession() const { return m_lastSession; }
    // The answer of the last command.
    const SatAnswer& lastAnswer() const { return m_lastAnswer; }

    // `text` with the activation code and the signature blanked out.
    QString masked(const QString& text) const;

private:
    struct Worker;

    SatAnswer call(const char* name, const std::function<QByteArray(int session)>& command);
    int drawSession();
    QByteArray encode(const QString& text) const;
    QByteArray encodeXml(const QByteArray& xml) const;
    void save(const QString& prefix, const QString& name, const QByteArray& xml) const;
    void log(const QString& line) const;

    SatSettings m_settings;
    std::unique_ptr<Worker> m_worker;
    std::function<void(const QString&)> m_log;
    std::function<void()> m_waitHook;
    QList<int> m_recentSessions;
    int m_lastSession = 0;
    SatAnswer m_lastAnswer;
    bool m_inCall = false;
};
