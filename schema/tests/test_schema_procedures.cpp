// The procedure frame: the drop list, the creators in their order with their progress
// and failure lines, the runs of SP_AGRUPAPRODUTO and SP_UPDSEQUENCE.
#include "schema/SchemaProcedures.h"
#include "schema/tests/SchemaTestSupport.h"


#include <gtest/gtest.h>

namespace {

QStringList creatorNames()
{
    QStringList out;
    for (const ProcedureCreator& c : ProcedureCreators())
        out << QLatin1String(c.creator);
    return out;
}

// Small stand-ins with the real names: SP_UPDSEQUENCE and SP_AGRUPAPRODUTO call
// SP_SEQUENCES, as the real ones do, and leave a trace when the frame runs them.
QString testText(const QString& name)
{
    if (name == QLatin1String("SP_SEQUENCES"))
        return QStringLiteral("\r\n  CREATE OR ALTER PROCEDURE SP_SEQUENCES (N INTEGER) RETURNS (V INTEGER) AS\r\n"
                              "BEGIN V = N + 1; SUSPEND; END\r\n\t ");
    if (name == QLatin1String("SP_UPDSEQUENCE"))
        return QStringLiteral("CREATE OR ALTER PROCEDURE SP_UPDSEQUENCE AS DECLARE X INTEGER; BEGIN "
                              "SELECT V FROM SP_SEQUENCES(1) INTO :X; INSERT INTO TRACE (WHAT) VALUES ('UPD'); END");
    if (name == QLatin1String("SP_AGRUPAPRODUTO"))
        return QStringLiteral("CREATE OR ALTER PROCEDURE SP_AGRUPAPRODUTO AS DECLARE X INTEGER; BEGIN "
                              "SELECT V FROM SP_SEQUENCES(2) INTO :X; INSERT INTO TRACE (WHAT) VALUES ('AGRUPA'); END");
    if (name == QLatin1String("SP_ZERASTOCK"))
        return QStringLiteral("CREATE OR ALTER PROCEDURE SP_ZERASTOCK AS BEGIN UPDATE NOSUCHTABLE SET X = 1; END");
    return QString();
}

// A first upgrade meets none of them: the day log holds no failed drop that a user
// would take for a fault.
TEST(Procedures, DropOnADatabaseWithoutThemSendsAndLogsNothing)
{
    ScratchDb db(QStringLiteral("drop"));
    DayLogMark mark;
    DropProcedures(db.session());
    EXPECT_TRUE(mark.grep(QStringLiteral("DROP PROCEDURE")).isEmpty()) << mark.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(Procedures, CreatorsWithoutTextsStillWriteEveryProgressLineInOrder)
{
    ScratchDb db(QStringLiteral("notexts"));
    DayLogMark mark;
    CreateProcedures(db.session(), [](const QString&) { return QString(); });
    const QStringList lines = mark.lines();
    QStringList progress;
    for (const QString& l : lines)
        if (creatorNames().contains(l))
            progress << l;
    EXPECT_EQ(progress, creatorNames());
    ASSERT_EQ(lines.size(), 2 * creatorNames().size() + 1);
    // Each failure line comes right before its creator's progress line.
    EXPECT_EQ(lines[0], QStringLiteral("ERRO AO CRIAR SP_SEQUENCES( texto de SP_SEQUENCES não encontrado na biblioteca)"));
    EXPECT_EQ(lines[28], QStringLiteral("ERRO AO EXECUTAR AddSp_DeleteStageSale( texto de SP_DELETESTAGESALES não encontrado na biblioteca)"));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Erro ao Executar EXECUTE PROCEDURE SP_UPDSEQUENCE ( ")));
}

TEST(Procedures, CreatedProceduresAreRunAndReplacedInPlaceWhileOthersStillCallThem)
{
    ScratchDb db(QStringLiteral("create"));
    db.exec(QStringLiteral("CREATE TABLE TRACE (WHAT VARCHAR(10))"));
    DayLogMark mark;
    CreateProcedures(db.session(), testText);
    EXPECT_EQ(db.value(QStringLiteral("SELECT LIST(WHAT, ',') FROM TRACE")), QStringLiteral("AGRUPA,UPD"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME IN "
                                      "('SP_SEQUENCES', 'SP_UPDSEQUENCE', 'SP_AGRUPAPRODUTO', 'SP_ZERASTOCK')")),
              QStringLiteral("3"));
    EXPECT_EQ(mark.grep(QStringLiteral("ERRO AO CRIAR SP_ZERASTOCK( ")).size(), 1);
    EXPECT_TRUE(mark.grep(QStringLiteral("SP_SEQUENCES(")).isEmpty());

    // SP_UPDSEQUENCE and SP_AGRUPAPRODUTO still call SP_SEQUENCES: that drop is
    // refused, and the next creation alters it where it stands, under the procedure
    // that is never dropped.
    DayLogMark drop;
    DropProcedures(db.session());
    EXPECT_EQ(drop.grep(QStringLiteral("Erro ao Executar DROP PROCEDURE SP_SEQUENCES ( ")).size(), 1);
    EXPECT_TRUE(drop.grep(QStringLiteral("DROP PROCEDURE SP_UPDSEQUENCE ")).isEmpty());
    CreateProcedures(db.session(), testText);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME IN "
                                      "('SP_SEQUENCES', 'SP_UPDSEQUENCE', 'SP_AGRUPAPRODUTO')")),
              QStringLiteral("3"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM TRACE")), QStringLiteral("4"));
}

} // namespace
