#include "core/base/testsupport/ShopDatabase.h"

#include "core/base/testsupport/IniDatabaseSection.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLockFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString templateFolder()
{
    QString base = qEnvironmentVariable("TIVRA_TEST_TMP");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/tivra-tests");
    return base + QStringLiteral("/shop-database");
}

QString libraryDigest()
{
    QFile library(QStringLiteral(TIVRA_SCHEMA_LIBRARY));
    if (!library.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&library);
    // The seeded rows carry the day they were written, and the upgrade tests compare
    // rows they write today with the template's: a template of another day is stale.
    hash.addData(QDate::currentDate().toString(Qt::ISODate).toLatin1());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// The library runs in this process with the program folder pointed at `home`, so
// that it reads the ini written there and its day-log lines stay out of the tests'.
class HomeForTheLibrary final
{
public:
    explicit HomeForTheLibrary(const QString& home)
        : m_previous(qgetenv("TIVRA_HOME"))
    {
        ::setenv("TIVRA_HOME", QFile::encodeName(home).constData(), 1);
    }
    ~HomeForTheLibrary() { ::setenv("TIVRA_HOME", m_previous.constData(), 1); }
    HomeForTheLibrary(const HomeForTheLibrary&) = delete;
    HomeForTheLibrary& operator=(const HomeForTheLibrary&) = delete;

private:
    QByteArray m_previous;
};

// Makes the template at `target`; false (with the test failed) when the library
// cannot.
bool makeTemplate(const QString& target)
{
    const QString work = QStringLiteral("%1/work-%2").arg(templateFolder()).arg(QCoreApplication::applicationPid());
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    const QString database = work + QStringLiteral("/shop.fdb");
    QString error;
    if (!CreateFirebirdDatabase(database, QStringLiteral("SYSDBA"), QString(), &error, ForcedWrites::Off)) {
        ADD_FAILURE() << "cannot create " << database.toStdString() << ": " << error.toStdString();
        return false;
    }
    WriteIniDatabaseSection(work + QStringLiteral("/Zafiranta.ini"), database, QStringLiteral("masterkey"));

    QLibrary library(QStringLiteral(TIVRA_SCHEMA_LIBRARY));
    if (!library.load()) {
        ADD_FAILURE() << "cannot load the schema library: " << library.errorString().toStdString();
        return false;
    }
    bool made = true;
    {
        HomeForTheLibrary home(work);
        const QByteArray path = QFile::encodeName(database);
        for (const char* name : {"DropProcedure", "UpdateDataBaseZafiranta", "CreatedProcedure", "UpdateVersion"}) {
            using Action = int (*)(const char*);
            const auto action = reinterpret_cast<Action>(library.resolve(name));
            if (!action || action(path.constData()) != 0) {
                ADD_FAILURE() << "the schema library's " << name << " failed; its day log is in " << work.toStdString()
                              << "/Log";
                made = false;
                break;
            }
        }
    }
    if (!made)
        return false;
    if (!QFile::rename(database, target)) {
        ADD_FAILURE() << "cannot keep the shop database as " << target.toStdString();
        return false;
    }
    QDir(work).removeRecursively();
    return true;
}

} // namespace

QString ShopDatabaseTemplate()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString digest = libraryDigest();
    if (digest.isEmpty()) {
        ADD_FAILURE() << "no schema library at " << TIVRA_SCHEMA_LIBRARY;
        return {};
    }
    const QString folder = templateFolder();
    QDir().mkpath(folder);
    const QString target = QStringLiteral("%1/shop-%2.fdb").arg(folder, digest);
    QLockFile lock(folder + QStringLiteral("/shop-database.lock"));
    // Making it may take longer than a lock's default age of staleness on a busy
    // machine; only the death of its maker frees the lock.
    lock.setStaleLockTime(0);
    // The first program to come makes it; the others wait here for that one.
    if (!lock.tryLock(10 * 60 * 1000)) {
        ADD_FAILURE() << "the shop database is locked by another test program";
        return {};
    }
    if (!QFile::exists(target)) {
        // Templates of earlier builds of the library are of no use any more.
        for (const QString& old : QDir(folder).entryList({QStringLiteral("shop-*.fdb")}, QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + old);
        if (!makeTemplate(target))
            return {};
    }
    path = target;
    return path;
}

QString CopyShopDatabase(const QString& hint)
{
    const QString source = ShopDatabaseTemplate();
    const QString copy = TestEnv::newDatabasePath(hint);
    if (source.isEmpty() || !QFile::copy(source, copy)) {
        ADD_FAILURE() << "cannot copy the shop database to " << copy.toStdString();
        return copy;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}
