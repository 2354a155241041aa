/*
 * Gives database tests a prepared schema, an open connection and readable log lines. The suite
 * set-up builds the database once and leaves its path in path(), from which params() makes the
 * settings of the connections. Each test then gets its own `db` and log, but rows stay in the
 * database from one test to the next, so a derived fixture has to clear the tables it fills.
 */
#pragma once
// A scratch database with the few tables the routines touch, a connection to it,
// and the day log redirected to a scratch folder with a fixed clock.

#include "core/base/Config.h"
#include "core/base/testsupport/FixedClockDayLog.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QStringList>

#include <gtest/gtest.h>

class SqlFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Assigned through the returned reference before params() is first called, because
        // params() takes the database from here.
        path() = TestEnv::createDatabase(QStringLiteral("sql"));
        DbConnection c(params());
        // SEQUENCES has no key, so several rows may share a name, as a test of shared names needs.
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

    static DbConnectionParams params(int lockTimeout = 30) { return ScratchDbParams(path(), lockTimeout); }

    void SetUp() override
    {
        // The log comes first, so that anything written while opening already lands in the scratch
        // folder.
        dayLog.start();
        db.open(params());
    }

    void TearDown() override { dayLog.stop(); }

    // The texts of today's day-log lines, stamps cut off.
    QStringList logLines() const
    {
        QStringList lines = dayLog.stampedLines();
        for (QString& l : lines) {
            EXPECT_TRUE(l.startsWith(QStringLiteral("09-03-2026 10:00:00 : "))) << l.toStdString();
            // The stamp is 10 characters of date, a space, 8 of time and 3 of separator: 22.
            l = l.mid(22);
        }
        return lines;
    }

    FixedClockDayLog dayLog;
    DbConnection db;
};
