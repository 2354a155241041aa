// FTP against a server of the test's own on 127.0.0.1 (pyftpdlib), whose root is a
// scratch folder: folders listed, created and entered by absolute path, uploads
// compared byte for byte in both data-connection modes, and failures as errors.
#include "platform/net/FtpClient.h"
#include "platform/net/NetError.h"
#include "platform/net/tests/LocalServer.h"

#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("backup");
const QString kPassword = QStringLiteral("ftp-S3nha!");

// Gives each test its own running server and root folder. gtest builds a new fixture per test, and
// destroying it stops the server through the unique_ptr.
class Ftp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestEnv::newDir(QStringLiteral("ftp-root"));
        server = std::make_unique<LocalServer>(
            QStringLiteral("ftp_server.py"),
            QStringList{QStringLiteral("--root"), root, QStringLiteral("--user"), kUser, QStringLiteral("--password"),
                        kPassword, QStringLiteral("--lifetime"), QStringLiteral("60")});
        // A fatal failure in SetUp() keeps the test body from running, so the tests can rely on a
        // valid port.
        ASSERT_TRUE(server->started()) << server->errors().toStdString();
    }

    // Settings that fit the fixture's server. The time-outs are short so that a connection that
    // hangs ends within the limit the failure test sets.
    FtpSettings settings(bool passive = true) const
    {
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server->port();
        s.user = kUser;
        s.password = kPassword;
        s.passive = passive;
        s.connectTimeoutSeconds = 5;
        s.stallTimeoutSeconds = 10;
        return s;
    }

    // Writes a file to upload and returns its path. The QFile flushes and closes as it goes out of
    // scope, so the data is on disk when the caller uses the path.
    QString local(const QString& name, const QByteArray& data) const
    {
        const QString dir = TestEnv::newDir(QStringLiteral("ftp-local"));
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }

    // The marker text keeps a missing file apart from an empty one when a comparison fails.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QString root;
    std::unique_ptr<LocalServer> server;
};

TEST_F(Ftp, FoldersAreListedCreatedAndEnteredFromTheRoot)
{
    FtpClient ftp(settings());
    ftp.connect();
    EXPECT_EQ(ftp.currentDir(), QStringLiteral("/"));
    QStringList names;
    // The session is still in "/", so the relative name LOJA means /LOJA, which does not exist
    // yet.
    EXPECT_FALSE(ftp.nameList(QStringLiteral("LOJA"), names)) << "a missing folder cannot be listed";
    ftp.makeDir(QStringLiteral("LOJA"));
    EXPECT_TRUE(QDir(root + QStringLiteral("/LOJA")).exists());
    // An empty folder answers true with no names, whereas a missing one answers false; callers can
    // tell the two apart.
    EXPECT_TRUE(ftp.nameList(QStringLiteral("LOJA"), names));
    EXPECT_TRUE(names.isEmpty());

    ftp.changeDir(QStringLiteral("/LOJA"));
    EXPECT_EQ(ftp.currentDir(), QStringLiteral("/LOJA"));
    ftp.put(local(QStringLiteral("a.zip"), "abc"), QStringLiteral("a.zip"));
    // The same folder by a relative name from inside it would be /LOJA/LOJA.
    EXPECT_TRUE(ftp.nameList(QStringLiteral("/LOJA"), names));
    EXPECT_EQ(names, QStringList{QStringLiteral("a.zip")});
    EXPECT_FALSE(ftp.nameList(QStringLiteral("LOJA"), names));
    EXPECT_THROW(ftp.changeDir(QStringLiteral("/NAOEXISTE")), NetError);
    // A refused change must leave the client in the folder it was in, or later relative names
    // would go astray.
    EXPECT_EQ(ftp.currentDir(), QStringLiteral("/LOJA"));
    EXPECT_THROW(ftp.makeDir(QStringLiteral("/LOJA")), NetError) << "an existing folder cannot be made again";
}

