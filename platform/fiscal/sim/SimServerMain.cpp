// The simulated tax authority as a program of its own, for benchmarks and for tests
// that want it in another process:
//     tivra_fiscal_sim_server --cert server.pem --key server.key --ca ca.pem
//                             [--signer authority.pfx] [--port N] [--endpoints FILE]
// The signer's password comes from the environment variable
// TIVRA_SIM_SIGNER_PASSWORD, never from the command line. Prints "port N" once it
// listens and serves until its standard input closes. With --endpoints it writes its
// address table there, for a back office's [SETTING] NFEENDPOINTS (a demo, a
// training shop).
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/sim/SimulatedAuthority.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SimAuthorityConfig config;
    QString signer;
    QString endpoints;
    int port = 0;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args.at(i);
        const QString& value = args.at(i + 1);
        if (name == QLatin1String("--cert"))
            config.tls.serverCertPath = value;
        else if (name == QLatin1String("--key"))
            config.tls.serverKeyPath = value;
        else if (name == QLatin1String("--ca"))
            config.tls.trustedCaPaths << value;
        else if (name == QLatin1String("--signer"))
            signer = value;
        else if (name == QLatin1String("--port"))
            port = value.toInt();
        else if (name == QLatin1String("--endpoints"))
            endpoints = value;
    }
    if (config.tls.serverCertPath.isEmpty() || config.tls.serverKeyPath.isEmpty() || config.tls.trustedCaPaths.isEmpty()) {
        std::fprintf(stderr, "usage: tivra_fiscal_sim_server --cert PEM --key PEM --ca PEM [--signer PFX] [--port N]\n");
        return 2;
    }
    try {
        if (!signer.isEmpty())
            config.signer = std::make_shared<const SigningCertificate>(
                CertificateStore::openPkcs12(signer, qEnvironmentVariable("TIVRA_SIM_SIGNER_PASSWORD")));
        SimulatedAuthority authority(config);
        const int listening = authority.start(port);
        if (!endpoints.isEmpty()) {
            QFile file(endpoints);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(authority.endpoints()->toCsv()) < 0) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(endpoints));
                return 1;
            }
        }
        std::printf("port %d\n", listening);
        std::fflush(stdout);
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
        }
        authority.stop();
    } catch (const FiscalError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
