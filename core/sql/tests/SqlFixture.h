#pragma once
// A scratch database with the few tables the routines touch, a connection to it,
// and the day log redirected to a scratch folder with a fixed clock.

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

class SqlFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        path() = TestEnv::createDatabase(QStringLiteral("sql"));
        DbConnection c(params());
        for (const char* ddl : {
                 "CREATE TABLE SEQUENCES (SEQ_NAME VARCHAR(60), SEQ_CTRLNBR INTEGER, SEQ_START INTEGER, SEQ_END INTEGER, "
                 "SEQ_VALUE INTEGER, SEQ_STATUS CHAR(1), SEQ_REGDATE DATE, SEQ_REGUSER VARCHAR(10), "
                 "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE POINTSALE (POS_ID INTEGER NOT NULL PRIMARY KEY, SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE ITEMPOINTSALE (IPT_ID INTEGER, SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE POINTSALEXML (PSL_ID INTEGER, SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE POINTSALECARD (PTC_ID INTEGER, SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE POSXSETTIGNS (PST_ID INTEGER NOT NULL PRIMARY KEY, PST_KEYHARDDISK VARCHAR(500), "
                 "PST_SEQUENCE INTEGER, PST_SERIE INTEGER, SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE TEMPLATENF (TNF_ID INTEGER NOT NULL, COP_ID INTEGER NOT NULL, TNF_SEQNFE INTEGER, "
                 "TNF_SERIE INTEGER, SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRIMARY KEY (TNF_ID, COP_ID))",
             })
            c.execute(QString::fromLatin1(ddl));
    }

    static QString& path()
    {
        static QString p;
        return p;
    }

    static DbConnectionParams params(int lockTimeout = 30)
    {
        DbConnectionParams p;
        p.database = path();
        p.user = QStringLiteral("SYSDBA");
        p.lockTimeoutSeconds = lockTimeout;
        return p;
    }

    void SetUp() override
    {
        logFolder = TestEnv::newDir(QStringLiteral("log"));
        SetDayLogFolder(logFolder);
        SetDayLogClock([] { return QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0)); });
        Config().SQLLog = false;
        db.open(params());
    }

    void TearDown() override
    {
        SetDayLogFolder(QString());
        SetDayLogClock(nullptr);
        Config().SQLLog = false;
    }

    // The texts of today's day-log lines, stamps cut off.
    QStringList logLines() const
    {
        QFile f(logFolder + QStringLiteral("/20260309.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& l : lines) {
            EXPECT_TRUE(l.startsWith(QStringLiteral("09-03-2026 10:00:00 : "))) << l.toStdString();
            l = l.mid(22);
        }
        return lines;
    }

    QString logFolder;
    DbConnection db;
};
