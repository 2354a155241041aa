/*
 * Brings a SAT device or a fiscal printer into service from the terminal's stored row. For each
 * device one function reads the columns into a plain activation struct, and another copies that
 * struct into the device's settings and runs the activation. Device errors caught on the way come
 * back as Outcome failures with a caption for the operator. CheckSatActive queries the SAT again
 * later without changing its settings.
 */
#include "pos/DeviceActivation.h"

#include "pos/SoftwareHouseSettings.h"

#include "core/conexao/SecretProtection.h"
#include "platform/devices/fiscal/FiscalPrinter.h"
#include "platform/devices/fiscal/FiscalPrinterError.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/SatError.h"
#include "platform/devices/serial/SerialLists.h"

namespace {

const QString kSatCaption = QStringLiteral("Erro ao Ativar SAT, Verifique o equipamento!");
const QString kEcfCaption = QStringLiteral("Erro ao Ativar ECF, Verifique a Impressora Fiscal!");

QString text(const QVariantMap& row, const char* column)
{
    return row.value(QLatin1String(column)).toString();
}

// Just a capital "S", blanks around it ignored, counts as set; a missing column, a null or "s"
// reads as false.
bool flag(const QVariantMap& row, const char* column)
{
    return text(row, column).trimmed() == QLatin1String("S");
}

// A missing column or text that is no number gives 0, so callers cannot tell these from a stored
// 0.
int number(const QVariantMap& row, const char* column)
{
    return row.value(QLatin1String(column)).toInt();
}

// An answer that is not known gives its reason alone. Otherwise the text is built as "code -
// message", with the sefaz message added in brackets when there is one.
QString answerText(const SatAnswer& a)
{
    if (!a.known())
        return a.reason;
    QString t = a.code + QStringLiteral(" - ") + a.message;
    if (!a.sefazMessage.isEmpty())
        t += QStringLiteral(" (") + a.sefazMessage + QLatin1Char(')');
    return t;
}

// Keeps an empty column apart from a stored position 0, which number() would merge into one value.
std::optional<int> position(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

SatActivation SatActivationFromTerminal(const QVariantMap& row, const SoftwareHouseSettings& softwareHouse)
{
    SatActivation a;
    a.model = number(row, "PST_SATDLL");
    a.terminal = number(row, "PST_TERMINAL");
    bool ok = false;
    // The first two digits of the city code are the state: "3550308" gives 35. Text that does not
    // parse gives 0, which ActivateSat refuses.
    const int uf = text(row, "CIT_IBGE").left(2).toInt(&ok);
    a.stateCode = ok ? uf : 0;
    a.municipalRegistration = text(row, "COP_INSMUNICIPAL");
    a.stateRegistration = text(row, "COP_INSESTADUAL");
    a.emitterCnpj = text(row, "COP_DOC").trimmed();
    // Looked up by the trimmed emitter CNPJ, so emitterCnpj must be filled before this line.
    a.softwareHouseCnpj = softwareHouse.cnpjFor(a.emitterCnpj);
    a.libraryPath = text(row, "PST_SATPATHDLL").trimmed();
    a.layoutVersion = text(row, "PST_SATVERSION").trimmed();
    a.saveCfe = flag(row, "PST_SATPOSTCFES");
    a.saveCancellations = flag(row, "PST_SATPOSTCFECANC");
    a.saveRequests = flag(row, "PST_SATPOSTSEND");
    a.separateByCnpj = flag(row, "PST_SATSEPCNPJ");
    a.separateByMonth = flag(row, "PST_SATSEPMES");
    a.utf8 = flag(row, "PST_SATUTF8");
    a.codePage = number(row, "PST_SATPGCODE");
    // "SI" is the one value that selects the first regime; an empty or unknown column falls to the
    // second. The issqnRegime choice below works the same way.
    a.taxRegime = text(row, "COP_REGEST").trimmed() == QLatin1String("SI") ? QStringLiteral("RTSimplesNacional")
                                                                          : QStringLiteral("RTRegimeNormal");
    a.issqnRegime = text(row, "COP_REGFED").trimmed() == QLatin1String("SI") ? QStringLiteral("RTISSMEEPP")
                                                                            : QStringLiteral("RTISSEstimativa");
    a.environment = number(row, "PST_SATLOCATION");
    // The activation code passes through UnprotectSecret, while the signature is taken exactly as
    // stored, without trimming.
    a.activationCode = UnprotectSecret(text(row, "PST_SATATIVATION"));
    a.signature = text(row, "PST_SATSIGNATURE");
    return a;
}

// Writes the settings first, then checks the layout version, software house CNPJ and state code,
// and calls the device last. A refusal by these checks therefore leaves the new settings in place
// but sends nothing to the device.
Outcome ActivateSat(SatClient& sat, const SatActivation& a)
{
    SatSettings& s = sat.settings();
    s.model = a.model;
    s.libraryPath = a.libraryPath;
    s.cashNumber = a.terminal;
    s.environment = a.environment;
    s.softwareHouseCnpj = a.softwareHouseCnpj;
    s.emitterCnpj = a.emitterCnpj;
    s.emitterStateRegistration = a.stateRegistration;
    s.emitterMunicipalRegistration = a.municipalRegistration;
    s.taxRegime = a.taxRegime;
    s.issqnRegime = a.issqnRegime;
    s.issqnApportionment = a.issqnApportionment;
    s.codePage = a.codePage;
    s.utf8 = a.utf8;
    s.layoutVersion = a.layoutVersion;
    s.saveCfe = a.saveCfe;
    s.saveCancellations = a.saveCancellations;
    s.saveRequests = a.saveRequests;
    s.separateByCnpj = a.separateByCnpj;
    s.separateByMonth = a.separateByMonth;
    s.activationCode = a.activationCode;
    s.signature = a.signature;
    // SatActivationFromTerminal fills no folder, so an empty one keeps the folder the settings
    // already hold.
    if (!a.saveFolder.isEmpty())
        s.saveFolder = a.saveFolder;
    if (!IsCfeLayoutVersion(a.layoutVersion))
        return Outcome::Failure(kSatCaption + QStringLiteral("Versão do leiaute do SAT inválida: ") + a.layoutVersion);
    if (a.softwareHouseCnpj.isEmpty())
        return Outcome::Failure(kSatCaption +
                                QStringLiteral("CNPJ da software house não configurado ([SAT] CNPJSOFTWAREHOUSE)"));
    if (a.stateCode <= 0)
        return Outcome::Failure(kSatCaption + QStringLiteral("Código IBGE da cidade da empresa inválido"));
    try {
        // Ends an earlier session first, so that activating again starts over with the settings
        // just written.
        sat.deinitialize();
        sat.initialize();
        const SatAnswer activation = sat.activate(1, a.emitterCnpj, a.stateCode);
        // Either code lets the flow go on to the status query. Any other answer ends here, its
        // text passed through masked() before it reaches the message.
        if (!activation.is("04000") && !activation.is("04003"))
            return Outcome::Failure(kSatCaption + sat.masked(answerText(activation)));
        const SatAnswer status = sat.operationalStatus();
        // Activation alone is not enough: the device must also report 10000, the same code
        // CheckSatActive demands.
        if (!status.is("10000"))
            return Outcome::Failure(kSatCaption + sat.masked(answerText(status)));
        return Outcome::Success();
    } catch (const SatError& e) {
        return Outcome::Failure(kSatCaption + sat.masked(e.message()));
    }
}

// The device's own text goes into the Outcome's second argument here, whereas ActivateSat joins it
// to the caption.
Outcome CheckSatActive(SatClient& sat)
{
    const QString message = QStringLiteral("SAT não Ativo, verifique o arquivo de Log!");
    try {
        const SatAnswer status = sat.operationalStatus();
        if (status.is("10000"))
            return Outcome::Success();
        return Outcome::Failure(message, sat.masked(answerText(status)));
    } catch (const SatError& e) {
        return Outcome::Failure(message, sat.masked(e.message()));
    }
}

// Company data comes from the terminal row and program data from recordEcf. The serial positions,
// model and interval stay QVariant so that ActivateEcf can still see a null, which conversion to
// int would turn into 0.
EcfActivation EcfActivationFromTerminal(const QVariantMap& row, const QVariantMap& recordEcf, const QString& operatorLogin)
{
    EcfActivation a;
    a.port = text(row, "PST_PORT").trimmed();
    a.softFlow = flag(row, "PST_SORTFLOW");
    a.hardFlow = flag(row, "PST_HARDFLOW");
    a.serial = flag(row, "PST_SERIAL");
    a.handshake = row.value(QStringLiteral("PST_SERHAND"));
    a.stopBits = row.value(QStringLiteral("PST_SERSTOP"));
    a.parity = row.value(QStringLiteral("PST_SERPAR"));
    a.dataBits = row.value(QStringLiteral("PST_SERBIT"));
    a.baud = row.value(QStringLiteral("PST_SERBAULD"));
    a.municipalRegistration = text(row, "COP_INSMUNICIPAL");
    a.stateRegistration = text(row, "COP_INSESTADUAL");
    a.cnpj = text(row, "COP_DOC");
    a.companyName = text(row, "COP_NAME");
    a.appVersion = text(recordEcf, "REC_VERSION");
    a.appNumber = text(recordEcf, "REC_VERSIONPAFECF");
    a.appName = text(recordEcf, "REC_PRINFILEEXE");
    a.coo = text(recordEcf, "REC_COO");
    a.operatorName = operatorLogin;
    a.lockedMouseKey = flag(row, "PST_LOCKEDMOUSEKEY");
    a.retry = flag(row, "PST_TRYAGAIN");
    a.model = row.value(QStringLiteral("PST_MODEL"));
    a.interval = row.value(QStringLiteral("PST_INTERVAL"));
    a.timeout = text(row, "PST_TIMEOUT").trimmed();
    return a;
}

// The range test relies on the enumerators' order, so reordering them changes what stored numbers
// mean. Outside that range 13 is the single alias, giving ecfEpson; all other values, and text
// that is no number, give ecfNenhum.
int FiscalPrinterModelOf(const QVariant& storedModel)
{
    bool ok = false;
    const int m = storedModel.toInt(&ok);
    if (!ok)
        return ecfNenhum;
    if (m >= ecfNaoFiscal && m <= ecfQuattro)
        return m;
    return m == 13 ? ecfEpson : ecfNenhum;
}

Outcome ActivateEcf(FiscalPrinter& ecf, const EcfActivation& a)
{
    const QString modelText = a.model.isNull() ? QString() : a.model.toString().trimmed();
    // A port or a model alone is enough to go on; only when both are empty is there no printer to
    // activate.
    if (a.port.isEmpty() && modelText.isEmpty())
        return Outcome::NothingToDo();
    try {
        FiscalPrinterSettings& s = ecf.settings();
        // The printer is taken out of service before its settings change, so a bad timeout or
        // interval further down leaves it inactive.
        ecf.deactivate();
        s.line.port = a.port;
        // An empty timeout keeps the current one; "30" sets 30 seconds, and "5s" throws to the
        // handler below, which turns it into a failure.
        if (!a.timeout.isEmpty()) {
            bool ok = false;
            const int seconds = a.timeout.toInt(&ok);
            if (!ok)
                throw FiscalPrinterError(QStringLiteral("'%1' não é um número inteiro válido (tempo de espera)").arg(a.timeout));
            s.timeoutSeconds = seconds;
        }
        // A null interval likewise leaves the current value alone.
        if (a.interval.isValid() && !a.interval.isNull()) {
            bool ok = false;
            const int ms = a.interval.toString().trimmed().toInt(&ok);
            if (!ok)
                throw FiscalPrinterError(QStringLiteral("'%1' não é um número inteiro válido (intervalo)").arg(a.interval.toString()));
            s.intervalMs = ms;
        }
        s.model = FiscalPrinterModelOf(a.model);
        s.retry = a.retry;
        s.messages = true;
        s.roundByQuantity = false;
        s.longDescription = false;
        s.operatorName = a.operatorName;
        // Filled by position, so the order must match the struct's members; two swapped texts
        // would still compile.
        s.softwareHouse = {a.companyName, a.coo, a.cnpj, a.stateRegistration, a.municipalRegistration,
                           a.appName, a.appNumber, a.appVersion};
        // Without the serial flag just the port is replaced, and the other line settings stay as
        // they were.
        if (a.serial) {
            SerialPositions p;
            p.baud = position(a.baud);
            p.dataBits = position(a.dataBits);
            p.parity = position(a.parity);
            p.stopBits = position(a.stopBits);
            p.handshake = position(a.handshake);
            p.hardFlow = a.hardFlow ? QStringLiteral("S") : QStringLiteral("N");
            p.softFlow = a.softFlow ? QStringLiteral("S") : QStringLiteral("N");
            SerialSettings base = s.line;
            s.line = SerialSettingsFromPositions(p, base);
            // The assignment above replaced the whole line, so the port is written again to make
            // sure the terminal's one holds.
            s.line.port = a.port;
        }
        ecf.activate();
        return Outcome::Success();
    } catch (const std::exception& e) {
        // TivraError carries its text as a QString; for other exceptions what() is read as UTF-8.
        const auto* tivra = dynamic_cast<const TivraError*>(&e);
        return Outcome::Failure(kEcfCaption + (tivra ? tivra->message() : QString::fromUtf8(e.what())));
    }
}
