// The schema a new shop database gets from a full upgrade, held against a reviewed
// copy (golden/schema.snapshot), and a further full upgrade of a complete database
// holding business rows, which must leave every definition and every row as it was.
//
// After a deliberate change of the step list, rewrite the copy and review its diff:
//     TIVRA_UPDATE_GOLDEN=1 test_schema_snapshot
#include "schema/SchemaLibrary.h"
#include "schema/tests/SchemaTestSupport.h"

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

QString name(const QVariant& v)
{
    return v.toString().trimmed();
}

// Default and computed sources as one line with single blanks, so that the layout of
// the statement that made the column does not count.
QString sourceText(const QVariant& v)
{
    return v.toString().simplified();
}

QString typeText(const DbResult& r, int i)
{
    const int type = r.value(i, "FTYPE").toInt();
    const int sub = r.value(i, "FSUB").toInt();
    const int precision = r.value(i, "FPREC").toInt();
    const int scale = -r.value(i, "FSCALE").toInt();
    const QString charset = name(r.value(i, "FCHARSET"));
    const auto withCharset = [&](const QString& t) {
        return charset.isEmpty() ? t : t + QStringLiteral(" CHARACTER SET ") + charset;
    };
    const bool exact = type == 7 || type == 8 || type == 16;
    if (exact && (sub == 1 || sub == 2 || scale > 0))
        return QStringLiteral("%1(%2,%3)").arg(sub == 1 ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL")).arg(precision).arg(scale);
    switch (type) {
    case 7: return QStringLiteral("SMALLINT");
    case 8: return QStringLiteral("INTEGER");
    case 16: return QStringLiteral("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return withCharset(QStringLiteral("CHAR(%1)").arg(r.value(i, "FCHARLEN").toInt()));
    case 37: return withCharset(QStringLiteral("VARCHAR(%1)").arg(r.value(i, "FCHARLEN").toInt()));
    case 261: {
        const QString blob = QStringLiteral("BLOB SUB_TYPE %1 SEGMENT SIZE %2").arg(sub).arg(r.value(i, "FSEGMENT").toInt());
        return sub == 1 ? withCharset(blob) : blob;
    }
    default:
        return QStringLiteral("TYPE %1 SUB_TYPE %2 LENGTH %3 SCALE %4").arg(type).arg(sub).arg(r.value(i, "FLEN").toInt()).arg(scale);
    }
}

// Every user table and view with its columns, keys, unique constraints and indexes,
// one block per relation in name order, read from the system tables.
QStringList MetadataSnapshot(DbConnection& db)
{
    QHash<QString, QStringList> segments;
    const DbResult seg = db.query(QStringLiteral(
        "SELECT RDB$INDEX_NAME AS IDX, RDB$FIELD_NAME AS FLD FROM RDB$INDEX_SEGMENTS ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION"));
    for (int i = 0; i < seg.rowCount(); ++i)
        segments[name(seg.value(i, 0))] << name(seg.value(i, 1));
    const auto columnsOf = [&](const QVariant& index) { return segments.value(name(index)).join(QStringLiteral(", ")); };

    QMap<QString, QStringList> blocks; // relation -> lines after its heading
    const DbResult rel = db.query(QStringLiteral(
        "SELECT RDB$RELATION_NAME, IIF(RDB$VIEW_BLR IS NULL, 'TABLE', 'VIEW') FROM RDB$RELATIONS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    QHash<QString, QString> kinds;
    for (int i = 0; i < rel.rowCount(); ++i) {
        kinds.insert(name(rel.value(i, 0)), name(rel.value(i, 1)));
        blocks[name(rel.value(i, 0))];
    }

    const DbResult col = db.query(QStringLiteral(
        "SELECT RF.RDB$RELATION_NAME AS REL, RF.RDB$FIELD_NAME AS FLD, F.RDB$FIELD_TYPE AS FTYPE, "
        "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS FSUB, F.RDB$FIELD_LENGTH AS FLEN, COALESCE(F.RDB$FIELD_PRECISION, 0) AS FPREC, "
        "COALESCE(F.RDB$FIELD_SCALE, 0) AS FSCALE, F.RDB$CHARACTER_LENGTH AS FCHARLEN, F.RDB$SEGMENT_LENGTH AS FSEGMENT, "
        "IIF(F.RDB$FIELD_TYPE IN (14, 37) OR (F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE = 1), CS.RDB$CHARACTER_SET_NAME, NULL) AS FCHARSET, "
        "COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) AS DEF, F.RDB$COMPUTED_SOURCE AS COMPUTED, "
        "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) AS NOTNULL "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION"));
    QHash<QString, int> position;
    for (int i = 0; i < col.rowCount(); ++i) {
        const QString table = name(col.value(i, "REL"));
        QString line = QStringLiteral("  %1 %2 %3")
                           .arg(++position[table], 3, 10, QLatin1Char('0'))
                           .arg(name(col.value(i, "FLD")), typeText(col, i));
        if (col.value(i, "COMPUTED").isValid())
            line += QStringLiteral(" COMPUTED ") + sourceText(col.value(i, "COMPUTED"));
        if (col.value(i, "DEF").isValid())
            line += QLatin1Char(' ') + sourceText(col.value(i, "DEF"));
        if (col.value(i, "NOTNULL").toInt() == 1)
            line += QStringLiteral(" NOT NULL");
        blocks[table] << line;
    }

    QMap<QString, QStringList> keys;
    const DbResult con = db.query(QStringLiteral(
        "SELECT C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_NAME, C.RDB$CONSTRAINT_TYPE, C.RDB$INDEX_NAME, "
        "U.RDB$RELATION_NAME, U.RDB$INDEX_NAME, RC.RDB$UPDATE_RULE, RC.RDB$DELETE_RULE "
        "FROM RDB$RELATION_CONSTRAINTS C "
        "LEFT JOIN RDB$REF_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ "
        "WHERE C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')"));
    for (int i = 0; i < con.rowCount(); ++i) {
        const QString type = name(con.value(i, 2));
        QString line = QStringLiteral("  %1 %2 (%3)").arg(type, name(con.value(i, 1)), columnsOf(con.value(i, 3)));
        if (type == QLatin1String("FOREIGN KEY")) {
            line += QStringLiteral(" REFERENCES %1 (%2)").arg(name(con.value(i, 4)), columnsOf(con.value(i, 5)));
            for (const auto& [rule, value] : {std::pair{"UPDATE", name(con.value(i, 6))}, std::pair{"DELETE", name(con.value(i, 7))}})
                if (value != QLatin1String("RESTRICT"))
                    line += QStringLiteral(" ON %1 %2").arg(QLatin1String(rule), value);
        }
        // Primary key first, then unique constraints, then foreign keys, each by name.
        const QString order = type == QLatin1String("PRIMARY KEY") ? QStringLiteral("1") : type == QLatin1String("UNIQUE") ? QStringLiteral("2") : QStringLiteral("3");
        keys[name(con.value(i, 0))] << order + line;
    }

    // Indexes a constraint made are described by the constraint.
    const DbResult idx = db.query(QStringLiteral(
        "SELECT I.RDB$RELATION_NAME, I.RDB$INDEX_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), COALESCE(I.RDB$INDEX_TYPE, 0), "
        "COALESCE(I.RDB$INDEX_INACTIVE, 0), I.RDB$EXPRESSION_SOURCE FROM RDB$INDICES I "
        "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C "
        "WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME)"));
    for (int i = 0; i < idx.rowCount(); ++i) {
        QString line = QStringLiteral("  %1%2INDEX %3 ")
                           .arg(idx.value(i, 2).toInt() == 1 ? QStringLiteral("UNIQUE ") : QString(),
                                idx.value(i, 3).toInt() == 1 ? QStringLiteral("DESCENDING ") : QString(), name(idx.value(i, 1)));
        line += idx.value(i, 5).isValid() ? QStringLiteral("COMPUTED BY ") + sourceText(idx.value(i, 5))
                                          : QStringLiteral("(%1)").arg(columnsOf(idx.value(i, 1)));
        if (idx.value(i, 4).toInt() == 1)
            line += QStringLiteral(" INACTIVE");
        keys[name(idx.value(i, 0))] << QStringLiteral("4") + line;
    }

    QStringList out;
    for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
        out << kinds.value(it.key()) + QLatin1Char(' ') + it.key();
        out += it.value();
        QStringList k = keys.value(it.key());
        std::sort(k.begin(), k.end());
        for (const QString& l : k)
            out << l.mid(1);
    }
    return out;
}

QStringList UserTables(DbConnection& db)
{
    QStringList out;
    const DbResult r = db.query(QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
        "ORDER BY RDB$RELATION_NAME"));
    for (int i = 0; i < r.rowCount(); ++i)
        out << name(r.value(i, 0));
    return out;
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

QString cellText(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Float: return QString::number(v.toFloat(), 'g', 9);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODateWithMs);
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toPlain(4);
    QString s = v.toString();
    // One row per line, cells kept apart.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('|'), QStringLiteral("\\|"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return s;
}

// Every row of every user table as "TABLE COL=value|COL=value...", the rows of each
// table sorted, with `masked` columns ("TABLE.COLUMN") left out.
QStringList TableRows(DbConnection& db, const QSet<QString>& masked = {})
{
    QStringList out;
    for (const QString& t : UserTables(db)) {
        const DbResult r = db.query(QStringLiteral("SELECT * FROM %1").arg(t));
        QStringList rows;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                if (!masked.contains(t + QLatin1Char('.') + r.columns()[c].name))
                    cells << r.columns()[c].name + QLatin1Char('=') + cellText(r.value(i, c));
            rows << t + QLatin1Char(' ') + cells.join(QLatin1Char('|'));
        }
        std::sort(rows.begin(), rows.end());
        out += rows;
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

// The lines only one side has, in their order, for a readable failure.
std::string Difference(const QStringList& expected, const QStringList& actual, int limit = 60)
{
    const QSet<QString> e(expected.cbegin(), expected.cend());
    const QSet<QString> a(actual.cbegin(), actual.cend());
    QStringList out;
    for (const QString& l : expected)
        if (!a.contains(l))
            out << QStringLiteral("- ") + l;
    for (const QString& l : actual)
        if (!e.contains(l))
            out << QStringLiteral("+ ") + l;
    if (out.isEmpty() && expected.size() != actual.size())
        out << QStringLiteral("(the same lines, %1 against %2: a line repeated)").arg(expected.size()).arg(actual.size());
    else if (out.isEmpty())
        out << QStringLiteral("(the same lines in another order: a column, key or index moved)");
    if (out.size() > limit)
        out = out.mid(0, limit) << QStringLiteral("... %1 more").arg(out.size() - limit);
    return out.join(QLatin1Char('\n')).toStdString();
}

// One database brought up from empty the way the log-on does it, shared by the tests.
class SnapshotFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        db = std::make_unique<ScratchDb>(QStringLiteral("snapshot"));
        WriteZafirantaIni(db->path());
        // The first run leaves the keys to tables further down the list for the second.
        upgradeResults << ZafirantaLib::UpdateDataBaseZafiranta(db->path()) << ZafirantaLib::UpdateDataBaseZafiranta(db->path())
                       << ZafirantaLib::CreatedProcedure(db->path()) << ZafirantaLib::UpdateVersion(db->path());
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
    ASSERT_EQ(upgradeResults, (QList<int>{0, 0, 0, 0}));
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
    ASSERT_EQ(upgradeResults, (QList<int>{0, 0, 0, 0}));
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
