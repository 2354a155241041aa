// SP_SEQUENCES and SP_UPDSEQUENCE: the draw rules, drawing from terminals at once
// (separate processes, through the procedure and through the programs' own
// NextSequence), and a realignment that never hands a key out twice.
#include "schema/procedures/tests/ProcedureFixture.h"

#include "core/sql/Sequences.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <memory>
#include <vector>

namespace {

using Sequences = ProcedureTest;

int draw(DbConnection& c, const QString& name, int count = 1)
{
    return c.queryValue(QStringLiteral("EXECUTE PROCEDURE SP_SEQUENCES(:N, :C)"),
                        {{QStringLiteral("N"), name}, {QStringLiteral("C"), count}})
        .toInt();
}

TEST_F(Sequences, DrawRules)
{
    // A first draw creates the row as the procedures always have.
    EXPECT_EQ(draw(db, QStringLiteral("ACR_ID")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGDATE, "
                                  "SEQ_REGUSER FROM SEQUENCES WHERE SEQ_NAME = 'ACR_ID'")),
              QStringList{QStringLiteral("ACR_ID|0|1|99999999|1|A|%1|ADMIN").arg(day())});
    EXPECT_EQ(draw(db, QStringLiteral("ACR_ID")), 2);

    // A block of keys: the first is returned, the counter moves past the last.
    EXPECT_EQ(draw(db, QStringLiteral("ACR_ID"), 5), 3);
    EXPECT_EQ(draw(db, QStringLiteral("ACR_ID")), 8);

    // A row the programs left at 0 or NULL: a second row of the name, both moving on
    // together from then on.
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRS_ID', NULL, 'A')"));
    EXPECT_EQ(draw(db, QStringLiteral("PRS_ID")), 1);
    EXPECT_EQ(draw(db, QStringLiteral("PRS_ID")), 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'PRS_ID'")),
              (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
    // ... and the programs draw the same rows.
    EXPECT_EQ(NextSequence(db, QStringLiteral("PRS_ID")), 3);
    EXPECT_EQ(draw(db, QStringLiteral("PRS_ID")), 4);
}

// The caller's own transaction raised the row before it drew (a realignment in the
// same transaction): the draw may not wait on its own caller.
TEST_F(Sequences, DrawAfterTheCallerChangedTheRowInItsTransactionDoesNotWaitOnItself)
{
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('ACR_ID', 3, 'A')"));
    DbTransactionOptions quick;
    quick.lockTimeoutSeconds = 3;
    DbTransaction tx = db.begin(quick);
    tx.execute(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = 40 WHERE SEQ_NAME = 'ACR_ID'"));
    EXPECT_EQ(tx.query(QStringLiteral("EXECUTE PROCEDURE SP_SEQUENCES('ACR_ID')")).value(0, 0).toInt(), 41);
    tx.commit();
    EXPECT_EQ(draw(db, QStringLiteral("ACR_ID")), 42);
}

// A key the caller drew is its own even when the caller's statement fails after it:
// no other terminal is kept waiting on the counter while a posting runs.
TEST_F(Sequences, DrawIsCommittedApartFromTheCallersTransaction)
{
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('ACR_ID', 10, 'A')"));
    DbTransaction tx = db.begin();
    EXPECT_EQ(tx.query(QStringLiteral("EXECUTE PROCEDURE SP_SEQUENCES('ACR_ID')")).value(0, 0).toInt(), 11);

    DbConnection other(paramsFor(path));
    DbTransactionOptions noWait;
    noWait.lockTimeoutSeconds = 0;
    DbTransaction otherTx = other.begin(noWait);
    EXPECT_EQ(otherTx.query(QStringLiteral("EXECUTE PROCEDURE SP_SEQUENCES('ACR_ID')")).value(0, 0).toInt(), 12);
    otherTx.commit();
    tx.rollback();
    EXPECT_EQ(draw(db, QStringLiteral("ACR_ID")), 13);
}

struct Drawer {
    const char* mode;
    int count;
};

// Terminals drawing one name at once, each in a process and a connection of its
// own, some through the procedure and some through NextSequence, starting from a
// name that has no row yet: every key comes out once and no draw fails.
TEST_F(Sequences, TerminalsDrawingAtOnceNeverShareAKeyAndNeverFail)
{
    const std::vector<Drawer> drawers = {{"sp", 60}, {"sp", 60}, {"sp", 60}, {"sp", 60}, {"sp", 60},
                                         {"sp", 60}, {"next", 60}, {"next", 60}};
    db.close();
    const QString start = TestEnv::newDir(QStringLiteral("drawers")) + QStringLiteral("/go");
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const Drawer& d : drawers) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(TIVRA_PROCEDURES_DRAWER),
                 {path, QLatin1String(d.mode), QStringLiteral("ACR_ID"), QString::number(d.count), start});
        ASSERT_TRUE(p->waitForStarted(10000));
        processes.push_back(std::move(p));
    }
    QThread::msleep(1500);
    QFile go(start);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();

