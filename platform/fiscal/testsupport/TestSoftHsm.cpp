/*
 * Builds a SoftHSM token on disk by running command-line tools one after another. The constructor
 * writes a configuration, points SOFTHSM2_CONF at it, then creates the token, imports the key and
 * stores the certificate. The order matters, since the later tools find the token by the label the
 * first one gave it. A failing step throws and leaves what was written so far in place.
 */
#include "platform/fiscal/testsupport/TestSoftHsm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Blocks for at most 60 seconds. A failed start, a timeout, a crash and a non-zero exit code all
// end in the same exception, which carries what the tool printed.
void Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("TestSoftHsm: " + program.toStdString() + " failed: "
                                 + p.readAllStandardError().toStdString() + p.readAllStandardOutput().toStdString());
}

} // namespace

bool TestSoftHsm::available()
{
    return QFileInfo::exists(modulePath()) && !QStandardPaths::findExecutable(QStringLiteral("softhsm2-util")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pkcs11-tool")).isEmpty();
}

QString TestSoftHsm::modulePath()
{
    return QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
}

TestSoftHsm::TestSoftHsm(const QString& dir, const TestIssuedCertificate& certificate, const QString& pin) : m_pin(pin)
{
    const QString tokens = dir + QStringLiteral("/tokens");
    QDir().mkpath(tokens);
    const QString conf = dir + QStringLiteral("/softhsm2.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("TestSoftHsm: cannot write the configuration");
    f.write("directories.tokendir = " + QFile::encodeName(tokens) + "\nobjectstore.backend = file\nlog.level = ERROR\n");
    f.close();
    // The tools inherit this variable, so it must be set before the first of them runs. It holds
    // for the whole process: a second object redirects it to its own folder.
    qputenv("SOFTHSM2_CONF", QFile::encodeName(conf));

    // --free takes the first uninitialised slot, so no slot number has to be known here.
    Run(QStringLiteral("softhsm2-util"), {QStringLiteral("--init-token"), QStringLiteral("--free"),
                                          QStringLiteral("--label"), QStringLiteral("tivra"),
                                          QStringLiteral("--so-pin"), QStringLiteral("10203040"),
                                          QStringLiteral("--pin"), pin});
    Run(QStringLiteral("softhsm2-util"), {QStringLiteral("--import"), certificate.keyPath, QStringLiteral("--token"),
                                          QStringLiteral("tivra"), QStringLiteral("--label"), QStringLiteral("chave"),
                                          QStringLiteral("--id"), QStringLiteral("01"), QStringLiteral("--pin"), pin});
    // A certificate object in PKCS#11 holds DER, while certPath is a PEM file.
    const QString der = dir + QStringLiteral("/certificate.der");
    Run(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), certificate.certPath,
                                    QStringLiteral("-outform"), QStringLiteral("der"), QStringLiteral("-out"), der});
    // The id 01 matches the imported key's; that shared id, not the label, pairs the two objects.
    Run(QStringLiteral("pkcs11-tool"), {QStringLiteral("--module"), modulePath(), QStringLiteral("--token-label"),
                                        QStringLiteral("tivra"), QStringLiteral("--login"), QStringLiteral("--pin"), pin,
                                        QStringLiteral("--write-object"), der, QStringLiteral("--type"),
                                        QStringLiteral("cert"), QStringLiteral("--id"), QStringLiteral("01"),
                                        QStringLiteral("--label"), QStringLiteral("certificado")});
}
