#pragma once
// A scratch shop database with the tables the log-on reads (users, rights, counters,
// schema version, certificates), the day log redirected to a scratch folder with a
// fixed clock, and the configuration record pointing at the database.

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/Scramble.h"
#include "core/logon/LogonThrottle.h"
#include "core/logon/PasswordHash.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "core/system/tests/StartedPrograms.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class LogonFixture : public ::testing::Test
{
protected:
    static DbConnectionParams paramsFor(const QString& path)
    {
        DbConnectionParams p;
        p.database = path;
        p.user = QStringLiteral("SYSDBA");
        return p;
    }

    // A new database with the log-on's tables.
    static QString createShopDatabase(const QString& hint)
    {
        const QString path = TestEnv::createDatabase(hint);
        DbConnection c(paramsFor(path));
        for (const char* ddl : {
                 "CREATE TABLE USERS (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, USU_ID INTEGER NOT NULL PRIMARY KEY, "
                 "USU_NAME VARCHAR(50) NOT NULL, USU_LOGIN VARCHAR(10) NOT NULL, USU_PASSWORD VARCHAR(200), "
                 "USU_STATUS CHAR(1) DEFAULT 'A', USU_TYPEUSER INTEGER)",
                 "CREATE TABLE USERSXOPTIONS (SYS_DATE DATE, USO_ID INTEGER NOT NULL PRIMARY KEY, USU_ID INTEGER NOT NULL, "
                 "USO_LONGDESC VARCHAR(40), USO_STATUS CHAR(1))",
                 "CREATE TABLE SEQUENCES (SEQ_NAME VARCHAR(60), SEQ_CTRLNBR INTEGER, SEQ_START INTEGER, SEQ_END INTEGER, "
                 "SEQ_VALUE INTEGER, SEQ_STATUS CHAR(1) DEFAULT 'A', SEQ_REGDATE DATE, SEQ_REGUSER VARCHAR(20), "
                 "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE SOFTWAREVERSION (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, SFT_ID INTEGER NOT NULL PRIMARY KEY, "
                 "SFT_MAJOR INTEGER, SFT_MINOR INTEGER, SFT_RELEASE INTEGER, SFT_BUILD INTEGER, SFT_NAME VARCHAR(30), "
                 "SFT_VERSION VARCHAR(30))",
                 "CREATE TABLE CERTIFYELETRONIC (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, CET_ID INTEGER NOT NULL PRIMARY KEY, "
                 "CET_STATUS CHAR(1) DEFAULT 'A', CET_VALIDATE DATE)",
             })
            c.executeDirect(QString::fromLatin1(ddl));
        return path;
    }

    void SetUp() override
    {
        logFolder = TestEnv::newDir(QStringLiteral("log"));
        SetDayLogFolder(logFolder);
        SetDayLogClock([] { return QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0)); });
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        // Wrong passwords of one test must not lock the logins of the next.
        Throttle().reset();
    }

    void TearDown() override
    {
        SqlConection().close();
        SqlVersion().close();
        SetDayLogFolder(QString());
        SetDayLogClock(nullptr);
        QFile::remove(ProgramFile(QStringLiteral("TivraUpdater.ini")));
        QFile::remove(ProgramFile(QStringLiteral("Zafiranta.ini")));
        Config() = TConfig();
        Throttle().setClock(nullptr);
        Throttle().reset();
    }

    // The texts of today's day-log lines, stamps cut off.
    QStringList logLines() const
    {
        QFile f(logFolder + QStringLiteral("/20260309.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& l : lines)
            l = l.mid(22);
        return lines;
    }

    static void addUser(DbConnection& db, int id, const QString& login, const QString& stored, int type = 0,
                        const QString& status = QStringLiteral("A"), const QString& name = QString())
    {
        db.execute(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
                                  "VALUES (:ID, :NAME, :LOGIN, :PASSWORD, :STATUS, :TYPE)"),
                   {{QStringLiteral("ID"), id},
                    {QStringLiteral("NAME"), name.isEmpty() ? login : name},
                    {QStringLiteral("LOGIN"), login},
                    {QStringLiteral("PASSWORD"), stored},
                    {QStringLiteral("STATUS"), status},
                    {QStringLiteral("TYPE"), type}});
    }

    static QString storedPassword(DbConnection& db, int id)
    {
        return db.queryValue(QStringLiteral("SELECT USU_PASSWORD FROM USERS WHERE USU_ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }

    QString logFolder;
};

// The log-on as a window runs it: a database of the log-on's tables that the ini's
// list names, with the user MARIA (password ABC123) and the supervisor CHEFE (CH1),
// nobody logged on, and the programs the log-on would start recorded instead.
class WindowLogonFixture : public LogonFixture
{
protected:
    void SetUp() override
    {
        LogonFixture::SetUp();
        database = createShopDatabase(QStringLiteral("logon"));
        db.open(paramsFor(database));
        addUser(db, 1, "MARIA", HashPassword(QStringLiteral("ABC123"), 1000), 0);
        addUser(db, 2, "CHEFE", HashPassword(QStringLiteral("CH1"), 1000), 1);
        Config().Database = database;
        CurrentSession().clear();
    }
    void TearDown() override
    {
        CurrentSession().clear();
        QFile::remove(ProgramFile(QStringLiteral("TivraOrbe")));
        db.close();
        LogonFixture::TearDown();
    }

    QString database;
    DbConnection db;
    StartedPrograms started;
};
