// The step-list reader and the type comparison it relies on.
#include "schema/SchemaDataSteps.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaTypes.h"
#include "schema/tests/SchemaTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks how step-list text becomes steps, and how the text of a column type is reduced to a form
// that can be compared. A table of single lines goes through SchemaStepList::parse, and each must
// end either as one step with its kind, fields and origin, or as one error and no step. Further
// tests cover line numbers, the order of files from several folders, and the compiled-in list,
// whose CALL steps are looked up among the data steps. The type tests work on plain strings, and
// no test here depends on another.
struct ParseCase {
    const char* name;
    const char* line;
    bool valid;
    // Compared for valid rows only. A rejected row carries Sql and an empty args list as filler,
    // because the test returns before it reads either.
    SchemaStepKind kind;
    QStringList args;
};

class StepLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StepLine, ReadsOrRejects)
{
    const ParseCase& c = GetParam();
    const SchemaStepList list = SchemaStepList::parse(QString::fromUtf8(c.line), QStringLiteral("t.steps"));
    if (!c.valid) {
        EXPECT_TRUE(list.steps.isEmpty());
        // A bad line gives one message and leaves no half-read step behind. The count must stop
        // the test when it is wrong, since first() below needs an element.
        ASSERT_EQ(list.errors.size(), 1);
        EXPECT_TRUE(list.errors.first().startsWith(QStringLiteral("t.steps:1: "))) << list.errors.first().toStdString();
        return;
    }
    ASSERT_TRUE(list.errors.isEmpty()) << list.errors.join(QLatin1Char('\n')).toStdString();
    // Stops the test on a wrong count, because the checks below index the first step.
    ASSERT_EQ(list.steps.size(), 1);
    EXPECT_EQ(list.steps[0].kind, c.kind);
    EXPECT_EQ(list.steps[0].args, c.args);
    EXPECT_EQ(list.steps[0].origin, QStringLiteral("t.steps:1"));
}

// Fields are split at tabs, so the comma list of a PK and the clauses of a type each stay one
// argument. In doubled_tab_and_crlf the run of two tabs leaves no empty field and the final
// carriage return is dropped, giving two arguments. SQL differs: what follows its first tab is one
// argument, inner tabs included, yet a statement of blanks alone is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, StepLine,
    ::testing::Values(
        ParseCase{"table", "TABLE\tCOMPANY", true, SchemaStepKind::Table, {"COMPANY"}},
        ParseCase{"field_type_with_clauses", "FIELD\tCOMPANY\tCOP_STATUS\tCHAR(1) DEFAULT 'A' NOT NULL", true,
                  SchemaStepKind::Field, {"COMPANY", "COP_STATUS", "CHAR(1) DEFAULT 'A' NOT NULL"}},
        ParseCase{"pk_list", "PK\tPOINTSALE\tPOS_ID, PST_ID", true, SchemaStepKind::Pk, {"POINTSALE", "POS_ID, PST_ID"}},
        ParseCase{"fk", "FK\tCOMPANY\tTNF_MFEID\tTEMPLATENF\tTNF_ID", true, SchemaStepKind::Fk,
                  {"COMPANY", "TNF_MFEID", "TEMPLATENF", "TNF_ID"}},
        ParseCase{"rename_three", "RENAME\tITEMDRIVESALE\tIDS_QUANTIDY\tIDS_QUANTIDYOLD", true, SchemaStepKind::Rename,
                  {"ITEMDRIVESALE", "IDS_QUANTIDY", "IDS_QUANTIDYOLD"}},
        ParseCase{"rename_earlier_type", "RENAME\tPRODUCT\tPRD_CODFISCAL\tPRD_CODFISCALOLD\tVARCHAR(12)", true,
                  SchemaStepKind::Rename, {"PRODUCT", "PRD_CODFISCAL", "PRD_CODFISCALOLD", "VARCHAR(12)"}},
        ParseCase{"modify", "MODIFY\tPOSXSETTIGNS\tPST_PORT\tVARCHAR(500)", true, SchemaStepKind::Modify,
                  {"POSXSETTIGNS", "PST_PORT", "VARCHAR(500)"}},
        ParseCase{"not_null_flags", "SETNOTNULL\tPOSXSETTIGNS\tPST_ID", true, SchemaStepKind::SetNotNull,
                  {"POSXSETTIGNS", "PST_ID"}},
        ParseCase{"sql_keeps_its_tabs", "SQL\tCREATE INDEX A_IDX1 ON A\t(X)", true, SchemaStepKind::Sql,
                  {"CREATE INDEX A_IDX1 ON A\t(X)"}},
        ParseCase{"call", "CALL\tFillCsosn", true, SchemaStepKind::Call, {"FillCsosn"}},
        ParseCase{"doubled_tab_and_crlf", "DROPNOTNULL\t\tITEMDRIVESALE\tIDS_QUANTIDYOLD\r", true,
                  SchemaStepKind::DropNotNull, {"ITEMDRIVESALE", "IDS_QUANTIDYOLD"}},
        ParseCase{"unknown_step", "COLUMN\tA\tB\tINTEGER", false, SchemaStepKind::Sql, {}},
        ParseCase{"too_few_fields", "FIELD\tCOMPANY\tCOP_NAME", false, SchemaStepKind::Sql, {}},
        ParseCase{"too_many_fields", "TABLE\tA\tB", false, SchemaStepKind::Sql, {}},
        ParseCase{"lower_case_name", "TABLE\tcompany", false, SchemaStepKind::Sql, {}},
        ParseCase{"blanks_instead_of_tab", "FIELD COMPANY COP_NAME VARCHAR(60)", false, SchemaStepKind::Sql, {}},
        ParseCase{"bad_name_in_list", "PK\tA\tX, y", false, SchemaStepKind::Sql, {}},
        ParseCase{"empty_statement", "SQL\t  ", false, SchemaStepKind::Sql, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StepList, SkipsNotesAndNumbersLinesOfTheFile)
{
    const SchemaStepList list = SchemaStepList::parse(
        QStringLiteral("# notes\n\n   \nTABLE\tA\n# more\nFIELD\tA\tX\tINTEGER\n"), QStringLiteral("x.steps"));
    ASSERT_EQ(list.steps.size(), 2);
    EXPECT_EQ(list.steps[1].origin, QStringLiteral("x.steps:6"));
}

TEST(StepList, FilesOfSeveralFoldersRunInTheOrderOfTheirNames)
{
    // The folders are passed with b before a, so neither the order of the arguments nor that of
    // the full paths can stand in for the order of the file names.
    const QStringList files = SchemaStepList::stepFiles({FixtureDir(QStringLiteral("steps-b")),
                                                         FixtureDir(QStringLiteral("steps-a"))});
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, (QStringList{"10-first.steps", "20-second.steps", "30-third.steps"}));
}

