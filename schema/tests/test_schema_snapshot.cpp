// The schema a new shop database gets from a full upgrade, held against a reviewed
// copy (golden/schema.snapshot), and a further full upgrade of a complete database
// holding business rows, which must leave every definition and every row as it was.
//
// After a deliberate change of the step list, rewrite the copy and review its diff:
//     TIVRA_UPDATE_GOLDEN=1 test_schema_snapshot
#include "schema/SchemaLibrary.h"
#include "schema/tests/SchemaTestSupport.h"

#include "core/base/testsupport/ShopDatabase.h"

#include "core/params/SystemParameters.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

QString goldenPath()
{
    return QStringLiteral(TIVRA_SCHEMA_TEST_DIR "/golden/schema.snapshot");
}

bool updatingGolden()
{
    return qEnvironmentVariable("TIVRA_UPDATE_GOLDEN") == QLatin1String("1");
}

// How many rows each table of a new database holds: the upgrade's seeding.
QStringList SeededRowCounts(DbConnection& db)
{
    QStringList out;
    for (const QString& t : UserTables(db)) {
        const qlonglong n = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)).toLongLong();
        if (n > 0)
            out << QStringLiteral("%1 %2").arg(t).arg(n);
    }
    return out;
}

QString SnapshotText(DbConnection& db)
{
    QStringList lines{QStringLiteral("# Schema of a new database after a full upgrade."),
                      QStringLiteral("# Rewrite with TIVRA_UPDATE_GOLDEN=1 test_schema_snapshot and review the diff."),
                      QStringLiteral("[metadata]")};
    lines += MetadataSnapshot(db);
    lines << QStringLiteral("[row counts]");
    lines += SeededRowCounts(db);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// One database brought up from empty the way the log-on does it, shared by the tests.
class SnapshotFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The shared shop database came through the log-on's four steps from empty;
        // the upgrade runs them all again over it.
        db = std::make_unique<ScratchDb>(QStringLiteral("snapshot"), ShopDatabaseTemplate());
        WriteZafirantaIni(db->path());
        upgradeResults << ZafirantaLib::UpdateDataBaseZafiranta(db->path()) << ZafirantaLib::CreatedProcedure(db->path())
                       << ZafirantaLib::UpdateVersion(db->path());
        db->reopen();
        snapshot = SnapshotText(db->db());
    }
    static void TearDownTestSuite()
    {
        WriteZafirantaIni(QString());
        db.reset();
    }

    static inline std::unique_ptr<ScratchDb> db;
    static inline QList<int> upgradeResults;
    static inline QString snapshot;
};

