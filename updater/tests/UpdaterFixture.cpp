/*
 * Builds a working update environment on disk: folders, a Firebird database, an Ed25519 key pair,
 * an optional scratch certificate authority, and a running UpdateService on top of them. Tests
 * fill it through addPackage(), requireVersion() and install(), then give the results of
 * switches() and config() to the updater so that it talks to this service. The constructor does
 * the set-up in order of dependency, and the destructor stops the service. A failed set-up step
 * ends the process with exit code 2.
 */
#include "updater/tests/UpdaterFixture.h"

#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void die(const QString& text)
{
    std::fprintf(stderr, "updater testbed: %s\n", qPrintable(text));
    std::fflush(stderr);
    std::exit(2);
}

// waitForFinished() is also false when the program could not be started, so a missing tool ends
// here too. The limit is two minutes.
void runOrDie(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        die(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(p.readAllStandardError()));
}

// Creates missing parent folders, so install() can take names with subfolders. A short write
// counts as a failure.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        die(QStringLiteral("cannot write ") + path);
}

DbConnectionParams params(const QString& path)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

} // namespace

// An archive already at the path is discarded. A name ending in a slash becomes a directory entry,
// and a repeated file name replaces the earlier entry because of ZIP_FL_OVERWRITE.
void WritePackage(const QString& path, const QList<PackageFile>& files, bool store)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        die(QStringLiteral("cannot create ") + path);
    // libzip reads the buffers at zip_close: keep them alive until then.
    QList<QByteArray> keep;
    for (const PackageFile& f : files) {
        zip_int64_t i = -1;
        if (f.name.endsWith('/')) {
            i = zip_dir_add(za, f.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            keep.append(f.data);
            // The pointer stays valid while keep grows, since moving a QByteArray leaves its heap
            // data in place. The final 0 tells libzip not to free the buffer.
            zip_source_t* src = zip_source_buffer(za, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
            i = zip_file_add(za, f.name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (i >= 0 && store)
                zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_STORE, 0);
        }
        if (i < 0)
            die(QStringLiteral("cannot add ") + QString::fromUtf8(f.name));
        // The Unix mode goes in the upper 16 bits of the attributes: a regular file with 0644 is
        // octal 0100644, or 0x81A4, and is stored as 0x81A40000. A link gets 0777 whatever its
        // mode, and gets attributes even with mode 0, because the type bits are what mark it as a
        // link.
        const mode_t type = f.link ? S_IFLNK : (f.name.endsWith('/') ? S_IFDIR : S_IFREG);
        if (f.mode || f.link)
            zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(type | mode_t(f.link ? 0777 : f.mode)) << 16);
    }
    if (zip_close(za) < 0)
        die(QStringLiteral("cannot write ") + path);
}

QMap<QString, QByteArray> ReadTree(const QString& folder)
{
    return ReadFileTree(folder);
}

UpdaterTestbed::UpdaterTestbed(const QString& folder, bool tls) : m_folder(folder)
{
    QDir().mkpath(m_folder);
    QDir().mkpath(packageFolder());
    QDir().mkpath(programFolder());
    QDir().mkpath(tempFolder());

    m_database = m_folder + QStringLiteral("/atualizacoes.fdb");
    QString error;
    if (!CreateFirebirdDatabase(m_database, QStringLiteral("SYSDBA"), QString(), &error))
        die(error);
    {
        // The block closes this connection before the service opens its own. Product 1 is the one
        // requireVersion() writes versions for; product 2 gets none from this class.
        DbConnection db(params(m_database));
        UpdateService::CreateTables(db);
        db.execute(QStringLiteral("INSERT INTO SOFTWARE (SOFT_ID, SOFT_CODE) VALUES (1, 'TIVRA')"));
        db.execute(QStringLiteral("INSERT INTO SOFTWARE (SOFT_ID, SOFT_CODE) VALUES (2, 'OUTRO')"));
    }

    // addPackage() signs with the private key, and config() passes the path of the public one to
    // the updater.
    runOrDie(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                                         QStringLiteral("-out"), privateKey()});
    runOrDie(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), privateKey(),
                                         QStringLiteral("-pubout"), QStringLiteral("-out"), publicKey()});

    UpdateServiceSettings s;
    s.databasePath = m_database;
    s.user = QString::fromLatin1(kUser);
    s.password = QString::fromLatin1(kPassword);
    s.packageFolder = packageFolder();
    if (tls) {
        // A scratch authority and a loopback certificate it signed.
        const QString caKey = m_folder + QStringLiteral("/ca-key.pem");
        const QString key = m_folder + QStringLiteral("/servidor-key.pem");
        const QString csr = m_folder + QStringLiteral("/servidor.csr");
        const QString cert = m_folder + QStringLiteral("/servidor.pem");
        const QString ext = m_folder + QStringLiteral("/servidor.ext");
        // Clients match an IP address against subjectAltName, so the loopback address used in the
        // service's URLs must be listed. It is given again at signing through -extfile, because
        // the request itself does not carry it.
        writeFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        // The -nodes option leaves the key unencrypted, so nothing asks for a passphrase. Both
        // certificates last two days, which suits a folder made for one run.
        runOrDie(QStringLiteral("openssl"),
                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  caKey, "-out", caFile(), "-days", "2", "-subj", "/CN=Tivra Teste CA"});
        runOrDie(QStringLiteral("openssl"),
                 {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                  csr, "-subj", "/CN=127.0.0.1"});
        runOrDie(QStringLiteral("openssl"), {"x509", "-req", "-in", csr, "-CA", caFile(), "-CAkey", caKey,
                                             "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext});
        s.certificateFile = cert;
        s.privateKeyFile = key;
    }
    m_service = std::make_unique<UpdateService>(s);
    if (!m_service->start(&error))
        die(QStringLiteral("update service: ") + error);
}

