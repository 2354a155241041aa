// Each schema routine on its own, on a real embedded database: the change made when
// it is missing, nothing done when it is there (whatever its type), and the failures
// that end in the day log.
#include "schema/SchemaRoutines.h"
#include "schema/tests/SchemaTestSupport.h"

#include "core/base/Config.h"

#include <gtest/gtest.h>

namespace {

// Runs the schema routines against a database of the test's own and judges them from two sides:
// what the system tables say afterwards and what the day log gained. A typical test builds its
// tables with db.exec, calls a routine through the session s, then reads the column back with
// type() or looks at the log from a DayLogMark. The mark must be taken after the preparing calls
// and before the call under test, since it decides which log lines count. An empty sent(mark)
// means no change was attempted; an "Erro" line means one was tried and refused. The naming of
// foreign keys is tested apart, from plain strings.
class Routines : public ::testing::Test
{
protected:
    // The statement lines that sent() reads are written under this switch. With it off, sent()
    // would find nothing and each "nothing was sent" check would pass without proving anything.
    void SetUp() override { Config().SQLLog = true; }
    // The setting lives outside the fixture, so it is put back for whatever test runs next in the
    // process.
    void TearDown() override { Config().SQLLog = false; }

    // Statements the routines sent to the server since `mark` (the SQLLog timing lines
    // carry each one after a carriage return).
    static QStringList sent(const DayLogMark& mark)
    {
        QStringList out;
        // section(..., 1) keeps everything after the first carriage return, so a statement that
        // itself contains carriage returns is not cut short.
        for (const QString& l : mark.grep(QStringLiteral("Open Query demorou (")))
            out << l.section(QLatin1Char('\r'), 1);
        // The routines look at the system tables before they act, and those reads are logged too.
        // Dropping the SELECTs leaves the statements that could change something, so an empty list
        // means the database was left alone.
        out.removeIf([](const QString& s) { return s.startsWith(QLatin1String("SELECT")); });
        return out;
    }

    // Describes a column as "type code/length or precision/null flag", read from the system
    // tables. VARCHAR(5) that may be null gives "37/5/0" and DATE NOT NULL gives "12/0/1"; types
    // with neither a character length nor a precision show 0 in the middle. A column that does not
    // exist yields an empty string, which the rename test relies on. Names must be given in upper
    // case, as the server stores unquoted ones.
    QString type(const QString& table, const QString& column)
    {
        return db.value(QStringLiteral(
                            "SELECT F.RDB$FIELD_TYPE || '/' || COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_PRECISION, 0) "
                            "|| '/' || COALESCE(RF.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                            "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = '%1' "
                            "AND RF.RDB$FIELD_NAME = '%2'")
                            .arg(table, column));
    }