TEST_F(SnapshotFixture, NewDatabaseMatchesTheReviewedSchema)
{
    ASSERT_EQ(upgradeResults, (QList<int>{0, 0, 0}));
    if (updatingGolden()) {
        QDir().mkpath(QFileInfo(goldenPath()).absolutePath());
        QFile f(goldenPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << goldenPath().toStdString();
        f.write(snapshot.toUtf8());
        std::cout << "written " << goldenPath().toStdString() << std::endl;
        return;
    }
    QFile f(goldenPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << goldenPath().toStdString() << " is missing; TIVRA_UPDATE_GOLDEN=1 writes it";
    const QString golden = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(golden == snapshot) << "the schema differs from " << goldenPath().toStdString()
                                    << "; after a deliberate change TIVRA_UPDATE_GOLDEN=1 rewrites it (- reviewed, + now):\n"
                                    << Difference(golden.split(QLatin1Char('\n')), snapshot.split(QLatin1Char('\n')));
}

// A small shop as the programs leave it: cities, a company with its parameters, a
// terminal and its operator, a payment form, a customer from another state, a product
// with a price and two stock movements, and a counter sale with its item and payment.
// Keys are 1 and their sequence rows agree with the tables, as after a log-on.
const char* const kShopRows[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF) "
    "VALUES (1, 'Curitiba', 'PR', 4106902, 1058, 'BRASIL', 41)",
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF) "
    "VALUES (2, 'São Paulo', 'SP', 3550308, 1058, 'BRASIL', 35)",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_TYPE, CIT_ID, COP_DOC, COP_NUMBERNFE, COP_STATUS, "
    "COP_SSLLIB, COP_CRYPTLIB, COP_HTTPLIB, COP_XMLSIGN, COP_SSLTYPE, COP_PERCICMSCRED) "
    "VALUES (1, 'Mercearia Araucária Ltda', 'Araucária', 1, 1, '11222333000181', 10, 'A', "
    "'libOpenSSL', 'cryOpenSSL', 'httpOpenSSL', 'xsXmlSec', 'LT_all', 1.25)",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'Gerente', 'GERENTE', 'A', 1)",
    "INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC, USO_STATUS) VALUES (1, 1, 'FrenteCaixa', 'A')",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS, UPS_TYPEUSER) VALUES (1, 'Caixa 1', 'CAIXA1', 'A', 0)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CHECKLIMIT) VALUES (1, 'Dinheiro', 1, 0, 'S')",
    "INSERT INTO PEOPLE (PEO_ID, CIT_ID, PEO_NAME, PEO_TYPE, PEO_DOC, PEO_LIMITCREDIT, PAY_ID, PEO_CONSCONT, PEO_STATUS) "
    "VALUES (1, 2, 'José da Silva', 0, '52998224725', 350.5, 1, 'S', 'A')",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, PST_PORT, COP_ID, PEO_ID) VALUES (1, 1, 'Caixa 1', 'COM1', 1, 1)",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION) VALUES (1, 'Mercearia')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_BARCODE, PRD_DESCRIPTION, PRD_TYPEDISCOUNT, PRD_STATUS, PRD_PRICESALE, "
    "PRD_PSOLIQUIDO, PRD_NOTE) VALUES (1, 1, '7891234567895', 'Café torrado 500 g', 'P', 'A', 4.99, 0.5, 'Moído | a vácuo')",
    "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICECUST, PRP_MARGIN, PRP_MARKUP, PRP_PRICESALE, PRP_STATUS, PRP_INCIDE, COP_ID) "
    "VALUES (1, 1, 3.1, 37.88, 60.97, 4.99, 'A', 'N', 1)",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_STATUS, PRS_DC, PRS_QTDE, COP_ID) VALUES (1, 1, 'A', 'C', 12, 1)",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_STATUS, PRS_DC, PRS_QTDE, POS_ID, PST_ID, COP_ID) "
    "VALUES (2, 1, 'A', 'D', -1.5, 1, 1, 1)",
    "INSERT INTO POINTSALE (POS_ID, PST_ID, PEO_ID, UPS_ID, POS_DATEHOUR, POS_STATUS, POS_NUMBER, POS_QUANTIDY, "
    "POS_VALUETOTGERAL, POS_VLRRECEBIDO, POS_VLRRTROCO, COP_ID) VALUES (1, 1, 1, 1, '02/03/2024 10:15:00', 'A', 1, 1.5, "
    "7.49, 10, 2.51, 1)",
    "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, IPS_ST) "
    "VALUES (1, 1, 1, 1, 1, 1.5, 4.99, 7.49, 'F1')",
    "INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (1, 1, 1, 1, 7.49)",
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER) "
    "SELECT N, 1, 1, 99999999, 1, 'A', 'ADM' FROM (SELECT 'POS_ID' AS N FROM RDB$DATABASE UNION ALL SELECT 'IPS_ID' FROM RDB$DATABASE "
    "UNION ALL SELECT 'PSP_ID' FROM RDB$DATABASE UNION ALL SELECT 'PST_ID' FROM RDB$DATABASE UNION ALL SELECT 'PAY_ID' "
    "FROM RDB$DATABASE UNION ALL SELECT 'PRS_ID' FROM RDB$DATABASE)",
};

// Deleted at the start of every upgrade and written again by UpdateVersion, dated
// the day of the run.
const QSet<QString> kRewrittenEveryRun{QStringLiteral("SOFTWAREVERSION.SYS_DATE")};

TEST_F(SnapshotFixture, FullUpgradeOfACompleteShopDatabaseChangesNoDefinitionAndNoRow)
{
    ASSERT_EQ(upgradeResults, (QList<int>{0, 0, 0}));
    for (const char* sql : kShopRows)
        db->exec(QString::fromUtf8(sql));
    // The log-on gives a new company its parameters before any upgrade.
    SeedSystemParameters(db->db());
    ASSERT_FALSE(db->value(QStringLiteral("SELECT COUNT(*) FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = 1")) == QLatin1String("0"));
    const QStringList metadata = MetadataSnapshot(db->db());
    const QStringList rows = TableRows(db->db(), kRewrittenEveryRun);
    const QString version = db->value(QStringLiteral("SELECT SFT_VERSION FROM SOFTWAREVERSION WHERE SFT_NAME = 'ZafirantaDll'"));

    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db->path()), 0);
    EXPECT_EQ(ZafirantaLib::CreatedProcedure(db->path()), 0);
    EXPECT_EQ(ZafirantaLib::UpdateVersion(db->path()), 0);
    db->reopen();

    const QStringList metadataAfter = MetadataSnapshot(db->db());
    EXPECT_TRUE(metadataAfter == metadata) << Difference(metadata, metadataAfter);
    const QStringList rowsAfter = TableRows(db->db(), kRewrittenEveryRun);
    EXPECT_TRUE(rowsAfter == rows) << Difference(rows, rowsAfter);
    EXPECT_EQ(version, QLatin1String(ZafirantaLib::kVersion));
}

} // namespace
