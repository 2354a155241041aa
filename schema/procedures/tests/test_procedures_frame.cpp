// The procedures as the library creates them on a shop database, and what their
// callers see of a run.
#include "schema/procedures/tests/ProcedureFixture.h"

#include "schema/SchemaLibrary.h"
#include "schema/SchemaProcedures.h"
#include "schema/tests/SchemaTestSupport.h"

#include <QFile>

namespace {

using Frame = ProcedureTest;

// The log-on, the SQL tool and the backup drop the procedures and create them again:
// some are created afresh, the ones others still call are altered where they stand.
TEST_F(Frame, CreatedProcedureOnAnUpgradedDatabaseCreatesEveryProcedureWithoutAFailureLine)
{
    db.close();
    WriteZafirantaIni(path);
    EXPECT_EQ(ZafirantaLib::DropProcedure(path), 0);
    DayLogMark mark;
    EXPECT_EQ(ZafirantaLib::CreatedProcedure(path), 0);
    WriteZafirantaIni(QString());
    QStringList progress;
    for (const ProcedureCreator& c : ProcedureCreators())
        progress << QLatin1String(c.creator);
    EXPECT_EQ(mark.lines(), progress);

    db.open(paramsFor(path));
    QStringList names;
    for (const ProcedureCreator& c : ProcedureCreators())
        names << QLatin1String(c.procedure);
    names.sort();
    EXPECT_EQ(rows(QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
                                  "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")),
              names);
}

// The point of sale, the stock browser and the Sintegra run take a run that reports
// affected rows for a failure.
TEST_F(Frame, ExecutedProceduresReportNoAffectedRowsWhileTheyWriteRows)
{
    insertSale({.items = {{.product = 100, .quantity = QStringLiteral("2")}},
                .payments = {{.row = 1, .form = 1, .value = QStringLiteral("20.00")}}});
    EXPECT_EQ(db.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 1, 1)")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")), QStringLiteral("1"));
    EXPECT_EQ(db.execute(QStringLiteral("EXECUTE PROCEDURE SP_ZERASTOCK(1, 0)")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")), QStringLiteral("2"));
}

} // namespace