    // Must stay declared before s: members are initialised in the order of declaration, and s is
    // bound to this object's session. Google Test builds a new fixture for each test, which is why
    // several tests can each create a table named T.
    ScratchDb db{QStringLiteral("routines")};
    SchemaSession& s = db.session();
};

TEST_F(Routines, AddTableCreatesTheTableWithItsDateColumnOnlyOnce)
{
    AddTable(s, QStringLiteral("ALERTMESSAGE"));
    // A count of 1 shows that the table starts with SYS_DATE alone; the other columns are left to
    // AddFieldTable.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ALERTMESSAGE'")),
              QStringLiteral("1"));
    EXPECT_EQ(type(QStringLiteral("ALERTMESSAGE"), QStringLiteral("SYS_DATE")), QStringLiteral("12/0/1"));
    // DEFAULT VALUES names no column, so the date read back can only come from the default that
    // AddTable put on SYS_DATE.
    db.exec(QStringLiteral("INSERT INTO ALERTMESSAGE DEFAULT VALUES"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT SYS_DATE FROM ALERTMESSAGE")), QDate::currentDate().toString(Qt::ISODate));

    DayLogMark mark;
    AddTable(s, QStringLiteral("ALERTMESSAGE"));
    EXPECT_TRUE(sent(mark).isEmpty());
    // The row inserted above is still there, so the second call did not drop and recreate the
    // table.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ALERTMESSAGE")), QStringLiteral("1"));
}

TEST_F(Routines, AddFieldTableAddsAMissingColumnAndNeverAltersAnExistingOne)
{
    db.exec(QStringLiteral("CREATE TABLE T (SYS_DATE DATE, A VARCHAR(5))"));
    AddFieldTable(s, QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("CHAR(1) DEFAULT 'A'"));
    // Type 14 with length 1 and flag 0: a CHAR(1) that still accepts null, because a DEFAULT alone
    // does not make a column NOT NULL.
    EXPECT_EQ(type(QStringLiteral("T"), QStringLiteral("B")), QStringLiteral("14/1/0"));

    DayLogMark mark;
    // The request differs from the existing VARCHAR(5) in both type and null flag. The column's
    // presence alone decides, so neither difference leads to a statement; changing a type is the
    // work of AddFieldModify.
    AddFieldTable(s, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("INTEGER NOT NULL"));
    EXPECT_TRUE(sent(mark).isEmpty());
    EXPECT_EQ(type(QStringLiteral("T"), QStringLiteral("A")), QStringLiteral("37/5/0"));
}

// The catalogue's "INTEGER NULL" is no Firebird syntax; the column is a plain one.
TEST_F(Routines, AddFieldTableTakesTheNullClauseAsThePlainType)
{
    db.exec(QStringLiteral("CREATE TABLE T (SYS_DATE DATE)"));
    DayLogMark mark;
    AddFieldTable(s, QStringLiteral("T"), QStringLiteral("CBL_ID"), QStringLiteral("INTEGER NULL"));
    // Flag 0 and type 8 show an ordinary nullable INTEGER; the check on the log after it makes
    // sure that no refused first attempt came before it.
    EXPECT_EQ(type(QStringLiteral("T"), QStringLiteral("CBL_ID")), QStringLiteral("8/0/0"));
    EXPECT_TRUE(mark.grep(QStringLiteral("Erro")).isEmpty());
}

// Adding a NOT NULL column to a table that already has rows leaves those rows without a value
// unless something fills them. The two rows here must end up with a value that fits the type, or
// with the column's own default where it has one.
TEST_F(Routines, NotNullColumnAddedToATableWithRowsLeavesNoNullBehind)
{
    db.exec(QStringLiteral("CREATE TABLE T (SYS_DATE DATE, K INTEGER)"));
    db.exec(QStringLiteral("INSERT INTO T (K) VALUES (1)"));
    db.exec(QStringLiteral("INSERT INTO T (K) VALUES (2)"));
    const struct {
        const char* column;
        const char* typeText;
        // The value expected in the old rows; nullptr stands for today's date, which cannot be
        // written as a constant, and not for "no value".
        const char* filled;
    } cases[] = {
        {"N", "INTEGER NOT NULL", "0"},
        {"V", "VARCHAR(10) NOT NULL", ""},
        {"D", "DATE NOT NULL", nullptr},
        {"S", "CHAR(1) DEFAULT 'A' NOT NULL", "A"},
    };
    for (const auto& c : cases) {
        AddFieldTable(s, QStringLiteral("T"), QLatin1String(c.column), QLatin1String(c.typeText));
        const QString col = QLatin1String(c.column);
        EXPECT_TRUE(type(QStringLiteral("T"), col).endsWith(QLatin1String("/1"))) << c.column;
        // Needed beside the MIN check below, because MIN skips nulls: one filled row out of two
        // would satisfy it.
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM T WHERE %1 IS NULL").arg(col)), QStringLiteral("0"));
        const QString expected = c.filled ? QLatin1String(c.filled) : QDate::currentDate().toString(Qt::ISODate);
        EXPECT_EQ(db.value(QStringLiteral("SELECT MIN(%1) FROM T").arg(col)), expected) << c.column;
    }
}

TEST_F(Routines, AddFieldTableOnAMissingTableIsLoggedByTheStatementRoutine)
{
    DayLogMark mark;
    AddFieldTable(s, QStringLiteral("NOSUCHTABLE"), QStringLiteral("A"), QStringLiteral("INTEGER"));
    // The statement stands between carriage returns in the log line, so the closing one in the
    // pattern pins the whole text of the ALTER, with nothing after INTEGER. One match means the
    // failure was logged once, not again by the calling routine.
    const QStringList failures = mark.grep(QStringLiteral("Erro na função OpenQuery - \rALTER TABLE NOSUCHTABLE ADD A INTEGER\r"));
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(Routines, PrimaryKeyIsAddedUnlessAnyListedColumnIsAlreadyAKeyColumn)
{
    db.exec(QStringLiteral("CREATE TABLE A (SYS_DATE DATE, X INTEGER NOT NULL, Y INTEGER NOT NULL)"));
    // The columns are declared NOT NULL beforehand because the server accepts no primary key over
    // a nullable column, and the routine does not set the flag itself.
    AddFieldPkTable(s, QStringLiteral("A"), QStringLiteral("X, Y"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'A' "
                                      "AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")),
              QStringLiteral("PK_A"));

    // An older database's key, named by the server, over one of the columns.
    db.exec(QStringLiteral("CREATE TABLE B (SYS_DATE DATE, X INTEGER NOT NULL PRIMARY KEY, Y INTEGER NOT NULL)"));
    DayLogMark mark;
    // The list is reversed and has no space after the comma, and only its second name, X, is in
    // the existing key. That one match is enough to hold the new key back, so the routine has to
    // split the list and test each name.
    AddFieldPkTable(s, QStringLiteral("B"), QStringLiteral("Y,X"));
    AddFieldPkTable(s, QStringLiteral("A"), QStringLiteral("X, Y"));
    EXPECT_TRUE(sent(mark).isEmpty());
    // INTEG_ is the prefix Firebird gives to constraints created without a name, so the original
    // key is still in place and was not replaced by PK_B.
    EXPECT_TRUE(db.value(QStringLiteral("SELECT RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'B' "
                                        "AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"))
                    .startsWith(QLatin1String("INTEG_")));
}

TEST_F(Routines, PrimaryKeyOverANullableColumnIsRefusedAndLogged)
{
    db.exec(QStringLiteral("CREATE TABLE C (SYS_DATE DATE, X INTEGER)"));
    DayLogMark mark;
    AddFieldPkTable(s, QStringLiteral("C"), QStringLiteral("X"));
    // The refusal comes from the server after the statement was sent. The pattern also fixes the
    // form of the text: the key is named PK_ plus the table, and the column list has a space
    // inside each parenthesis.
    EXPECT_EQ(mark.grep(QStringLiteral("Erro na função OpenQuery - \rALTER TABLE C ADD CONSTRAINT PK_C PRIMARY KEY ( X )")).size(), 1);
}

struct FkNameCase {
    // Becomes the suffix of the test's name, so it must be unique within the list and hold only
    // letters, digits and underscores.
    const char* name;
    const char* table;
    const char* columns;
    const char* ref;
    const char* expected; // nullptr: no constraint
};

// Has no database behind it: ForeignKeyName works out its answer from the three strings it is
// given.
class FkName : public ::testing::TestWithParam<FkNameCase> {};

TEST_P(FkName, FollowsTheNamingRules)
{
    const FkNameCase& c = GetParam();
    const std::optional<QString> name =
        ForeignKeyName(QLatin1String(c.table), QLatin1String(c.columns), QLatin1String(c.ref));
    if (!c.expected)
        EXPECT_FALSE(name.has_value()) << name.value_or(QString()).toStdString();
    else
        EXPECT_EQ(name.value_or(QStringLiteral("<none>")), QLatin1String(c.expected));
}

// The plain form is FK_, the table, then the first five letters of the referenced table: COMPANY
// to TEMPLATENF gives FK_COMPANY_TEMPL, and the shorter CITY is used whole. The exceptions partly
// keep names apart, since a constraint name can occur only once in a database. DRIVESALE and
// DRIVEMANIFEST both begin with DRIVE, so ITEMDRIVEMANIFEST takes DRI for one and DRIVE for the
// other. Likewise INVOICERETURN uses FK_DVSID_DRIVE for DVS_ID. DVC_ID to DRIVESERVICE gives no
// key from ITEMDRIVESERVICE but does from ACCOUNTRECEIVABLE, so the column alone does not settle
// it.
INSTANTIATE_TEST_SUITE_P(
    Rules, FkName,
    ::testing::Values(
        FkNameCase{"plain", "COMPANY", "TNF_MFEID", "TEMPLATENF", "FK_COMPANY_TEMPL"},
        FkNameCase{"short_reference", "COUNTER", "CIT_ID", "CITY", "FK_COUNTER_CITY"},
        FkNameCase{"payment_of_a_sale", "ACCOUNTRECEIVABLE", "PSP_ID, POS_ID, PST_ID", "POINTSALEXPAYMENT",
                   "FK_POINTSALEXPAYT"},
        FkNameCase{"payment_list_spaced_otherwise", "ORDEREXTRACT", "PSP_ID,POS_ID, PST_ID", "POINTSALEXPAYMENT",
                   "FK_POINTSALEXPAYT"},
        FkNameCase{"payment_other_columns", "ACCOUNTRECEIVABLE", "POS_ID, PST_ID", "POINTSALEXPAYMENT",
                   "FK_ACCOUNTRECEIVABLE_POINT"},
        FkNameCase{"return_invoice", "INVOICERETURN", "DVS_ID", "DRIVESALE", "FK_DVSID_DRIVE"},
        FkNameCase{"return_invoice_other_column", "INVOICERETURN", "DVB_ID", "DRIVEBUY", "FK_INVOICERETURN_DRIVE"},
        FkNameCase{"receivable_link", "ACCOUNTRECEIVABLE", "ACR_ID_LINK", "ACCOUNTRECEIVABLE", nullptr},
        FkNameCase{"payable_link", "ACCOUNTPAYABLE", "ACP_ID_LINK", "ACCOUNTPAYABLE", nullptr},
        FkNameCase{"service_column", "ITEMDRIVESERVICE", "DVC_ID", "DRIVESERVICE", nullptr},
        FkNameCase{"item_of_counter_sale", "ITEMPOINTSALE", "PRD_ID", "PRODUCT", nullptr},
        FkNameCase{"payment_table", "POINTSALEXPAYMENT", "PAY_ID", "PAYMENT", nullptr},
        FkNameCase{"stock_ledger", "PRODUCTXSTOCK", "PRD_ID", "PRODUCT", nullptr},
        FkNameCase{"manifest_item_to_invoice", "ITEMDRIVEMANIFEST", "DVS_ID", "DRIVESALE", "FK_ITEMDRIVEMANIFEST_DRI"},
        FkNameCase{"manifest_item_to_manifest", "ITEMDRIVEMANIFEST", "DVM_ID", "DRIVEMANIFEST", "FK_ITEMDRIVEMANIFEST_DRIVE"},
        FkNameCase{"receivable_to_service_despite_its_column", "ACCOUNTRECEIVABLE", "DVC_ID", "DRIVESERVICE",
                   "FK_ACCOUNTRECEIVABLE_IVESERVI"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Routines, ForeignKeyIsMadeOnceAndAnExistingKeyUnderAnotherNameCounts)
{
    db.exec(QStringLiteral("CREATE TABLE CITY (SYS_DATE DATE, CIT_ID INTEGER NOT NULL PRIMARY KEY)"));
    db.exec(QStringLiteral("CREATE TABLE COUNTER (SYS_DATE DATE, CIT_ID INTEGER, CIT2 INTEGER)"));
    // The inline REFERENCES leaves the naming to the server, so a search for FK_OTHER_CITY would
    // miss this key. The routine has to recognise it by its table and column.
    db.exec(QStringLiteral("CREATE TABLE OTHER (SYS_DATE DATE, CIT_ID INTEGER REFERENCES CITY (CIT_ID))"));
    AddFieldFkTable(s, QStringLiteral("COUNTER"), QStringLiteral("CIT_ID"), QStringLiteral("CITY"), QStringLiteral("CIT_ID"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_COUNTER_CITY'")),
              QStringLiteral("1"));

    DayLogMark mark;
    AddFieldFkTable(s, QStringLiteral("COUNTER"), QStringLiteral("CIT_ID"), QStringLiteral("CITY"), QStringLiteral("CIT_ID"));
    AddFieldFkTable(s, QStringLiteral("OTHER"), QStringLiteral("CIT_ID"), QStringLiteral("CITY"), QStringLiteral("CIT_ID"));
    // PRODUCTXSTOCK is not created in this database, so a statement about it would fail and be
    // logged. Silence shows that the routine stops when the naming rules give no constraint, as in
    // the stock_ledger case above.
    AddFieldFkTable(s, QStringLiteral("PRODUCTXSTOCK"), QStringLiteral("CIT_ID"), QStringLiteral("CITY"), QStringLiteral("CIT_ID"));
    EXPECT_TRUE(sent(mark).isEmpty());

    // A second key to the same table over another column wants the same name: refused.
    AddFieldFkTable(s, QStringLiteral("COUNTER"), QStringLiteral("CIT2"), QStringLiteral("CITY"), QStringLiteral("CIT_ID"));
    EXPECT_EQ(mark.grep(QStringLiteral("Erro na função OpenQuery - \rALTER TABLE COUNTER ADD CONSTRAINT FK_COUNTER_CITY "
                                       "FOREIGN KEY (CIT2)"))
                  .size(),
              1);
}

TEST_F(Routines, ForeignKeyToATableNotYetCreatedFailsLoggedAndIsMadeLater)
{
    db.exec(QStringLiteral("CREATE TABLE COMPANY (SYS_DATE DATE, TNF_MFEID INTEGER)"));
    DayLogMark mark;
    // The referenced table does not exist yet, so the server refuses the key and the attempt is
    // logged once. Nothing remembers the failure: the same call further down, after TEMPLATENF is
    // created, makes the key. That is how a later run completes what an earlier one could not.
    AddFieldFkTable(s, QStringLiteral("COMPANY"), QStringLiteral("TNF_MFEID"), QStringLiteral("TEMPLATENF"), QStringLiteral("TNF_ID"));
    EXPECT_EQ(mark.grep(QStringLiteral("Erro na função OpenQuery - \rALTER TABLE COMPANY ADD CONSTRAINT FK_COMPANY_TEMPL")).size(), 1);
    // TNF_ID has to be a primary or unique key here, as the server accepts a foreign key only to
    // such a column.
    db.exec(QStringLiteral("CREATE TABLE TEMPLATENF (SYS_DATE DATE, TNF_ID INTEGER NOT NULL PRIMARY KEY)"));
    AddFieldFkTable(s, QStringLiteral("COMPANY"), QStringLiteral("TNF_MFEID"), QStringLiteral("TEMPLATENF"), QStringLiteral("TNF_ID"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_COMPANY_TEMPL'")),
              QStringLiteral("1"));
}

TEST_F(Routines, RenameMovesTheColumnWithItsValuesOnlyWhileTheNewNameIsFree)
{
    db.exec(QStringLiteral("CREATE TABLE I (SYS_DATE DATE, Q INTEGER NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO I (Q) VALUES (7)"));
    RenameFieldTable(s, QStringLiteral("I"), QStringLiteral("Q"), QStringLiteral("QOLD"));
    // Puts a new Q beside QOLD, the state a database is in once the change of type has been
    // carried out. A repeated rename must then leave both columns alone.
    AddFieldTable(s, QStringLiteral("I"), QStringLiteral("Q"), QStringLiteral("FLOAT"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT QOLD FROM I")), QStringLiteral("7"));

    DayLogMark mark;
    RenameFieldTable(s, QStringLiteral("I"), QStringLiteral("Q"), QStringLiteral("QOLD"));
    EXPECT_TRUE(sent(mark).isEmpty());
    // Still the FLOAT column added after the first rename; had Q been moved again, this would be
    // empty.
    EXPECT_EQ(type(QStringLiteral("I"), QStringLiteral("Q")), QStringLiteral("10/0/0"));
}

// A column the script itself created with the new type must stay where the programs
// read it; only the earlier layout's column moves.
TEST_F(Routines, RenameWithAnEarlierTypeMovesOnlyAColumnOfThatType)
{
    db.exec(QStringLiteral("CREATE TABLE OLDLAYOUT (SYS_DATE DATE, CODFISCAL VARCHAR(12))"));
    db.exec(QStringLiteral("CREATE TABLE NEWLAYOUT (SYS_DATE DATE, CODFISCAL VARCHAR(20))"));
    db.exec(QStringLiteral("INSERT INTO NEWLAYOUT (CODFISCAL) VALUES ('X')"));
    db.exec(QStringLiteral("CREATE TABLE NOCOLUMN (SYS_DATE DATE)"));
    DayLogMark mark;
    // One table for each outcome: CODFISCAL with the earlier type is moved, with another length it
    // stays, and a table without the column is passed over. The single statement expected below
    // confirms that the last two caused none.
    for (const char* t : {"OLDLAYOUT", "NEWLAYOUT", "NOCOLUMN"})
        RenameFieldTable(s, QLatin1String(t), QStringLiteral("CODFISCAL"), QStringLiteral("CODFISCALOLD"),
                         QStringLiteral("VARCHAR(12)"));
    EXPECT_FALSE(type(QStringLiteral("OLDLAYOUT"), QStringLiteral("CODFISCALOLD")).isEmpty());
    EXPECT_TRUE(type(QStringLiteral("NEWLAYOUT"), QStringLiteral("CODFISCALOLD")).isEmpty());
    EXPECT_EQ(db.value(QStringLiteral("SELECT CODFISCAL FROM NEWLAYOUT")), QStringLiteral("X"));
    EXPECT_EQ(sent(mark), QStringList{QStringLiteral("ALTER TABLE OLDLAYOUT ALTER CODFISCAL TO CODFISCALOLD")});
    // With an earlier type given, a missing column is not an error. Without one, as in the next
    // test, the rename is sent anyway and the server's refusal is logged.
    EXPECT_TRUE(mark.grep(QStringLiteral("Erro")).isEmpty());
}

TEST_F(Routines, RenameOfAColumnThatIsNowhereIsLogged)
{
    db.exec(QStringLiteral("CREATE TABLE I (SYS_DATE DATE)"));
    DayLogMark mark;
    RenameFieldTable(s, QStringLiteral("I"), QStringLiteral("Q"), QStringLiteral("QOLD"));
    // Neither Q nor QOLD exists. Since only a taken new name holds the rename back, the statement
    // goes out and fails, which leaves a trace of a column that should have been there.
    EXPECT_EQ(mark.grep(QStringLiteral("Erro na função OpenQuery - \rALTER TABLE I ALTER Q TO QOLD")).size(), 1);
}

TEST_F(Routines, ModifyWidensKeepingValuesAndSendsNothingForTheSameType)
{
    db.exec(QStringLiteral("CREATE TABLE P (SYS_DATE DATE, PORT VARCHAR(12))"));
    db.exec(QStringLiteral("INSERT INTO P (PORT) VALUES ('COM1')"));
    AddFieldModify(s, QStringLiteral("P"), QStringLiteral("PORT"), QStringLiteral("VARCHAR(500)"));
    EXPECT_EQ(type(QStringLiteral("P"), QStringLiteral("PORT")), QStringLiteral("37/500/0"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT PORT FROM P")), QStringLiteral("COM1"));

    DayLogMark mark;
    AddFieldModify(s, QStringLiteral("P"), QStringLiteral("PORT"), QStringLiteral("VARCHAR(500)"));
    EXPECT_TRUE(sent(mark).isEmpty());
    // A column that is not there cannot match the wanted type, so the ALTER is sent and its
    // failure logged; AddFieldModify does not create the column.
    AddFieldModify(s, QStringLiteral("P"), QStringLiteral("NOPE"), QStringLiteral("VARCHAR(100)"));
    EXPECT_EQ(mark.grep(QStringLiteral("Erro na função OpenQuery - \rALTER TABLE P ALTER NOPE TYPE VARCHAR(100)")).size(), 1);
}

// The type read back from the system tables must compare equal to the text that
// made the column, or every rerun would alter every listed column again.
TEST_F(Routines, EveryCatalogueTypeReadsBackAsTheSameType)
{
    // Each entry becomes a column of its own, C1, C2 and so on in this order. A type newly used by
    // the upgrade steps belongs here, so that its reading back is covered too.
    const char* const types[] = {
        "INTEGER", "SMALLINT", "BIGINT", "FLOAT", "DOUBLE PRECISION", "DATE", "TIME", "TIMESTAMP",
        "CHAR(1) DEFAULT 'N'", "CHAR(2)", "VARCHAR(1)", "VARCHAR(2000)", "DECIMAL(10,2)", "DECIMAL(15,4)",
        "NUMERIC(15,2)", "NUMERIC(4,2)", "NUMERIC(18,0)", "DECIMAL(5,3)", "BLOB SUB_TYPE 0 SEGMENT SIZE 80",
        "BLOB SUB_TYPE 1", "BLOB", "INTEGER NOT NULL", "DATE DEFAULT CURRENT_DATE NOT NULL", "INTEGER NULL",
    };
    db.exec(QStringLiteral("CREATE TABLE TY (SYS_DATE DATE)"));
    int n = 0;
    for (const char* t : types)
        AddFieldTable(s, QStringLiteral("TY"), QStringLiteral("C%1").arg(++n), QLatin1String(t));
    DayLogMark mark;
    // The count must start again at 0 so that the second pass pairs each column with the type it
    // was created from.
    n = 0;
    for (const char* t : types)
        AddFieldModify(s, QStringLiteral("TY"), QStringLiteral("C%1").arg(++n), QString::fromLatin1(t).section(QStringLiteral(" DEFAULT"), 0, 0).remove(QStringLiteral(" NOT NULL")));
    EXPECT_TRUE(sent(mark).isEmpty()) << sent(mark).join(QLatin1Char('\n')).toStdString();
}

TEST_F(Routines, NotNullFlagIsSetAfterFillingDefaultsAndClearedAgain)
{
    db.exec(QStringLiteral("CREATE TABLE S (SYS_DATE DATE, ST CHAR(1) DEFAULT 'A', K INTEGER)"));
    // An explicit NULL is stored as null even though the column has a default, which gives
    // SetNotNullField a row to fill before it can set the flag.
    db.exec(QStringLiteral("INSERT INTO S (ST, K) VALUES (NULL, 1)"));
    SetNotNullField(s, QStringLiteral("S"), QStringLiteral("ST"));
    EXPECT_EQ(type(QStringLiteral("S"), QStringLiteral("ST")), QStringLiteral("14/1/1"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT ST FROM S")), QStringLiteral("A"));

    DayLogMark mark;
    // Four calls with nothing to do: a flag already set, a flag already clear, and a missing
    // column for each routine. Unlike AddFieldModify, these two pass over a missing column without
    // sending or logging anything.
    SetNotNullField(s, QStringLiteral("S"), QStringLiteral("ST"));
    DropNotNullField(s, QStringLiteral("S"), QStringLiteral("K"));
    SetNotNullField(s, QStringLiteral("S"), QStringLiteral("ABSENT"));
    DropNotNullField(s, QStringLiteral("S"), QStringLiteral("ABSENT"));
    EXPECT_TRUE(sent(mark).isEmpty());

    DropNotNullField(s, QStringLiteral("S"), QStringLiteral("ST"));
    EXPECT_EQ(type(QStringLiteral("S"), QStringLiteral("ST")), QStringLiteral("14/1/0"));
    // Succeeds only if the server really accepts nulls again, so it tests the dropped flag in use
    // and not just in the system tables.
    db.exec(QStringLiteral("INSERT INTO S (ST, K) VALUES (NULL, 2)"));

    // Nulls and no default: the flag cannot be set, and the log says where.
    db.exec(QStringLiteral("INSERT INTO S (ST, K) VALUES ('A', NULL)"));
    // K holds 1, 2 and one null, and has no default to fill it from. The routine counts the rows
    // without a value, reports that 1 in the log and leaves the flag at 0.
    SetNotNullField(s, QStringLiteral("S"), QStringLiteral("K"));
    EXPECT_EQ(mark.grep(QStringLiteral("Coluna S.K com 1 linha(s) sem valor: NOT NULL não aplicado")).size(), 1);
    EXPECT_EQ(type(QStringLiteral("S"), QStringLiteral("K")).section(QLatin1Char('/'), 2), QStringLiteral("0"));

    // The walk's fills: a neutral value for a plain column, keys of their own for a
    // table's key column, nothing for a column that points at another table.
    CreateSequencesTable(db);
    db.exec(QStringLiteral("CREATE TABLE F (SYS_DATE DATE, N VARCHAR(5), ID INTEGER, REF INTEGER)"));
    db.exec(QStringLiteral("INSERT INTO F (N, ID, REF) VALUES (NULL, NULL, NULL)"));
    db.exec(QStringLiteral("INSERT INTO F (N, ID, REF) VALUES ('x', 4, 1)"));
    // Leaves F with one ID in use, 4, and two rows without one; REF is null in the first row only.
    db.exec(QStringLiteral("INSERT INTO F (N, ID, REF) VALUES (NULL, NULL, 2)"));
    SetNotNullField(s, QStringLiteral("F"), QStringLiteral("N"), NullFill::Neutral);
    // New keys continue above the highest one present: with 4 taken, the two empty rows get 5 and
    // 6. The SEQUENCES row must end at 6 as well, or the next key handed out from it would repeat
    // one of these.
    SetNotNullField(s, QStringLiteral("F"), QStringLiteral("ID"), NullFill::Keys);
    SetNotNullField(s, QStringLiteral("F"), QStringLiteral("REF"), NullFill::None);
    db.reopen();
    // Each row is written as N, ID and REF run together, in the order of ID. "x41" is the
    // untouched row x, 4, 1; "5-" has an empty N, key 5 and a REF still null; "62" has an empty N,
    // key 6 and REF 2.
    EXPECT_EQ(db.value(QStringLiteral("SELECT LIST(COALESCE(N, '-') || ID || COALESCE(REF, '-'), ' ') "
                                      "FROM (SELECT N, ID, REF FROM F ORDER BY ID)")),
              QStringLiteral("x41 5- 62"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'ID'")), QStringLiteral("6"));
    EXPECT_EQ(type(QStringLiteral("F"), QStringLiteral("N")).section(QLatin1Char('/'), 2), QStringLiteral("1"));
    EXPECT_EQ(type(QStringLiteral("F"), QStringLiteral("ID")).section(QLatin1Char('/'), 2), QStringLiteral("1"));
    // With NullFill::None the null in REF stays, so the column cannot become NOT NULL. An invented
    // value could point at a row that does not exist in the other table.
    EXPECT_EQ(type(QStringLiteral("F"), QStringLiteral("REF")).section(QLatin1Char('/'), 2), QStringLiteral("0"));
}

TEST_F(Routines, ATestThatCannotBeReadIsLoggedInTheRoutinesOwnWords)
{
    // With the connection closed, the first look at the system tables already fails in each
    // routine, before there is any statement to send. This is the failure the routines log
    // themselves, as opposed to the "Erro na função OpenQuery" lines of a refused statement.
    db.db().close();
    DayLogMark mark;
    AddTable(s, QStringLiteral("A"));
    AddFieldTable(s, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("INTEGER"));
    AddFieldPkTable(s, QStringLiteral("A"), QStringLiteral("B"));
    AddFieldFkTable(s, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("B"));
    AddFieldModify(s, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("INTEGER"));
    RenameFieldTable(s, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    QStringList heads;
    for (const QString& l : mark.grep(QStringLiteral("Erro ao Executar ")))
        heads << l.section(QLatin1Char('('), 0, 0);
    // The heads come in the order of the six calls. The last one belongs to RenameFieldTable,
    // whose message carries the name AddFieldModify, so that name is expected twice.
    EXPECT_EQ(heads, (QStringList{"Erro ao Executar AddTable", "Erro ao Executar AddFieldTable",
                                  "Erro ao Executar AddFieldPkTable", "Erro ao Executar AddFieldFkTable",
                                  "Erro ao Executar AddFieldModify", "Erro ao Executar AddFieldModify"}));
}

} // namespace
