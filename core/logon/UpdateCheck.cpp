/*
 * Decides at log-on whether the shop must hand over to the updater. The settings file comes first,
 * since its absence ends the check; then the shop's document is read, the process-wide
 * SqlVersion() connection is opened, the required version is queried by that document and the
 * connection is closed again. Only when both versions parse and differ is an updater started, and
 * true then tells the caller to end the program. Failures on the way are logged and answer false,
 * so the log-on can continue.
 */
#include "core/logon/UpdateCheck.h"

#include "core/base/DayLog.h"
#include "core/base/Scramble.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/db/DbConnection.h"

#include <QDir>
#include <QFile>

namespace {

const QString kIniName = QStringLiteral("TivraUpdater.ini");
const QString kSection = QStringLiteral("SERVIDOR");

// A NULL or missing column has to end as empty text; the trim removes the padding a fixed-width
// column would add.
QString columnText(const QVariant& v)
{
    return v.isValid() ? v.toString().trimmed() : QString();
}

// Attaches the update connection with the update database's own settings.
bool connectUpdateDatabase(const UpdaterSettings& s)
{
    DbConnection& c = SqlVersion();
    // The connection is shared and may still be open from an earlier press, so it is closed before
    // the settings just read are applied.
    c.close();
    if (s.database.trimmed().isEmpty()) {
        WriteLog(QStringLiteral("Erro ao conectar Version[] ") + kIniName + QStringLiteral(" sem DataBase"));
        return false;
    }
    DbConnectionParams p;
    // Only the database entry, user and password go into the connection. The ini's Host and Porta
    // are meant for the updater and travel in its arguments instead.
    p.database = s.database.trimmed();
    p.user = s.user;
    p.password = s.password;
    p.connectTimeoutSeconds = 10;
    try {
        c.open(p);
        return c.isOpen();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao conectar Version[") + p.database + QStringLiteral("] ") + e.message());
        return false;
    }
}

} // namespace

UpdaterSettings ReadUpdaterSettings()
{
    UpdaterSettings s;
    IniFile ini(ProgramFile(kIniName));
    if (!ini.exists())
        return s;
    s.present = true;
    s.host = ini.readString(kSection, QStringLiteral("Host")).trimmed();
    s.port = ini.readString(kSection, QStringLiteral("Porta")).trimmed();
    s.database = ini.readString(kSection, QStringLiteral("DataBase")).trimmed();
    // Blanks are trimmed from the scrambled text before decoding, not from the result, so a blank
    // that belongs to the password survives.
    s.user = DecodePassword(ini.readString(kSection, QStringLiteral("User_Name")).trimmed());
    s.password = DecodePassword(ini.readString(kSection, QStringLiteral("Password")).trimmed());
    return s;
}

std::optional<RequiredVersion> QueryRequiredVersion(DbConnection& updateDb, const QString& shopDocument)
{
    // The joins are all inner: an inactive customer, a link without a required version or another
    // software's version gives no row, which the caller treats as no update. Only the first row is
    // read.
    const DbResult r = updateDb.query(QStringLiteral(
        "SELECT SFTVER.SOFTVER_MAJOR, SFTVER.SOFTVER_MINOR, SFTVER.SOFTVER_RELEASE, SFTVER.SOFTVER_BUILD, "
        "       SFTVER.SOFTVER_RELEASEDATE, SFTVER.SOFTVER_URL "
        "  FROM CUSTOMERXSOFTWARE CXS "
        " INNER JOIN CUSTOMER CUST ON CUST.CUST_ID = CXS.CUST_ID AND CUST.CUST_STATUS = 'A' "
        " INNER JOIN SOFTWAREVERSION SFTVER ON SFTVER.SOFTVER_ID = CXS.SOFTVER_ID_REQUIRED "
        " INNER JOIN SOFTWARE SOFT ON SOFT.SOFT_ID = SFTVER.SOFT_ID AND SOFT.SOFT_CODE = 'TIVRA' "
        " WHERE CUST.CUST_DOC = :DOC"),
        {{QStringLiteral("DOC"), shopDocument}});
    if (r.isEmpty())
        return std::nullopt;
    RequiredVersion v;
    v.text = columnText(r.value(0, 0)) + QLatin1Char('.') + columnText(r.value(0, 1)) + QLatin1Char('.')
        + columnText(r.value(0, 2)) + QLatin1Char('.') + columnText(r.value(0, 3));
    v.numbers = ParseVersion(v.text);
    return v;
}

QStringList UpdaterArguments(const UpdaterSettings& settings, const QString& installedVersion,
                             const QString& programFolder, const QString& shopDocument)
{
    QString folder = QDir::cleanPath(programFolder);
    // The root folder "/" keeps its slash because of the size test; a longer path loses its
    // trailing ones.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // Flags and values alternate. An empty setting still takes its place as an empty argument, so
    // the pairs after it do not shift.
    return {QStringLiteral("-updserver"), settings.host,      QStringLiteral("-updport"), settings.port,
            QStringLiteral("-curver"),    installedVersion,    QStringLiteral("-softcode"), QStringLiteral("TIVRA"),
            QStringLiteral("-path"),      folder,             QStringLiteral("-sdoc"),    shopDocument,
            QStringLiteral("-exename"),   QStringLiteral("Tivra"), QStringLiteral("-runexe"), QStringLiteral("1")};
}

bool CheckSoftwareUpdate(const UpdateCheckServices& services)
{
    const UpdaterSettings settings = ReadUpdaterSettings();
    if (!settings.present)
        return false;
    try {
        // Read once, because the same document selects the required version and later goes to the
        // updater as -sdoc.
        const QString document = services.shopDocument ? services.shopDocument() : QString();
        if (!connectUpdateDatabase(settings))
            return false;
        std::optional<RequiredVersion> required;
        // Caught here rather than by the outer handler so that the normal close below still runs;
        // `required` stays empty and the check ends with false.
        try {
            required = QueryRequiredVersion(SqlVersion(), document);
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao consultar a versão requerida - ") + e.message());
        }
        SqlVersion().close();
        // No row for this shop means the maker has not said which version it runs:
        // nothing to update to.
        if (!required)
            return false;
        const std::optional<VersionNumbers> running = ParseVersion(services.runningVersion);
        if (!required->numbers || !running) {
            WriteLog(QStringLiteral("Versão inválida para atualização: requerida [") + required->text
                     + QStringLiteral("] atual [") + services.runningVersion + QLatin1Char(']'));
            return false;
        }
        if (*required->numbers == *running)
            return false;

        const QStringList args = UpdaterArguments(settings, services.runningVersion, ProgramDir(), document);
        QString updater = QStringLiteral("TivraUpdate");
        // Looked up before the start because the answer is needed twice: it picks the program to
        // run, and afterwards it decides whether the other one may be deleted.
        const bool current = QFile::exists(ProgramFile(updater));
        if (!current)
            updater = QStringLiteral("TivraUpdater");
        if (!services.startProgram || !services.startProgram(updater, args)) {
            // Ending the program without an updater at work would lock the shop out.
            WriteLog(QStringLiteral("Erro ao iniciar o atualizador ") + ProgramFile(updater));
            return false;
        }
        // Deleted only once TivraUpdate has started. When TivraUpdater itself was the one started,
        // `current` is false and its file stays.
        if (current)
            QFile::remove(ProgramFile(QStringLiteral("TivraUpdater")));
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao verificar atualização - ") + QString::fromUtf8(e.what()));
        SqlVersion().close();
        return false;
    }
}