TEST_F(Ftp, UploadsArriveByteForByteInPassiveAndActiveMode)
{
    // The pattern runs through all 256 byte values, line breaks and zeros included, so a transfer
    // in text mode would show as a difference. The 17 extra bytes, 3145745 in all, keep the length
    // off a round block size.
    QByteArray data;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        data.append(char((i * 131) >> 3));
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        // Made directly on the server's disk, so this test does not depend on makeDir().
        QDir(root).mkpath(QStringLiteral("MODO"));
        FtpClient ftp(settings(passive));
        ftp.connect();
        ftp.changeDir(QStringLiteral("/MODO"));
        // Starting at -1 lets a progress callback that never ran fail the checks below.
        qint64 lastDone = -1, total = -1;
        ftp.setProgress([&](qint64 done, qint64 all) {
            lastDone = done;
            total = all;
        });
        const QString file = local(QStringLiteral("loja 01.zip"), data);
        ftp.put(file, QStringLiteral("loja 01.zip"));
        EXPECT_EQ(read(root + QStringLiteral("/MODO/loja 01.zip")), data);
        // Checked before the second upload, because the callback stays installed and would
        // overwrite both values.
        EXPECT_EQ(total, data.size());
        EXPECT_EQ(lastDone, data.size());
        // A second upload of the same name replaces the first.
        ftp.put(local(QStringLiteral("loja 01.zip"), "curto"), QStringLiteral("loja 01.zip"));
        EXPECT_EQ(read(root + QStringLiteral("/MODO/loja 01.zip")), QByteArray("curto"));
        ftp.disconnect();
        // The active round then begins with an empty folder and cannot pass on files left by the
        // passive one.
        QDir(root + QStringLiteral("/MODO")).removeRecursively();
    }
}

TEST_F(Ftp, FailuresAreErrorsWithoutThePassword)
{
    // Listening briefly makes the system hand out a free port; once closed, it is one where a
    // connection should be refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();

    // Each case builds its own client, so no session carries over from one failure to the next.
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"wrong_password",
         [&] {
             FtpSettings s = settings();
             // Differs from the real password so that the loop can look for both in the error
             // text.
             s.password = QStringLiteral("errada-Xyz");
             FtpClient(s).connect();
         }},
        {"nobody_listening",
         [&] {
             FtpSettings s = settings();
             s.port = closedPort;
             FtpClient(s).connect();
         }},
        {"no_host", [&] {
             FtpSettings s = settings();
             s.host.clear();
             FtpClient(s).connect();
         }},
        {"local_file_missing",
         [&] {
             FtpClient ftp(settings());
             ftp.connect();
             // Names a local file beside the root folder that no test creates, so the upload fails
             // on the client's side.
             ftp.put(root + QStringLiteral("/../sumiu.zip"), QStringLiteral("sumiu.zip"));
         }},
        {"upload_into_a_folder_that_is_gone",
         [&] {
             QDir(root).mkpath(QStringLiteral("SOME"));
             FtpClient ftp(settings());
             ftp.connect();
             ftp.changeDir(QStringLiteral("/SOME"));
             // The folder vanishes behind the back of a session that has already entered it, so
             // the failure comes at the upload and not at changeDir().
             QDir(root + QStringLiteral("/SOME")).removeRecursively();
             ftp.put(local(QStringLiteral("x.zip"), "x"), QStringLiteral("x.zip"));
         }},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        try {
            c.run();
            // Reached only when run() returns normally. An exception of another type is not caught
            // here and fails the whole test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const NetError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
            EXPECT_FALSE(e.message().contains(QStringLiteral("errada-Xyz"))) << c.name << ": " << e.what();
            EXPECT_FALSE(e.message().contains(kPassword)) << c.name << ": " << e.what();
        }
        // An error has to come in reasonable time too: a client that ignored its time-outs would
        // fail here even with the right exception.
        EXPECT_LT(clock.elapsed(), 15000) << c.name;
    }
}

} // namespace
