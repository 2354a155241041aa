// Two processes work on one embedded database file at the same time: this process
// holds an attachment with uncommitted and committed work while isql-fb, a second
// process, writes to the same file through the same Firebird root.
#include "platform/base/FirebirdEnv.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>

#include <firebird/Interface.h>
#include <gtest/gtest.h>

using namespace Firebird;

namespace {

// One status wrapper serves every call: it throws FbException when the engine reports an error, so
// the methods test no results. st is declared before the wrapper built on it, and is disposed with
// the struct.
struct Fb {
    IMaster* master = fb_get_master_interface();
    IStatus* st = master->getStatus();
    ThrowStatusWrapper status{st};
    ~Fb() { st->dispose(); }

    IAttachment* attach(const QString& path)
    {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        IProvider* prov = master->getDispatcher();
        // Named, so that the encoded path outlives the call that takes its pointer.
        const QByteArray file = QFile::encodeName(path);
        IAttachment* att = prov->attachDatabase(&status, file.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        prov->release();
        dpb->dispose();
        return att;
    }

    // Each statement commits in a transaction of its own, which is what lets the other process see
    // the table and the row. An error throws before the commit.
    void exec(IAttachment* att, const char* sql)
    {
        ITransaction* tra = att->startTransaction(&status, 0, nullptr);
        att->execute(&status, tra, 0, sql, 3, nullptr, nullptr, nullptr, nullptr);
        tra->commit(&status);
    }

    // The first column of the query must be a BIGINT, because its bytes are read as a 64-bit
    // integer. Returns -1 when no row comes.
    int count(IAttachment* att, const char* sql)
    {
        ITransaction* tra = att->startTransaction(&status, 0, nullptr);
        IResultSet* rs = att->openCursor(&status, tra, 0, sql, 3, nullptr, nullptr, nullptr, nullptr, 0);
        IMessageMetadata* meta = rs->getMetadata(&status);
        // The engine lays out the row as its metadata says, so both the buffer size and the
        // column's offset come from there.
        std::vector<unsigned char> buf(meta->getMessageLength(&status));
        int value = -1;
        if (rs->fetchNext(&status, buf.data()) == IStatus::RESULT_OK)
            value = int(*reinterpret_cast<ISC_INT64*>(buf.data() + meta->getOffset(&status, 0)));
        meta->release();
        rs->close(&status);
        tra->commit(&status);
        return value;
    }
};

QString runIsql(const QString& db, const QByteArray& script)
{
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {"-q", "-u", "SYSDBA", db});
    p.write(script);
    // End of input is what makes isql finish; without it the wait below would run to its time
    // limit.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Both streams are joined, so that error texts reach the caller's checks too.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

TEST(FirebirdShared, TwoProcessesWorkOnOneFileAtOnce)
{
    const QString db = TestEnv::createDatabase("shared");
    Fb fb;
    IAttachment* att = nullptr;
    try {
        att = fb.attach(db);
        fb.exec(att, "CREATE TABLE T (A BIGINT)");
        fb.exec(att, "INSERT INTO T VALUES (1)");
    } catch (const FbException& e) {
        // The engine's own text goes into the failure, since gtest would not know how to print an
        // FbException.
        char buf[512];
        fb.master->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
        FAIL() << buf;
    }
    // The second process attaches while ours is still open.
    const QString out = runIsql(db, "INSERT INTO T VALUES (2); COMMIT; SELECT COUNT(*) FROM T;\n");
    EXPECT_FALSE(out.contains("Statement failed")) << out.toStdString();
    EXPECT_FALSE(out.contains("incompatible")) << out.toStdString();
    // A new transaction sees what isql committed: one row from here plus one from there makes 2.
    EXPECT_EQ(fb.count(att, "SELECT CAST(COUNT(*) AS BIGINT) FROM T"), 2);
    // Detaching uses fb's status, so it comes before fb is destroyed.
    att->detach(&fb.status);
}
