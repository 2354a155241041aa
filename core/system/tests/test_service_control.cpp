/*
 * Tests taking a Firebird database offline and back online, from argument checks down to the
 * engine's own answers. ServiceStop and ServiceStart get connection strings that lead to a closed
 * port or to a listener that drops its connections, and the day log shows what they reported.
 * ShutdownDatabase and BringDatabaseOnline work on real embedded databases, and the Firebird API
 * then confirms the result by attaching or by using an attachment already held. The fixture gives
 * a test its own log folder and credentials in the global Config, and resets both afterwards.
 */
#include "core/system/ServiceControl.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <firebird/Interface.h>

// Shutting a database down on a real server cannot run here (no server in the test
// machine); these tests cover the arguments, the embedded case, a server that does
// not answer, and the same services calls through the embedded engine's manager.

namespace {

// Attaches as SYSDBA and detaches at once; false with the engine's message.
bool CanAttach(const QString& database, QString* error)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IStatus* st = master->getStatus();
    // This wrapper turns an error status into an FbException, so a refused attach lands in the
    // catch below without a check after each call.
    ThrowStatusWrapper status(st);
    IProvider* provider = master->getDispatcher();
    // Starts as null because building the parameter block may itself throw; the clean-up after the
    // try tests it before disposing.
    IXpbBuilder* dpb = nullptr;
    bool ok = false;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        // A user name without a password is enough here, since the embedded engine does not check
        // passwords.
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        const QByteArray file = database.toUtf8();
        IAttachment* att = provider->attachDatabase(&status, file.constData(), dpb->getBufferLength(&status),
                                                    dpb->getBuffer(&status));
        att->detach(&status);
        ok = true;
    } catch (const FbException& e) {
        char buf[1024];
        master->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
        *error = QString::fromUtf8(buf);
    }
    // The clean-up sits after the try block so that success and failure both pass through it.
    if (dpb)
        dpb->dispose();
    provider->release();
    st->dispose();
    return ok;
}

class ServiceControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new folder per test means the day log holds just the lines that this test caused,
        // which the emptiness check relies on.
        SetDayLogFolder(TestEnv::newDir(QStringLiteral("servicelog")));
        // Saved before the credentials are changed, because TearDown writes the whole Config back
        // from this copy.
        m_saved = Config();
        Config().User_Name = QStringLiteral("SYSDBA");
        Config().Password = QStringLiteral("segredo-do-banco");
    }
    void TearDown() override
    {
        Config() = m_saved;
        SetDayLogFolder(QString());
    }
    static QByteArray dayLog()
    {
        // A log file that was not created reads as empty, so "nothing logged" needs no separate
        // check for the file.
        QFile f(DayLogFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TConfig m_saved;
};

TEST_F(ServiceControlTest, ArgumentsAndTheEmbeddedCase)
{
    const QString machine = QStringLiteral("LocalHost");
    const QString service = QStringLiteral("FirebirdServerDefaultInstance");
    const QString embedded = TestEnv::createDatabase(QStringLiteral("service"));
    // Two kinds of early exit are covered: an embedded or empty database succeeds with nothing to
    // do, while a missing machine or a service name made of blanks is false even though the
    // database names a server.
    const struct {
        const char* name;
        QString machine, service, database;
        bool result;
    } cases[] = {
        {"embedded_has_nothing_to_stop", machine, service, embedded, true},
        {"no_database_has_nothing_to_stop", machine, service, QString(), true},
        {"no_machine", QString(), service, QStringLiteral("servidor:/dados/loja.fdb"), false},
        {"no_service", machine, QStringLiteral("  "), QStringLiteral("servidor:/dados/loja.fdb"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServiceStop(c.machine, c.service, c.database), c.result);
        EXPECT_EQ(ServiceStart(c.machine, c.service, c.database), c.result);
    }
    // None of these cases may log anything, not even the two refusals; the log is for attempts
    // that reached out to a server.
    EXPECT_TRUE(dayLog().isEmpty()) << dayLog().constData();
}

TEST_F(ServiceControlTest, ServerThatDoesNotAnswerIsFalseLoggedWithoutThePassword)
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block, so
        // the number is known but nothing listens there and a connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString database = QStringLiteral("127.0.0.1/%1:/dados/loja.fdb").arg(closedPort);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ServiceStop(QStringLiteral("LocalHost"), QStringLiteral("FirebirdServerDefaultInstance"), database));
    EXPECT_FALSE(ServiceStart(QStringLiteral("LocalHost"), QStringLiteral("FirebirdServerDefaultInstance"), database));
    // The limit covers both calls together, so a client that waits through a long connection
    // timeout fails the test.
    EXPECT_LT(clock.elapsed(), 30000);
    const QByteArray log = dayLog();
    EXPECT_TRUE(log.contains("Erro ao desligar o banco de dados " + database.toUtf8() + " em 127.0.0.1/")) << log.constData();
    EXPECT_TRUE(log.contains("Erro ao religar o banco de dados " + database.toUtf8())) << log.constData();
    // The log does carry the connection string and the error, so this makes sure that the password
    // from Config did not come along.
    EXPECT_FALSE(log.contains("segredo-do-banco"));
}

// Accepts on one loopback address, in a thread of its own, and closes every
// connection at once; counts them. What a second machine's server looks like to a
// client that only needs to know where it went.
class CountingListener final
{
public:
    explicit CountingListener(const char* address)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        // Lets the address be bound again while old connections on it are still winding down.
        const int yes = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // On failure the port stays 0 and no thread starts; the test checks the port before using
        // the listener.
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_socket, 8) != 0)
            return;
        // The bind asked for port 0, so the number the system chose has to be read back from the
        // socket.
        socklen_t length = sizeof a;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        // Started last in the constructor, once the socket is listening and the port is known,
        // because the thread uses the socket at once.
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_socket, POLLIN, 0};
                // The 50 ms timeout bounds how long the loop can go without looking at the stop
                // flag; a blocking accept could keep the destructor waiting forever.
                if (::poll(&p, 1, 50) > 0) {
                    const int c = ::accept(m_socket, nullptr, nullptr);
                    if (c >= 0) {
                        // Counted before the close, so a client that fails because its connection
                        // was dropped has already been counted.
                        ++m_accepted;
                        ::close(c);
                    }
                }
            }
        });
    }
    ~CountingListener()
    {
        // The order matters: raise the flag, wait for the thread, then close the socket. Closing
        // first would leave the thread polling a descriptor that the system may already have given
        // to something else.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    quint16 port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
    // Shared between the test's thread and the accepting one, hence atomic, as is the counter
    // below.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// From a second machine the database's server is not on "LocalHost": the calls go to
// the host the database names, with its port.
TEST_F(ServiceControlTest, TheServicesManagerOfTheDatabasesOwnHostIsAddressed)
{
    CountingListener server("127.0.0.2");
    ASSERT_NE(server.port(), 0);
    const QString database = QStringLiteral("127.0.0.2/%1:/dados/loja.fdb").arg(server.port());
    EXPECT_FALSE(ServiceStop(QStringLiteral("LocalHost"), QStringLiteral("FirebirdServerDefaultInstance"), database));
    EXPECT_FALSE(ServiceStart(QStringLiteral("LocalHost"), QStringLiteral("FirebirdServerDefaultInstance"), database));
    // One connection per call: the stop and the start must each go to the database's host once,
    // without a second try.
    EXPECT_EQ(server.accepted(), 2);
    EXPECT_TRUE(dayLog().contains("Erro ao desligar o banco de dados " + database.toUtf8() + " em 127.0.0.2/"))
        << dayLog().constData();
}

// The embedded engine's services manager runs the very calls ServiceStop and
// ServiceStart send to a server: after the shut-down nobody can attach, after the
// return to normal work everybody can.
TEST_F(ServiceControlTest, ShutdownAndOnlineThroughTheServicesManager)
{
    const QString database = TestEnv::createDatabase(QStringLiteral("shutdown"));
    const QString manager = QStringLiteral("service_mgr");
    QString error;
    ASSERT_TRUE(ShutdownDatabase(manager, database, &error)) << error.toStdString();
    // This attempt also fills error with the engine's message, which the next check reads to make
    // sure the refusal is due to the shut-down and not to some other fault.
    EXPECT_FALSE(CanAttach(database, &error));
    EXPECT_TRUE(error.contains(QLatin1String("shutdown"), Qt::CaseInsensitive)) << error.toStdString();
    ASSERT_TRUE(BringDatabaseOnline(manager, database, &error)) << error.toStdString();
    EXPECT_TRUE(CanAttach(database, &error)) << error.toStdString();
}

// What the shut-down is for: a program that stays attached (a point of sale) is
// put off once the grace time is over.
TEST_F(ServiceControlTest, ShutdownEndsAnAttachmentThatStays)
{
    using namespace Firebird;
    const QString database = TestEnv::createDatabase(QStringLiteral("shutdown-held"));
    IMaster* master = fb_get_master_interface();
    IStatus* st = master->getStatus();
    ThrowStatusWrapper status(st);
    IProvider* provider = master->getDispatcher();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    const QByteArray file = database.toUtf8();
    // This attachment is kept open on purpose: it plays the program that does not leave by itself
    // when the shut-down begins.
    IAttachment* held = provider->attachDatabase(&status, file.constData(), dpb->getBufferLength(&status),
                                                 dpb->getBuffer(&status));
    dpb->dispose();

    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_TRUE(ShutdownDatabase(QStringLiteral("service_mgr"), database, &error)) << error.toStdString();
    // Allows ten seconds beyond the grace time, in milliseconds: a grace of 5 seconds would give a
    // limit of 15000.
    EXPECT_LT(clock.elapsed(), (kServiceShutdownGraceSeconds + 10) * 1000);
    bool heldStillWorks = true;
    try {
        // Starting a transaction makes the engine use the attachment, which is how a connection
        // that has been cut shows itself.
        ITransaction* tra = held->startTransaction(&status, 0, nullptr);
        tra->rollback(&status);
    } catch (const FbException&) {
        heldStillWorks = false;
    }
    EXPECT_FALSE(heldStillWorks);
    // A successful detach also gives up the interface, so release is called just for the case
    // where detach throws; doing both would release it twice.
    try {
        held->detach(&status);
    } catch (const FbException&) {
        held->release();
    }
    EXPECT_TRUE(BringDatabaseOnline(QStringLiteral("service_mgr"), database, &error)) << error.toStdString();
    provider->release();
    st->dispose();
}

TEST_F(ServiceControlTest, ShutdownOfAMissingDatabaseIsFalseWithTheReason)
{
    QString error;
    // The path has had no database created at it, so the failure must come back as false with a
    // text instead of an exception.
    EXPECT_FALSE(ShutdownDatabase(QStringLiteral("service_mgr"), TestEnv::newDatabasePath(QStringLiteral("none")), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
