#pragma once
// A scratch embedded database per test suite and a connection to it as SYSDBA.

#include "platform/db/DbConnection.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

class DbFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { path() = TestEnv::createDatabase(QStringLiteral("db")); }

    static QString& path()
    {
        static QString p;
        return p;
    }

    static DbConnectionParams params(int lockTimeout = 30) { return ScratchDbParams(path(), lockTimeout); }

    void SetUp() override { db.open(params()); }

    DbConnection db;
};
