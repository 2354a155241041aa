#include "registrations/tests/RegistrationsFixture.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/sql/SqlConnections.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "schema/SchemaProcedures.h"
#include "schema/SchemaSession.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaUpgrade.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

namespace {

QString& templatePath()
{
    static QString p;
    return p;
}

// The copy each sharing suite works on, by suite name.
QHash<QString, QString>& sharedCopies()
{
    static QHash<QString, QString> copies;
    return copies;
}

} // namespace

void RegistrationsFixture::SetUpTestSuite()
{
    if (!templatePath().isEmpty())
        return;
    templatePath() = TestEnv::createDatabase(QStringLiteral("shop-template"));
    DbConnection c(ScratchDbParams(templatePath()));
    SchemaSession session(c);
    ASSERT_TRUE(RunSchemaSteps(session, SchemaStepList::builtIn()));
    CreateProcedures(session);
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED) VALUES (1, 'SAO PAULO', 'SP', 3550308, 7107)",
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED) VALUES (2, 'CURITIBA', 'PR', 4106902, 7535)",
         })
        c.execute(QString::fromLatin1(sql));
    c.close();
}

void RegistrationsFixture::SetUp()
{
    const QString suite = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_suite()->name());
    m_fresh = !sharesDatabase() || !sharedCopies().contains(suite);
    if (m_fresh) {
        path = TestEnv::newDatabasePath(QStringLiteral("shop"));
        ASSERT_TRUE(QFile::copy(templateDatabase(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (sharesDatabase())
            sharedCopies().insert(suite, path);
    } else {
        path = sharedCopies().value(suite);
    }
    m_logFolder = TestEnv::newDir(QStringLiteral("log"));
    SetDayLogFolder(m_logFolder);
    SetDayLogClock([] { return QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0)); });
    Config() = TConfig();
    Config().User_Name = QStringLiteral("SYSDBA");
    ASSERT_TRUE(ConnectDataBase(path));
    db.open(ScratchDbParams(path));
}

QString RegistrationsFixture::templateDatabase() const
{
    return templatePath();
}

QString RegistrationsFixture::derivedTemplate(const QString& name, const std::function<void(DbConnection&)>& seed)
{
    static QHash<QString, QString> made;
    const auto it = made.constFind(name);
    if (it != made.constEnd())
        return *it;
    const QString file = TestEnv::newDatabasePath(name);
    if (!QFile::copy(templatePath(), file))
        return QString();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
        DbConnection c(ScratchDbParams(file));
        seed(c);
        c.close();
    }
    made.insert(name, file);
    return file;
}

void RegistrationsFixture::TearDown()
{
    db.close();
    SqlConection().close();
    SetDayLogFolder(QString());
    SetDayLogClock(nullptr);
    Config() = TConfig();
    if (!sharesDatabase())
        QFile::remove(path);
}

void RegistrationsFixture::exec(const QString& sql, const QVariantMap& params)
{
    try {
        db.execute(sql, params);
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << "\n" << e.message().toStdString();
    }
}

QVariant RegistrationsFixture::value(const QString& sql, const QVariantMap& params)
{
    try {
        return db.queryValue(sql, params);
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << "\n" << e.message().toStdString();
    }
    return {};
}

int RegistrationsFixture::count(const QString& table, const QString& where)
{
    return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
}

void RegistrationsFixture::setSequence(const QString& name, int v)
{
    exec(QStringLiteral("DELETE FROM SEQUENCES WHERE SEQ_NAME = :N"), {{"N", name}});
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES (:N, :V, 'A')"), {{"N", name}, {"V", v}});
}

QStringList RegistrationsFixture::logLines() const
{
    QFile f(m_logFolder + QStringLiteral("/20260309.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString& l : lines)
        l = l.mid(22);
    return lines;
}