// The compiled-in list is what every shop database is upgraded with: a typo in any
// catalogue file must fail here, not at a customer's log-on.
TEST(StepList, CompiledInListReadsWithoutErrorsAndEveryCallHasItsStep)
{
    const SchemaStepList& list = SchemaStepList::builtIn();
    EXPECT_TRUE(list.errors.isEmpty()) << list.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(list.steps.size(), 200);
    // The origin carries the bare file name and the line, so these two checks pin which catalogue
    // file opens the list and which one closes it.
    EXPECT_EQ(list.steps.first().origin, QStringLiteral("00-base.steps:8"));
    EXPECT_TRUE(list.steps.last().origin.startsWith(QStringLiteral("99-base.steps:")));
    for (const SchemaStep& s : list.steps) {
        if (s.kind == SchemaStepKind::Call) {
            // A CALL step holds only a name, so parsing cannot tell whether a function stands
            // behind it. The lookup does, and gives a null pointer for an unknown name.
            EXPECT_NE(FindDataStep(s.args[0]), nullptr) << s.origin.toStdString() << " " << s.args[0].toStdString();
        }
    }
}

// Two spellings of one type must give equal text, or a comparison would report a difference that
// is not there. Defaults are therefore written out: NUMERIC(10) gains scale 0, CHAR gains length 1
// and BLOB gains sub-type 0. Text that is no type gives an empty string.
TEST(TypeText, CanonicalFormIgnoresClausesAndSynonyms)
{
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"VARCHAR(20) DEFAULT 'A' NOT NULL", "VARCHAR(20)"},
        {"varchar( 20 )", "VARCHAR(20)"},
        {"INTEGER NULL", "INTEGER"},
        {"INT", "INTEGER"},
        {"DATE DEFAULT CURRENT_DATE NOT NULL", "DATE"},
        {"DECIMAL(10,2)", "DECIMAL(10,2)"},
        {"NUMERIC(15, 2)", "NUMERIC(15,2)"},
        {"NUMERIC(10)", "NUMERIC(10,0)"},
        {"CHAR", "CHAR(1)"},
        {"CHARACTER VARYING(30)", "VARCHAR(30)"},
        {"DOUBLE PRECISION", "DOUBLE PRECISION"},
        {"BLOB SUB_TYPE 0 SEGMENT SIZE 80", "BLOB SUB_TYPE 0"},
        {"BLOB SUB_TYPE TEXT", "BLOB SUB_TYPE 1"},
        {"BLOB", "BLOB SUB_TYPE 0"},
        {"type of the earlier column", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalTypeText(QString::fromUtf8(c.text)), QString::fromUtf8(c.canonical)) << c.text;
}

// Only a NULL standing alone as a clause goes. The same word after NOT or DEFAULT is part of that
// clause, and removing it would change the meaning or leave the clause broken.
TEST(TypeText, BareNullIsDroppedButNotNullAndDefaultNullStay)
{
    EXPECT_EQ(FirebirdTypeText(QStringLiteral("INTEGER NULL")), QStringLiteral("INTEGER"));
    EXPECT_EQ(FirebirdTypeText(QStringLiteral("INTEGER NOT NULL")), QStringLiteral("INTEGER NOT NULL"));
    EXPECT_EQ(FirebirdTypeText(QStringLiteral("INTEGER DEFAULT NULL")), QStringLiteral("INTEGER DEFAULT NULL"));
    EXPECT_EQ(FirebirdTypeText(QStringLiteral("CHAR(1) DEFAULT 'A' NULL")), QStringLiteral("CHAR(1) DEFAULT 'A'"));
}

} // namespace