    QList<int> all;
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess& p = *processes[i];
        ASSERT_TRUE(p.waitForFinished(120000)) << i;
        EXPECT_EQ(p.exitCode(), 0) << drawers[i].mode << ": " << p.readAllStandardError().toStdString();
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        int drawn = 0;
        for (const QByteArray& l : lines)
            if (!l.trimmed().isEmpty()) {
                all << l.trimmed().toInt();
                ++drawn;
            }
        EXPECT_EQ(drawn, drawers[i].count) << "drawer " << i << " (" << drawers[i].mode << ")";
    }
    const QSet<int> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size()) << "a key was handed out twice";
    EXPECT_FALSE(distinct.contains(0));

    db.open(paramsFor(path));
    // No key lost on the way either: the counter stands at the number of draws.
    EXPECT_EQ(value(QStringLiteral("SELECT MAX(SEQ_VALUE) FROM SEQUENCES WHERE SEQ_NAME = 'ACR_ID'")),
              QString::number(all.size()));
}

TEST_F(Sequences, RealignmentRaisesCountersThatLagAndNeverLowersOne)
{
    for (const char* sql : {
             // ACR_ID lags behind a receivable written by hand.
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('ACR_ID', 3, 'A')",
             "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, ACR_VALUE) VALUES (9, 1, 1.00)",
             // CLC_ID handed out keys whose rows are not there.
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('CLC_ID', 50, 'A')",
             // An empty table keeps its counter, NULL included.
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('DVM_ID', 5, 'A')",
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('IDM_ID', NULL, 'A')",
             // Reserved rows: operation types from 777777 up and the payment 999999 do
             // not count; a price row 999999 does (only 99999 is the reserved one).
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('TPT_ID', 1, 'A')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (888888, 'CUPOM', 'A')",
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PAY_ID', 1, 'A')",
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRP_ID', 1, 'A')",
             "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID) VALUES (99999, 100)",
             "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID) VALUES (999999, 100)",
             // Sections draw under SPP_ID; an inactive row moves too.
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('SPP_ID', 0, 'I')",
         })
        exec(QString::fromLatin1(sql));
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDSEQUENCE"));
    EXPECT_EQ(rows(QStringLiteral("SELECT TRIM(SEQ_NAME), COALESCE(CAST(SEQ_VALUE AS VARCHAR(12)), '<null>') "
                                  "FROM SEQUENCES WHERE SEQ_NAME <> 'IPT_ID' ORDER BY 1")),
              (QStringList{QStringLiteral("ACR_ID|9"), QStringLiteral("CLC_ID|50"), QStringLiteral("DVM_ID|5"),
                           QStringLiteral("IDM_ID|<null>"), QStringLiteral("PAY_ID|4"), QStringLiteral("PRP_ID|999999"),
                           QStringLiteral("RPT_ID|14"), QStringLiteral("SPP_ID|1"), QStringLiteral("TPT_ID|50")}));
    // A name without a row is left to its first draw.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SEQUENCES WHERE SEQ_NAME = 'PSP_ID'")), QStringLiteral("0"));
    EXPECT_EQ(draw(db, QStringLiteral("CLC_ID")), 51);
}

} // namespace
