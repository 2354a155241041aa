/*
 * Checks how named markers in SQL are rewritten as positional ones. Each table row holds a
 * statement with the text, names and marker indexes expected from it, and one test passes every
 * row through ParseNamedParameters and compares all three results. Statements with nothing to bind
 * must come back unchanged with both lists empty.
 */
#include "platform/db/DbNamedParams.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char* sql;
    const char* rewritten;
    // Distinct names in order of first use, folded to upper case: :b is listed as B.
    QStringList names;
    // One entry per ? in the rewritten text, indexing names: :V, :V, :W gives names V, W and
    // markers 0, 0, 1.
    QList<int> markers;
};

// Existing ? marks are named by position, "1" and "2". In EXECUTE BLOCK only the header's :NAME is
// a parameter; :P and :R in the body are the block's own variables and must stay.
const Case cases[] = {
    {"plain", "SELECT * FROM T WHERE A = :A AND B = :b", "SELECT * FROM T WHERE A = ? AND B = ?", {"A", "B"}, {0, 1}},
    {"same_name_twice", "UPDATE T SET X = :V WHERE Y = :V OR Z = :W", "UPDATE T SET X = ? WHERE Y = ? OR Z = ?", {"V", "W"}, {0, 0, 1}},
    {"colon_in_literal", "SELECT ':A', 'it''s :B' FROM T WHERE C = :C", "SELECT ':A', 'it''s :B' FROM T WHERE C = ?", {"C"}, {0}},
    {"colon_in_quoted_identifier", "SELECT \"X:Y\" FROM T WHERE A=:A", "SELECT \"X:Y\" FROM T WHERE A=?", {"A"}, {0}},
    {"comments", "SELECT 1 -- :NOT\nFROM T /* :NOR */ WHERE A = :A", "SELECT 1 -- :NOT\nFROM T /* :NOR */ WHERE A = ?", {"A"}, {0}},
    {"q_string", "SELECT q'{ :X' }' FROM T WHERE A = :A", "SELECT q'{ :X' }' FROM T WHERE A = ?", {"A"}, {0}},
    {"time_literal", "SELECT * FROM T WHERE H = '10:30:00'", "SELECT * FROM T WHERE H = '10:30:00'", {}, {}},
    {"positional_marks", "INSERT INTO T VALUES (?, ?)", "INSERT INTO T VALUES (?, ?)", {"1", "2"}, {0, 1}},
    {"ddl_left_alone", "CREATE PROCEDURE P AS DECLARE X INT; BEGIN X = :X; END", "CREATE PROCEDURE P AS DECLARE X INT; BEGIN X = :X; END", {}, {}},
    {"ddl_after_blank_and_comment", "  /* x */ create or alter trigger T for X as begin new.a = :b; end", "  /* x */ create or alter trigger T for X as begin new.a = :b; end", {}, {}},
    {"execute_block_header_only",
     "EXECUTE BLOCK (P VARCHAR(10) = :NAME) RETURNS (R INT) AS BEGIN SELECT 1 FROM T WHERE N = :P INTO :R; SUSPEND; END",
     "EXECUTE BLOCK (P VARCHAR(10) = ?) RETURNS (R INT) AS BEGIN SELECT 1 FROM T WHERE N = :P INTO :R; SUSPEND; END",
     {"NAME"}, {0}},
    {"identifier_with_dollar", "SELECT * FROM RDB$DATABASE WHERE 1 = :P$1", "SELECT * FROM RDB$DATABASE WHERE 1 = ?", {"P$1"}, {0}},
};

} // namespace

TEST(NamedParameters, RewritesMarkersOutsideLiteralsCommentsAndBodies)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DbNamedSql r = ParseNamedParameters(QString::fromUtf8(c.sql));
        EXPECT_EQ(r.sql.toStdString(), std::string(c.rewritten));
        EXPECT_EQ(r.names, c.names);
        EXPECT_EQ(r.markers, c.markers);
    }
}