UpdaterTestbed::~UpdaterTestbed()
{
    m_service->stop();
}

// Returns false instead of ending the program, so the caller decides what a failed signing means.
// The tool takes the key first and the package second.
bool UpdaterTestbed::sign(const QString& packagePath, const QString& privateKeyPath)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(TIVRA_SIGN_TOOL), privateKeyPath, packagePath});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The key is generated on the first call and reused afterwards, so packages signed with it in one
// folder share the same signer.
QString UpdaterTestbed::strangerKey()
{
    const QString key = m_folder + QStringLiteral("/estranho-privada.pem");
    if (!QFile::exists(key))
        runOrDie(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                             QStringLiteral("ed25519"), QStringLiteral("-out"), key});
    return key;
}

QString UpdaterTestbed::addPackage(const QString& fileName, const QList<PackageFile>& files, bool signIt, bool store)
{
    const QString path = packageFolder() + QLatin1Char('/') + fileName;
    WritePackage(path, files, store);
    // A signature left by an earlier package of the same name would belong to other contents, and
    // with signIt false there must be none at all.
    QFile::remove(path + QStringLiteral(".sig"));
    if (signIt && !sign(path, privateKey()))
        die(QStringLiteral("cannot sign ") + path);
    return path;
}

// Adds a version row on each call and points the customer at it. On a fresh testbed the first call
// inserts version 100 and customer 1; a second call for the same document inserts version 101,
// finds customer 1 and replaces the link. The active flag is used only when the customer row is
// inserted.
void UpdaterTestbed::requireVersion(const QString& document, int major, int minor, int release, int build,
                                    const QString& url, bool active)
{
    DbConnection db(params(m_database));
    const int version = m_nextVersion++;
    db.execute(QStringLiteral("INSERT INTO SOFTWAREVERSION (SOFTVER_ID, SOFT_ID, SOFTVER_MAJOR, SOFTVER_MINOR, "
                              "SOFTVER_RELEASE, SOFTVER_BUILD, SOFTVER_RELEASEDATE, SOFTVER_URL) "
                              "VALUES (:ID, 1, :MA, :MI, :RE, :BU, :DT, :URL)"),
               {{QStringLiteral("ID"), version}, {QStringLiteral("MA"), major}, {QStringLiteral("MI"), minor},
                {QStringLiteral("RE"), release}, {QStringLiteral("BU"), build},
                {QStringLiteral("DT"), QDate(2026, 1, 2)}, {QStringLiteral("URL"), url}});
    // An unknown document gives 0, which is not a real id because m_nextCustomer starts at 1.
    int customer = m_customers.value(document);
    if (!customer) {
        customer = m_nextCustomer++;
        m_customers.insert(document, customer);
        db.execute(QStringLiteral("INSERT INTO CUSTOMER (CUST_ID, CUST_DOC, CUST_STATUS) VALUES (:ID, :DOC, :ST)"),
                   {{QStringLiteral("ID"), customer}, {QStringLiteral("DOC"), document},
                    {QStringLiteral("ST"), active ? QStringLiteral("A") : QStringLiteral("I")}});
    } else {
        // Without this the service would return a row for the earlier version as well.
        db.execute(QStringLiteral("DELETE FROM CUSTOMERXSOFTWARE WHERE CUST_ID = :ID"), {{QStringLiteral("ID"), customer}});
    }
    db.execute(QStringLiteral("INSERT INTO CUSTOMERXSOFTWARE (CUST_ID, SOFTVER_ID_REQUIRED) VALUES (:C, :V)"),
               {{QStringLiteral("C"), customer}, {QStringLiteral("V"), version}});
}

// Adds or overwrites the given files and leaves others in the folder alone. Only the key "Tivra",
// the exeName of switches(), gets execute bits, on top of the permissions it has.
void UpdaterTestbed::install(const QMap<QString, QByteArray>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = programFolder() + QLatin1Char('/') + it.key();
        writeFile(path, it.value());
        if (it.key() == QLatin1String("Tivra"))
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
}

// The port comes from the running service, both as text and as a number, and exePath is the folder
// that install() fills.
UpdaterSwitches UpdaterTestbed::switches(const QString& document, const QString& currentVersion) const
{
    UpdaterSwitches s;
    s.updateServer = QStringLiteral("127.0.0.1");
    s.updateServerPort = QString::number(m_service->port());
    s.port = m_service->port();
    s.exeSoftCode = QStringLiteral("TIVRA");
    s.doc = document;
    s.exeCurrentVersion = currentVersion;
    s.exePath = programFolder();
    s.exeName = QStringLiteral("Tivra");
    s.runExe = true;
    return s;
}

// The scheme is read from the service, so it follows the tls argument of the constructor. The
// caFile path is set either way, but the constructor creates that file only with TLS.
UpdaterConfig UpdaterTestbed::config() const
{
    UpdaterConfig c;
    c.user = QString::fromLatin1(kUser);
    c.password = QString::fromLatin1(kPassword);
    c.scheme = m_service->baseUrl().startsWith(QLatin1String("https")) ? QStringLiteral("https") : QStringLiteral("http");
    c.caFile = caFile();
    c.publicKeyFile = publicKey();
    return c;
}
