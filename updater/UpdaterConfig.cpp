/*
 * Reads the updater's settings from its INI file into an UpdaterConfig, opening the stored
 * password and resolving file names on the way.
 */
#include "updater/UpdaterConfig.h"

#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("ATUALIZADOR");

QString programRelative(const QString& iniPath, const QString& name)
{
    // An empty name stays empty, so an unset file is not mistaken for the folder itself; "ca.pem"
    // beside "/opt/app/TivraUpdater.ini" becomes "/opt/app/ca.pem".
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return QFileInfo(iniPath).absolutePath() + QLatin1Char('/') + name;
}

} // namespace

QString UpdaterConfigPath()
{
    return ProgramFile(QStringLiteral("TivraUpdater.ini"));
}

UpdaterConfig ReadUpdaterConfig(const QString& iniPath)
{
    UpdaterConfig c;
    IniFile ini(iniPath);
    c.user = ini.readString(kSection, QStringLiteral("Usuario")).trimmed();
    const QString stored = ini.readString(kSection, QStringLiteral("Senha")).trimmed();
    bool opened = true;
    c.password = UnprotectSecret(stored, &opened);
    // A value that does not open is reported and left in the file; only a non-empty clear one is
    // rewritten, so later reads find the protected form.
    if (!opened)
        c.problem = QStringLiteral("A senha do serviço de atualização em %1 não pôde ser lida").arg(iniPath);
    else if (!stored.isEmpty() && !IsProtectedSecret(stored))
        ini.writeString(kSection, QStringLiteral("Senha"), ProtectSecret(stored));
    const QString scheme = ini.readString(kSection, QStringLiteral("Protocolo")).trimmed().toLower();
    if (!scheme.isEmpty())
        c.scheme = scheme;
    c.caFile = programRelative(iniPath, ini.readString(kSection, QStringLiteral("CertificadosCA")).trimmed());
    c.publicKeyFile = programRelative(iniPath, ini.readString(kSection, QStringLiteral("ChavePublica")).trimmed());
    return c;
}
