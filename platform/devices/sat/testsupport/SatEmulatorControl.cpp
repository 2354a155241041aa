/*
 * Loads the emulator library, makes the certificate it signs with, and configures it through text
 * lines. The constructor prepares the library handle and the certificate; reset() puts the lines
 * for a new unit together and setup() passes them to the library, turning a refusal into an
 * exception.
 */
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"

#include "platform/base/TivraError.h"
#include "platform/fiscal/testsupport/TestPki.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace {
using SetupFn = int (*)(const char*);
}

SatEmulatorControl::SatEmulatorControl(const QString& folder) : m_folder(folder)
{
    QDir().mkpath(folder);
    // RTLD_NOW makes an unresolved function fail here rather than in a later call. Holding this
    // handle keeps the library and its state loaded while clients open and close it.
    m_handle = dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw TivraError(QStringLiteral("Emulador do SAT não carregado: %1").arg(QString::fromLocal8Bit(dlerror())));
    TestPki pki(folder, QStringLiteral("AC SAT TESTE"));
    TestCertificateOptions options;
    options.companyName = QStringLiteral("SAT EMULADO");
    options.cnpj = QString::fromLatin1(kEmitterCnpj);
    const TestIssuedCertificate issued = pki.issue(QStringLiteral("sat"), options);
    m_pfx = pki.writePkcs12(issued, QStringLiteral("sat"), QStringLiteral("sat.pfx"));
    m_caPath = pki.caCertPath();
}

SatEmulatorControl::~SatEmulatorControl()
{
    if (m_handle)
        dlclose(m_handle);
}

QString SatEmulatorControl::libraryPath()
{
    return QStringLiteral(TIVRA_SAT_EMULATOR);
}

void SatEmulatorControl::reset(bool activated)
{
    // The reset line comes first so that the settings after it apply to the new unit. The password
    // must be the one the PKCS#12 file was written with.
    QString lines = QStringLiteral("reset\nsoftwareHouseCnpj=%1\nsignature=%2\ncertificate=%3\ncertificatePassword=sat\n")
                        .arg(QLatin1String(kSoftwareHouseCnpj), QLatin1String(kSignature), m_pfx);
    if (activated)
        lines += QStringLiteral("activationCode=%1\ncnpj=%2\n").arg(QLatin1String(kActivationCode), QLatin1String(kEmitterCnpj));
    setup(lines);
}

void SatEmulatorControl::setup(const QString& lines)
{
    auto fn = reinterpret_cast<SetupFn>(dlsym(m_handle, "TivraSatEmulatorSetup"));
    if (!fn || fn(lines.toUtf8().constData()) != 0)
        throw TivraError(QStringLiteral("Configuração do emulador do SAT recusada: %1").arg(lines));
}
