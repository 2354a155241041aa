// The remittance number of each bank account lives in the database: every file gets
// a new one and a name of its own, so a second run of the day overwrites nothing.

#include "core/bank/RemittanceStore.h"
#include "core/bank/tests/BoletoSamples.h"
#include "core/bank/tests/CnabReader.h"
#include "core/base/testsupport/ShopDatabase.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class RemittanceStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = CopyShopDatabase(QStringLiteral("remittance"));
        db.open(ScratchDbParams(path));
        for (const char* sql : {
                 "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (1, '756', 'SICOOB')",
                 "INSERT INTO BANK (BAN_ID, BAN_NUMBERBANK, AGB_ID, BAN_AGEN, BAN_ACCOUNT) VALUES (1, 756, 1, '3069', '12345')",
                 "INSERT INTO BANK (BAN_ID, BAN_NUMBERBANK, AGB_ID, BAN_AGEN, BAN_ACCOUNT) VALUES (2, 756, 1, '3069', '54321')",
             })
            db.execute(QString::fromLatin1(sql));
        folder = TestEnv::newDir(QStringLiteral("Remessa"));
    }
    void TearDown() override
    {
        db.close();
        QFile::remove(path);
        QDir(folder).removeRecursively();
    }

    static RemittanceRun run() { return SampleRemittanceRun(756); }

    QString path;
    QString folder;
    DbConnection db;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(RemittanceStoreTest, EachAccountCountsItsOwnRemittances)
{
    EXPECT_EQ(NextRemittanceNumber(db, 1).value, 1);
    EXPECT_EQ(NextRemittanceNumber(db, 1).value, 2);
    EXPECT_EQ(NextRemittanceNumber(db, 2).value, 1);
    // Committed: another connection sees the number taken.
    DbConnection other(ScratchDbParams(path));
    EXPECT_EQ(other.queryValue(QStringLiteral("SELECT BAN_REMITTANCE FROM BANK WHERE BAN_ID = 1")).toInt(), 2);
    other.close();

    const OutcomeWith<int> unknown = NextRemittanceNumber(db, 99);
    EXPECT_EQ(unknown.kind, Outcome::NotFound);
    EXPECT_EQ(unknown.field, "BAN_ID");
}

TEST_F(RemittanceStoreTest, TwoRunsOfOneDayWriteTwoFilesWithTheirOwnNumbers)
{
    const OutcomeWith<QString> first = SaveRemittance(db, 1, folder, run());
    ASSERT_TRUE(first.ok()) << qPrintable(first.text());
    const QByteArray firstBytes = readAll(first.value);
    const OutcomeWith<QString> second = SaveRemittance(db, 1, folder, run());
    ASSERT_TRUE(second.ok()) << qPrintable(second.text());

    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(readAll(first.value), firstBytes);
    const CnabFile a = ReadCnab240(firstBytes, 756);
    const CnabFile b = ReadCnab240(readAll(second.value), 756);
    ASSERT_TRUE(a.problems.isEmpty() && b.problems.isEmpty());
    EXPECT_EQ(a.records[0]["numero_sequencial_arquivo"], "000001");
    EXPECT_EQ(b.records[0]["numero_sequencial_arquivo"], "000002");
    EXPECT_EQ(QFileInfo(second.value).fileName(), "cb_090326_756_000002.rem");

    // A run without boletos takes no number and writes nothing.
    RemittanceRun empty = run();
    empty.boletos.clear();
    EXPECT_TRUE(SaveRemittance(db, 1, folder, empty).refused());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(NextRemittanceNumber(db, 1).value, 3);
}

TEST_F(RemittanceStoreTest, ANameAlreadyTakenIsLeftAlone)
{
    // A file left under the name the next number gives (copied in by hand, say).
    const QString taken = QDir(folder).filePath(RemittanceFileName(QDate(2026, 3, 9), 756, 1));
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
    f.close();
    const OutcomeWith<QString> saved = SaveRemittance(db, 1, folder, run());
    EXPECT_TRUE(saved.refused());
    EXPECT_EQ(readAll(taken), "kept");
    // The next run goes on with a new number.
    EXPECT_TRUE(SaveRemittance(db, 1, folder, run()).ok());
}
