#pragma once
// Starting the terminal's fiscal device: the SAT unit (ActivateSat: settings,
// activation with sub-command 1, the emitter's CNPJ and state code, then the
// operational status) and the fiscal printer (ActivateEcf: port, time-out, interval,
// model, retry, operator, the software house's register data and, for a serial
// terminal, the line). Both answer an Outcome: Done, Failed with the error box's
// text ("Erro ao Ativar SAT, Verifique o equipamento!" / "Erro ao Ativar ECF,
// Verifique a Impressora Fiscal!" followed directly by the reason), or, for a
// printer with neither port nor model, Nothing. The SAT is judged by its answer
// codes (activated or already activated, status answered), never by a session
// number, which the client draws itself. The *FromTerminal builders read a
// terminal row (cdsSettings' columns by name). QtCore; UI thread; never throws.

#include "core/base/Outcome.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

class FiscalPrinter;
class SatClient;
struct SoftwareHouseSettings;

struct SatActivation {
    int model = 0;
    int terminal = 0;
    int stateCode = 0;
    QString municipalRegistration;
    QString stateRegistration;
    QString emitterCnpj;
    QString softwareHouseCnpj;
    QString libraryPath;
    QString layoutVersion;
    bool saveCfe = false;
    bool saveCancellations = false;
    bool saveRequests = false;
    bool separateByCnpj = false;
    bool separateByMonth = false;
    bool utf8 = false;
    int codePage = 0;
    QString issqnApportionment = QStringLiteral("irSim");
    QString issqnRegime;
    QString taxRegime;
    int environment = 1;
    QString activationCode; // PST_SATATIVATION in the clear
    QString signature;      // PST_SATSIGNATURE
    QString saveFolder;
};

// From the terminal row; the activation code is unprotected here (UnprotectSecret).
// A city IBGE code that does not start with two digits gives state code 0 (refused
// by the activation).
SatActivation SatActivationFromTerminal(const QVariantMap& row, const SoftwareHouseSettings& softwareHouse);
Outcome ActivateSat(SatClient& sat, const SatActivation& settings);
// Each new sale's check: the unit answers its operational status.
Outcome CheckSatActive(SatClient& sat);

struct EcfActivation {
    QString port;
    bool softFlow = false;
    bool hardFlow = false;
    bool serial = false;
    QVariant handshake, stopBits, parity, dataBits, baud;
    QString municipalRegistration, stateRegistration, cnpj, companyName;
    QString appVersion, appNumber, appName, coo;
    QString operatorName;
    bool lockedMouseKey = false; // passed on and not used
    bool retry = false;
    QVariant model;    // PST_MODEL as stored (NULL: none)
    QVariant interval; // PST_INTERVAL
    QString timeout;   // PST_TIMEOUT as typed
};

// From the terminal row and the fiscal printer's register row (cdsRecordEcf).
EcfActivation EcfActivationFromTerminal(const QVariantMap& row, const QVariantMap& recordEcf, const QString& operatorLogin);
// The component's model of a PST_MODEL: 1 to 11 the same ordinal, 13 ecfEpson,
// everything else (0, 12, above 13) no model.
int FiscalPrinterModelOf(const QVariant& storedModel);
Outcome ActivateEcf(FiscalPrinter& ecf, const EcfActivation& settings);
