/*
 * Gives each data-step test a fresh embedded database and the helpers to fill it, run a step and
 * read the outcome as text. SetUp opens the database and puts a context over the same connection;
 * a test then creates its tables, inserts rows straight through the connection and hands the
 * context to the step. Query results become strings in one fixed form, on which both the expected
 * rows in the tests and the comparison in runTwice rely. Failures the context gathered are checked
 * when the test ends, so a step that fails quietly still fails its test.
 */
#include "schema/catalogue/tests/DataStepFixture.h"

#include "platform/base/Money.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>
#include <QHash>

namespace {

// Column definitions as the catalogue gives them; only the columns the steps use,
// plus the NOT NULL columns a row needs.
const QHash<QString, QString>& Catalogue()
{
    // Each value is the text between the parentheses of CREATE TABLE, so a table-level key or
    // constraint stands after the columns. The two FOREIGN KEY clauses mean that USERSXPAGECONTROL
    // has to be created before USERSXOPTIONS, and REPORT before ITEMREPORT. Pairs such as
    // PRS_QTDEOLD and PRS_QTDE let a test set up a value that is still to be copied over.
    static const QHash<QString, QString> t{
        {"COMPANY", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, COP_ID INTEGER NOT NULL PRIMARY KEY, "
                    "COP_NAME VARCHAR(60), CIT_ID INTEGER, COP_NUMBERNFE INTEGER, COP_STATUS CHAR(1), CET_ID INTEGER, "
                    "COP_SSLLIB VARCHAR(30), COP_CRYPTLIB VARCHAR(30), COP_HTTPLIB VARCHAR(30), COP_XMLSIGN VARCHAR(30), "
                    "COP_SSLTYPE VARCHAR(30)"},
        {"CERTIFYELETRONIC", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, CET_ID INTEGER NOT NULL PRIMARY KEY, "
                             "CET_SERIE VARCHAR(10), CET_STATUS CHAR(1) DEFAULT 'A'"},
        {"SYSTEMPARAMETERS", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, SP_TYPE VARCHAR(20) NOT NULL, "
                             "SP_VALUE VARCHAR(255), SP_STATUS CHAR(1) NOT NULL, SP_REGDATE DATE NOT NULL, "
                             "SP_REGUSER VARCHAR(20) NOT NULL, COP_ID INTEGER, SP_DESCRIPTION VARCHAR(100), "
                             "SP_CODE VARCHAR(20) NOT NULL PRIMARY KEY"},
        {"SYSTEMPARAMETERSXCOMP", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, SP_TYPE VARCHAR(20) NOT NULL, "
                                  "SP_VALUE VARCHAR(255), SP_STATUS CHAR(1) NOT NULL, SP_REGDATE DATE NOT NULL, "
                                  "SP_REGUSER VARCHAR(20) NOT NULL, COP_ID INTEGER NOT NULL, SP_DESCRIPTION VARCHAR(100), "
                                  "SP_CODE VARCHAR(20) NOT NULL, PRIMARY KEY (SP_CODE, COP_ID)"},
        {"POSXSETTIGNS", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PST_ID INTEGER NOT NULL PRIMARY KEY, "
                         "PST_TERMINAL INTEGER NOT NULL, COP_ID INTEGER"},
        {"CITY", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, CIT_ID INTEGER NOT NULL PRIMARY KEY, CIT_NAME VARCHAR(50), "
                 "CIT_UF CHAR(2), CIT_CODPAIS INTEGER, CIT_NAMEPAIS VARCHAR(100), CIT_IDUF INTEGER"},
        {"USERSXPAGECONTROL", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, UPC_ID INTEGER NOT NULL PRIMARY KEY, "
                              "UPC_SEQUENCE INTEGER NOT NULL, UPC_DESCRIPTION VARCHAR(50)"},
        {"USERSXOPTIONS", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, USO_ID INTEGER NOT NULL PRIMARY KEY, "
                          "UPC_ID INTEGER, USU_ID INTEGER NOT NULL, USO_LONGDESC VARCHAR(40), USO_STATUS CHAR(1), "
                          "CONSTRAINT FK_USERSXOPTIONS_USERS FOREIGN KEY (UPC_ID) REFERENCES USERSXPAGECONTROL (UPC_ID)"},
        {"TEMPLATENF", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, TNF_ID INTEGER NOT NULL PRIMARY KEY, "
                       "TNF_DESCRIPTION VARCHAR(30), TNF_SERIE INTEGER, TNF_SEQNFE INTEGER, COP_ID INTEGER"},
        {"PEOPLE", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PEO_ID INTEGER NOT NULL PRIMARY KEY, CIT_ID INTEGER, "
                   "PEO_NAME VARCHAR(60) NOT NULL, PEO_TYPE INTEGER, PEO_CONSCONT CHAR(1)"},
        {"PRODUCT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRD_ID INTEGER NOT NULL PRIMARY KEY, "
                    "GRP_ID INTEGER NOT NULL, PRD_BARCODE VARCHAR(15), PRD_DESCRIPTION VARCHAR(50), PRD_TYPEDISCOUNT CHAR(1)"},
        {"PAYMENT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PAY_ID INTEGER NOT NULL PRIMARY KEY, "
                    "PAY_DESCRIPTION VARCHAR(50), PAY_QTDEPARCEL INTEGER NOT NULL, PAY_INTBILLET INTEGER NOT NULL, "
                    "PAY_CHECKLIMIT CHAR(1) DEFAULT 'N'"},
        {"DRIVESALE", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, DVS_ID INTEGER NOT NULL PRIMARY KEY, "
                      "DVS_STATUS CHAR(1) DEFAULT 'A', DVS_KEYACCESS VARCHAR(70), DVS_NUMBERPROTCAN VARCHAR(30), "
                      "DVS_SEQLETCOR INTEGER, ODS_ID INTEGER"},
        {"ITEMDRIVESALE", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, DVS_ID INTEGER NOT NULL, IDS_ID INTEGER NOT NULL, "
                          "PRD_ID INTEGER NOT NULL, IDS_QUANTIDYOLD INTEGER, IDS_VALUEUNITOLD DECIMAL(10,2), "
                          "IDS_VALUETOTOLD DECIMAL(10,2), IDS_QUANTIDY FLOAT, IDS_VALUEUNIT FLOAT, IDS_VALUETOT FLOAT, "
                          "IDS_VALUEICMS FLOAT, PRIMARY KEY (DVS_ID, IDS_ID)"},
        // The layout of older databases: a nullable date and a key the server named.
        {"DRIVEXML", "SYS_DATE DATE, DVS_ID INTEGER NOT NULL, DVL_XML BLOB SUB_TYPE 0 SEGMENT SIZE 80, "
                     "DVL_STATUS CHAR(1) DEFAULT 'A' NOT NULL, PRIMARY KEY (DVS_ID)"},
        {"DRIVESALEXORDERXPOINT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, DOP_ID INTEGER NOT NULL PRIMARY KEY, "
                                  "DVS_ID INTEGER, ODS_ID INTEGER, POS_ID INTEGER, PST_ID INTEGER, "
                                  "DOP_STATUS CHAR(1) DEFAULT 'A'"},
        {"SEQUENCES", "SEQ_NAME VARCHAR(60), SEQ_CTRLNBR INTEGER, SEQ_START INTEGER, SEQ_END INTEGER, SEQ_VALUE INTEGER, "
                      "SEQ_STATUS CHAR(1), SEQ_REGDATE DATE, SEQ_REGUSER VARCHAR(10), SYS_DATE DATE"},
        {"NOTEINUTILIZED", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, NOT_ID INTEGER"},
        {"CODEFISCOOPERATION", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, CFO_ID INTEGER NOT NULL PRIMARY KEY, "
                               "CFO_CODE VARCHAR(10), CFO_STATUS CHAR(1) DEFAULT 'A'"},
        {"ORDERSALE", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, ODS_ID INTEGER NOT NULL PRIMARY KEY, "
                      "COP_ID INTEGER NOT NULL, ODS_STATUS CHAR(1) DEFAULT 'A', ODS_NUMBER INTEGER, ODB_ID INTEGER"},
        {"ORDEREXTRACT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, ODX_ID INTEGER NOT NULL PRIMARY KEY, ODS_ID INTEGER, "
                         "POS_ID INTEGER, PST_ID INTEGER, PEO_ID INTEGER NOT NULL, PAY_ID INTEGER, "
                         "ODX_STATUS CHAR(1) DEFAULT 'A', ODX_VALUETOTGERAL DECIMAL(10,2)"},
        {"POINTSALEXPAYMENT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PSP_ID INTEGER NOT NULL, PAY_ID INTEGER NOT NULL, "
                              "POS_ID INTEGER NOT NULL, PST_ID INTEGER NOT NULL, PSP_VALUEBUY DECIMAL(10,2) NOT NULL, "
                              "PRIMARY KEY (PSP_ID, POS_ID, PST_ID)"},
        {"ITEMORDERSALE", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IOS_ID INTEGER NOT NULL, ODS_ID INTEGER NOT NULL, "
                          "PRD_ID INTEGER NOT NULL, IOS_QUANTIDYOLD DECIMAL(10,2), IOS_QUANTIDY FLOAT, "
                          "PRIMARY KEY (IOS_ID, ODS_ID, PRD_ID)"},
        {"ITEMORDERBUY", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IOB_ID INTEGER NOT NULL, ODB_ID INTEGER NOT NULL, "
                         "PRD_ID INTEGER NOT NULL, IOB_QUANTIDYOLD DECIMAL(10,2), IOB_QUANTIDY FLOAT, "
                         "PRIMARY KEY (IOB_ID, ODB_ID, PRD_ID)"},
        {"ORDERBUY", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, ODB_ID INTEGER NOT NULL PRIMARY KEY, "
                     "SUP_ID INTEGER NOT NULL, COP_ID INTEGER NOT NULL, TPT_ID INTEGER NOT NULL, "
                     "ODB_STATUS CHAR(1) DEFAULT 'A', OCC_ID INTEGER"},
        {"TYPEOPERATION", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, TPT_ID INTEGER NOT NULL PRIMARY KEY, "
                          "TPT_DESCRIPTION VARCHAR(30) NOT NULL, TPT_STATUS CHAR(1) NOT NULL, TPT_FINALITY VARCHAR(2), "
                          "OCC_ID INTEGER"},
        {"PRODUCTXSUPPLIER", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PDS_ID INTEGER NOT NULL, PRD_ID INTEGER NOT NULL, "
                             "PDS_IDSUP VARCHAR(30) NOT NULL, PDS_STATUS CHAR(1) DEFAULT 'A' NOT NULL, SUP_ID INTEGER, "
                             "PDS_BARCODE VARCHAR(15), PRIMARY KEY (PDS_ID, PRD_ID)"},
        {"PRICEPRODUCT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRP_ID INTEGER NOT NULL PRIMARY KEY, "
                         "PRD_ID INTEGER NOT NULL, PRP_MARGIN DECIMAL(10,2), PRP_MARKUP DECIMAL(10,2), PRP_INCIDE CHAR(1), "
                         "COP_ID INTEGER"},
        {"PRODUCTXSTOCK", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRS_ID INTEGER NOT NULL, PRD_ID INTEGER NOT NULL, "
                          "PRS_QTDEOLD INTEGER, PRS_STATUS CHAR(1) DEFAULT 'A', PRS_DC CHAR(1), ODB_ID INTEGER, "
                          "POS_ID INTEGER, PST_ID INTEGER, PRS_QTDE FLOAT, PRIMARY KEY (PRS_ID, PRD_ID)"},
        {"ITEMTYPEOPERATION", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, TPT_ID INTEGER NOT NULL, "
                              "CFO_ID INTEGER NOT NULL, ITP_ST CHAR(1), ITP_STATUS CHAR(1)"},
        {"ITEMFIGUREAUDITING", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IFG_ID INTEGER NOT NULL PRIMARY KEY, "
                               "FGA_ID INTEGER, CFO_ID INTEGER NOT NULL, IFG_CREDITFISC CHAR(1), IFG_FINALITY VARCHAR(2), "
                               "IFG_OPERATION CHAR(2), IFG_TRIBECF VARCHAR(5), IFG_STATUS CHAR(1) DEFAULT 'A', "
                               "IFG_CSOSN INTEGER, COP_ID INTEGER"},
        {"REPORT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, RPT_ID INTEGER NOT NULL PRIMARY KEY, "
                   "RPT_NAME VARCHAR(50) NOT NULL, RPT_MENU VARCHAR(02), RPT_STATUS VARCHAR(1), "
                   "RPT_QUERY BLOB SUB_TYPE 0 SEGMENT SIZE 80"},
        {"ITEMREPORT", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IPT_ID INTEGER NOT NULL PRIMARY KEY, "
                       "RPT_ID INTEGER NOT NULL, IPT_FILTER VARCHAR(50) NOT NULL, IPT_DATATYPE VARCHAR(03) NOT NULL, "
                       "IPT_NAME VARCHAR(50) NOT NULL, IPT_TABLE VARCHAR(100), IPT_FIELD VARCHAR(20), "
                       "CONSTRAINT FK_ITEMREPORT_REPOR FOREIGN KEY (RPT_ID) REFERENCES REPORT (RPT_ID)"},
        {"ITEMPOINTSALE", "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, POS_ID INTEGER NOT NULL, PST_ID INTEGER NOT NULL, "
                          "IPT_ID INTEGER NOT NULL, PRD_ID INTEGER"},
    };
    return t;
}

// One cell as the tests write it in their expected rows. The branches go by the type the value
// arrived with, so 2.5 reads 2.5 as a double but 2.50 as Money.
QString Text(const QVariant& v)
{
    // A database NULL becomes the lower-case word null, which keeps it apart from an empty string;
    // a text column that holds the word NULL still shows it in capitals.
    if (!v.isValid())
        return QStringLiteral("null");
    // Both decimals are printed even when they are zero: 30 comes out as 30.00, and expected rows
    // have to spell it so.
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>().toPlain(2);
    // A double holds fifteen significant digits for certain, so the noise of binary fractions
    // beyond them stays out of the comparison. Trailing zeros go too: 3.0 reads 3.
    if (v.userType() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    // Year first, as in 2015-06-30, whatever the locale of the machine.
    if (v.userType() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

} // namespace

void DataStepFixture::SetUp()
{
    // The path is kept because a test may open further connections to the same database.
    path = TestEnv::createDatabase(QStringLiteral("datasteps"));
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    db.open(p);
    // The context holds a reference to the connection and does not own it, so it is built after
    // the opening and dropped before the close.
    ctx = std::make_unique<TestSchemaContext>(db);
}

void DataStepFixture::TearDown()
{
    // A failure still in the list fails the test, also one from the first run in runTwice. A test
    // that expects a failure has to check it and clear the list before it ends.
    EXPECT_TRUE(ctx->failures.isEmpty()) << ctx->failures.join('\n').toStdString();
    ctx.reset();
    db.close();
}

void DataStepFixture::tables(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString table = QString::fromLatin1(name);
        // An unknown name is a mistake in the test. The assertion leaves only this method, not the
        // test that called it, so the remaining tables are not created either.
        ASSERT_TRUE(Catalogue().contains(table)) << name;
        // Tables are made in the order given, which matters where one refers to another. Both
        // arguments are filled in together, so a percent sign in a definition would not be taken
        // for a place marker.
        db.executeDirect(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, Catalogue().value(table)));
    }
}

void DataStepFixture::exec(const QString& sql, const QVariantMap& params)
{
    // Goes to the connection and not through the context: a mistake in a test's own setup then
    // throws DbError and ends the test, while the context would only note it and would let a
    // duplicate key pass as done.
    db.execute(sql, params);
}

QVariant DataStepFixture::value(const QString& sql, const QVariantMap& params)
{
    // Unlike the cells of rows(), the value keeps its type and is not trimmed here.
    return db.queryValue(sql, params);
}

// Rows come in the order the query gives them, so a query that can return several needs its own
// ORDER BY to be compared with a fixed list.
QStringList DataStepFixture::rows(const QString& sql)
{
    const DbResult r = db.query(sql);
    QStringList out;
    for (int i = 0; i < r.rowCount(); ++i) {
        QStringList cells;
        // CHAR values can come padded with blanks to the column's length, hence the trimming. It
        // also removes blanks that belong to a value, so a test about a trailing blank has to read
        // it another way.
        for (int c = 0; c < r.columnCount(); ++c)
            cells << Text(r.value(i, c)).trimmed();
        out << cells.join('|');
    }
    return out;
}

QStringList DataStepFixture::snapshot()
{
    QStringList out;
    // RDB$SYSTEM_FLAG is 0 for what users created, which leaves out the server's own tables.
    const DbResult t = db.query(QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY RDB$RELATION_NAME"));
    for (int i = 0; i < t.rowCount(); ++i) {
        const QString table = t.value(i, 0).toString();
        for (const QString& row : rows(QStringLiteral("SELECT * FROM %1").arg(table)))
            out << table + QStringLiteral(": ") + row;
    }
    // Some steps drop keys, which may change no row at all, so constraints are listed beside the
    // rows. The server's own tables are excluded by the start of their names.
    for (const QString& c : rows(QStringLiteral(
             "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONSTRAINT_TYPE) "
             "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$' "
             "AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$'")))
        out << QStringLiteral("constraint: ") + c;
    // SELECT * without ORDER BY promises no order; unsorted, two equal databases could give
    // different lists.
    out.sort();
    return out;
}

// Takes the state after the first run as the yardstick for the second. Whether the first run did
// the right thing is left to the caller's own expectations.
void DataStepFixture::runTwice(SchemaDataStep step)
{
    step(*ctx);
    const QStringList after = snapshot();
    // The count is compared, not whether the list is empty, so a failure of the first run is not
    // blamed on the second; TearDown reports it. Logged lines are not compared: a step may log the
    // same line in both runs.
    const qsizetype failuresBefore = ctx->failures.size();
    step(*ctx);
    EXPECT_EQ(snapshot(), after) << "the second run changed data";
    EXPECT_EQ(ctx->failures.size(), failuresBefore) << ctx->failures.join('\n').toStdString();
}
